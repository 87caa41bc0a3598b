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
try:  # the classes that need numpy say so with require()
    import numpy
    import crossfade_model
except ImportError:
    numpy = None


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

    def test_an_effect_the_editor_does_not_make_is_refused(self):
        os.environ["XDG_CONFIG_HOME"] = self.path("config")
        result = subprocess.run([CLI, "process", self.source, self.path("x.wav"), "--effect", "Хорус"],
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


@require(programs=("sox",), modules=("numpy",))
class CrossfadeStep(unittest.TestCase):
    """The clipboard crossfaded into the selection, against numpy's model."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-cli-")
        self.source = os.path.join(self.folder, "source.wav")
        run("sox", "-n", "-r", "8000", "-c", "2", "-b", "32", "-e", "floating-point", self.source,
            "synth", "3", "sine", "200", "sine", "1000", "vol", "0.4")  # sums of two stay below full scale

    def tearDown(self):
        shutil.rmtree(self.folder)

    def process(self, *steps):
        out = os.path.join(self.folder, "out.wav")
        return subprocess.run([CLI, "process", self.source, out, "--format", "8", *steps],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True), out

    def test_every_curve_pair_at_both_ends_matches_the_model(self):
        sound = numpy.array(samples(self.source), dtype=numpy.float64).reshape(-1, 2)
        clip = sound[:8000]
        for at_end in (False, True):
            for fade_out in (0, 1, 2):
                for fade_in in (0, 1, 2):
                    with self.subTest(at_end=at_end, fade_out=fade_out, fade_in=fade_in):
                        steps = ["--select", "0", "1", "--copy", "--select", "1", "2", "--crossfade", "0.25",
                                 "--curves", f"{fade_out},{fade_in}"]
                        if at_end:
                            steps.append("--at-end")
                        result, out = self.process(*steps)
                        self.assertEqual(result.returncode, 0, result.stderr)
                        want, _ = crossfade_model.crossfade(sound, clip, 8000, (8000, 16000), 0.25,
                                                            fade_out, fade_in, at_end)
                        got = numpy.array(samples(out), dtype=numpy.float64).reshape(-1, 2)
                        self.assertEqual(got.shape, want.shape)
                        self.assertLessEqual(float(numpy.abs(got - want).max()), 1e-6)

    def test_the_curves_are_linear_unless_told(self):
        plain, out = self.process("--select", "0", "1", "--copy", "--select", "1", "2", "--crossfade", "0.25")
        self.assertEqual(plain.returncode, 0, plain.stderr)
        sound = numpy.array(samples(self.source), dtype=numpy.float64).reshape(-1, 2)
        want, _ = crossfade_model.crossfade(sound, sound[:8000], 8000, (8000, 16000), 0.25, 1, 1, False)
        got = numpy.array(samples(out), dtype=numpy.float64).reshape(-1, 2)
        self.assertLessEqual(float(numpy.abs(got - want).max()), 1e-6)

    def test_refusals(self):
        cases = [
            ("too long for the clipboard", ["--select", "0", "0.2", "--copy", "--select", "1", "2",
                                            "--crossfade", "0.25"], 1,
             "The clipboard sound is too short for this length of crossfade."),
            ("too long for the selection", ["--select", "0", "1", "--copy", "--select", "1", "1.2",
                                            "--crossfade", "0.25"], 1,
             "The file's selection is too short for this length of crossfade."),
            ("nothing copied", ["--select", "1", "2", "--crossfade", "0.25"], 1, "Clipboard is empty."),
            ("a curve that does not exist", ["--crossfade", "0.25", "--curves", "3,1"], 2, "--curves"),
            ("at the end of nothing", ["--at-end"], 2, "--at-end follows --crossfade"),
        ]
        for name, steps, code, message in cases:
            with self.subTest(name):
                result, _ = self.process(*steps)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(message, result.stderr)


def as_float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def our_mix(path):
    """The mono mix of a 16-bit stereo file as our channel conversion makes
    it: each sample s / 32767, then (left + right) * 0.5, in float arithmetic."""
    with wave.open(path, "rb") as source:
        assert source.getnchannels() == 2 and source.getsampwidth() == 2
        values = array.array("h")
        values.frombytes(source.readframes(source.getnframes()))
    scale = as_float32(1.0 / 32767.0)
    floats = [as_float32(v * scale) for v in values]
    return [as_float32(as_float32(floats[i] + floats[i + 1]) * 0.5) for i in range(0, len(floats), 2)]


def correlation(a, b):
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a)
    vb = sum((y - mb) ** 2 for y in b)
    return cov / (va * vb) ** 0.5


@require(programs=("sox", "ffprobe"))
class FormatChannels(unittest.TestCase):
    """A format entry chosen by number brings its channel count: a stereo
    sound saved in a mono entry is the mix of its two channels."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-cli-")
        self.source = os.path.join(self.folder, "stereo.wav")
        run("sox", "-n", "-r", "8000", "-c", "2", "-b", "16", self.source,
            "synth", "1", "sine", "440", "sine", "550", "vol", "0.5")
        self.mix = our_mix(self.source)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def process(self, name, *options):
        out = os.path.join(self.folder, name)
        result = subprocess.run([CLI, "process", self.source, out, *options],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        return out, result

    def stream(self, path):
        return subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_name,channels,sample_rate",
                               "-of", "csv=p=0", path], check=True, stdout=subprocess.PIPE, text=True).stdout.strip()

    def test_a_mono_pcm_entry_saves_the_exact_mix(self):
        out, result = self.process("u8.wav", "--format", "1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.stream(out), "pcm_u8,8000,1")
        with wave.open(out, "rb") as saved:
            self.assertEqual((saved.getnchannels(), saved.getsampwidth()), (1, 1))
            stored = list(saved.readframes(saved.getnframes()))
        expected = [max(-128, min(127, round(as_float32(m * 128.0)))) + 128 for m in self.mix]
        self.assertEqual(stored, expected)

    def test_mono_codec_entries_save_the_mix(self):
        # Entries of `ostrevan-cli formats Wave` and what ffprobe names them.
        listing = subprocess.run([CLI, "formats", "Wave"], check=True, stdout=subprocess.PIPE, text=True).stdout
        entries = {line.split(": ", 1)[1]: line.split(": ", 1)[0] for line in listing.splitlines()}
        cases = [
            ("IMA ADPCM 8000 Hz, 4 bit, mono", "adpcm_ima_wav"),
            ("Microsoft ADPCM 8000 Hz, 4 bit, mono", "adpcm_ms"),
            ("GSM 6.10 8000 Hz, 0 bit, mono", "gsm_ms"),
        ]
        for description, codec in cases:
            with self.subTest(description):
                self.assertIn(description, entries)
                out, result = self.process(codec + ".wav", "--format", entries[description])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.stream(out), codec + ",8000,1")
                decoded = samples(out)
                # Lossy, but the mix: a single channel would correlate near 0.7.
                self.assertGreater(correlation(decoded, self.mix), 0.95)

    def test_channels_given_override_the_entry(self):
        out, result = self.process("u8stereo.wav", "--format", "1", "--channels", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.stream(out), "pcm_u8,8000,2")
        _, refused = self.process("gsm.wav", "--format", "32", "--channels", "2")
        self.assertEqual(refused.returncode, 1)
        self.assertIn("This file format is not supported.", refused.stderr)


