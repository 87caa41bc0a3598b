#!/usr/bin/env python3
"""ostrevan-cli opens headerless samples as Raw with the layout given on its
command line, and reads and writes numerical text; sox reads the same bytes
with its own raw options and must get the same samples."""
import array
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")


def run(*command):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def sox_floats(*arguments):
    values = array.array("f")
    values.frombytes(run("sox", "-D", *arguments, "-t", "raw", "-e", "floating-point", "-b", "32", "-L", "-"))
    return values


@require(programs=("sox",))
class RawOnTheCommandLine(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-cli-raw-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def test_layouts_decode_as_sox_reads_them(self):
        # (sox's options, our format entry, channels, tolerance of one step)
        cases = [
            ("-e signed-integer -b 16 -B", 19, 2, 1 / 32767),
            ("-e signed-integer -b 24 -L", 21, 1, 1 / 8388607),
            ("-e unsigned-integer -b 8", 0, 2, 1 / 127),
            ("-e floating-point -b 32 -B", 40, 1, 0),
        ]
        for layout, entry, channels, step in cases:
            with self.subTest(layout=layout):
                raw = self.path("in.raw")
                options = layout.split() + ["-r", "16000", "-c", str(channels)]
                run("sox", "-D", "-R", "-n", "-t", "raw", *options, raw, "synth", "0.25", "whitenoise")
                out = self.path("out.wav")
                run(CLI, "process", raw, out, "--raw-format", str(entry), "--raw-rate", "16000",
                    "--raw-channels", str(channels), "--type", "Wave", "--format", "8" if channels == 2 else "9")
                ours = sox_floats(out)
                theirs = sox_floats("-t", "raw", *options, raw)
                self.assertEqual(len(ours), len(theirs))
                worst = max(abs(a - b) for a, b in zip(ours, theirs))
                self.assertLessEqual(worst, step * 1.01)
                info = run(CLI, "info", "--type", "Raw", "--format", str(entry), "--raw-rate", "16000",
                           "--raw-channels", str(channels), raw).decode()
                self.assertIn("frames: %d\n" % (len(theirs) // channels), info)

    def test_wave_read_past_its_header_saves_byte_for_byte(self):
        source = self.path("in.wav")
        run("sox", "-D", "-R", "-n", "-r", "11025", "-c", "2", "-b", "16", source, "synth", "0.3", "whitenoise")
        out = self.path("out.raw")
        run(CLI, "process", source, out, "--raw-rate", "11025", "--raw-channels", "2", "--raw-skip", "44")
        with open(source, "rb") as a, open(out, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_text_round_trip(self):
        source = self.path("in.wav")
        run("sox", "-D", "-R", "-n", "-r", "8000", "-c", "1", "-e", "floating-point", "-b", "32", source,
            "synth", "0.1", "sine", "300", "vol", "0.5")
        text = self.path("out.txt")
        run(CLI, "process", source, text)
        with open(text, "rb") as f:
            lines = f.read().split(b"\r\n")
        self.assertTrue(lines[0].startswith(b"[ASCII 8000Hz, Channels: 1, Samples: 800, Flags: 0]"))
        self.assertEqual(len(lines[0]), 78)
        expected = sox_floats(source)
        written = [float(line) for line in lines[1:] if line.strip()]
        self.assertEqual(len(written), len(expected))
        self.assertLessEqual(max(abs(a - b) for a, b in zip(written, expected)), 5e-7)
        info = run(CLI, "info", text).decode()
        self.assertIn("type: Numerical Text\n", info)

    def test_bad_raw_options_are_usage_errors(self):
        source = self.path("in.raw")
        with open(source, "wb") as f:
            f.write(bytes(100))
        for arguments in (["--raw-channels", "3"], ["--raw-rate", "0"], ["--raw-skip", "-1"],
                          ["--raw-format", "46"]):
            with self.subTest(arguments=arguments):
                done = subprocess.run([CLI, "info", "--type", "Raw", *arguments, source], stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE)
                if arguments[0] == "--raw-format":
                    done = subprocess.run([CLI, "process", source, self.path("o.raw"), *arguments],
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(done.returncode, 2, done.stderr)


if __name__ == "__main__":
    unittest.main()
