#!/usr/bin/env python3
"""`ostrevan-cli cd` over a disc image: the table of contents against
cd-info's reading of the same cue sheet, the disc id, a ripped track
against sox's slice of the same bytes, sample for sample, and the titles a
loopback track database gives, read back from the ripped files by ffprobe."""
import json
import os
import re
import shutil
import stat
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
                       XDG_CONFIG_HOME=os.path.join(folder, ".config"), XDG_DATA_HOME=os.path.join(folder, ".data"))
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


STUB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "cddb_stub.py")


class Server:
    """The track database stub on the loopback in MODE, stopped on exit."""

    def __init__(self, mode, folder):
        self.log = os.path.join(folder, "requests")
        self.process = subprocess.Popen([sys.executable, STUB, mode, self.log], stdout=subprocess.PIPE, text=True)
        self.address = "127.0.0.1:%s/~cddb/cddb.cgi" % self.process.stdout.readline().strip()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


def tags(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "json", path],
                            check=True, stdout=subprocess.PIPE, text=True)
    return {key.lower(): value for key, value in json.loads(result.stdout)["format"].get("tags", {}).items()}


@require(programs=("sox", "ffprobe"))
class Titles(unittest.TestCase):
    def setUp(self):
        self.folder = Disc.make()

    def test_a_ripped_track_carries_the_titles_of_the_lookup(self):
        # The stub's disc: "Artist / Album", 1999, Rock; track 1 "First",
        # track 2 "A/B: C?", or "Guest / Second" on the sampler.
        disc = {"album": "Album", "date": "1999", "genre": "Rock"}
        cases = [
            ("a track of the album's artist", "exact", 1, "first.wav",
             dict(disc, title="First", artist="Artist", track="1")),
            ("a slash that is no artist", "exact", 2, "second.wav", dict(disc, title="A/B: C?", artist="Artist")),
            ("a track's own artist", "sampler", 2, "guest.wav", dict(disc, title="Second", artist="Guest", track="2")),
            ("into MP3's tags", "sampler", 2, "guest.mp3", dict(disc, title="Second", artist="Guest", track="2")),
            ("the first of several matches", "several", 1, "several.wav",
             dict(disc, title="First", artist="Artist")),
        ]
        for name, mode, track, file, expected in cases:
            with self.subTest(name):
                shutil.rmtree(os.path.join(self.folder, ".data"), ignore_errors=True)
                out = os.path.join(self.folder, file)
                with Server(mode, self.folder) as server:
                    result = cd(self.folder, "--server", server.address, "rip", str(track), out)
                self.assertEqual(result.returncode, 0, result.stderr)
                found = tags(out)
                self.assertEqual({key: found.get(key) for key in expected}, expected, found)
                os.remove(out)

    def test_titles_come_from_the_cache_once_looked_up_or_typed(self):
        cache = os.path.join(self.folder, ".data", "ostrevan", "cddb")
        shutil.rmtree(os.path.join(self.folder, ".data"), ignore_errors=True)
        out = os.path.join(self.folder, "cached.wav")
        with Server("exact", self.folder) as server:
            address = server.address
            result = cd(self.folder, "--server", address, "rip", "1", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(cache), ["15021A03"])
        self.assertEqual(stat.S_IMODE(os.stat(cache).st_mode), 0o700)
        # As the editor stores titles a user typed; the server is gone now.
        with open(os.path.join(cache, "15021A03"), "w") as typed:
            typed.write("DDISCID=15021a03\nDTITLE=Band / Typed\nDYEAR=2020\nDGENRE=Folk\nTTITLE0=Song\n")
        result = cd(self.folder, "--server", address, "rip", "1", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        found = tags(out)
        self.assertEqual([found.get(key) for key in ("album", "artist", "title", "date", "genre")],
                         ["Typed", "Band", "Song", "2020", "Folk"])
        os.remove(out)

    def test_a_lookup_that_finds_nothing_rips_nothing(self):
        cases = [
            ("no match", "none", "No match for disc ID 15021a03."),
            ("a category that could escape", "category", ""),
        ]
        for name, mode, message in cases:
            with self.subTest(name):
                shutil.rmtree(os.path.join(self.folder, ".data"), ignore_errors=True)
                out = os.path.join(self.folder, "nothing.wav")
                with Server(mode, self.folder) as server:
                    result = cd(self.folder, "--server", server.address, "rip", "1", out)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(out))

    def test_without_a_lookup_the_file_has_no_titles(self):
        out = os.path.join(self.folder, "plain.wav")
        result = cd(self.folder, "rip", "1", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("title", tags(out))
        os.remove(out)


def tearDownModule():
    if Disc.folder:
        shutil.rmtree(Disc.folder)


if __name__ == "__main__":
    unittest.main()
