#!/usr/bin/env python3
"""The filter effects of ostrevan-cli checked against scipy on noise.

Each effect runs through `ostrevan-cli process --effect ... --set ...` on a
32-bit float file of noise; scipy filters the same samples with butter()
designs at the frequencies the effect quantises to, and the two must agree
within 1e-5. Sweeps are modelled block by block with lfilter, the sections
written out from their formulas (and checked against butter), their past
inputs and outputs carried across each redesign. Files are packed and
unpacked with struct.
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")

try:
    import numpy as np
    from scipy import signal

    from float_wave import read_float_wave, write_float_wave
except ImportError:
    np = None

PASS = "Высокие/Низкие"
BAND = "Фильтр частот"
EQUALIZER = "Эквалайзер"
PARAMETRIC = "ПМ Эквалайзер"


def quantised_cutoff(hz, rate):
    nyquist = rate // 2
    return int(min(hz, nyquist) * 1000) * 0.001 / nyquist


def quantised_edges(low, high, rate):
    nyquist = rate // 2
    high = min(high, nyquist)
    if low + 20 > high:
        low = high - 20
    return [int(edge * 100000 / nyquist + 0.5) * 1e-5 for edge in (low, high)]


def peaking(centre, width, gain):
    """One peaking section as sos: the gain at the centre, none at the ends."""
    g = 10 ** (gain / 20)
    h = np.tan(np.pi * min(width, 0.999) / 2) / np.sqrt(g)
    l = h + 1
    c = -2 * np.cos(np.pi * min(centre, 0.98)) / l
    return np.array([[(g * h + 1) / l, c, (1 - g * h) / l, 1.0, c, (1 - h) / l]])


def equalizer_bands(rate):
    """The sos of each band the equaliser uses at this rate, low to high."""
    nyquist = rate // 2
    edges = [1, 60, 150, 500, 1000, 2400, 6000, 15000]
    bands = [signal.butter(4, 60 / 1.04 / nyquist, "lowpass", output="sos")]
    count = 1
    while edges[count + 1] < nyquist - 200 and count < 6:
        bands.append(signal.butter(4, [edges[count] * 1.04 / nyquist, edges[count + 1] / 1.04 / nyquist],
                                   "bandpass", output="sos"))
        count += 1
    bands.append(signal.butter(4, edges[count] * 1.04 / nyquist, "highpass", output="sos"))
    return bands


def pass_sections(order, frequency, high):
    """The low-pass or high-pass as the effect builds it: one section per
    pole pair of the prototype, each with unit gain in its pass band."""
    t = np.tan(np.pi * min(frequency, 0.98) / 2)
    w, d = (1 / t, -1.0) if high else (t, 1.0)
    rows = []
    for i in range(order // 2):
        c = np.cos(np.pi * (order + 2 * i + 1) / (2 * order))
        g = 1 - 2 * w * c + w * w
        b0 = w * w / g
        rows.append(([b0, 2 * d * b0, b0], [1.0, 2 * d * (w * w - 1) / g, (w * w + 2 * w * c + 1) / g]))
    return rows


def band_sections(order, f1, f2, band_pass):
    p, q = np.pi * min(f1, 0.98), np.pi * min(f2, 0.98)
    m = np.sin(p + q) / (np.sin(p) + np.sin(q))
    r = abs((m - np.cos(p)) / np.sin(p)) if band_pass else abs(np.sin(p) / (np.cos(p) - m))
    t = r * r
    rows = []
    for i in range(order // 2):
        u = r * np.cos(np.pi * (order + 2 * i + 1) / (2 * order))
        w = t + 1 - 2 * u
        a = t / w
        if band_pass:
            rows.append(([a, 0, -2 * a, 0, a], [1.0, 4 * m * (u - 1) / w, 2 * (2 * m * m + 1 - t) / w,
                                                 -4 * m * (u + 1) / w, (t + 2 * u + 1) / w]))
        else:
            rows.append(([a, -4 * m * a, a * (4 * m * m + 2), -4 * m * a, a],
                         [1.0, 4 * m * (u - t) / w, 2 * (t + 2 * m * m * t - 1) / w, -4 * m * (t + u) / w,
                          (t + 2 * u + 1) / w]))
    return rows


def swept(samples, designs, block=8192):
    """Filters block by block with lfilter, each block by the sections
    designs(fraction) gives for the fraction of the sound read after it, the
    sections' past inputs and outputs carried across redesigns."""
    out = np.empty_like(samples)
    history = None
    for start in range(0, len(samples), block):
        chunk = samples[start:start + block]
        fraction = min(1.0, (start + len(chunk)) / len(samples))
        rows = designs(fraction)
        if history is None:
            history = [(np.zeros((len(b) - 1, samples.shape[1])), np.zeros((len(b) - 1, samples.shape[1])))
                       for b, _ in rows]
        signal_in = chunk
        for k, (b, a) in enumerate(rows):
            xs, ys = history[k]  # newest first
            n = len(b) - 1
            # The same past in the transposed form lfilter keeps.
            zi = np.array([sum(b[i] * xs[i - j - 1] - a[i] * ys[i - j - 1] for i in range(j + 1, n + 1))
                           for j in range(n)])
            signal_out, _ = signal.lfilter(b, a, signal_in, axis=0, zi=zi)
            both_x = np.concatenate([signal_in[::-1], xs])[:n]
            both_y = np.concatenate([signal_out[::-1], ys])[:n]
            history[k] = (both_x, both_y)
            signal_in = signal_out
        out[start:start + block] = signal_in
    return out


