#!/usr/bin/env python3
"""ostrevan-cli lists, saves and opens the file types beside WAVE.

A sound made by sox is saved by ostrevan-cli under each type's extension;
sox must decode every saved file to the sound's samples (within the saved
encoding's step) at the sound's rate, and ostrevan-cli info must open it
again as that type.
"""
import array
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")


def output(*command):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def samples(path):
    """sox's decode; ffmpeg's for MIDI sample dumps, as sox leaves a dump's
    last short packet silent (its own dumps' too)."""
    values = array.array("f")
    if path.endswith(".sds"):
        values.frombytes(output("ffmpeg", "-v", "error", "-i", path, "-f", "f32le", "-"))
    else:
        values.frombytes(output("sox", "-D", path, "-t", "f32", "-"))
    return values


class Listing(unittest.TestCase):
    def test_types_follow_wave_in_order(self):
        names = [line.split("\t")[0] for line in output(CLI, "formats").decode().splitlines()]
        expected = ["Apple", "Apple-C", "Amiga", "Sun", "Sound Blaster", "MIDI Instrument Sample", "Sample Vision",
                    "Dialogic", "Matlab"]
        self.assertEqual(names[0], "Wave")
        self.assertEqual([name for name in names if name in expected], expected)
        self.assertLess(names.index("Wave"), names.index("Apple"))

    def test_each_type_lists_its_formats(self):
        for name, first in (("Apple", "PCM signed 8 bit, stereo"), ("Sun", "Java/Web, µ-Law, 8000 Hz, 64 kbps, mono"),
                            ("Sound Blaster", "PCM unsigned 8 bit, stereo"), ("Dialogic", "ADPCM 4 bit, mono"),
                            ("Matlab", "PCM unsigned 16 bit little-endian, stereo")):
            lines = output(CLI, "formats", name).decode().splitlines()
            self.assertEqual(lines[0], "0: " + first, name)


@require(programs=("sox", "soxi", "ffmpeg"))
class SavedTypes(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-cli-types-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_saves_decode_in_sox_and_open_again(self):
        # (extension, channels, type, tolerance of sox's decode)
        cases = (("aif", 2, "Apple", 1e-4), ("aifc", 1, "Apple-C", 1e-4), ("iff", 1, "Amiga", 2 / 127),
                 ("au", 2, "Sun", 1e-4), ("voc", 2, "Sound Blaster", 1e-4), ("smp", 1, "Sample Vision", 1e-4),
                 ("sds", 1, "MIDI Instrument Sample", 1e-4), ("mat", 2, "Matlab", 1e-4))
        for extension, channels, type_name, tolerance in cases:
            with self.subTest(extension=extension):
                source = os.path.join(self.folder, "source%d.wav" % channels)
                if not os.path.exists(source):
                    output("sox", "-n", "-r", "22050", "-c", str(channels), "-b", "16", source,
                           "synth", "0.5", "sine", "440", "vol", "0.5")
                saved = os.path.join(self.folder, "saved." + extension)
                output(CLI, "process", source, saved)
                named = saved
                if extension == "iff":  # sox knows 8SVX files by this name only
                    named = os.path.join(self.folder, "saved.8svx")
                    os.symlink(saved, named)
                self.assertEqual(output("soxi", "-r", named).decode(), "22050\n")
                expected = samples(source)
                got = samples(named)
                if extension == "sds":  # ffmpeg decodes the last packet whole, padding too
                    got = got[:len(expected)]
                self.assertEqual(len(got), len(expected))
                self.assertLessEqual(max(abs(a - b) for a, b in zip(got, expected)), tolerance)
                info = output(CLI, "info", saved).decode()
                self.assertIn(type_name, info)


if __name__ == "__main__":
    unittest.main()
