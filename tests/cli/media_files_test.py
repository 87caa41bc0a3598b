#!/usr/bin/env python3
"""ostrevan-cli opens media files FFmpeg decodes and saves extended audio.

Files ffmpeg makes open as type System with ffmpeg's own frame count and
samples (a 5.1 file as stereo); a playlist or a concatenation that names
another file or an address opens neither (strace watches every open and
connect); a sound saved as extended audio opens again as that type with its
samples, which Python's struct reads from the file.
"""
import array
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


def output(*command):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def fields(info):
    return dict(line.split(": ", 1) for line in info.decode().splitlines() if ": " in line)


def ffmpeg_frames(path, channels):
    data = output("ffmpeg", "-v", "error", "-i", path, "-ac", str(channels), "-f", "f32le", "-")
    return len(data) // (4 * channels)


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-cli-media-")
        self.source = self.path("source.wav")
        output("ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ac", "2",
               "-ar", "44100", self.source)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def encode(self, name, *options):
        target = self.path(name)
        output("ffmpeg", "-v", "error", "-i", self.source, *options, target)
        return target


@require(programs=("ffmpeg",))
class MediaFiles(Folder):
    def test_info_opens_what_ffmpeg_made(self):
        # (file, ffmpeg's options, the type that opens it): a FLAC file of
        # one or two channels is read in place by our own type, a wider one
        # mixed down by the system decoders
        surround = ("-af", "pan=5.1|c0=c0|c1=c1|c2=c0|c3=c1|c4=c0|c5=c1")
        cases = (("song.flac", (), "FLAC"), ("song.m4a", ("-c:a", "aac"), "System"),
                 ("song.ogg", ("-c:a", "libvorbis"), "System"), ("surround.ac3", surround, "System"),
                 ("surround.flac", surround, "System"))
        for name, options, kind in cases:
            with self.subTest(file=name):
                path = self.encode(name, *options)
                info = fields(output(CLI, "info", path))
                self.assertEqual(info["type"], kind)
                self.assertEqual(info["channels"], "2")
                self.assertEqual(info["rate"], "44100")
                self.assertEqual(int(info["frames"]), ffmpeg_frames(path, 2))

    def test_saved_extended_audio_opens_again(self):
        flac = self.encode("song.flac")
        saved = self.path("saved.xac")
        output(CLI, "process", flac, saved)
        info = fields(output(CLI, "info", saved))
        self.assertEqual(info["type"], "Extended Audio")
        with open(saved, "rb") as written:
            data = written.read()
        self.assertEqual(data[:8], b"XACFF100")
        self.assertEqual(struct.unpack_from("<Q", data, 8)[0], len(data) - 16)
        channels, bits = struct.unpack_from("<HH", data, 68)
        self.assertEqual((channels, bits), (2, 16))
        chunks, at = {}, 72
        while at + 16 <= len(data):
            tag, size = data[at:at + 8], struct.unpack_from("<Q", data, at + 8)[0]
            chunks[tag] = (at + 16, size)
            at += 16 + (size + 7) // 8 * 8
        self.assertEqual(at, len(data))
        self.assertIn(b"TOOL    ", data[chunks[b"DETAILS "][0]:], "ffmpeg's name from the flac's tags")
        body, size = chunks[b"WAVEFORM"]
        frames, = struct.unpack_from("<Q", data, body)
        self.assertEqual(frames, 44100)
        self.assertEqual(size, 8 + frames * 4)
        ours = struct.unpack_from("<%dh" % (frames * 2), data, body + 8)
        reference = array.array("h")
        reference.frombytes(output("ffmpeg", "-v", "error", "-i", flac, "-f", "s16le", "-"))
        self.assertLessEqual(max(abs(a - b) for a, b in zip(ours, reference)), 1)
        self.assertEqual(int(info["frames"]), 44100)


@require(programs=("ffmpeg", "strace"))
class Playlists(Folder):
    def test_a_playlist_opens_no_other_file_and_connects_nowhere(self):
        self.encode("other.flac")
        other = self.path("other.flac")
        cases = {
            "list.m3u8": "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nother.flac\n#EXTINF:10,\n"
                         "http://127.0.0.1:9/segment.ts\n#EXT-X-ENDLIST\n",
            "remote.m3u8": "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:9/segment.ts\n"
                           "#EXTINF:10,\n" + other + "\n#EXT-X-ENDLIST\n",
            "list.ffconcat": "ffconcat version 1.0\nfile other.flac\n",
        }
        for name, content in cases.items():
            with self.subTest(playlist=name):
                playlist = self.path(name)
                with open(playlist, "w") as out:
                    out.write(content)
                log = self.path(name + ".strace")
                run = subprocess.run(["strace", "-f", "-o", log, "-e", "trace=openat,connect", CLI, "info", playlist],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertNotEqual(run.returncode, 0, "nothing in it is a sound we may open")
                with open(log) as traced:
                    trace = traced.read()
                self.assertIn(playlist, trace, "strace saw the opens")
                self.assertNotIn("other.flac", trace)
                self.assertNotIn("connect(", trace)


if __name__ == "__main__":
    unittest.main()
