#!/usr/bin/env python3
"""One step list, three ways: typed to `process`, typed to `batch`, and stored
by `batch --save-steps` then run by `batch --steps`. Every row must give the
same file byte for byte, for every position form and for the steps that
once only `process` knew; the stored records are read back with struct."""
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")

# (name, steps): each list runs on a 3-second stereo tone.
CASES = [
    ("frames", ["--select", "4410s", "22050s", "--mute"]),
    ("seconds", ["--select", "0.25", "0.75", "--delete"]),
    ("percentage", ["--select", "10%", "60%", "--cut", "--select", "0", "0", "--paste"]),
    ("negative seconds and frames", ["--select", "-0.5", "-1000s", "--mute"]),
    ("negative percentage", ["--select", "-20%", "-5%", "--trim"]),
    ("frames from the end to a percentage", ["--select", "-44100s", "100%", "--copy", "--select", "0", "0.5",
                                            "--overwrite"]),
    ("mix and silence", ["--select", "0", "0.5", "--copy", "--select", "1", "1.5", "--mix", "-6",
                         "--select", "2", "2", "--insert-silence", "0.25"]),
    ("named fields", ["--select", "1", "2", "--effect", "Громкость", "--set", "volume=0.5"]),
    ("named fields over a whole sound", ["--effect", "Громкость", "--set", "volume=0.25"]),
    ("expression", ["--select", "1", "2", "--expression", "sin(2*pi*f*t)*0.5", "--let", "f=300", "--let", "x=0.1"]),
    ("expression in one channel", ["--select", "0.5", "1", "--expression", "wave(n)*x", "--let", "x=0.5",
                                   "--only", "right"]),
    ("crossfade", ["--select", "0", "1", "--copy", "--select", "1", "2", "--crossfade", "0.25", "--curves", "1,2"]),
    ("crossfade at the end", ["--select", "0", "1", "--copy", "--select", "1", "2", "--crossfade", "0.25",
                              "--at-end", "--curves", "2,0"]),
]


def read(path):
    with open(path, "rb") as file:
        return file.read()


