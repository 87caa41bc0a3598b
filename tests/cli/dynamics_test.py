#!/usr/bin/env python3
"""The dynamics effects of ostrevan-cli checked against numpy and sox.

Each effect runs through `ostrevan-cli process --effect ... --set ...` on a
32-bit float WAVE file packed with struct; the transfer curve must equal
numpy.interp of its points, the compressor settle at the gain its curve
gives, maximise agree with `sox norm`, silence reduction shorten only long
quiet runs, and the click filter keep a clean sine and take the spikes out
of a sine with spikes.
"""
import os
import shutil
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
    from float_wave import read_float_wave, write_float_wave
except ImportError:
    np = None

DYNAMICS = "Динамика"
EXPANDER = "Сужение/Расширение"
MAXIMIZE = "Нормализация"
SILENCER = "Сокращение тишины"
DECLICK = "Фильтр Щелчков"


def sine(seconds, rate, hz, amplitude, channels=1):
    t = np.arange(int(round(seconds * rate))) / rate
    return np.repeat((amplitude * np.sin(2 * np.pi * hz * t))[:, None], channels, axis=1).astype(np.float32)


class Effects(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-dynamics-")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(self.folder, "config")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def ours(self, samples, rate, effect, *fields):
        source = os.path.join(self.folder, "source.wav")
        out = os.path.join(self.folder, "ours.wav")
        write_float_wave(source, samples, rate)
        steps = ["--effect", effect]
        for field in fields:
            steps += ["--set", field]
        result = subprocess.run([CLI, "process", source, out, *steps],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return read_float_wave(out)


@require(modules=("numpy",))
class Dynamics(Effects):
    def test_the_curve_is_numpy_interp_of_its_points(self):
        # x is given over 0..1 for -1..1, y as the output sample.
        cases = [
            ("identity", [(0, -1), (1, 1)]),
            ("2:1 above half", [(0, -0.75), (0.25, -0.5), (0.75, 0.5), (1, 0.75)]),
            ("soft knee", [(0, -1), (0.2, -0.7), (0.45, -0.05), (0.55, 0.05), (0.8, 0.7), (1, 1)]),
            ("upside down, clipped", [(0, 0.5), (0.3, 0.5), (0.7, -0.5), (1, -0.5)]),
            ("inner points only", [(0.25, -0.25), (0.75, 0.25)]),
        ]
        rng = np.random.default_rng(11)
        x = rng.uniform(-1.2, 1.2, (20000, 2)).astype(np.float32)
        for name, points in cases:
            with self.subTest(name):
                shape = ",".join(f"{px!r}:{py!r}" for px, py in points)
                got = self.ours(x, 8000, DYNAMICS, "shape=" + shape)
                xp = np.array([2 * px - 1 for px, _ in points])
                fp = np.array([py for _, py in points])
                want = np.interp(x.astype(np.float64), xp, fp)
                self.assertEqual(got.shape, x.shape)
                self.assertLessEqual(float(np.max(np.abs(got - want))), 1e-6)


def compressor_model(x, rate, multiplier, threshold, attack, release, expand, smooth):
    """One channel as the compressor works: the peak of the last 100
    magnitudes, the input delayed by the attack time with the detector primed
    on the first frames of it, the gain stepping towards its target at the
    attack or release rate and averaged over 15 steps."""
    n = len(x)
    ahead = int(rate * attack)
    magnitudes = np.abs(x.astype(np.float32))
    peaks = np.lib.stride_tricks.sliding_window_view(np.concatenate([np.zeros(99, np.float32), magnitudes]),
                                                     100).max(axis=1).astype(np.float64)
    # One step per frame primed and per frame delivered; past the end the
    # detector keeps its last peak.
    levels = np.concatenate([peaks, np.full(ahead, peaks[-1])])

    def coefficient(seconds):
        return np.exp(np.log(0.001) / (seconds * rate)) if seconds > 0.001 else 0.0

    attack_coef, release_coef = coefficient(attack), coefficient(release)
    exponent = 1.0 / multiplier - 1.0 if expand else multiplier - 1.0
    gain, recent, gains = 1.0, [1.0] * 15, np.empty(len(levels))
    for k, level in enumerate(levels):
        active = level < threshold if expand else level >= threshold
        target = ((level + (1e-6 if expand else 0.0)) / threshold) ** exponent if active else 1.0
        gain += (1.0 - (attack_coef if active else release_coef)) * (target - gain)
        recent[k % 15] = gain
        gains[k] = sum(recent) / 15 if smooth else gain
    return (x.astype(np.float64) * gains[ahead:ahead + n]).astype(np.float32)


@require(modules=("numpy",))
class Compressor(Effects):
    def test_a_peak_of_one_settles_at_the_gain_of_the_curve(self):
        # Compression by 0.5 above 0.5 with no attack: (1/0.5)^-0.5.
        rate = 8000
        x = sine(2, rate, 200, 1.0, 2)
        cases = [
            ("smoothed", ["smooth=1"]),
            ("unsmoothed", ["smooth=0"]),
            ("anticipating", ["anticipate=1"]),
        ]
        for name, fields in cases:
            with self.subTest(name):
                got = self.ours(x, rate, EXPANDER, "expand=0", "multiplier=0.5", "threshold=0.5", "attack=0",
                                *fields)
                self.assertEqual(got.shape, x.shape)
                loud = np.abs(x[rate // 2:]) > 0.1
                ratio = got[rate // 2:][loud] / x[rate // 2:][loud]
                self.assertLessEqual(float(np.max(np.abs(ratio - 0.5 ** 0.5))), 1e-5)

    def test_the_gain_follows_a_numpy_model_of_the_detector(self):
        rate = 8000
        t = np.arange(3 * rate) / rate
        # A tone whose level steps up and down, and noise on the right.
        envelope = np.where((t > 0.8) & (t < 1.6), 1.0, 0.1) + 0.3 * (t > 2.2)
        rng = np.random.default_rng(7)
        x = np.stack([envelope * np.sin(2 * np.pi * 300 * t),
                      rng.uniform(-1, 1, len(t)) * envelope[::-1]], axis=1).astype(np.float32)
        cases = [
            # multiplier, threshold, attack, release, expand, smooth
            ("compress 2:1, 50 ms ahead", 0.5, 0.25, 0.05, 0.2, 0, 1),
            ("compress 4:1, no attack, no smoothing", 0.25, 0.5, 0.0, 0.05, 0, 0),
            ("expand below -20 dB, 100 ms ahead", 0.5, 0.1, 0.1, 0.3, 1, 1),
            ("expand with a second of attack", 0.7, 0.3, 1.0, 1.0, 1, 1),
        ]
        for name, multiplier, threshold, attack, release, expand, smooth in cases:
            with self.subTest(name):
                got = self.ours(x, rate, EXPANDER, f"multiplier={multiplier}", f"threshold={threshold}",
                                f"attack={attack}", f"release={release}", f"expand={expand}", f"smooth={smooth}")
                self.assertEqual(got.shape, x.shape)
                for channel in (0, 1):
                    want = compressor_model(x[:, channel], rate, multiplier, threshold, attack, release, expand,
                                            smooth)
                    self.assertLessEqual(float(np.max(np.abs(got[:, channel] - want))), 2e-6, channel)

    def test_multiplier_one_leaves_the_signal_as_it_is(self):
        rate = 22050
        rng = np.random.default_rng(3)
        x = (rng.uniform(-1, 1, (rate * 2, 2)) * np.linspace(0, 1, rate * 2)[:, None]).astype(np.float32)
        for expand in (0, 1):
            for attack in (0, 0.1, 1):
                with self.subTest(expand=expand, attack=attack):
                    got = self.ours(x, rate, EXPANDER, f"expand={expand}", "multiplier=1", f"attack={attack}",
                                    "threshold=0.3")
                    self.assertEqual(got.tobytes(), x.tobytes())


@require(programs=("sox",), modules=("numpy",))
class Maximize(Effects):
    def test_the_peak_reaches_the_target_as_sox_norm_brings_it(self):
        rate = 44100
        rng = np.random.default_rng(5)
        noise = (rng.standard_normal((rate, 2)) * 0.05).astype(np.float32)
        quiet_left = noise.copy()
        quiet_left[:, 0] *= 0.1
        cases = [("noise to -0.5 dB", noise, -0.5), ("noise to -3 dB", noise, -3), ("one quiet channel to -12 dB",
                                                                            quiet_left, -12)]
        for name, x, db in cases:
            with self.subTest(name):
                got = self.ours(x, rate, MAXIMIZE, f"target={10 ** (db / 20)!r}")
                source = os.path.join(self.folder, "source.wav")
                peer = os.path.join(self.folder, "sox.wav")
                subprocess.run(["sox", "-V1", "-D", source, "-e", "floating-point", "-b", "32", peer, "norm", str(db)],
                               check=True)
                want = read_float_wave(peer)
                self.assertEqual(got.shape, want.shape)
                self.assertAlmostEqual(float(np.max(np.abs(got))), 10 ** (db / 20), places=6)
                self.assertLessEqual(float(np.max(np.abs(got - want))), 2e-6)

    def test_silence_keeps_its_level(self):
        x = np.zeros((8000, 1), dtype=np.float32)
        self.assertEqual(self.ours(x, 8000, MAXIMIZE).tobytes(), x.tobytes())


@require(modules=("numpy",))
class Silencer(Effects):
    def test_only_long_quiet_runs_shrink(self):
        rate = 8000
        tone = sine(1, rate, 440, 0.5)
        gap = np.zeros((3 * rate, 1), dtype=np.float32)
        with self.subTest("a 3 s gap joined over 1 s"):
            x = np.concatenate([tone, gap, tone])
            got = self.ours(x, rate, SILENCER, "keepLength=1", "joinLength=1")
            # The run takes in the second tone's first sample (0) and four
            # loud ones; the join ends on them.
            self.assertEqual(len(got), 3 * rate - 5)
            self.assertEqual(got[:rate].tobytes(), tone.tobytes())
            self.assertEqual(got[2 * rate:].tobytes(), tone[5:].tobytes())
            self.assertLessEqual(float(np.max(np.abs(got[rate:2 * rate - 5]))), 1e-3)
        with self.subTest("a 0.5 s gap stays"):
            x = np.concatenate([tone, gap[:rate // 2], tone])
            self.assertEqual(self.ours(x, rate, SILENCER, "keepLength=1", "joinLength=1").tobytes(), x.tobytes())
        with self.subTest("a 3 s 8 kHz tone at -6 dB, sampled at 44.1 kHz, stays 3 s"):
            x = sine(3, 44100, 8000, 0.5)
            self.assertEqual(self.ours(x, 44100, SILENCER, "keepLength=1", "joinLength=1").tobytes(), x.tobytes())


@require(modules=("numpy",))
class Declick(Effects):
    def test_a_clean_sine_comes_out_identical(self):
        for rate, hz, channels in ((44100, 440, 2), (22050, 1000, 1), (8000, 440, 1)):
            with self.subTest(rate=rate, hz=hz):
                x = sine(2, rate, hz, 0.5, channels)
                self.assertEqual(self.ours(x, rate, DECLICK).tobytes(), x.tobytes())

    def test_the_error_at_inserted_spikes_falls_by_20_db(self):
        rate = 44100
        clean = sine(2, rate, 440, 0.5)
        x = clean.copy()
        spikes = np.arange(5000, len(x) - 5000, 7919)
        for k, at in enumerate(spikes):
            x[at, 0] += 0.8 if k % 2 else -0.7
        got = self.ours(x, rate, DECLICK)
        self.assertEqual(got.shape, x.shape)
        for at in spikes:
            around = slice(at - 300, at + 300)
            before = float(np.sum((x[around] - clean[around]) ** 2))
            after = float(np.sum((got[around].astype(np.float64) - clean[around]) ** 2))
            self.assertGreaterEqual(10 * np.log10(before / after), 20, at)


class NamedSettings(unittest.TestCase):
    """The fields `effects --settings` lists, and values outside the pages'
    ranges refused by `process --set` as usage errors naming the range."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-dynamics-")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(self.folder, "config")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_settings_lists_each_field_with_its_default(self):
        cases = [
            (DYNAMICS, "shape shape 0:-1,1:1\n"),
            (EXPANDER, "version int32 2\nmultiplier double 1\nthreshold double 0.1778279410038923\n"
                       "attack double 0.1\nrelease double 0.1\nexpand byte 1\nanticipate byte 1\nsmooth byte 1\n"),
            (MAXIMIZE, "target double 1\n"),
            (SILENCER, "version int32 1\nkeepLength double 1\njoinLength double 0.25\n"
                       "threshold double 0.003981071705534973\n"),
            (DECLICK, "sensitivity double 10\n"),
        ]
        for location, listing in cases:
            with self.subTest(location):
                result = subprocess.run([CLI, "effects", "--settings", location], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
                self.assertEqual((result.returncode, result.stdout), (0, listing), result.stderr)

    def test_values_outside_the_pages_are_usage_errors(self):
        source = os.path.join(self.folder, "source.wav")
        with open(source, "wb") as file:
            data = struct.pack("<4f", 0.1, -0.1, 0.2, -0.2)
            fmt = struct.pack("<HHIIHH", 3, 1, 8000, 32000, 4, 32)
            file.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
            file.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)
        cases = [
            ([DYNAMICS, "shape=0:-1,0.5:2,1:1"], "shape takes points x:y, x from 0 to 1 not going back, y from -1 to 1"),
            ([DYNAMICS, "shape=0:-1,0.6:0,0.5:0.5,1:1"], "not 0.5:0.5"),
            ([DYNAMICS, "shape=0:0"], "shape takes 2 to 500 points"),
            ([EXPANDER, "attack=5"], "attack takes 0 to 1, not 5"),
            ([EXPANDER, "multiplier=0"], "multiplier takes 0.001 to"),
            ([EXPANDER, "version=1"], "version takes 2 to 2, not 1"),
            ([MAXIMIZE, "target=2"], "target takes 1e-04 to 1, not 2"),
            ([SILENCER, "keepLength=20"], "keepLength takes 0.01 to 10, not 20"),
            ([SILENCER, "threshold=0"], "threshold takes 0.001 to 1, not 0"),
            ([DECLICK, "sensitivity=1"], "sensitivity takes 2 to 50, not 1"),
        ]
        for (effect, field), message in cases:
            with self.subTest(field):
                out = os.path.join(self.folder, "out.wav")
                result = subprocess.run([CLI, "process", source, out, "--effect", effect, "--set", field],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
