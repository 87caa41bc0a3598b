#!/usr/bin/env python3
"""ostrevan-cli lists, opens and saves MP3 files.

Files made by ffmpeg open with the rate, channels and length ffmpeg decodes;
what ostrevan-cli saves as MP3, ffprobe reads with the chosen rate, channels
and bit rate, and ffmpeg decodes to the sound's length.
"""
import array
import math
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


def info(path):
    """ostrevan-cli info's lines as a dictionary (the last of each key)."""
    fields = {}
    for line in output(CLI, "info", path).decode().splitlines():
        key, _, value = line.partition(": ")
        fields[key] = value
    return fields


def ffmpeg_samples(path):
    values = array.array("f")
    values.frombytes(output("ffmpeg", "-v", "error", "-i", path, "-f", "f32le", "-"))
    return values


def probe(path, entry):
    return output("ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", entry,
                  "-of", "default=noprint_wrappers=1:nokey=1", path).decode().strip()


class Listing(unittest.TestCase):
    def test_mpeg_follows_wave(self):
        names = [line.split("\t") for line in output(CLI, "formats").decode().splitlines()]
        self.assertEqual(names[0][0], "Wave")
        self.assertEqual(names[1][:3], ["MPEG Audio", "mp3", "read write"])

    def test_formats_are_numbered_by_version_rate_and_bit_rate(self):
        lines = output(CLI, "formats", "MPEG Audio").decode().splitlines()
        self.assertEqual(len(lines), 252)
        self.assertEqual(lines[0], "0: Layer-3, 48000 Hz, 32 kbps, stereo")
        self.assertEqual(lines[44], "44: Layer-3, 44100 Hz, 128 kbps, stereo")
        self.assertEqual(lines[127], "127: Layer-3, 22050 Hz, 64 kbps, mono")


@require(programs=("ffmpeg", "ffprobe"))
class Files(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-cli-mp3-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def test_ffmpeg_files_open_with_its_rate_channels_and_length(self):
        # (ffmpeg's options, description)
        cases = ((("-ar", "22050", "-ac", "2", "-b:a", "64k"), "Layer-3, 22050 Hz, 64 kbps, joint stereo"),
                 (("-ar", "44100", "-ac", "1", "-b:a", "128k"), "Layer-3, 44100 Hz, 128 kbps, mono"),
                 (("-ar", "44100", "-ac", "2", "-q:a", "2"), None))
        for options, description in cases:
            with self.subTest(options=options):
                path = self.path("made.mp3")
                output("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=d=1.5:a=0.2", *options,
                       "-metadata", "title=Шум", path)
                fields = info(path)
                self.assertEqual(fields["type"], "MPEG Audio")
                self.assertEqual(fields["rate"], probe(path, "stream=sample_rate"))
                self.assertEqual(fields["channels"], probe(path, "stream=channels"))
                self.assertEqual(int(fields["frames"]), len(ffmpeg_samples(path)) // int(fields["channels"]))
                self.assertEqual(fields["info"], "Title Шум")
                if description:
                    self.assertEqual(fields["format"], description)
                else:
                    self.assertTrue(fields["format"].endswith(", VBR"), fields["format"])

    def test_saved_by_number_reads_in_ffprobe(self):
        source = self.path("source.wav")
        output("ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=f=500:d=1.2", "-ar", "44100", "-ac", "2",
               source)
        # (format number, rate, channels, bit rate)
        for number, rate, channels, bit_rate in ((44, 44100, 2, 128000), (127, 22050, 1, 64000),
                                                 (26, 48000, 2, 320000)):
            with self.subTest(number=number):
                saved = self.path("saved%d.mp3" % number)
                output(CLI, "process", source, saved, "--type", "MPEG Audio", "--format", str(number))
                self.assertEqual(probe(saved, "stream=codec_name"), "mp3")
                self.assertEqual(probe(saved, "stream=sample_rate"), str(rate))
                self.assertEqual(probe(saved, "stream=channels"), str(channels))
                self.assertEqual(probe(saved, "stream=bit_rate"), str(bit_rate))
                frames = len(ffmpeg_samples(saved)) // channels
                # Within the rate converter's rounding of the length.
                self.assertLessEqual(abs(frames - round(1.2 * rate)), 1)
                self.assertEqual(info(saved)["frames"], str(frames))

    def test_mp3_to_wave_keeps_ffmpegs_samples(self):
        made = self.path("made.mp3")
        output("ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=f=300:d=1", "-ar", "44100", "-b:a", "192k", made)
        wave = self.path("out.wav")
        output(CLI, "process", made, wave)
        ours = array.array("f")
        ours.frombytes(output("ffmpeg", "-v", "error", "-i", wave, "-f", "f32le", "-"))
        theirs = ffmpeg_samples(made)
        self.assertEqual(len(ours), len(theirs))
        error = max(abs(a - b) for a, b in zip(ours, theirs))
        self.assertLess(error, 1.5 / 32768)
        self.assertGreater(math.sqrt(sum(v * v for v in theirs) / len(theirs)), 0.05)


if __name__ == "__main__":
    unittest.main()
