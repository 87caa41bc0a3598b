#!/usr/bin/env python3
"""Untouched integer samples keep their values when saved.

A file of integer samples saved by ostrevan-cli, unprocessed, into an integer
format at least as wide must hold what sox's conversion holds, byte for byte
(16 to 24 bits is s x 256); saved in its own format its sample data must be
the source's. Processed samples keep the float rules.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")
TYPES = {"wav": "Wave", "aiff": "Apple"}


def run(*command):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def chunks(path):
    """The chunks of a RIFF or IFF file: {identifier: body}."""
    with open(path, "rb") as file:
        data = file.read()
    little = data[:4] == b"RIFF"
    size_format = "<I" if little else ">I"
    found = {}
    at = 12
    while at + 8 <= len(data):
        identifier = data[at:at + 4]
        size = struct.unpack(size_format, data[at + 4:at + 8])[0]
        found.setdefault(identifier, data[at + 8:at + 8 + size])
        at += 8 + size + (size & 1)
    return found


def sample_bytes(path):
    """The stored sample data: WAVE's data chunk, or AIFF's SSND after its
    offset and block size."""
    found = chunks(path)
    if b"data" in found:
        return found[b"data"]
    body = found[b"SSND"]
    offset = struct.unpack(">I", body[:4])[0]
    return body[8 + offset:]


def every_value(bits, frames):
    """Signed sample values: the extremes and their neighbours, then every
    value of the width (8 and 16 bits) or a random spread (24 bits)."""
    low, high = -(1 << (bits - 1)), (1 << (bits - 1)) - 1
    values = [low, low + 1, -1, 0, 1, high - 1, high]
    if bits <= 16:
        values += list(range(low, high + 1))
    generator = random.Random(bits)
    while len(values) < frames * 2:
        values.append(generator.randint(low, high))
    return values[:frames * 2]


def write_wave(path, bits, values):
    width = bits // 8
    if bits == 8:
        stored = bytes(v + 128 for v in values)
    else:
        stored = b"".join(v.to_bytes(4, "little", signed=True)[:width] for v in values)
    with wave.open(path, "wb") as file:
        file.setnchannels(2)
        file.setsampwidth(width)
        file.setframerate(44100)
        file.writeframes(stored)


def format_entry(type_name, bits, channels="stereo"):
    signed = "unsigned" if type_name == "Wave" and bits == 8 else "signed"
    wanted = "PCM %s %d bit, %s" % (signed, bits, channels)
    for line in run(CLI, "formats", type_name).decode().splitlines():
        number, _, text = line.partition(": ")
        if text == wanted:
            return number
    raise AssertionError("no entry %r among the %s formats" % (wanted, type_name))


@require(programs=("sox",))
class IntegerPaths(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-integer-paths-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def source(self, bits, extension):
        wave_path = os.path.join(self.folder, "source%d.wav" % bits)
        if not os.path.exists(wave_path):
            write_wave(wave_path, bits, every_value(bits, 70000))
        if extension == "wav":
            return wave_path
        path = os.path.join(self.folder, "source%d.%s" % (bits, extension))
        if not os.path.exists(path):
            run("sox", wave_path, path)
        return path

    def save(self, source, extension, bits, *steps):
        saved = os.path.join(self.folder, "saved.%s" % extension)
        type_name = TYPES[extension]
        run(CLI, "process", source, saved, "--type", type_name, "--format", format_entry(type_name, bits), *steps)
        return saved

    def test_widening_equals_sox(self):
        # (source bits, target bits, file type); the AIFF types store at most 24 bits.
        cases = ((16, 24, "wav"), (24, 32, "wav"), (16, 32, "wav"), (8, 16, "wav"), (8, 24, "wav"),
                 (16, 24, "aiff"), (8, 16, "aiff"), (8, 24, "aiff"))
        for source_bits, target_bits, extension in cases:
            with self.subTest(source=source_bits, target=target_bits, type=extension):
                source = self.source(source_bits, extension)
                reference = os.path.join(self.folder, "sox.%s" % extension)
                run("sox", source, "-b", str(target_bits), reference)
                saved = self.save(source, extension, target_bits)
                ours, theirs = sample_bytes(saved), sample_bytes(reference)
                self.assertEqual(len(ours), len(theirs))
                self.assertTrue(ours == theirs, "samples differ from sox's conversion")

    def test_same_format_save_keeps_the_sample_data(self):
        for bits, extension in ((8, "wav"), (16, "wav"), (24, "wav"), (8, "aiff"), (16, "aiff"), (24, "aiff")):
            with self.subTest(bits=bits, type=extension):
                source = self.source(bits, extension)
                saved = self.save(source, extension, bits)
                self.assertTrue(sample_bytes(saved) == sample_bytes(source), "sample data changed")

    def test_cut_samples_stay_untouched(self):
        # A delete only drops frames: the rest still widens exactly.
        source = self.source(16, "wav")
        saved = self.save(source, "wav", 24, "--select", "1000s", "2000s", "--delete")
        kept = sample_bytes(self.source(16, "wav"))
        kept = kept[:1000 * 4] + kept[2000 * 4:]
        expected = b"".join(b"\0" + kept[i:i + 2] for i in range(0, len(kept), 2))
        self.assertTrue(sample_bytes(saved) == expected)

    def test_processed_samples_keep_the_float_rules(self):
        # Mixed to mono, the samples are processed: 16-bit values scaled by
        # 2^23 / 32767 leave most low bytes non-zero.
        source = self.source(16, "wav")
        saved = os.path.join(self.folder, "mono.wav")
        run(CLI, "process", source, saved, "--format", format_entry("Wave", 24, "mono"))
        data = sample_bytes(saved)
        low_bytes = data[0::3]
        self.assertGreater(sum(1 for b in low_bytes if b), len(low_bytes) // 2)


if __name__ == "__main__":
    unittest.main()
