#!/usr/bin/env python3
"""ostrevan-cli process edits and effects checked against sox doing the same.

Every case runs our edit steps on a file made by sox and builds the expected
result with sox alone (trim, pad, concatenation, -m); the two must decode to
the same samples. Edits that only move samples must be exact; mixing writes
32-bit float files on both sides and must agree to 1e-6. Reverse on 16-bit
PCM (every value, written with Python's wave module) must give sox's file
byte for byte.
"""
import array
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def samples(path):
    """sox's own decode, as floats."""
    raw = subprocess.run(["sox", "-D", path, "-t", "f32", "-"], check=True, stdout=subprocess.PIPE).stdout
    values = array.array("f")
    values.frombytes(raw)
    return values


@require(programs=("sox", "soxi"))
class EditSteps(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-cli-")
        self.source = self.path("source.wav")
        run("sox", "-n", "-r", "8000", "-c", "2", "-b", "16", self.source,
            "synth", "3", "sine", "440", "sine", "550", "vol", "0.5")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def piece(self, name, *effects, source=None):
        """A piece of the source cut by sox."""
        out = self.path(name)
        run("sox", "-D", source or self.source, out, *effects)
        return out

    def joined(self, name, *pieces):
        out = self.path(name)
        run("sox", "-D", *pieces, out)
        return out

    def ours(self, *steps, name="ours.wav", extra=()):
        out = self.path(name)
        result = subprocess.run([CLI, "process", self.source, out, *extra, *steps],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return out

    def assertSameSamples(self, ours, expected):
        got, want = samples(ours), samples(expected)
        self.assertEqual(len(got), len(want))
        self.assertEqual(got, want)

    def test_moving_edits_match_sox(self):
        silence = self.piece("silence.wav", "trim", "0", "0.5", "vol", "0")
        muted = self.piece("muted.wav", "trim", "1", "1", "vol", "0")
        head1 = self.piece("head1.wav", "trim", "0", "1")
        head2 = self.piece("head2.wav", "trim", "0", "2")
        half = self.piece("half.wav", "trim", "0", "0.5")
        from1 = self.piece("from1.wav", "trim", "1")
        from2 = self.piece("from2.wav", "trim", "2")
        from25 = self.piece("from25.wav", "trim", "2.5")
        cases = [
            ("delete", ["--select", "1", "2", "--delete"], [head1, from2]),
            ("trim", ["--select", "0.5", "2", "--trim"], [self.piece("trim.wav", "trim", "0.5", "1.5")]),
            ("insert silence", ["--select", "1", "1", "--insert-silence", "0.5"], [head1, silence, from1]),
            ("mute", ["--select", "1", "2", "--mute"], [head1, muted, from2]),
            ("copy and paste", ["--select", "0", "1", "--copy", "--select", "2", "2", "--paste"],
             [head2, head1, from2]),
            ("cut and paste", ["--select", "1", "2", "--cut", "--select", "0", "0", "--paste"],
             [self.piece("middle.wav", "trim", "1", "1"), head1, from2]),
            ("replace", ["--select", "0", "0.5", "--copy", "--select", "1", "2", "--replace"],
             [head1, half, from2]),
            ("overwrite", ["--select", "0", "0.5", "--copy", "--select", "2", "2", "--overwrite"],
             [head2, half, from25]),
            ("positions in frames and from the end", ["--select", "8000s", "-1", "--delete"], [head1, from2]),
            ("percentages", ["--select", "0%", "50%", "--delete"], [self.piece("late.wav", "trim", "1.5")]),
        ]
        for name, steps, pieces in cases:
            with self.subTest(name):
                expected = pieces[0] if len(pieces) == 1 else self.joined(name.replace(" ", "_") + ".wav", *pieces)
                self.assertSameSamples(self.ours(*steps), expected)

    def test_mix_matches_sox_mixing(self):
        # Float files on both sides, so that only the mixing is compared.
        source = self.path("float.wav")
        run("sox", "-D", self.source, "-e", "floating-point", "-b", "32", source)
        self.source = source
        gain = 10 ** (-6.02 * 0.05)
        clip = self.piece("clip.wav", "trim", "0", "1")
        head = self.piece("head.wav", "trim", "0", "1")
        rest = self.piece("rest.wav", "trim", "1")
        mixed = self.path("mixed.wav")
        run("sox", "-D", "-m", "-v", "1", rest, "-v", repr(gain), clip, "-e", "floating-point", "-b", "32", mixed)
        expected = self.joined("expected.wav", head, mixed)
        ours = self.ours("--select", "0", "1", "--copy", "--select", "1", "1", "--mix", "-6.02",
                         extra=["--format", "8"])
        got, want = samples(ours), samples(expected)
        self.assertEqual(len(got), len(want))
        self.assertLessEqual(max(abs(a - b) for a, b in zip(got, want)), 1e-6)

    def test_effects_match_sox(self):
        # Float files, settings of the test's own; effects run with their defaults.
        os.environ["XDG_CONFIG_HOME"] = self.path("config")
        source = self.path("float.wav")
        run("sox", "-D", self.source, "-e", "floating-point", "-b", "32", source)
        self.source = source
        cases = [
            ("invert", ["--effect", "Инверсия"], ["vol", "-1"]),
            ("reverse", ["--effect", "Реверс <Ostrevan*>"], ["reverse"]),
            ("fade in", ["--effect", "Нарастание"], ["fade", "t", "3"]),
            ("fade out", ["--effect", "Затухание"], ["fade", "t", "0", "3", "3"]),
        ]
        probe = os.environ.get("EFFECT_SETTINGS_PROBE")
        if probe:
            # A preset of 0.3 for Volume, stored as the effect stores it.
            subprocess.run([probe, "read", "Громкость <Ostrevan*>", "--save", "Some"],
                           input=struct.pack("<d", 0.3).hex(), text=True, check=True, stdout=subprocess.DEVNULL)
            cases.append(("volume", ["--effect", "Громкость", "--preset", "Some"], ["vol", "0.3"]))
        for name, steps, effect in cases:
            with self.subTest(name):
                expected = self.piece(name.replace(" ", "_") + "_sox.wav", *effect)
                got, want = samples(self.ours(*steps)), samples(expected)
                self.assertEqual(len(got), len(want))
                self.assertLessEqual(max(abs(a - b) for a, b in zip(got, want)), 1e-6)

    def test_reverse_of_16_bit_pcm_is_sox_reverse_byte_for_byte(self):
        # Every 16-bit value, full scale included, at lengths on both sides of
        # the 8192-frame blocks the effect reads backwards in.
        os.environ["XDG_CONFIG_HOME"] = self.path("config")
        cases = [
            (44100, 2, 32768),  # each of the 65536 values once
            (8000, 1, 8191),
            (22050, 2, 8192),
            (11025, 1, 8193),
            (48000, 2, 3 * 8192 + 1),
            (96000, 1, 100003),
            (7, 2, 1),
        ]
        generator = random.Random(5)
        for rate, channels, frames in cases:
            with self.subTest(rate=rate, channels=channels, frames=frames):
                values = list(range(-32768, 32768))
                values = (values * (frames * channels // len(values) + 1))[:frames * channels]
                generator.shuffle(values)
                source = self.path("reverse_in.wav")
                with wave.open(source, "wb") as out:
                    out.setnchannels(channels)
                    out.setsampwidth(2)
                    out.setframerate(rate)
                    out.writeframes(struct.pack("<%dh" % len(values), *values))
                expected = self.path("reverse_sox.wav")
                run("sox", source, expected, "reverse")
                self.source = source
                ours = self.ours("--effect", "Реверс")
                with open(ours, "rb") as a, open(expected, "rb") as b:
                    got, want = a.read(), b.read()
                if got != want:
                    first = next((i for i, (x, y) in enumerate(zip(got, want)) if x != y), min(len(got), len(want)))
                    self.fail("byte %d differs; %d bytes, sox's %d" % (first, len(got), len(want)))

    def test_an_effect_that_is_not_built_is_refused(self):
        os.environ["XDG_CONFIG_HOME"] = self.path("config")
        result = subprocess.run([CLI, "process", self.source, self.path("x.wav"), "--effect", "Эхо"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Невозможно создать эффект.", result.stderr)

    def test_conversions_follow_the_options(self):
        out = self.ours("--channels", "1", "--rate", "16000", name="mono.wav")
        info = subprocess.run(["soxi", out], stdout=subprocess.PIPE, text=True).stdout
        self.assertIn("Channels       : 1", info)
        self.assertIn("Sample Rate    : 16000", info)

    def test_bad_usage_and_missing_files(self):
        bad = subprocess.run([CLI, "process", self.source], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(bad.returncode, 2)
        missing = subprocess.run([CLI, "info", self.path("missing.wav")], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        self.assertEqual(missing.returncode, 1)
        self.assertIn("Невозможно открыть файл", missing.stderr)

    def test_info_lists_what_the_file_holds(self):
        result = subprocess.run([CLI, "info", self.source], stdout=subprocess.PIPE, text=True, check=True)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[1:], ["type: Wave", "format: PCM signed 16 bit, 8000 Hz, 256 kbps, stereo",
                                     "rate: 8000", "channels: 2", "frames: 24000", "seconds: 3"])


if __name__ == "__main__":
    unittest.main()