@require(programs=("sox",), modules=("numpy",))
class NamedSettings(unittest.TestCase):
    """Effect settings by field name: listed by `effects --settings`, set by
    `process --effect ... --set NAME=VALUE` over the preset or the defaults."""

    def setUp(self):
        self.np = numpy
        self.folder = tempfile.mkdtemp(prefix="ostrevan-cli-")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(self.folder, "config")
        self.source = os.path.join(self.folder, "source.wav")
        run("sox", "-n", "-r", "8000", "-c", "2", "-e", "floating-point", "-b", "32", self.source,
            "synth", "2", "sine", "440", "sine", "550", "vol", "0.5")
        self.input = self.frames(self.source)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def frames(self, path):
        return self.np.array(samples(path), dtype=self.np.float32).reshape(-1, 2)

    def process(self, *steps):
        out = os.path.join(self.folder, "out.wav")
        result = subprocess.run([CLI, "process", self.source, out, *steps],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        return out, result

    def fade_gains(self, start, end, logarithmic):
        np = self.np
        n = len(self.input)
        levels = start + np.arange(n, dtype=np.float64) * (end - start) / n
        gains = 10.0 ** (levels * 0.05) if logarithmic else levels
        return gains.astype(np.float32)[:, None]

    def test_settings_lists_each_field_with_its_default(self):
        cases = [
            ("Громкость", "volume double 1\n"),
            ("Нарастание <Ostrevan*>", "from double 0\nto double 1\nlogarithmic byte 0\n"),
            ("Затухание", "from double 1\nto double 0\nlogarithmic byte 0\n"),
            ("Инверсия", ""),
            ("Эхо", "version int32 1\ndelay double 0.5\nvolume double 0.501187233627\nfeedback double 0.001\n"
                    "echoes int32 1\nstereo byte 0\nmakeTail byte 0\n"),
            ("Реверберация", "volume double 0.0891250938\ntime double 1\ndelayScale double 1\n"),
        ]
        for location, listing in cases:
            with self.subTest(location):
                result = subprocess.run([CLI, "effects", "--settings", location], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
                self.assertEqual((result.returncode, result.stdout), (0, listing), result.stderr)
        unknown = subprocess.run([CLI, "effects", "--settings", "Эхо <Other>"], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        self.assertEqual(unknown.returncode, 2)

    def test_fields_set_change_what_the_effect_does(self):
        np = self.np
        x = self.input
        probe = os.environ.get("EFFECT_SETTINGS_PROBE")
        cases = [
            ("volume", ["--effect", "Громкость", "--set", "volume=0.25"], x * np.float32(0.25)),
            ("fade from half", ["--effect", "Нарастание", "--set", "from=0.5"], x * self.fade_gains(0.5, 1, False)),
            ("logarithmic fade", ["--effect", "Затухание", "--set", "logarithmic=1", "--set", "from=-6",
                                  "--set", "to=-40"], x * self.fade_gains(-6, -40, True)),
        ]
        if probe:
            # A logarithmic preset: a field set changes that field only.
            subprocess.run([probe, "read", "Нарастание <Ostrevan*>", "--save", "Deep"],
                           input=struct.pack("<ddB", -60, -3, 1).hex(), text=True, check=True,
                           stdout=subprocess.DEVNULL)
            cases.append(("over a preset", ["--effect", "Нарастание", "--preset", "Deep", "--set", "to=0"],
                          x * self.fade_gains(-60, 0, True)))
        for name, steps, expected in cases:
            with self.subTest(name):
                out, result = self.process(*steps)
                self.assertEqual(result.returncode, 0, result.stderr)
                got = self.frames(out)
                self.assertEqual(got.shape, expected.shape)
                self.assertLessEqual(float(np.max(np.abs(got - expected))), 1e-6)

    def test_bad_fields_are_usage_errors_naming_the_field_and_range(self):
        cases = [
            (["--effect", "Громкость", "--set", "gain=2"], "no field gain"),
            (["--effect", "Громкость", "--set", "volume=11"], "volume takes 1e-08 to 10, not 11"),
            (["--effect", "Громкость", "--set", "volume=loud"], "volume takes a number"),
            (["--effect", "Нарастание", "--set", "from=-20"], "from takes 0 to 1, not -20"),
            (["--effect", "Нарастание", "--set", "logarithmic=1", "--set", "from=-200"], "from takes -160 to 0"),
            (["--effect", "Инверсия", "--set", "volume=1"], "no field volume"),
            (["--effect", "Эхо", "--set", "echoes=11"], "echoes takes 1 to 10, not 11"),
            (["--effect", "Эхо", "--set", "echoes=2.5"], "echoes takes a whole number"),
            (["--effect", "Эхо", "--set", "version=2"], "version takes 1 to 1, not 2"),
            (["--effect", "Реверберация", "--set", "delayScale=3"], "delayScale takes 0.5 to 2, not 3"),
            (["--set", "volume=1"], "--set follows --effect"),
        ]
        for steps, message in cases:
            with self.subTest(" ".join(steps)):
                out, result = self.process(*steps)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
