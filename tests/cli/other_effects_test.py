#!/usr/bin/env python3
"""Offset, smoother, vocal removal and channel mix checked against sox; the
shape, level, modulation and trimming effects against numpy models.

Every source is made by sox as 32-bit float WAV. The comparisons hold to
1e-7: sox works in 32-bit integers inside, and a sample our effect computed
comes back from the saved file within 3e-8. Against sox:

- offset is `dcshift`, and its scan proposes minus the DC offset that
  `sox stats` prints (to the six decimals it prints);
- the smoother of N samples is `fir` with N taps of volume / N, once sox's
  centred output is shifted by (N - 1) // 2 frames; the first N frames and
  the last (N - 1) // 2 are left out, where sox's edges differ;
- vocal removal with the band-stop off is `oops`;
- channel mix is `remix -m` for every mode sox can express.

The models follow the description of each effect: a shape evaluated at
start + k / rate by straight segments, holding its last point's value; the
gated RMS of the loud passages (a sample counts while the peak of the last
5 ms is above 0.006); Doppler's interpolator stepping through the input in
units of 1 / rate of a frame, in float arithmetic; the flanger's two float
delay lines; the wave functions of the modulator at t advancing by 1 / rate;
auto trim's five loud frames in a row from either end, widened by an eighth
of a second. Levels stay below full scale: sox clips what it decodes.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")
SCAN_PROBE = os.environ.get("SCAN_PROBE", "scan_probe")

try:
    import numpy as np
    from float_wave import sox_samples as samples
except ImportError:
    np = None

RATE = 8000


def run(*command):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


class Files(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-other-")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(self.folder, "config")
        self.stereo = self.make("stereo.wav", 2, "synth", "1", "sine", "440", "pinknoise", "vol", "0.4")
        self.mono = self.make("mono.wav", 1, "synth", "1", "sine", "300", "vol", "0.6")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def make(self, name, channels, *effects):
        out = self.path(name)
        run("sox", "-R", "-n", "-r", str(RATE), "-c", str(channels), "-e", "floating-point", "-b", "32", out,
            *effects)
        return out

    def ours(self, source, effect, *fields, steps=(), channels=2):
        out = self.path("ours.wav")
        command = [CLI, "process", source, out, *steps, "--effect", effect]
        for field in fields:
            command += ["--set", field]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return samples(out, channels)

    def sox(self, source, *effects, channels=2):
        out = self.path("sox.wav")
        run("sox", "-D", source, "-e", "floating-point", "-b", "32", out, *effects)
        return samples(out, channels)

    def assertClose(self, got, want, tolerance, message=""):
        self.assertEqual(got.shape, want.shape, message)
        self.assertLessEqual(float(np.max(np.abs(got.astype(np.float64) - want))), tolerance, message)


@require(programs=("sox",), modules=("numpy",))
class AgainstSox(Files):
    def test_offset_is_dcshift(self):
        for shift in (0.1, -0.25, 0.0000123):
            with self.subTest(shift=shift):
                got = self.ours(self.stereo, "Компенсация", f"leftOffset={shift}", f"rightOffset={shift}")
                want = self.sox(self.stereo, "dcshift", str(shift))
                self.assertClose(got, want, 1e-7)

    def test_the_offset_scan_proposes_minus_the_dc_offset_of_sox_stats(self):
        source = self.make("offset.wav", 2, "synth", "1", "sine", "100", "sine", "170", "vol", "0.3",
                           "remix", "1", "2v0.5", "dcshift", "0.0371")
        stats = subprocess.run(["sox", source, "-n", "stats"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True).stderr
        row = re.search(r"^DC offset\s+(\S+)\s+(\S+)\s+(\S+)", stats, re.M)
        self.assertIsNotNone(row, stats)
        left, right = float(row.group(2)), float(row.group(3))
        x = samples(source, 2)
        scanned = self.scan(x)
        # stats prints six decimals.
        self.assertAlmostEqual(-scanned[0], left, delta=5e-7 + 1e-12)
        self.assertAlmostEqual(-scanned[1], right, delta=5e-7 + 1e-12)
        # And the means themselves, to double precision.
        self.assertAlmostEqual(-scanned[0], float(np.mean(x[:, 0].astype(np.float64))), delta=1e-12)
        self.assertAlmostEqual(-scanned[1], float(np.mean(x[:, 1].astype(np.float64))), delta=1e-12)

    def scan(self, x):
        result = subprocess.run([SCAN_PROBE, str(RATE), str(x.shape[1])], input=x.astype("<f4").tobytes(),
                                stdout=subprocess.PIPE, check=True)
        return [float(v) for v in result.stdout.split()]

    def test_smoother_is_fir_of_n_equal_taps(self):
        for length, decibels in ((2, 0), (3, 0), (10, 0), (10, 6), (57, 0), (100, 20)):
            with self.subTest(length=length, decibels=decibels):
                volume = 10 ** (decibels * 0.05)
                got = self.ours(self.stereo, "Сглаживание", f"length={length}", f"volume={volume!r}")
                want = self.sox(self.stereo, "fir", *[repr(volume / length)] * length)
                shift = (length - 1) // 2
                n = len(got)
                # Ours at n is sox's centred output at n - shift.
                self.assertClose(got[length:n - shift], want[length - shift:n - 2 * shift], 1e-7)

    def test_vocal_removal_without_its_band_stop_is_oops(self):
        # Both put L - R into both channels. A new effect's band (20 to 20 Hz)
        # is empty, which turns the band-stop off as well.
        want = self.sox(self.stereo, "oops")
        for fields in (["bandstopLevel=0"], [], ["bandstopLevel=1", "fromFrequency=500", "toFrequency=400"]):
            with self.subTest(fields=fields):
                self.assertClose(self.ours(self.stereo, "Удаление Голоса", *fields), want, 1e-7)

    def test_vocal_removal_of_equal_channels_is_silence(self):
        equal = self.make("equal.wav", 2, "synth", "1", "sine", "440", "vol", "0.5")
        got = self.ours(equal, "Удаление Голоса", "bandstopLevel=0")
        self.assertEqual(float(np.max(np.abs(got))), 0.0)

    def test_channel_mix_is_remix(self):
        # Our modes as sox remix channel specifications.
        modes = {0: "1", 1: "2", 2: "1v0.5,2v0.5", 3: "1,2", 4: "1,2i", 5: "1i,2", 6: "1i", 7: "2i"}
        for left, right in ((0, 1), (1, 0), (2, 2), (3, 4), (5, 6), (7, 3), (4, 5), (6, 7)):
            with self.subTest(left=left, right=right):
                got = self.ours(self.stereo, "Микшер Каналов", f"leftMode={left}", f"rightMode={right}")
                want = self.sox(self.stereo, "remix", "-m", modes[left], modes[right])
                self.assertClose(got, want, 1e-7)

    def test_channel_mix_geometric_mean(self):
        got = self.ours(self.stereo, "Микшер Каналов", "leftMode=8", "rightMode=0")
        x = samples(self.stereo, 2)
        left, right = x[:, 0], x[:, 1]
        same = np.sign(left) * (np.sign(left) == np.sign(right))
        mean = (same * np.sqrt(np.abs(left * right, dtype=np.float32))).astype(np.float32)
        self.assertClose(got, np.stack([mean, left], axis=1), 1e-7)


def shape_points(text, start, end):
    """The points of a shape field, x spread over the selection's times."""
    points = [tuple(float(v) for v in p.split(":")) for p in text.split(",")]
    return [(start + x * (end - start), y) for x, y in points]


