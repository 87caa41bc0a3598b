#!/usr/bin/env python3
"""Echo checked against sox's echo, reverb against a numpy model of its lines.

With the feedback off, our echo is sox's `echo 1 1 DELAY DECAY...` with one
decay per repeat (volume, volume², ...): both add the delayed input to the
dry signal and, with the tail on, both lengthen the sound by the longest
delay. Ping-pong, which sox has not, is checked against numpy.

The reverb model follows the description of the effect: eight combs whose
feedback is a low-pass (y = 0.3x + 0.15x1 + 0.5y1) times the line gain, their
sum through four all-passes, every gain exp(ln(0.001)·D/T), every delay
trunc(rate·D) frames; each line is an IIR filter run by scipy in doubles.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")
REVERB_PROBE = os.environ.get("REVERB_PROBE", "reverb_probe")

try:
    import numpy as np
    from scipy.signal import lfilter

    from float_wave import sox_samples as samples
except ImportError:
    np = None

COMBS = [0.0253062, 0.0269388, 0.0289569, 0.0307483, 0.0322449, 0.0338096, 0.0353062, 0.0366667]
ALLPASSES = [0.0126078, 0.0100001, 0.0077325, 0.0051021]
MINUS_6_DB = 10 ** (-6 * 0.05)


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def reverb_model(x, rate, volume, time, scale):
    """The reverberated signal of one channel x, in doubles."""
    x = np.asarray(x, dtype=np.float64)
    wet = np.zeros_like(x)
    for delay in COMBS:
        seconds = scale * delay
        d = int(rate * seconds)
        g = np.exp(np.log(0.001) * seconds / time)
        # e[n] = w[n-d], w = g·lowpass(e) + x: E = z^-d·(1 - 0.5z^-1)·X / den.
        b = np.zeros(d + 2)
        b[d], b[d + 1] = 1.0, -0.5
        a = np.zeros(d + 2)
        a[0], a[1] = 1.0, -0.5
        a[d] -= 0.3 * g
        a[d + 1] -= 0.15 * g
        wet += lfilter(b, a, x)
    for delay in ALLPASSES:
        seconds = scale * delay
        d = int(rate * seconds)
        g = np.exp(np.log(0.001) * seconds / time)
        # out = e - g·w, w = g·e + x, e[n] = w[n-d]: (z^-d - g) / (1 - g·z^-d).
        b = np.zeros(d + 1)
        b[0], b[d] = -g, 1.0
        a = np.zeros(d + 1)
        a[0], a[d] = 1.0, -g
        wet = lfilter(b, a, wet)
    return x + volume * wet


@require(programs=("sox",), modules=("numpy", "scipy"))
class Echo(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-echo-")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(self.folder, "config")
        self.source = os.path.join(self.folder, "source.wav")
        run("sox", "-n", "-r", "8000", "-c", "2", "-e", "floating-point", "-b", "32", self.source,
            "synth", "1", "sine", "440", "pinknoise", "vol", "0.5")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def ours(self, *fields):
        out = os.path.join(self.folder, "ours.wav")
        steps = ["--effect", "Эхо", "--set", "feedback=0"]
        for field in fields:
            steps += ["--set", field]
        result = subprocess.run([CLI, "process", self.source, out, *steps],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return samples(out, 2)

    def sox(self, *arguments):
        out = os.path.join(self.folder, "sox.wav")
        run("sox", "-D", self.source, out, "echo", "1", "1", *map(str, arguments))
        return samples(out, 2)

    def test_repeats_equal_sox_echo(self):
        v = MINUS_6_DB
        cases = [
            ("one echo at -6 dB with its tail", ["makeTail=1"], [500, 0.501187], None),
            ("one echo without the tail", [], [500, 0.501187], 8000),
            ("two echoes with their tail", ["echoes=2", "delay=0.25", "makeTail=1"], [250, v, 500, v * v], None),
            ("three echoes, half as loud each", ["echoes=3", "delay=0.1", f"volume={0.5}", "makeTail=1"],
             [100, 0.5, 200, 0.25, 300, 0.125], None),
        ]
        for name, fields, sox_echo, length in cases:
            with self.subTest(name):
                got = self.ours(*fields)
                want = self.sox(*sox_echo)
                if length is not None:
                    want = want[:length]
                self.assertEqual(got.shape, want.shape)
                self.assertLessEqual(float(np.max(np.abs(got - want))), 1e-6)

    def test_ping_pong_alternates_the_repeats_of_the_mono_sum(self):
        got = self.ours("stereo=1", "echoes=4", "delay=0.1", "volume=0.5", "makeTail=1")
        x = samples(self.source, 2).astype(np.float64)
        n = len(x)
        mono = (x[:, 0] + x[:, 1]) * 0.5
        want = np.zeros((n + 4 * 800, 2))
        want[:n] = x
        for i in range(1, 5):
            channel = 0 if i % 2 else 1
            want[i * 800:i * 800 + n, channel] += 0.5 ** i * mono
        self.assertEqual(got.shape, want.shape)
        self.assertLessEqual(float(np.max(np.abs(got - want))), 1e-6)


@require(modules=("numpy", "scipy"))
class Reverb(unittest.TestCase):
    def probe(self, x, rate, mask, volume, time, scale):
        out = subprocess.run([REVERB_PROBE, str(rate), "2", str(mask), repr(volume), repr(time), repr(scale)],
                             input=np.asarray(x, dtype="<f4").tobytes(), stdout=subprocess.PIPE, check=True).stdout
        return np.frombuffer(out, dtype="<f4").reshape(-1, 2)

    def test_the_impulse_response_is_the_twelve_lines(self):
        cases = [
            ("new effect", 44100, 0.0891250938, 1.0, 1.0),
            ("short time, long delays", 44100, 0.5, 0.3, 2.0),
            ("long time, short delays, 22.05 kHz", 22050, 1.0, 3.0, 0.5),
        ]
        for name, rate, volume, time, scale in cases:
            with self.subTest(name):
                x = np.zeros((rate * 3 // 2, 2))
                x[0] = (1.0, -0.5)
                got = self.probe(x, rate, -1, volume, time, scale)
                self.assertEqual(got.shape, x.shape)
                for channel in (0, 1):
                    want = reverb_model(x[:, channel], rate, volume, time, scale)
                    self.assertLessEqual(float(np.max(np.abs(got[:, channel] - want))), 1e-5)

    def test_the_right_channel_alone_leaves_the_left_bit_identical(self):
        rate = 22050
        x = np.random.default_rng(3).uniform(-0.5, 0.5, (rate, 2)).astype(np.float32)
        got = self.probe(x, rate, 2, 0.3, 1.0, 1.0)
        self.assertEqual(got[:, 0].tobytes(), x[:, 0].tobytes())
        want = reverb_model(x[:, 1], rate, 0.3, 1.0, 1.0)
        self.assertLessEqual(float(np.max(np.abs(got[:, 1] - want))), 1e-5)


if __name__ == "__main__":
    unittest.main()
