#!/usr/bin/env python3
"""ostrevan-cli saves FLAC, Ogg Vorbis and Opus and opens FLAC in place.

process and batch take the types' settings as --option NAME=VALUE: flac -t
accepts what they write and decodes it to the source's very samples, a
higher level makes a smaller file, a setting of another type is refused.
ffprobe reads the Ogg and Opus saves with their tags and the rate Opus
always has. A FLAC file tagged by metaflac shows its tags in info, and a
selection deep inside a long FLAC file saves with the samples sox trims.
"""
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
    fields = {}
    for line in output(CLI, "info", path).decode().splitlines():
        key, _, value = line.partition(": ")
        fields.setdefault(key, []).append(value)
    return fields


def probe(path, entry):
    return output("ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", entry,
                  "-of", "default=noprint_wrappers=1:nokey=1", path).decode().strip()


def samples(path, bits=16):
    """The file's samples as sox decodes them, as signed integers of bits."""
    return output("sox", path, "-t", "raw", "-e", "signed", "-b", str(bits), "-")


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-cli-xiph-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def sound(self, name, seconds=3, rate=44100, channels=2, bits=16):
        path = self.path(name)
        output("sox", "-n", "-r", str(rate), "-c", str(channels), "-b", str(bits), path,
               "synth", str(seconds), "pinknoise", "synth", "sine", "amod", "2", "vol", "0.6")
        return path


@require(programs=("sox", "flac"))
class FlacSaves(Folder):
    def test_process_level_reaches_the_encoder_and_the_samples_stay(self):
        source = self.sound("source.wav")
        sizes = {}
        for level in ("0", "8"):
            target = self.path("level%s.flac" % level)
            output(CLI, "process", source, target, "--option", "level=" + level)
            output("flac", "-s", "-t", target)
            self.assertEqual(samples(target), samples(source), level)
            sizes[level] = os.path.getsize(target)
        self.assertLess(sizes["8"], sizes["0"])

    def test_a_setting_of_another_type_or_out_of_range_is_refused(self):
        source = self.sound("source.wav", seconds=0.2)
        for option, type_name in (("quality=3", "FLAC"), ("level=9", "FLAC"), ("level=5", "Opus"),
                                  ("bitrate=600", "Opus"), ("level=1", "Wave")):
            with self.subTest(option=option, type=type_name):
                target = self.path("out")
                result = subprocess.run([CLI, "process", source, target, "--type", type_name, "--option", option],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(option, result.stderr.decode())
                self.assertFalse(os.path.exists(target))

    def test_batch_converts_with_the_same_option(self):
        sources = [self.sound("one.wav", seconds=1), self.sound("two.wav", seconds=2, channels=1)]
        out = self.path("out")
        os.mkdir(out)
        output(CLI, "batch", "--type", "FLAC", "--option", "level=8", "--out", out, *sources)
        for source, bits in zip(sources, (16, 16)):
            target = os.path.join(out, os.path.splitext(os.path.basename(source))[0] + ".flac")
            output("flac", "-s", "-t", target)
            self.assertEqual(samples(target, bits), samples(source, bits))
            self.assertEqual(probe(target, "stream=bits_per_raw_sample"), str(bits))

    def test_format_24_bit_keeps_24_bit_samples(self):
        source = self.sound("source.wav", bits=24)
        target = self.path("out.flac")
        output(CLI, "process", source, target, "--format", "4", "--option", "level=2")
        output("flac", "-s", "-t", target)
        self.assertEqual(samples(target, 24), samples(source, 24))

    def test_batch_refuses_an_option_before_any_file(self):
        source = self.sound("one.wav", seconds=0.2)
        result = subprocess.run([CLI, "batch", "--type", "FLAC", "--option", "quality=2", source],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertFalse(os.path.exists(self.path("one.flac")))

    def test_metaflac_tags_show_in_info(self):
        source = self.sound("source.wav", seconds=0.5)
        target = self.path("tagged.flac")
        output("flac", "-s", "-o", target, source)
        output("metaflac", "--set-tag=TITLE=Ночь", "--set-tag=ARTIST=Someone", "--set-tag=DATE=1999",
               "--set-tag=TRACKNUMBER=4", target)
        fields = info(target)
        self.assertEqual(fields["type"], ["FLAC"])
        self.assertEqual(fields["format"], ["FLAC 16 bit, 44100 Hz, stereo"])
        for line in ("Title Ночь", "Artist Someone", "Date 1999", "TrackNumber 4"):
            self.assertIn(line, fields["info"])

    def test_a_selection_deep_inside_a_long_file_saves_the_samples_sox_trims(self):
        # Twenty minutes, tagged and with the seek table flac writes.
        wave = self.sound("long.wav", seconds=1200, rate=8000)
        long_flac = self.path("long.flac")
        output("flac", "-s", "-o", long_flac, wave)
        os.remove(wave)
        fields = info(long_flac)
        self.assertEqual(fields["frames"], [str(1200 * 8000)])
        for start in ("1000.25", "1199.5", "3.125"):
            with self.subTest(start=start):
                piece = self.path("piece.wav")
                end = str(float(start) + 0.5)
                output(CLI, "process", long_flac, piece, "--select", start, end, "--trim")
                trimmed = output("sox", long_flac, "-t", "raw", "-e", "signed", "-b", "16", "-",
                                 "trim", start, "0.5")
                self.assertEqual(samples(piece), trimmed)


@require(programs=("sox", "ffprobe", "metaflac"))
class LossySaves(Folder):
    def test_vorbis_and_opus_carry_their_settings_and_tags(self):
        source = self.sound("source.wav", rate=44100)
        tagged = self.path("tagged.flac")
        output(CLI, "process", source, tagged)
        output("metaflac", "--set-tag=TITLE=Песня", "--set-tag=ARTIST=Someone", tagged)
        for name, type_name, option, codec, rate in (("out.ogg", "Ogg Vorbis", "quality=3", "vorbis", "44100"),
                                                     ("out.opus", "Opus", "bitrate=64", "opus", "48000")):
            with self.subTest(type=type_name):
                target = self.path(name)
                output(CLI, "process", tagged, target, "--type", type_name, "--option", option)
                self.assertEqual(probe(target, "stream=codec_name"), codec)
                self.assertEqual(probe(target, "stream=sample_rate"), rate)
                self.assertEqual(probe(target, "stream_tags=title"), "Песня")
                self.assertEqual(probe(target, "stream_tags=artist"), "Someone")
                # The Opus save was converted to 48000 Hz: three seconds still.
                seconds = float(probe(target, "format=duration"))
                self.assertAlmostEqual(seconds, 3.0, delta=0.03)

    def test_opus_bit_rates_order_the_sizes(self):
        source = self.sound("source.wav", seconds=4)
        sizes = []
        for kbps in ("24", "96", "256"):
            target = self.path("out%s.opus" % kbps)
            output(CLI, "process", source, target, "--option", "bitrate=" + kbps)
            sizes.append(os.path.getsize(target))
        self.assertEqual(sizes, sorted(sizes))
        self.assertGreater(sizes[2], 2 * sizes[0])


if __name__ == "__main__":
    unittest.main()
