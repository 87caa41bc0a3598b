#!/usr/bin/env python3
"""`ostrevan-cli cues auto` and `split`: cues found at silences and
intervals, read back from the WAVE "cue " chunk with struct; files split by
numbers and by names whose samples join to the source (sox reads them), in
whole compact-disc sectors but the last, and names that cannot leave the
folder."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")


def chunks(path):
    with open(path, "rb") as file:
        whole = file.read()
    at = 12
    while at + 8 <= len(whole):
        kind, size = whole[at:at + 4], struct.unpack("<I", whole[at + 4:at + 8])[0]
        yield kind, whole[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)


def cue_frames(path):
    """The sample offsets of a WAVE file's cue points."""
    for kind, body in chunks(path):
        if kind == b"cue ":
            count = struct.unpack("<I", body[:4])[0]
            return sorted(struct.unpack("<IIIIII", body[4 + 24 * i:28 + 24 * i])[5] for i in range(count))
    return []


def with_cues(source, target, cues):
    """A copy of a WAVE file with named cue points (frame, name) added, as
    "cue " and "LIST"/"adtl"/"labl" chunks."""
    with open(source, "rb") as file:
        whole = bytearray(file.read())
    points = b"".join(struct.pack("<II4sIII", i + 1, frame, b"data", 0, 0, frame) for i, (frame, _) in enumerate(cues))
    cue = b"cue " + struct.pack("<I", 4 + len(points)) + struct.pack("<I", len(cues)) + points
    labels = b""
    for i, (_, name) in enumerate(cues):
        text = name.encode() + b"\0"
        body = struct.pack("<I", i + 1) + text
        labels += b"labl" + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")
    adtl = b"LIST" + struct.pack("<I", 4 + len(labels)) + b"adtl" + labels
    whole += cue + adtl
    whole[4:8] = struct.pack("<I", len(whole) - 8)
    with open(target, "wb") as file:
        file.write(whole)


def frames(path):
    return int(subprocess.run(["soxi", "-s", path], check=True, stdout=subprocess.PIPE, text=True).stdout)


def raw(path):
    return subprocess.run(["sox", path, "-t", "s16", "-"], check=True, stdout=subprocess.PIPE).stdout


@require(programs=("sox", "soxi"))
class CueTools(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-cues-")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(self.folder, ".config")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def cli(self, *arguments):
        result = subprocess.run([CLI, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def sox(self, *arguments):
        subprocess.run(["sox", *arguments], check=True, stderr=subprocess.DEVNULL)

    def test_cues_at_silences_and_intervals(self):
        tone, quiet = self.path("tone.wav"), self.path("quiet.wav")
        self.sox("-n", "-r", "44100", "-c", "1", "-b", "16", tone, "synth", "2", "sine", "440", "vol", "0.5")
        self.sox("-n", "-r", "44100", "-c", "1", "-b", "16", quiet, "trim", "0", "2")
        five = self.path("five.wav")
        self.sox(tone, quiet, tone, quiet, tone, five)
        self.cli("cues", "auto", five, self.path("silences.wav"), "--silence", "-40", "1.5",
                 "--separation", "0", "--placement", "50")
        self.assertEqual(cue_frames(self.path("silences.wav")), [133120, 309248])

        ten = self.path("ten.wav")
        self.sox("-n", "-r", "44100", "-c", "1", "-b", "16", ten, "trim", "0", "600")
        self.cli("cues", "auto", ten, self.path("intervals.wav"), "--interval", "180")
        self.assertEqual(cue_frames(self.path("intervals.wav")), [0, 180 * 44100, 360 * 44100, 540 * 44100])

    def test_split_by_numbers_joins_to_the_source(self):
        source = self.path("noise.wav")
        self.sox("-R", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", "5", "whitenoise", "vol", "0.5")
        cued = self.path("cued.wav")
        with_cues(source, cued, [(44100, "one"), (100000, "two"), (200001, "three")])
        os.mkdir(self.path("out"))
        self.cli("split", cued, self.path("out"), "--numbers", "track###", "--first", "1")
        names = sorted(os.listdir(self.path("out")))
        self.assertEqual(names, ["track001.wav", "track002.wav", "track003.wav", "track004.wav"])
        self.assertEqual([frames(self.path("out", n)) for n in names], [44100, 55900, 100001, 220500 - 200001])
        joined = b"".join(raw(self.path("out", n)) for n in names)
        self.assertEqual(joined, raw(source))

    def test_compact_disc_files_are_whole_sectors_but_the_last(self):
        source = self.path("m48.wav")
        self.sox("-n", "-r", "48000", "-c", "1", "-b", "16", source, "synth", "10", "sine", "300", "vol", "0.5")
        cued = self.path("cued.wav")
        with_cues(source, cued, [(52800, "a"), (211200, "b"), (369600, "c")])
        os.mkdir(self.path("cd"))
        self.cli("split", cued, self.path("cd"), "--cd")
        names = sorted(os.listdir(self.path("cd")))
        lengths = [frames(self.path("cd", n)) for n in names]
        self.assertEqual(len(lengths), 4)
        self.assertTrue(all(length % 588 == 0 for length in lengths[:-1]), lengths)
        self.assertEqual(sum(lengths), 441000, "the last file keeps the frames after the last whole sector")
        for name in names:
            info = subprocess.run(["soxi", self.path("cd", name)], check=True, stdout=subprocess.PIPE, text=True).stdout
            self.assertIn("Sample Rate    : 44100", info)
            self.assertIn("Channels       : 2", info)

    def test_split_by_names_keeps_every_frame_inside_the_folder(self):
        source = self.path("noise.wav")
        self.sox("-R", "-n", "-r", "8000", "-c", "1", "-b", "16", source, "synth", "4", "whitenoise", "vol", "0.5")
        cued = self.path("cued.wav")
        # The sound before the first cue and after the unnamed last one go
        # to the first and last files.
        with_cues(source, cued, [(8000, "../x"), (16000, "b:c"), (24000, "")])
        os.mkdir(self.path("names"))
        self.cli("split", cued, self.path("names"), "--names")
        names = sorted(os.listdir(self.path("names")))
        self.assertEqual(names, ["   x.wav", "b c.wav"])
        self.assertFalse(os.path.exists(self.path("x.wav")))
        self.assertEqual([frames(self.path("names", n)) for n in names], [16000, 16000])
        joined = b"".join(raw(self.path("names", n)) for n in names)
        self.assertEqual(joined, raw(source))

    def test_a_base_name_too_short_for_the_count_is_refused(self):
        source = self.path("tone.wav")
        self.sox("-n", "-r", "8000", "-c", "1", "-b", "16", source, "synth", "200", "sine", "440")
        cued = self.path("cued.wav")
        with_cues(source, cued, [(8000 * (i + 1), f"c{i}") for i in range(150)])
        result = subprocess.run([CLI, "split", cued, self.folder, "--numbers", "t##"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("The base filename must contain at least 3 or more '#' symbols.", result.stderr)


if __name__ == "__main__":
    unittest.main()
