#!/usr/bin/env python3
"""ostrevan-cli loudness against ffmpeg's ebur128 filter, on speech, music-like
noise and the EBU's test signals made with sox."""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")


def ffmpeg_figures(path):
    """Integrated loudness, loudness range and true peak from ffmpeg's summary."""
    result = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", "ebur128=peak=true",
                             "-f", "null", "-"], stderr=subprocess.PIPE, text=True, check=True)
    summary = result.stderr[result.stderr.rindex("Summary:"):]
    figure = lambda name: float(re.search(name + r":\s+(-?[\d.]+|-inf)", summary).group(1))  # noqa: E731
    return {"integrated": figure("I"), "range": figure("LRA"), "true_peak": figure("Peak")}


def ours(*paths):
    result = subprocess.run([CLI, "loudness", "--json", *paths], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True)
    return result, [json.loads(line) for line in result.stdout.splitlines()]


@require(programs=("sox", "ffmpeg", "espeak-ng"))
class AgainstFfmpeg(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def sox(self, name, *arguments):
        path = os.path.join(self.folder.name, name)
        subprocess.run(["sox", "-D", "-n", *arguments[:6], path, *arguments[6:]], check=True)
        return path

    def test_figures_equal_ffmpegs(self):
        speech = os.path.join(self.folder.name, "speech.wav")
        subprocess.run(["espeak-ng", "-w", speech, "Loudness is measured over the whole recording, with the quiet "
                        "passages between words and sentences gated away. The quick brown fox jumps over the "
                        "lazy dog, and then it rests."], check=True)
        signals = [
            speech,
            # Music-like: band-limited pink noise swelling and falling.
            self.sox("music.wav", "-r", "48000", "-c", "2", "-b", "24", "synth", "20", "pinknoise", "band", "1000",
                     "900", "tremolo", "0.5", "70", "gain", "-8"),
            # The EBU's first cases: a 1 kHz sine in both channels at -23 and -33 dBFS.
            self.sox("ebu1.wav", "-r", "48000", "-c", "2", "-b", "16", "synth", "20", "sine", "1000", "gain", "-23"),
            self.sox("ebu2.wav", "-r", "48000", "-c", "2", "-b", "16", "synth", "20", "sine", "1000", "gain", "-33"),
            # Loud and quiet passages, which the range and the gating see.
            self.sox("steps.wav", "-r", "44100", "-c", "2", "-b", "16", "synth", "10", "sine", "1000", "gain", "-36",
                     "pad", "0", "0", ":", "synth", "10", "sine", "1000", "gain", "-20"),
        ]
        result, figures = ours(*signals)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([entry["file"] for entry in figures], signals)
        for path, measured in zip(signals, figures):
            with self.subTest(signal=os.path.basename(path)):
                theirs = ffmpeg_figures(path)
                # ffmpeg prints one decimal: within 0.1 of its rounded figure.
                self.assertAlmostEqual(measured["integrated"], theirs["integrated"], delta=0.1)
                self.assertAlmostEqual(measured["range"], theirs["range"], delta=0.1)
                # True peak is an oversampled estimate; the two oversample differently.
                self.assertAlmostEqual(measured["true_peak"], theirs["true_peak"], delta=0.3)
                self.assertGreaterEqual(measured["momentary_max"], measured["short_term_max"] - 0.01)
                self.assertGreaterEqual(measured["short_term_max"], measured["integrated"] - 0.01)

    def test_ebu_sine_reads_its_level_in_text_form(self):
        path = self.sox("ebu1.wav", "-r", "48000", "-c", "2", "-b", "16", "synth", "20", "sine", "1000", "gain",
                        "-23")
        result = subprocess.run([CLI, "loudness", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        # EBU Tech 3341's first case: -23.0 ± 0.1 LUFS.
        integrated = float(re.search(r"^integrated: (-?[\d.]+) LUFS$", result.stdout, re.MULTILINE).group(1))
        self.assertAlmostEqual(integrated, -23.0, delta=0.1)
        self.assertIn("range: 0.00 LU\n", result.stdout)


@require(programs=("sox", "ffmpeg", "espeak-ng"))
class LoudnessEffect(unittest.TestCase):
    """The Loudness effect brings a sound to its target under its ceiling,
    as ffmpeg measures the result."""

    def test_targets_are_met_under_the_ceiling(self):
        with tempfile.TemporaryDirectory() as folder:
            speech = os.path.join(folder, "speech.wav")
            subprocess.run(["espeak-ng", "-w", speech, "Podcasts and broadcasts deliver to a loudness target, "
                            "with the true peak kept under a ceiling."], check=True)
            music = os.path.join(folder, "music.wav")
            subprocess.run(["sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "24", music, "synth", "8",
                            "pinknoise", "band", "800", "700", "tremolo", "0.7", "60", "gain", "-25"], check=True)
            # Speech needs the limiter at -16 and -14 (its peaks stand 15 dB
            # above its loudness); at -23 the gain alone does.
            for source, target, ceiling in ((speech, -23, -1), (speech, -16, -1), (speech, -14, -1.5),
                                            (music, -14, -1), (music, -30, -2)):
                with self.subTest(source=os.path.basename(source), target=target):
                    out = os.path.join(folder, "out.wav")
                    result = subprocess.run([CLI, "process", source, out, "--effect", "Loudness (LUFS)",
                                             "--set", "target=%g" % target, "--set", "ceiling=%g" % ceiling],
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    theirs = ffmpeg_figures(out)
                    self.assertAlmostEqual(theirs["integrated"], target, delta=0.1)
                    self.assertLessEqual(theirs["true_peak"], ceiling)
                    _, figures = ours(out)
                    self.assertAlmostEqual(figures[0]["integrated"], target, delta=0.1)
                    self.assertLessEqual(figures[0]["true_peak"], ceiling)

    def test_fields_are_listed_by_name_with_their_defaults(self):
        listed = subprocess.run([CLI, "effects", "--settings", "Loudness (LUFS) <Ostrevan*>"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertEqual(listed.stdout.split("\n")[:2], ["target double -23", "ceiling double -1"])


class Failures(unittest.TestCase):
    def test_silence_unreadable_files_and_usage(self):
        with tempfile.TemporaryDirectory() as folder:
            silent = os.path.join(folder, "silent.wav")
            import wave
            with wave.open(silent, "wb") as writer:
                writer.setnchannels(1)
                writer.setsampwidth(2)
                writer.setframerate(8000)
                writer.writeframes(bytes(16000))
            result, figures = ours(silent)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIsNone(figures[0]["integrated"])
            self.assertIsNone(figures[0]["true_peak"])
            missing = os.path.join(folder, "missing.wav")
            result, figures = ours(silent, missing)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(len(figures), 1)
            self.assertIn("missing.wav", result.stderr)
        for arguments in ((), ("--nonsense", "x.wav")):
            with self.subTest(arguments=arguments):
                result = subprocess.run([CLI, "loudness", *arguments], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
                self.assertEqual(result.returncode, 2)


if __name__ == "__main__":
    unittest.main()