@require(programs=("sox",))
class SameSteps(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-steps-")
        self.environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.folder, ".config"))
        self.source = os.path.join(self.folder, "in.wav")
        subprocess.run(["sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", self.source, "synth", "3",
                        "sine", "440", "sine", "660", "vol", "0.5"], check=True)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def run_cli(self, *arguments):
        result = subprocess.run([CLI, *arguments], env=self.environment, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        return result

    def batch_into(self, folder, *arguments):
        os.makedirs(folder)
        result = self.run_cli("batch", *arguments, "--out", folder, self.source)
        self.assertEqual(result.returncode, 0, result.stderr)
        return read(os.path.join(folder, "in.wav"))

    def test_process_batch_and_the_stored_list_write_the_same_bytes(self):
        for number, (name, steps) in enumerate(CASES):
            with self.subTest(name):
                processed = os.path.join(self.folder, "process%d.wav" % number)
                result = self.run_cli("process", self.source, processed, *steps)
                self.assertEqual(result.returncode, 0, result.stderr)
                expected = read(processed)
                self.assertNotEqual(expected, read(self.source), "the steps change the sound")
                typed = self.batch_into(os.path.join(self.folder, "typed%d" % number), *steps)
                self.assertEqual(typed, expected, "batch with the typed steps")
                stored = self.run_cli("batch", *steps, "--save-steps", "list%d" % number)
                self.assertEqual(stored.returncode, 0, stored.stderr)
                again = self.batch_into(os.path.join(self.folder, "stored%d" % number), "--steps", "list%d" % number)
                self.assertEqual(again, expected, "batch with the stored list")

    def stored_values(self, name):
        database = sqlite3.connect(os.path.join(self.folder, ".config", "Ostrevan", "user.db"))
        try:
            return dict(database.execute(
                "SELECT v.name, v.data FROM config_values v JOIN config_keys k ON v.key = k.id WHERE k.name = ?",
                (name,)))
        finally:
            database.close()

    def test_stored_records_keep_every_value_typed(self):
        result = self.run_cli("batch", "--select", "4410s", "-2.5", "--effect", "Громкость", "--set", "volume=0.5",
                              "--expression", "x*sin(t)", "--let", "x=0.25", "--let", "t=1.5", "--only", "left",
                              "--crossfade", "0.125", "--at-end", "--curves", "0,2", "--save-steps", "Every kind")
        self.assertEqual(result.returncode, 0, result.stderr)
        values = self.stored_values("Every kind")
        self.assertEqual(values["0"], "Set Marker/Selection")
        # The unit byte 2 marks frames; seconds and percentages keep 0 and 1.
        self.assertEqual(struct.unpack("<iiBdiBdi", values["0C"]), (0, 26, 2, 4410.0, 0, 0, 2.5, 2))
        self.assertEqual((values["1"], values["1P"], values["1S"]), ("Громкость <Ostrevan*>", "", "volume=0.5"))
        self.assertNotIn("1C", values)
        formula = values["2C"]
        self.assertEqual(values["2"], "Evaluation")
        kind, size, n, t, f, x, y, given, channel = struct.unpack("<iidddddBi", formula[:53])
        self.assertEqual((kind, size - 45, formula[53:].decode()), (11, len("x*sin(t)"), "x*sin(t)"))
        self.assertEqual((n, t, f, x, y, given, channel), (0.0, 1.5, 500.0, 0.25, 0.0, 1, 1))
        self.assertEqual(values["3"], "Crossfade")
        self.assertEqual(struct.unpack("<iidiiB", values["3C"]), (12, 17, 0.125, 0, 2, 1))
        self.assertEqual(len([key for key in values if key.endswith("S")]), 1, "only a step with fields has S")

    def test_todays_lists_store_as_they_always_did(self):
        result = self.run_cli("batch", "--select", "10%", "-1", "--effect", "Громкость", "--preset", "-6 дБ",
                              "--mix", "-6", "--save-steps", "Plain")
        self.assertEqual(result.returncode, 0, result.stderr)
        values = self.stored_values("Plain")
        self.assertEqual(sorted(values), ["0", "0C", "1", "1P", "2", "2C"])
        self.assertEqual(values["0C"], struct.pack("<iiBdiBdi", 0, 26, 1, 10.0, 0, 0, 1.0, 2))
        self.assertEqual(values["1P"], "-6 дБ")

    def test_damaged_new_records_are_left_out(self):
        result = self.run_cli("batch", "--select", "0", "1", "--copy", "--select", "1", "2", "--crossfade", "0.25",
                              "--effect", "Громкость", "--set", "volume=0.5", "--save-steps", "Damaged")
        self.assertEqual(result.returncode, 0, result.stderr)
        database = sqlite3.connect(os.path.join(self.folder, ".config", "Ostrevan", "user.db"))
        key = "(SELECT id FROM config_keys WHERE name = 'Damaged')"
        # Step 3 is the crossfade, step 4 the effect with its field.
        database.execute("UPDATE config_values SET data = ? WHERE name = '3C' AND key = " + key,
                         (struct.pack("<iidiiB", 12, 17, 0.25, 3, 1, 0),))
        database.execute("UPDATE config_values SET data = ? WHERE name = '4S' AND key = " + key, ("bogus=1",))
        database.commit()
        database.close()
        os.makedirs(os.path.join(self.folder, "out"))
        result = self.run_cli("batch", "--steps", "Damaged", "--out", os.path.join(self.folder, "out"), self.source)
        self.assertIn('step "Crossfade" of Damaged is damaged and left out', result.stderr)
        self.assertIn('step "Громкость <Ostrevan*>" of Damaged is damaged and left out', result.stderr)

    def test_refusals_are_the_same_in_both(self):
        cases = [
            ("a position that is none", ["--select", "1x", "2"], "--select takes two positions: seconds, N% or Ns frames"),
            ("a field before an effect", ["--set", "volume=1"], "--set follows --effect"),
            ("a field the effect lacks", ["--effect", "Громкость", "--set", "bogus=1"], "no field bogus"),
            ("a channel that is none", ["--expression", "0", "--only", "middle"], "--only takes left or right"),
            ("a curve that is none", ["--crossfade", "0.25", "--curves", "3,1"], "--curves takes OUT,IN"),
            ("a value the formula lacks", ["--expression", "0", "--let", "q=1"], "--let takes n, t, f, x or y"),
        ]
        for name, steps, message in cases:
            with self.subTest(name):
                processed = self.run_cli("process", self.source, os.path.join(self.folder, "never.wav"), *steps)
                batched = self.run_cli("batch", *steps, self.source)
                for result in (processed, batched):
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.folder, "never.wav")))


if __name__ == "__main__":
    unittest.main()
