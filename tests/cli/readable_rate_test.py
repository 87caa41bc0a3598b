#!/usr/bin/env python3
"""Sampling rates a file may claim, and what the effects then allocate.

Effects and edits size their buffers from the rate (a second of echo, the
reverb's tails, a second of silence), so a header claiming 2^31-1 Hz once made
Echo throw bad_alloc and --insert-silence 1 write 17 GB. Every reader refuses a
rate above 768000 Hz, and at 768000 Hz every effect with its defaults runs
within a few hundred megabytes of address space.
"""
import os
import resource
import shutil
import struct
import subprocess
import tempfile
import unittest

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")
HIGHEST = 768000
# Address space for one run of the program: its libraries and threads take
# about a hundred megabytes, the effects the rest.
ADDRESS_SPACE = 384 * 2**20


def wave(rate, frames=100, channels=2):
    data = bytes(frames * channels * 2)
    fmt = struct.pack("<HHIIHH", 1, channels, rate, (rate * channels * 2) & 0xFFFFFFFF, channels * 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def float_wave(rate, frames=100, channels=2):
    data = bytes(frames * channels * 4)
    fmt = struct.pack("<HHIIHH", 3, channels, rate, (rate * channels * 4) & 0xFFFFFFFF, channels * 4, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def extended(rate):
    """The 80-bit float AIFF keeps its rate in."""
    shift = rate.bit_length() - 1
    return struct.pack(">HQ", 16383 + shift, rate << (63 - shift))


def aiff(rate, frames=100, channels=2, compressed=False):
    comm = struct.pack(">hIh", channels, frames, 16) + extended(rate)
    if compressed:
        comm += b"NONE" + b"\x0enot compressed" + b"\0"
    data = bytes(frames * channels * 2)
    ssnd = struct.pack(">II", 0, 0) + data
    chunks = b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    if compressed:
        chunks = b"FVER" + struct.pack(">II", 4, 0xA2805140) + chunks
    form = (b"AIFC" if compressed else b"AIFF") + chunks
    return b"FORM" + struct.pack(">I", len(form)) + form


def sanitized(program):
    """Whether the program was built with the address or thread checker: both
    reserve their shadow memory up front, far beyond any bound we would set."""
    path = shutil.which(program) or program
    with open(path, "rb") as binary:
        content = binary.read()
        return b"__asan_init" in content or b"__tsan_init" in content


class ReadableRate(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-rate-")
        self.environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.folder, ".config"),
                                XDG_STATE_HOME=os.path.join(self.folder, ".state"))

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, name, content):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as file:
            file.write(content)
        return path

    def run_cli(self, *arguments, limit=None):
        def bounded():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        # Two malloc arenas: each thread's own would reserve 64 MB of address
        # space that is never used.
        environment = dict(self.environment, MALLOC_ARENA_MAX="2")
        return subprocess.run([CLI, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              env=environment, preexec_fn=bounded if limit else None, timeout=120)

    def test_every_reader_refuses_a_rate_above_the_highest(self):
        makers = [("wav", wave), ("float.wav", float_wave), ("aif", aiff),
                  ("aifc", lambda rate: aiff(rate, compressed=True))]
        rates = [(HIGHEST, True), (HIGHEST + 1, False), (2**31 - 1, False), (4294967295, False)]
        for extension, make in makers:
            for rate, readable in rates:
                if extension == "wav" or extension == "float.wav" or rate < 2**32:
                    with self.subTest(extension=extension, rate=rate):
                        path = self.write(f"r{rate}.{extension}", make(rate))
                        result = self.run_cli("info", path)
                        if readable:
                            self.assertEqual(result.returncode, 0, result.stderr)
                            self.assertIn(f"rate: {rate}\n", result.stdout)
                        else:
                            self.assertEqual(result.returncode, 1)
                            self.assertIn("This file format is not supported.", result.stderr)
                            self.assertNotIn("bad_alloc", result.stderr)

    def test_a_refused_rate_is_refused_by_process_too_and_writes_nothing(self):
        source = self.write("huge.wav", wave(2**31 - 1))
        target = os.path.join(self.folder, "out.wav")
        result = self.run_cli("process", source, target, "--insert-silence", "1")
        self.assertEqual(result.returncode, 1)
        self.assertFalse(os.path.exists(target))

    def test_every_effect_and_a_second_of_silence_stay_within_bounds_at_the_highest_rate(self):
        if sanitized(CLI):
            self.skipTest("the sanitizers reserve more address space than the bound")
        source = self.write("highest.wav", wave(HIGHEST, frames=HIGHEST // 20))
        listing = self.run_cli("effects")
        self.assertEqual(listing.returncode, 0, listing.stderr)
        effects = [line.split("\t")[0] for line in listing.stdout.splitlines() if line.endswith("\tavailable")]
        self.assertGreaterEqual(len(effects), 30)
        steps = [["--effect", effect] for effect in effects] + [["--insert-silence", "1"]]
        for step in steps:
            with self.subTest(step=" ".join(step)):
                target = os.path.join(self.folder, "out.wav")
                result = self.run_cli("process", source, target, *step, limit=ADDRESS_SPACE)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("bad_alloc", result.stderr)


if __name__ == "__main__":
    unittest.main()