def shape_values(points, times):
    """The shape at each time: straight segments, the last point's y after it."""
    xs = np.array([p[0] for p in points])
    ys = np.array([p[1] for p in points])
    out = np.empty(len(times))
    for k, t in enumerate(times):
        i = int(np.searchsorted(xs, t, side="right")) - 1
        if i >= len(xs) - 1:
            out[k] = ys[-1]
            continue
        i = max(i, 0)
        x0, x1, y0 = xs[i], xs[i + 1], ys[i]
        dy = ys[i + 1] - y0
        out[k] = (t - x0) * dy / (x1 - x0) + y0 if x1 > x0 else y0
    return out


def gated_rms(x, rate):
    """The RMS of the samples whose last 5 ms peak above 0.006."""
    length = int(rate * 0.005 + 1)
    magnitude = np.abs(x)
    padded = np.concatenate([np.zeros(length - 1, dtype=magnitude.dtype), magnitude])
    windows = np.lib.stride_tricks.sliding_window_view(padded, length)
    loud = windows.max(axis=1) > 0.006
    if not loud.any():
        return 0.0
    return float(np.sqrt(np.sum(x[loud].astype(np.float64) ** 2) / np.count_nonzero(loud)))


def wave(function, phase):
    if function == "sine":
        return np.sin(2 * np.pi * phase)
    if function == "triangle":
        return 1 - 2 * np.abs(1 - np.fmod(2 * phase, 2))
    return np.fmod(np.floor(2 * phase), 2)