@require(modules=("numpy", "scipy"))
class FiltersAgainstScipy(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="ostrevan-filters-")
        os.environ["XDG_CONFIG_HOME"] = self.folder.name
        self.noise = {}

    def tearDown(self):
        self.folder.cleanup()

    def source(self, rate, channels=2, frames=30000):
        key = (rate, channels)
        if key not in self.noise:
            samples = np.random.default_rng(rate + channels).uniform(-0.5, 0.5, (frames, channels))
            path = os.path.join(self.folder.name, f"noise{rate}_{channels}.wav")
            write_float_wave(path, samples, rate)
            self.noise[key] = (path, samples.astype(np.float32).astype(np.float64))
        return self.noise[key]

    def ours(self, effect, settings, rate=44100, channels=2):
        path, samples = self.source(rate, channels)
        out = os.path.join(self.folder.name, "out.wav")
        sets = [argument for setting in settings for argument in ("--set", setting)]
        result = subprocess.run([CLI, "process", path, out, "--effect", effect, *sets],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return read_float_wave(out), samples

    def assertClose(self, ours, expected, what):
        self.assertEqual(ours.shape, expected.shape, what)
        self.assertLess(np.abs(ours - expected).max(), 1e-5, what)

    def test_pass_filters_are_butterworth_of_twice_their_steepness(self):
        for high in (0, 1):
            for cutoff, steepness in ((1000, 5), (57.3219, 1), (15000.5, 20), (30000, 3), (20, 2)):
                with self.subTest(high=high, cutoff=cutoff, steepness=steepness):
                    ours, samples = self.ours(PASS, [f"initial={cutoff}", f"final={cutoff}",
                                                     f"steepness={steepness}", f"highPass={high}"])
                    sos = signal.butter(2 * steepness, min(quantised_cutoff(cutoff, 44100), 0.98),
                                        "highpass" if high else "lowpass", output="sos")
                    self.assertClose(ours, signal.sosfilt(sos, samples, axis=0), f"{cutoff} Hz")

    def test_band_filters_are_butterworth_of_twice_their_steepness(self):
        for band_pass in (1, 0):
            for low, high, steepness in ((250, 500, 5), (1000, 1010, 3), (40, 21000, 1), (3000, 30000, 4),
                                         (100, 200, 20)):
                with self.subTest(band_pass=band_pass, low=low, high=high, steepness=steepness):
                    ours, samples = self.ours(BAND, [f"initialFrom={low}", f"initialTo={high}",
                                                     f"steepness={steepness}", f"bandPass={band_pass}"])
                    edges = [min(edge, 0.98) for edge in quantised_edges(low, high, 44100)]
                    sos = signal.butter(2 * steepness, edges, "bandpass" if band_pass else "bandstop",
                                        output="sos")
                    self.assertClose(ours, signal.sosfilt(sos, samples, axis=0), f"{low} to {high} Hz")

    def test_the_equalizer_is_the_sum_of_its_bands(self):
        for rate, gains_db, level_db in ((44100, [0] * 7, 0), (44100, [-23.9, 11.9, -6, 3, 0, -3, 6], -2),
                                         (8000, [0] * 7, 0), (8000, [3, 3, 3, 3, 3, -12, 11.9], 1),
                                         (22050, [-1, 0, 1, 2, 3, 4, 5], 0)):
            with self.subTest(rate=rate, gains=gains_db, level=level_db):
                gains = [10 ** (db * 0.05) for db in gains_db]
                level = 10 ** (level_db * 0.05)
                settings = [f"band{k + 1}={gain!r}" for k, gain in enumerate(gains)] + [f"level={level!r}"]
                ours, samples = self.ours(EQUALIZER, settings, rate=rate)
                bands = equalizer_bands(rate)
                used = gains[:len(bands)]
                expected = sum(gain * signal.sosfilt(sos, samples, axis=0) for gain, sos in zip(used, bands))
                self.assertClose(ours, level * expected, f"{rate} Hz")

    def test_the_equalizer_at_8000_hz_has_six_bands_from_2496_hz(self):
        bands = equalizer_bands(8000)
        self.assertEqual(len(bands), 6)
        expected = signal.butter(4, 2496 / 4000, "highpass", output="sos")
        self.assertTrue(np.allclose(bands[-1], expected))
        # The seventh gain is not used at that rate.
        plain, _ = self.ours(EQUALIZER, [], rate=8000)
        loud, _ = self.ours(EQUALIZER, ["band7=3"], rate=8000)
        self.assertTrue(np.array_equal(plain, loud))

    def test_parametric_bands_are_peaking_sections_in_series(self):
        cases = [
            ("one band", "6:1000:100", [(6, 1000, 100)]),
            ("cut and lift", "-30:200:50,12:5000:2000,-100:12000:20", [(-30, 200, 50), (12, 5000, 2000),
                                                                       (-100, 12000, 20)]),
            ("a band of no gain adds nothing", "0:1000:20,3:300:40", [(3, 300, 40)]),
        ]
        for name, text, active in cases:
            with self.subTest(name):
                ours, samples = self.ours(PARAMETRIC, [f"bands={text}"])
                expected = samples
                for gain, centre, width in active:
                    expected = signal.sosfilt(peaking(centre / 22050, width / 22050, gain), expected, axis=0)
                self.assertClose(ours, expected, name)

    def test_no_active_parametric_band_leaves_the_sound_unchanged(self):
        for text in ("", "0:1000:20", "0.0005:500:30"):
            with self.subTest(bands=text):
                ours, samples = self.ours(PARAMETRIC, [f"bands={text}"])
                self.assertTrue(np.array_equal(ours, samples))
        # Above 0.999 of Nyquist at 16 kHz: a centre of 7995 Hz adds nothing.
        ours, samples = self.ours(PARAMETRIC, ["bands=12:7995:100"], rate=16000)
        self.assertTrue(np.array_equal(ours, samples))

    def test_the_models_sections_are_butterworth(self):
        for order in (2, 8, 20):
            for rows, sos in ((pass_sections(order, 0.1, False), signal.butter(order, 0.1, output="sos")),
                              (pass_sections(order, 0.3, True), signal.butter(order, 0.3, "highpass", output="sos")),
                              (band_sections(order, 0.1, 0.2, True), signal.butter(order, [0.1, 0.2], "bandpass",
                                                                                     output="sos"))):
                impulse = np.zeros((2000, 1))
                impulse[0] = 1
                ours = impulse
                for b, a in rows:
                    ours = signal.lfilter(b, a, ours, axis=0)
                self.assertLess(np.abs(ours - signal.sosfilt(sos, impulse, axis=0)).max(), 1e-9)

    def test_a_pass_sweep_redesigns_per_block_and_keeps_its_state(self):
        for high in (0, 1):
            with self.subTest(high=high):
                ours, samples = self.ours(PASS, ["initial=500", "final=5000", "steepness=3", f"highPass={high}"])

                def designs(fraction):
                    cutoff = int((500 + (5000 - 500) * fraction) * 1000) * 0.001 / 22050
                    return pass_sections(6, cutoff, high)
                self.assertClose(ours, swept(samples, designs), "sweep")

    def test_a_band_sweep_moves_its_quantised_edges(self):
        def quantise(hz):
            return int(hz * 100000 / 22050 + 0.5)
        start, end = (quantise(300), quantise(600)), (quantise(4000), quantise(9000))
        for band_pass in (1, 0):
            with self.subTest(band_pass=band_pass):
                ours, samples = self.ours(BAND, ["initialFrom=300", "initialTo=600", "finalFrom=4000",
                                                 "finalTo=9000", "steepness=2", f"bandPass={band_pass}",
                                                 "dynamic=1"])

                def designs(fraction):
                    low = int((end[0] - start[0]) * fraction + start[0])
                    high = int((end[1] - start[1]) * fraction + start[1])
                    return band_sections(4, low * 1e-5, high * 1e-5, band_pass)
                self.assertClose(ours, swept(samples, designs), "sweep")

    def test_mono_files_are_filtered_too(self):
        ours, samples = self.ours(PASS, ["initial=2000", "final=2000"], channels=1)
        sos = signal.butter(10, quantised_cutoff(2000, 44100), "lowpass", output="sos")
        self.assertClose(ours, signal.sosfilt(sos, samples, axis=0), "mono")

    def test_settings_out_of_range_are_refused(self):
        path, _ = self.source(44100)
        for effect, setting in ((PASS, "initial=0"), (PASS, "steepness=21"), (BAND, "initialFrom=-5"),
                                (PARAMETRIC, "bands=0:10:20"), (PARAMETRIC, "bands=" + ",".join(["1:100:20"] * 41)),
                                (EQUALIZER, "band1=0")):
            with self.subTest(effect=effect, setting=setting[:40]):
                result = subprocess.run([CLI, "process", path, os.path.join(self.folder.name, "x.wav"),
                                         "--effect", effect, "--set", setting],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.assertNotEqual(result.returncode, 0)


if __name__ == "__main__":
    unittest.main()
