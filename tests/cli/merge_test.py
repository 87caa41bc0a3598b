#!/usr/bin/env python3
"""`ostrevan-cli merge`: inputs of other rates and channel counts end to end,
and a failed merge (a missing input, a full disk) leaving the destination as
it was and nothing beside it."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")


def samples(path):
    import numpy as np
    raw = subprocess.run(["sox", "-D", path, "-t", "s16", "-"], check=True, stdout=subprocess.PIPE).stdout
    channels = int(subprocess.run(["soxi", "-c", path], check=True, stdout=subprocess.PIPE, text=True).stdout)
    return np.frombuffer(raw, dtype="<i2").reshape(-1, channels)


def digest(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


@require(programs=("sox", "soxi"), modules=("numpy",))
class Merge(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-merge-")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(self.folder, ".config")
        self.mono = self.path("mono.wav")
        self.stereo = self.path("stereo.wav")
        subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", self.mono, "synth", "1", "sine", "300",
                        "vol", "0.5"], check=True)
        subprocess.run(["sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", self.stereo, "synth", "2",
                        "whitenoise", "vol", "0.5"], check=True)
        self.out = self.path("out.wav")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def merge(self, *inputs, prefix=()):
        return subprocess.run([*prefix, CLI, "merge", self.out, *inputs, "--rate", "44100", "--channels", "2"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def test_inputs_are_converted_and_joined(self):
        result = self.merge(self.mono, self.stereo)
        self.assertEqual(result.returncode, 0, result.stderr)
        merged, second = samples(self.out), samples(self.stereo)
        self.assertEqual(merged.shape[1], 2)
        # One second resampled (the interpolator ends on the last input
        # frame) and two seconds as they were.
        self.assertLessEqual(abs(len(merged) - 3 * 44100), 1)
        self.assertTrue((merged[-len(second):] == second).all(), "the second input is copied exactly")
        first = merged[:len(merged) - len(second)]
        self.assertTrue((first[:, 0] == first[:, 1]).all(), "the mono input is in both channels")
        self.assertGreater(abs(first).max(), 8000)

    def test_a_failed_merge_leaves_the_destination_and_nothing_else(self):
        shutil.copy(self.stereo, self.out)
        before = digest(self.out)
        cases = {
            "a missing input": dict(inputs=(self.mono, self.path("gone.wav"), self.stereo), prefix=()),
            # Writing past the file size limit fails instead of killing.
            "a full disk": dict(inputs=(self.stereo, self.stereo, self.stereo),
                                prefix=("bash", "-c", 'trap "" XFSZ; ulimit -f 400; exec "$@"', "limited")),
        }
        for name, case in cases.items():
            with self.subTest(name):
                result = self.merge(*case["inputs"], prefix=case["prefix"])
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(digest(self.out), before)
                self.assertEqual(sorted(n for n in os.listdir(self.folder) if not n.startswith(".")),
                                 ["mono.wav", "out.wav", "stereo.wav"])
        self.assertIn("gone.wav", self.merge(self.mono, self.path("gone.wav")).stderr)


if __name__ == "__main__":
    unittest.main()