def doppler_model(x, rate, points):
    """Output frames of the interpolator following the shape, as floats."""
    inverse = np.float32(1) / np.float32(rate)
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    n = len(x)
    out = []
    current = consumed = fraction = 0
    segment = -1  # index of the segment's first point; its end is xs[segment + 1]
    x0 = y0 = dy = 0.0
    x1 = -1.0
    while current < n and (fraction == 0 or current + 1 < n):
        if fraction == 0:
            out.append(x[current])
        else:
            weight = inverse * np.float32(fraction)
            out.append(x[current] + (x[current + 1] - x[current]) * weight)
        t = consumed / rate
        moved = False
        while t >= x1:
            moved = True
            if segment + 2 >= len(xs):
                x0, x1, y0, dy = xs[-1], 1e300, ys[-1], 0.0
                break
            segment += 1
            x0, x1, y0 = xs[segment], xs[segment + 1], ys[segment]
            dy = ys[segment + 1] - y0
        if moved and dy == 0 and y0 == 1.0:
            fraction = 0
        v = (t - x0) * dy / (x1 - x0) + y0 if x1 > x0 else y0
        fraction += int(v * rate)
        while fraction >= rate:
            fraction -= rate
            current += 1
            consumed += 1
    return np.array(out, dtype=np.float32)


def flanger_model(x, rate, source, wet, feedback, fixed, variable, frequency, sine, cross):
    """The flanger frame by frame: two float delay lines, read W + phi frames
    back with linear interpolation, fed with the input plus feedback (into
    the other channel's line when crossing)."""
    n, channels = x.shape
    length = rate * 700 // 1000 + 10
    lines = np.zeros((2, length), dtype=np.float32)
    out = np.empty_like(x)
    t = 0.0
    p = 0
    for k in range(n):
        phase = frequency * t
        if sine:
            w = np.float32((np.sin(2 * np.pi * phase) + 1) / 2)
        else:
            w = np.float32(abs(1 - np.fmod(2 * phase, 2)))
        t += 1.0 / rate
        delay = max(1.0, (variable * float(w) + fixed) * rate + 1)
        whole = int(delay)
        phi = np.float32(delay - whole)
        i = (p - whole) % length
        j = (i - 1) % length
        for c in range(channels):
            line = lines[c]
            d = (line[j] - line[i]) * phi + line[i]
            fed = lines[1 - c] if cross else line
            fed[p] = np.float32(float(d) * feedback + float(x[k, c]))
            out[k, c] = np.float32(float(x[k, c]) * source + float(d) * wet)
        p = (p + 1) % length
    return out


