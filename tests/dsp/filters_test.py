#!/usr/bin/env python3
"""The Butterworth and peaking designs checked against scipy.

A pass filter of order n is scipy's butter(n); a band filter of prototype
order n is scipy's butter(n, [f1, f2]), a filter of order 2n. The designs
are compared by their frequency responses, since sections may pair poles
and share out gain differently.
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

PROBE = os.environ.get("FILTER_PROBE", "filter_probe")

try:
    import numpy as np
    from scipy import signal
except ImportError:
    np = None


def design(*arguments):
    out = subprocess.run([PROBE, *map(str, arguments)], stdout=subprocess.PIPE, check=True, text=True).stdout
    rows = [list(map(float, line.split())) for line in out.splitlines() if line.strip()]
    return rows


def response(rows, points):
    """The cascade's response at the angles `points`."""
    z = np.exp(-1j * points)
    total = np.ones_like(z)
    for row in rows:
        half = len(row) // 2
        b, a = np.array(row[:half]), np.array(row[half:])
        total *= np.polyval(b[::-1], z) / np.polyval(a[::-1], z)
    return total


ANGLES = np.linspace(0, np.pi, 2049)[:-1] if np is not None else None


@require(modules=("numpy", "scipy"))
class DesignsAgainstScipy(unittest.TestCase):
    def assertSameResponse(self, ours, sos, what):
        _, theirs = signal.sosfreqz(sos, worN=ANGLES)
        mine = response(ours, ANGLES)
        # Relative, but absolute where the response is nearly nothing.
        error = np.abs(mine - theirs) / np.maximum(np.abs(theirs), 1e-3)
        self.assertLess(error.max(), 1e-6, what)

    def test_pass_designs_are_butterworth(self):
        for high in (0, 1):
            btype = "highpass" if high else "lowpass"
            for frequency in (0.005, 0.1, 0.45, 0.9):
                for order in range(2, 41, 2):
                    with self.subTest(btype=btype, frequency=frequency, order=order):
                        ours = design("pass", order, frequency, high)
                        self.assertEqual(len(ours), order // 2)
                        self.assertEqual(len(ours[0]), 6)
                        self.assertSameResponse(ours, signal.butter(order, frequency, btype, output="sos"),
                                                f"{btype} {order} at {frequency}")

    def test_band_designs_are_butterworth(self):
        for band_pass in (1, 0):
            btype = "bandpass" if band_pass else "bandstop"
            for f1, f2 in ((0.01, 0.02), (0.1, 0.3), (0.45, 0.9)):
                for order in range(2, 41, 2):
                    with self.subTest(btype=btype, f1=f1, f2=f2, order=order):
                        ours = design("band", order, f1, f2, band_pass)
                        self.assertEqual(len(ours), order // 2)
                        self.assertEqual(len(ours[0]), 10)
                        self.assertSameResponse(ours, signal.butter(order, [f1, f2], btype, output="sos"),
                                                f"{btype} {order} from {f1} to {f2}")

    def test_frequencies_above_the_limit_are_designed_at_it(self):
        self.assertEqual(design("pass", 4, 0.995, 0), design("pass", 4, 0.98, 0))
        self.assertEqual(design("band", 4, 0.5, 1.0, 1), design("band", 4, 0.5, 0.98, 1))

    def test_a_peak_has_its_gain_at_the_centre_and_none_at_the_ends(self):
        for centre, width, gain in ((0.1, 0.01, 12.0), (0.5, 0.2, -20.0), (0.02, 0.001, 6.0), (0.9, 0.05, -100.0),
                                    (0.3, 1.5, 3.0)):
            with self.subTest(centre=centre, width=width, gain=gain):
                ours = design("peak", centre, width, gain)
                at = response(ours, np.array([0.0, np.pi * centre, np.pi]))
                self.assertAlmostEqual(abs(at[0]), 1.0, places=12)
                self.assertAlmostEqual(abs(at[2]), 1.0, places=12)
                self.assertAlmostEqual(20 * np.log10(abs(at[1])), gain, places=9)


if __name__ == "__main__":
    unittest.main()
