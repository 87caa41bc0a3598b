#!/usr/bin/env python3
"""The transform and the vocoder checked against numpy.

The transform's convention is numpy's rfft conjugated and scaled 1/M; its
windows are numpy's Hann and a Kaiser of beta 7 one point longer, cut.
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

PROBE = os.environ.get("DSP_PROBE", "dsp_probe")

try:
    import numpy as np
except ImportError:
    np = None


def probe(*arguments, samples=None):
    data = b"" if samples is None else np.asarray(samples, dtype="<f4").tobytes()
    out = subprocess.run([PROBE, *map(str, arguments)], input=data, stdout=subprocess.PIPE, check=True).stdout
    return np.frombuffer(out, dtype="<f4")


def peak_hz(signal, rate):
    spectrum = np.abs(np.fft.rfft(signal * np.hanning(len(signal))))
    k = int(np.argmax(spectrum))
    # The parabola through the peak and its neighbours.
    a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-30)
    return (k + 0.5 * (a - c) / (a - 2 * b + c)) * rate / len(signal)


@require(modules=("numpy",))
class FourierAgainstNumpy(unittest.TestCase):
    def setUp(self):
        self.random = np.random.default_rng(7)

    def test_forward_is_the_conjugated_scaled_rfft(self):
        for n in range(1, 15):
            with self.subTest(size=2 ** n):
                m = 2 ** n
                x = self.random.uniform(-1, 1, m).astype(np.float32)
                got = probe("forward", n, samples=x)
                ours = got[0::2] + 1j * got[1::2]
                expected = np.conj(np.fft.rfft(x.astype(np.float64))) / m
                scale = np.max(np.abs(expected))
                self.assertLessEqual(np.max(np.abs(ours - expected)) / scale, 1e-6)

    def test_inverse_returns_the_frame(self):
        for n in (1, 2, 5, 10, 14):
            with self.subTest(size=2 ** n):
                x = self.random.uniform(-1, 1, 2 ** n).astype(np.float32)
                self.assertLessEqual(np.max(np.abs(probe("roundtrip", n, samples=x) - x)), 1e-5)

    def test_windows_are_numpys(self):
        for n in (1, 4, 10, 14):
            m = 2 ** n
            cases = [
                (0, np.ones(m)),
                (1, np.hanning(m)),
                (2, (m - np.abs(np.arange(m) - m / 2)) / m),
                (3, np.kaiser(m + 1, 7)[:m]),
            ]
            for window_type, expected in cases:
                with self.subTest(size=m, window=window_type):
                    got = probe("window", n, window_type)
                    self.assertLessEqual(np.max(np.abs(got[:m] - expected)), 1e-6)
                    if np.sum(expected) > 0:  # Hann of two points is all zero
                        self.assertAlmostEqual(got[m] * np.sum(expected), 1.0, delta=1e-5)

    def test_unknown_windows_are_refused(self):
        for window_type in (-1, 4):
            result = subprocess.run([PROBE, "window", "4", str(window_type)], stdout=subprocess.PIPE)
            self.assertEqual(result.returncode, 2)


@require(modules=("numpy",))
class VocoderAgainstNumpy(unittest.TestCase):
    rate = 44100

    def test_stretch_one_returns_the_input(self):
        t = np.arange(self.rate) / self.rate
        x = (0.5 * np.sin(2 * np.pi * 440 * t) + 0.3 * np.sin(2 * np.pi * 1234.5 * t)
             + 0.1 * np.random.default_rng(3).uniform(-1, 1, len(t))).astype(np.float32)
        # The Kaiser window's squares do not add up to a constant at 75 %:
        # the synthesis window evens them out position by position.
        cases = [(12, 4, 1), (12, 8, 1), (10, 4, 1), (12, 8, 3), (11, 16, 3), (8, 4, 3), (11, 4, 3), (14, 4, 3)]
        for n, overlap, window_type in cases:
            with self.subTest(size=2 ** n, overlap=overlap, window=window_type):
                y = probe("vocoder", n, overlap, 1, window_type, 0, self.rate, samples=x)
                self.assertGreater(len(y), len(x) // 2)
                self.assertLessEqual(np.max(np.abs(y - x[:len(y)])), 1e-3)

    def test_oscillators_sound_each_partial_as_a_clean_sinusoid(self):
        # Each partial is drawn into the spectrum as the window's transform at
        # its shifted frequency: the output is those sinusoids at the input's
        # levels and nothing else (a least-squares fit leaves only the
        # window's far side lobes). 25 Hz and 22030 Hz reach past bin 0 and
        # M/2, whose terms come back mirrored.
        t = np.arange(self.rate) / self.rate
        partials = [(0.3, 25.0), (0.5, 440.0), (0.3, 1234.5), (0.1, 15007.0), (0.05, 22030.0)]
        x = sum(a * np.sin(2 * np.pi * f * t) for a, f in partials).astype(np.float32)
        for n, overlap, pitch in [(12, 8, 1), (13, 16, 1), (12, 4, 1), (12, 8, 1.5), (13, 8, 0.5), (12, 8, 0.8)]:
            with self.subTest(size=2 ** n, overlap=overlap, pitch=pitch):
                y = probe("vocoder", n, overlap, 1, 3, pitch, 1, samples=x).astype(np.float64)
                settled = slice(2 ** (n + 1), len(y) - 2 ** n)
                at = np.arange(len(y))[settled] / self.rate
                # Shifted to or past the highest frequency, a partial is left out.
                sounding = [(a, f * pitch) for a, f in partials if f * pitch < self.rate / 2]
                basis = np.column_stack([g(2 * np.pi * f * at) for _, f in sounding for g in (np.sin, np.cos)])
                fit, *_ = np.linalg.lstsq(basis, y[settled], rcond=None)
                rest = y[settled] - basis @ fit
                self.assertLessEqual(20 * np.log10(np.std(rest) / np.std(y[settled])), -50)
                for i, (a, f) in enumerate(sounding):
                    self.assertAlmostEqual(np.hypot(fit[2 * i], fit[2 * i + 1]), a, delta=0.01 * a, msg=f"{f} Hz")

    def test_oscillators_at_pitch_two_double_the_frequency(self):
        t = np.arange(2 * self.rate) / self.rate
        x = (0.5 * np.sin(2 * np.pi * 1000 * t)).astype(np.float32)
        y = probe("vocoder", 12, 4, 1, 1, 2, self.rate, samples=x)
        settled = y[len(y) // 4:]
        self.assertAlmostEqual(peak_hz(settled, self.rate), 2000, delta=5)

    def test_oscillators_keep_the_level_of_each_partial_at_every_pitch(self):
        # The bins beside a partial's peak measure different frequencies while
        # the sound starts; oscillators on each of them run apart in phase and
        # cancel the partial, worst at pitch 1.
        t = np.arange(self.rate) / self.rate
        x = (0.5 * np.sin(2 * np.pi * 1000 * t) + 0.25 * np.sin(2 * np.pi * 3100 * t)).astype(np.float32)
        levels = []
        for n, overlap, pitch in [(11, 8, 0.5), (11, 8, 1), (11, 8, 1.5), (11, 8, 2), (12, 4, 1), (12, 4, 1.25)]:
            with self.subTest(size=2 ** n, overlap=overlap, pitch=pitch):
                y = probe("vocoder", n, overlap, 1, 3, pitch, 1, samples=x)
                settled = y[len(y) // 4:]
                self.assertAlmostEqual(peak_hz(settled, self.rate), 1000 * pitch, delta=5)
                levels.append(np.sqrt(np.mean(settled.astype(np.float64) ** 2)))
        self.assertLessEqual(20 * np.log10(max(levels) / min(levels)), 0.5)
        # Each partial comes back at its own level.
        self.assertLessEqual(abs(20 * np.log10(max(levels) / np.sqrt(np.mean(x.astype(np.float64) ** 2)))), 0.5)


if __name__ == "__main__":
    unittest.main()