@require(programs=("sox",), modules=("numpy",))
class AgainstModels(Files):
    def test_flanger_follows_its_delay_lines(self):
        cases = [
            ("mono, sine", self.mono, 1, (0.5, 0.4, 0.5, 0.002, 0.002, 0.5, 1, 0)),
            ("stereo, triangle, crossing over", self.stereo, 2, (1.0, -0.5, 0.8, 0.01, 0.005, 3.0, 0, 1)),
            ("stereo, no delays: one frame back", self.stereo, 2, (0.5, 1.0, 0.0, 0.0, 0.0, 0.01, 1, 0)),
            ("dry only", self.stereo, 2, (1.5, 0.0, 0.0, 0.1, 0.1, 1.0, 1, 0)),
        ]
        names = ("sourceVolume", "flangerVolume", "feedback", "fixedDelay", "variableDelay", "frequency", "sine",
                 "stereo")
        for name, source, channels, values in cases:
            with self.subTest(name):
                x = samples(source, channels)
                got = self.ours(source, "Флэнжер", *[f"{n}={v!r}" for n, v in zip(names, values)], channels=channels)
                want = flanger_model(x, RATE, *values[:6], values[6], values[7] and channels == 2)
                self.assertClose(got, want, 1e-6)
        x = samples(self.stereo, 2)
        got = self.ours(self.stereo, "Флэнжер", "sourceVolume=0", "flangerVolume=1")
        self.assertClose(got[1:], x[:-1], 1e-7, "the delayed signal of a new effect is one frame back")

    def test_interpolate_draws_a_line_from_the_first_sample_towards_the_last(self):
        x = samples(self.stereo, 2)
        got = self.ours(self.stereo, "Интерполяция", steps=("--select", "1000s", "5000s"))
        part = x[1000:5000].astype(np.float64)
        k = np.arange(4000)[:, None]
        line = (part[0] + k * (part[-1] - part[0]) / 4000).astype(np.float32)
        self.assertEqual(got[:1000].tobytes(), x[:1000].tobytes())
        self.assertEqual(got[5000:].tobytes(), x[5000:].tobytes())
        self.assertClose(got[1000:5000], line, 1e-7)

    def test_pan_follows_its_curve_in_both_modes(self):
        x = samples(self.stereo, 2).astype(np.float64)
        n = len(x)
        for curve in ("0:0,1:0", "0:-1,0.5:1,1:0", "0:1,0.3:1,0.31:-1,1:-0.5", "0:0.5,0.5:-0.25"):
            for mix in (1, 0):
                with self.subTest(curve=curve, mix=mix):
                    got = self.ours(self.stereo, "Динамический Баланс", f"shape={curve}", f"mix={mix}")
                    h = shape_values(shape_points(curve, 0, n / RATE), np.arange(n) / RATE)
                    left, right = x[:, 0], x[:, 1]
                    if mix:
                        a = np.where(h >= 0, 1 - h, 1.0)
                        b = np.where(h >= 0, 1.0, 1 + h)
                        want = np.stack([(1 - a) * right + b * left, (1 - b) * left + a * right], axis=1)
                    else:
                        want = np.stack([left * (1 + h), right * (1 - h)], axis=1)
                    self.assertClose(got, want.astype(np.float32), 1e-7)

    def test_volume_shape_scales_the_selected_channels_by_its_curve(self):
        x = samples(self.stereo, 2).astype(np.float64)
        n = len(x)
        for curve in ("0:1,1:1", "0:0,0.25:1.5,1:0.5", "0:1.5,0.5:0"):
            with self.subTest(curve=curve):
                got = self.ours(self.stereo, "Форма", f"shape={curve}")
                v = shape_values(shape_points(curve, 0, n / RATE), np.arange(n) / RATE)
                want = (x * v[:, None]).astype(np.float32)
                self.assertClose(got, want, 1e-7)

    def test_doppler_with_a_flat_curve_copies_the_input_exactly(self):
        got = self.ours(self.mono, "Скорость", channels=1)
        self.assertEqual(got.tobytes(), samples(self.mono, 1).tobytes())

    def test_doppler_follows_its_curve(self):
        x = samples(self.mono, 1)[:, 0]
        n = len(x)
        for curve in ("0:0.5,1:0.5", "0:1,0.5:2,1:0.25", "0:1,0.5:1,0.5:1.5,1:1.5"):
            with self.subTest(curve=curve):
                got = self.ours(self.mono, "Скорость", f"shape={curve}", channels=1)[:, 0]
                want = doppler_model(x, RATE, shape_points(curve, 0, n / RATE))
                self.assertEqual(len(got), len(want))
                self.assertLessEqual(float(np.max(np.abs(got - want))), 1e-7)

    def test_max_match_gives_both_channels_the_same_loudness(self):
        quiet_right = self.make("unequal.wav", 2, "synth", "1", "sine", "440", "pinknoise", "remix", "1v0.5",
                                "2v0.1")
        equal = self.make("equal.wav", 2, "synth", "1", "sine", "440", "vol", "0.25")
        for source in (self.stereo, quiet_right, equal):
            with self.subTest(source=os.path.basename(source)):
                x = samples(source, 2)
                peak = np.max(np.abs(x.astype(np.float64)), axis=0)
                rms = [gated_rms(x[:, c], RATE) for c in (0, 1)]
                if peak[0] / rms[0] > peak[1] / rms[1]:
                    gains = (1 / peak[0], rms[0] * (1 / peak[0]) / rms[1])
                else:
                    gains = (rms[1] * (1 / peak[1]) / rms[0], 1 / peak[1])
                gains = np.array(gains, dtype=np.float32)
                got = self.ours(source, "Максимальный уровень")
                # The sums of squares are added in another order: a gain may
                # differ in its last bit.
                self.assertClose(got, x * gains, 1e-7)
                self.assertLessEqual(float(np.max(np.abs(got))), 1.0 + 1e-6)
        got = self.ours(equal, "Максимальный уровень")
        self.assertAlmostEqual(float(np.max(np.abs(got[:, 0]))), 1.0, delta=1e-6)
        self.assertEqual(got[:, 0].tobytes(), got[:, 1].tobytes())

    def test_volume_match_brings_the_gated_rms_to_its_target(self):
        gappy = self.make("gappy.wav", 2, "synth", "0.3", "sine", "440", "pinknoise", "pad", "0.4", "0.3")
        for source, decibels in ((self.stereo, -18), (gappy, -12), (self.stereo, -30)):
            with self.subTest(source=os.path.basename(source), decibels=decibels):
                x = samples(source, 2)
                target = 10 ** (decibels / 20)
                rms = [gated_rms(x[:, c], RATE) for c in (0, 1)]
                got = self.ours(source, "Уровень", f"target={target!r}")
                gain = np.float32(target / max(rms))
                self.assertClose(got, x * gain, 1e-7)

    def test_volume_match_leaves_silence_alone(self):
        silent = self.make("silent.wav", 2, "trim", "0", "0.5")
        got = self.ours(silent, "Уровень")
        self.assertEqual(float(np.max(np.abs(got))), 0.0)
        self.assertEqual(len(got), RATE // 2)

    def test_mechanize_multiplies_by_its_wave(self):
        x = samples(self.stereo, 2)
        n = len(x)
        # t advances by 1 / rate, summed one frame after another.
        t = np.concatenate([[0.0], np.cumsum(np.full(n - 1, 1.0 / RATE))])
        for number, function, frequency in ((0, "sine", 100.0), (1, "triangle", 33.3), (2, "square", 5.0),
                                            (0, "sine", 4999.9)):
            with self.subTest(function=function, frequency=frequency):
                got = self.ours(self.stereo, "Механизм", f"waveform={number}", f"frequency={frequency!r}")
                modulation = wave(function, frequency * t).astype(np.float32)
                self.assertClose(got, x * modulation[:, None], 1e-7)

    def test_mechanize_square_silences_the_first_half_of_each_period(self):
        got = self.ours(self.stereo, "Механизм", "waveform=2", "frequency=10")
        x = samples(self.stereo, 2)
        for period in range(10):
            # The frame at a period's start may fall either side: t is a sum of steps.
            first = slice(period * 800 + 1, period * 800 + 400)
            second = slice(period * 800 + 401, period * 800 + 800)
            self.assertEqual(float(np.max(np.abs(got[first]))), 0.0)
            self.assertEqual(got[second].tobytes(), x[second].tobytes())

    def test_mechanize_loops_the_clipboard_sound(self):
        x = samples(self.stereo, 2)
        steps = ("--select", "1234s", "2000s", "--copy", "--select", "0", "100%")
        got = self.ours(self.stereo, "Механизм", "waveform=3", steps=steps)
        clip = x[1234:2000]
        modulation = np.concatenate([clip] * (len(x) // len(clip) + 1))[:len(x)]
        self.assertClose(got, x * modulation, 1e-7)

    def test_auto_trim_keeps_an_eighth_of_a_second_around_the_tone(self):
        for lead, tail, level in ((0.5, 0.7, "-6dB"), (0.05, 0.3, "-6dB"), (0.6, 0.0, "-40dB")):
            with self.subTest(lead=lead, tail=tail, level=level):
                tone = self.make("tone.wav", 1, "synth", "1", "sine", "440", "vol", level, "pad", str(lead),
                                 str(tail))
                x = samples(tone, 1)[:, 0]
                loud = np.abs(x) >= 0.005
                first = last = None
                run_length = 0
                for i in range(len(x)):
                    run_length = run_length + 1 if loud[i] else 0
                    if run_length == 5:
                        first = i + 1
                        break
                for i in range(len(x) - 1, -1, -1):
                    run_length = run_length + 1 if loud[i] else 0
                    if run_length >= 5:
                        last = i
                        break
                margin = RATE // 8
                start, end = max(first - margin, 0), last + margin
                got = self.ours(tone, "Обрезать", channels=1)[:, 0]
                self.assertEqual(got.tobytes(), x[start:end].tobytes())

    def test_auto_trim_of_quiet_sound_leaves_one_frame(self):
        quiet = self.make("quiet.wav", 1, "synth", "0.5", "sine", "440", "vol", "0.004")
        got = self.ours(quiet, "Обрезать", channels=1)
        self.assertEqual(len(got), 1)


if __name__ == "__main__":
    unittest.main()
