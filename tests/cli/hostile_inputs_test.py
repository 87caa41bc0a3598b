#!/usr/bin/env python3
"""Inputs that are not what their names promise.

A FIFO named like a sound once blocked info and process in open() for ever:
every input is refused at once unless it is a regular file. A folder, an
empty file and a file the user may not read all said "This file type is not
supported": each now says what is the matter, naming the file, in info and
process alike, as does a damaged file of a container the libraries know;
and a full workspace says it is the workspace.
"""
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import tempfile
import sys
import unittest
import wave as wavefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402


def wave(rate=8000, frames=8000):
    data = bytes(frames * 2)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def as_nobody():
    """Drops root, under which no file is unreadable; others run as they are."""
    if os.geteuid() == 0:
        os.setgroups([])
        os.setgid(65534)
        os.setuid(65534)

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")


class HostileInputs(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-hostile-")
        self.environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.folder, ".config"),
                                XDG_STATE_HOME=os.path.join(self.folder, ".state"))

    def tearDown(self):
        shutil.rmtree(self.folder)

    def run_cli(self, *arguments, before=None):
        # A blocked open would hang: the timeout fails the row instead.
        return subprocess.run([CLI, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              env=self.environment, timeout=30, stdin=subprocess.DEVNULL, preexec_fn=before)

    def test_a_file_that_cannot_be_read_says_why_and_names_itself(self):
        os.chmod(self.folder, 0o755)
        folder = os.path.join(self.folder, "folder.wav")
        os.mkdir(folder)
        empty = os.path.join(self.folder, "empty.wav")
        open(empty, "wb").close()
        locked = os.path.join(self.folder, "locked.wav")
        with open(locked, "wb") as file:
            file.write(wave())
        os.chmod(locked, 0)
        fifo = os.path.join(self.folder, "pipe.wav")
        os.mkfifo(fifo)
        rows = [(folder, "This is a folder, not a sound file.", None),
                (empty, "The file is empty.", None),
                (locked, "The file cannot be read: permission denied.", as_nobody),
                (fifo, "This is not a regular file", None)]
        # The state folders must be the dropped user's to write.
        self.environment["XDG_STATE_HOME"] = tempfile.mkdtemp(prefix="ostrevan-state-")
        self.environment["XDG_CONFIG_HOME"] = self.environment["XDG_STATE_HOME"]
        os.chmod(self.environment["XDG_STATE_HOME"], 0o777)
        try:
            for path, said, before in rows:
                for command in (["info", path], ["process", path, os.path.join(self.folder, "out.wav")]):
                    with self.subTest(path=os.path.basename(path), command=command[0]):
                        result = self.run_cli(*command, before=before)
                        self.assertEqual(result.returncode, 1, result.stderr)
                        self.assertIn(f"{path}: {said}", result.stderr)
                        self.assertNotIn("not supported", result.stderr)
        finally:
            shutil.rmtree(self.environment["XDG_STATE_HOME"])

    def test_a_damaged_file_of_a_known_container_says_it_is_damaged(self):
        # The container is recognised by its first bytes; what follows is
        # wrecked or missing. Such a file is not of an unknown type.
        require("ffmpeg")
        source = os.path.join(self.folder, "source.wav")
        with open(source, "wb") as file:
            file.write(wave())
        # The system decoders' message names the container the first bytes
        # show; FLAC has a reader of its own, which calls the file damaged.
        # (A FLAC header wrecked past its marker no longer says it holds one
        # or two channels, so the system decoders take it.)
        damaged = "The file is damaged and cannot be read"
        rows = [("flac", [], "(Файл испорчен|" + damaged + r" \(raw FLAC)"),
                ("ogg", ["-c:a", "libvorbis"], damaged + r" \(Ogg"),
                ("m4a", ["-c:a", "aac"], damaged + r" \(QuickTime / MOV")]
        for extension, codec, said in rows:
            made = os.path.join(self.folder, "made." + extension)
            subprocess.run(["ffmpeg", "-v", "quiet", "-y", "-i", source, *codec, made], check=True)
            with open(made, "rb") as file:
                whole = file.read()
            damaged = {"wrecked": whole[:8] + b"\x5a" * (len(whole) - 8), "cut short": whole[:40]}
            for how, content in damaged.items():
                path = os.path.join(self.folder, f"{how.replace(' ', '-')}.{extension}")
                with open(path, "wb") as file:
                    file.write(content)
                for command in (["info", path], ["process", path, os.path.join(self.folder, "out.wav")]):
                    with self.subTest(extension=extension, damage=how, command=command[0]):
                        result = self.run_cli(*command)
                        self.assertEqual(result.returncode, 1, result.stderr)
                        self.assertRegex(result.stderr, re.escape(path) + ": " + said)
                        self.assertNotIn("not supported", result.stderr)

    def test_a_full_workspace_is_named_as_the_workspace(self):
        source = os.path.join(self.folder, "long.wav")
        with open(source, "wb") as file:
            file.write(wave(rate=44100, frames=44100 * 20))
        limit = 1024 * 1024  # the source's samples fit; their stored floats do not

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        target = os.path.join(self.folder, "out.wav")
        result = self.run_cli("process", source, target, "--effect", "Инверсия", before=small_files)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("to the workspace " + os.path.join(self.folder, ".state"), result.stderr)
        self.assertIn("The file being saved is not the cause.", result.stderr)
        self.assertFalse(os.path.exists(target))

    def test_a_fifo_is_refused_at_once(self):
        names = ["song.wav", "song.mp3", "song.flac", "song.au", "song.aif", "song.txt", "song.raw", "song"]
        commands = [
            ("info", lambda path: ["info", path]),
            ("info as raw", lambda path: ["info", "--type", "Raw", path]),
            ("process", lambda path: ["process", path, os.path.join(self.folder, "out.wav")]),
            ("process as raw", lambda path: ["process", path, os.path.join(self.folder, "out.wav"),
                                             "--raw-format", "0"]),
        ]
        for name in names:
            path = os.path.join(self.folder, name)
            os.mkfifo(path)
            for command, arguments in commands:
                with self.subTest(name=name, command=command):
                    result = self.run_cli(*arguments(path))
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertFalse(os.path.exists(os.path.join(self.folder, "out.wav")))


    def frames_saved(self, path):
        with wavefile.open(path) as saved:
            return saved.getnframes()

    def info_frames(self, *arguments):
        result = self.run_cli("info", *arguments)
        self.assertEqual(result.returncode, 0, result.stderr)
        return int(next(line.split()[1] for line in result.stdout.splitlines() if line.startswith("frames:")))

    def test_a_sample_dump_cut_short_is_read_by_process_as_info_reads_it(self):
        def seven_bits(value, count):
            return bytes((value >> (7 * i)) & 0x7F for i in range(count))
        header = (bytes([0xF0, 0x7E, 0, 0x01, 0, 0, 16]) + seven_bits(22676, 3) + seven_bits(120, 3)
                  + seven_bits(0, 3) + seven_bits(0, 3) + bytes([0x7F, 0xF7]))
        packets = b""
        for number in range(3):
            data = bytes([0x40, 0, 0] * 40)
            checksum = 0
            for byte in bytes([0x7E, 0, 0x02, number]) + data:
                checksum ^= byte
            packets += bytes([0xF0, 0x7E, 0, 0x02, number]) + data + bytes([checksum & 0x7F, 0xF7])
        path = os.path.join(self.folder, "short.sds")
        with open(path, "wb") as file:
            file.write(header + packets[:-1])
        frames = self.info_frames(path)
        self.assertEqual(frames, 80, "the two whole packets")
        target = os.path.join(self.folder, "short.wav")
        result = self.run_cli("process", path, target)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.frames_saved(target), frames)

    def test_process_reads_the_headerless_types_info_reads(self):
        path = os.path.join(self.folder, "speech.vox")
        with open(path, "wb") as file:
            file.write(bytes(range(256)) * 8)
        rows = [("Dialogic", [], 4096), ("Dialogic", ["--raw-format", "3"], 2048), ("Raw", [], None)]
        for name, entry, frames in rows:
            with self.subTest(type=name, entry=entry):
                info_arguments = ["--type", name] + (["--format", entry[1]] if entry else [])
                expected = self.info_frames(*info_arguments, path)
                if frames is not None:
                    self.assertEqual(expected, frames)
                target = os.path.join(self.folder, "speech.wav")
                result = self.run_cli("process", path, target, "--input-type", name, *entry)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.frames_saved(target), expected)

    @require(programs=("ffmpeg",))
    def test_an_mp3_whose_tag_claims_more_than_the_file_holds_has_no_audio(self):
        plain = os.path.join(self.folder, "plain.mp3")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=1", "-ac", "1",
                        "-write_xing", "0", "-id3v2_version", "0", plain], check=True)
        with open(plain, "rb") as file:
            frames = file.read()
        for name, size in (("a tag of 256 MB", b"\x7f\x7f\x7f\x7f"), ("a tag one byte past the end", None)):
            with self.subTest(name):
                if size is None:
                    claimed = len(frames) + 1
                    size = bytes((claimed >> shift) & 0x7F for shift in (21, 14, 7, 0))
                path = os.path.join(self.folder, "tagged.mp3")
                with open(path, "wb") as file:
                    file.write(b"ID3\x03\x00\x00" + size + frames)
                for command in (["info", path], ["process", path, os.path.join(self.folder, "out.wav")]):
                    result = self.run_cli(*command)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertIn(f"{path}: Файл не содержит аудио данных.", result.stderr)
        self.assertGreater(self.info_frames(plain), 40000, "the file itself reads")


if __name__ == "__main__":
    unittest.main()
