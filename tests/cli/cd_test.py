#!/usr/bin/env python3
"""`ostrevan-cli cd` over a disc image: the table of contents against
cd-info's reading of the same cue sheet, the disc id, and a ripped track
against sox's slice of the same bytes, sample for sample."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")
SHEET = """FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 03:08:40
  TRACK 03 AUDIO
    INDEX 01 05:58:00
"""
RAW = ["-t", "raw", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", "-L"]


class Disc:
    folder = None

    @classmethod
    def make(cls):
        if cls.folder is None:
            cls.folder = tempfile.mkdtemp(prefix="ostrevan-cd-")
            subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", "-L", "-t", "raw",
                            os.path.join(cls.folder, "disc.bin"), "synth", "538", "sine", "440", "vol", "0.3"],
                           check=True)
            with open(os.path.join(cls.folder, "disc.cue"), "w") as sheet:
                sheet.write(SHEET)
        return cls.folder


def cd(folder, *arguments, faults=None):
    environment = dict(os.environ, OSTREVAN_CD_IMAGE=os.path.join(folder, "disc.cue"),
                       XDG_CONFIG_HOME=os.path.join(folder, ".config"))
    environment.pop("OSTREVAN_CD_IMAGE_FAULTS", None)
    if faults:
        environment["OSTREVAN_CD_IMAGE_FAULTS"] = faults
    return subprocess.run([CLI, "cd", *arguments], env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True)


def frames(path):
    with wave.open(path) as sound:
        return sound.getnchannels(), sound.getsampwidth(), sound.getframerate(), sound.readframes(sound.getnframes())


@require(programs=("sox",))
class Rip(unittest.TestCase):
    def setUp(self):
        self.folder = Disc.make()

    def test_tracks_rip_as_soxs_slice_of_the_same_bytes(self):
        # (track, first sector, sectors) of the sheet
        for track, start, length in ((1, 0, 14140), (2, 14140, 12710), (3, 26850, 13500)):
            with self.subTest(track=track):
                out = os.path.join(self.folder, "track%d.wav" % track)
                result = cd(self.folder, "rip", str(track), out)
                self.assertEqual(result.returncode, 0, result.stderr)
                expected = os.path.join(self.folder, "slice%d.wav" % track)
                subprocess.run(["sox", *RAW, os.path.join(self.folder, "disc.bin"), "-b", "16", expected, "trim",
                                "%ds" % (start * 588), "%ds" % (length * 588)], check=True)
                self.assertEqual(frames(out), frames(expected))

    def test_a_drive_that_misplaces_reads_still_rips_exactly_with_overlap(self):
        expected = os.path.join(self.folder, "slice2.wav")
        subprocess.run(["sox", *RAW, os.path.join(self.folder, "disc.bin"), "-b", "16", expected, "trim",
                        "%ds" % (14140 * 588), "%ds" % (12710 * 588)], check=True)
        for overlap, same in (("3", True), ("0", False)):
            with self.subTest(overlap=overlap):
                out = os.path.join(self.folder, "late%s.wav" % overlap)
                result = cd(self.folder, "--overlap", overlap, "rip", "2", out, faults="late=1")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(frames(out) == frames(expected), same)

    def test_swap_exchanges_the_bytes_of_every_sample(self):
        # The same bytes read big-endian by sox: what a drive that gives its
        # samples the other way round needs.
        expected = os.path.join(self.folder, "swapped3.wav")
        big = [("-B" if option == "-L" else option) for option in RAW]
        subprocess.run(["sox", *big, os.path.join(self.folder, "disc.bin"), "-b", "16", expected, "trim",
                        "%ds" % (26850 * 588), "%ds" % (13500 * 588)], check=True)
        out = os.path.join(self.folder, "swapped.wav")
        result = cd(self.folder, "--swap", "rip", "3", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(frames(out), frames(expected))

    def test_failures_leave_no_file(self):
        for faults, arguments, message in (
                ("nodisc", ("rip", "1"), "Please insert an audio CD in the drive."),
                ("failfrom=1", ("rip", "1"), "A command to access the CD-ROM drive failed."),
                ("nomatch", ("--sectors", "12", "--overlap", "11", "rip", "1"), "gap or overlap defect"),
                (None, ("rip", "4"), "the disc has no track 4")):
            with self.subTest(faults=faults, arguments=arguments):
                out = os.path.join(self.folder, "failed.wav")
                result = cd(self.folder, *arguments, out, faults=faults)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(out))
                self.assertEqual([name for name in os.listdir(self.folder) if name.startswith("ovt")], [])


@require(programs=("sox", "cd-info"))
class Toc(unittest.TestCase):
    def setUp(self):
        self.folder = Disc.make()

    def test_toc_matches_cd_info_and_gives_the_disc_id(self):
        result = cd(self.folder, "toc")
        self.assertEqual(result.returncode, 0, result.stderr)
        ours = re.findall(r"^\s*(\d+)\s+(\d\d:\d\d:\d\d)\s+(\d+)", result.stdout, re.M)
        reference = subprocess.run(["cd-info", "--cue-file", "disc.cue", "--no-device-info", "--no-cddb"],
                                   cwd=self.folder, check=True, stdout=subprocess.PIPE, text=True).stdout
        theirs = re.findall(r"^\s*(\d+): (\d\d:\d\d:\d\d)\s+(\d+)", reference, re.M)
        self.assertEqual(len(theirs), 4, reference)
        self.assertEqual([(int(n), msf, int(lsn)) for n, msf, lsn in ours],
                         [(int(n), msf, int(lsn)) for n, msf, lsn in theirs])
        self.assertIn("disc id: 15021a03", result.stdout)


def tearDownModule():
    if Disc.folder:
        shutil.rmtree(Disc.folder)


if __name__ == "__main__":
    unittest.main()
