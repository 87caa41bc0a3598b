#!/usr/bin/env python3
"""Noise reduction, pitch and time warp through ostrevan-cli, checked with
numpy and measured beside sox's noisered, speed, pitch and tempo.

Lengths are exact: pitch by resampling halves a sound at +12 semitones, the
vocoder's length is the input's times hopOut / hopIn, the similarity
overlap-add's times L / round(speed × L), and the rate change stops at the
last input frame, ⌊(N − 1) / speed⌋ + 1. Peaks are where sox puts them.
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
NOISE_REDUCTION = "Подавление Шума"
PITCH = "Тон"
TIME_WARP = "Продолжительность"

try:
    import numpy as np
except ImportError:
    np = None


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def samples(path, channels):
    raw = subprocess.run(["sox", "-D", path, "-t", "f32", "-"], check=True, stdout=subprocess.PIPE).stdout
    return np.frombuffer(raw, dtype="<f4").astype(np.float64).reshape(-1, channels)


def peak_hz(x, rate):
    """The loudest frequency of the middle half, to a tenth of a bin."""
    x = x[len(x) // 4: 3 * len(x) // 4]
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)), 8 * len(x)))
    return np.argmax(spectrum) * rate / (8 * len(x))


def db(ratio):
    return 20 * np.log10(ratio)


def rms(x):
    return np.sqrt(np.mean(np.square(x)))


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-noise-pitch-")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(self.folder, "config")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def ours(self, source, effect, *fields, before=()):
        out = self.path("ours.wav")
        steps = [*before, "--effect", effect]
        for field in fields:
            steps += ["--set", field]
        result = subprocess.run([CLI, "process", source, out, *steps],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return out


@require(programs=("sox",), modules=("numpy",))
class NoiseReduction(Folder):
    rate = 48000

    def test_a_print_at_minus_100_db_returns_the_input_in_step(self):
        # Tones faded in and out: a click is broadband, and the print comes off
        # every one of its bins.
        cases = [
            (1, 8, 4, "0.1"), (1, 11, 8, "0.1"), (1, 11, 10, "0.1"), (1, 11, 20, "0.1"), (1, 14, 4, "0.1"),
            (2, 8, 20, "0.1"), (2, 11, 4, "0.1"), (2, 11, 8, "0.1"), (2, 14, 8, "0.1"),
        ]
        for channels, bits, overlap, scale in cases:
            with self.subTest(channels=channels, bits=bits, overlap=overlap, scale=scale):
                source = self.path(f"tones{channels}.wav")
                tones = ["sine", "440"] if channels == 1 else ["sine", "440", "sine", "3000"]
                run("sox", "-n", "-r", str(self.rate), "-c", str(channels), "-e", "floating-point", "-b", "32",
                    source, "synth", "1", *tones, "vol", "0.5", "fade", "h", "0.05", "1", "0.05")
                x = samples(source, channels)
                y = samples(self.ours(source, NOISE_REDUCTION, "printSource=0", f"fftBits={bits}",
                                      f"overlap={overlap}", f"scale={scale}"), channels)
                self.assertEqual(y.shape, x.shape)
                self.assertLessEqual(db(rms(y - x) / rms(x)), -80)

    def sounds(self):
        """A second of noise, then two of a tone in the same noise."""
        noise, tone, mixed = self.path("noise.wav"), self.path("tone.wav"), self.path("mixed.wav")
        run("sox", "-n", "-r", str(self.rate), "-c", "1", "-e", "floating-point", "-b", "32", noise,
            "synth", "3", "whitenoise", "vol", "0.05")
        run("sox", "-n", "-r", str(self.rate), "-c", "1", "-e", "floating-point", "-b", "32", tone,
            "synth", "2", "sine", "1000", "vol", "0.3", "pad", "1", "0")
        run("sox", "-m", noise, tone, mixed)
        return mixed

    def measure(self, x):
        """Noise of the lead-in, and the tone and the noise beside it after it."""
        t = np.arange(len(x)) / self.rate
        lead = x[int(0.1 * self.rate):int(0.9 * self.rate)]
        body = slice(int(1.5 * self.rate), int(2.5 * self.rate))
        a = 2 * np.mean(x[body] * np.exp(-2j * np.pi * 1000 * t[body]))
        tone = np.real(a * np.exp(2j * np.pi * 1000 * t[body]))
        return rms(lead), abs(a), rms(x[body] - tone)

    def test_noise_drops_20_db_and_the_tone_stays(self):
        mixed = self.sounds()
        x = samples(mixed, 1)[:, 0]
        lead, tone, noise = self.measure(x)
        profile = self.path("profile")
        run("sox", mixed, "-n", "trim", "0", "0.9", "noiseprof", profile)
        run("sox", mixed, self.path("sox.wav"), "noisered", profile, "0.21")
        _, sox_tone, sox_noise = self.measure(samples(self.path("sox.wav"), 1)[:, 0])
        cases = [
            ("spectrum at the start", ["printSource=1", "scale=2"], ()),
            ("spectrum at the start, frames of 2^14", ["printSource=1", "scale=2", "fftBits=14"], ()),
            ("the lead-in copied to the clipboard", ["printSource=3", "scale=2"],
             ("--select", "0", "0.9", "--copy", "--select", "0", "100%")),
        ]
        for name, fields, before in cases:
            with self.subTest(name):
                y = samples(self.ours(mixed, NOISE_REDUCTION, *fields, before=before), 1)[:, 0]
                self.assertEqual(len(y), len(x))
                got_lead, got_tone, got_noise = self.measure(y)
                self.assertLessEqual(db(got_lead / lead), -20)
                self.assertLessEqual(db(got_noise / noise), -20)
                self.assertLessEqual(abs(db(got_tone / tone)), 1)
                # sox's noisered at its usual amount keeps the tone as well but
                # takes less of the noise beside it.
                self.assertLessEqual(abs(db(sox_tone / tone)), 1)
                self.assertLess(got_noise, sox_noise)

    def test_the_clipboard_print_needs_a_clipboard(self):
        mixed = self.sounds()
        result = subprocess.run([CLI, "process", mixed, self.path("out.wav"), "--effect", NOISE_REDUCTION,
                                 "--set", "printSource=3"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("refused", result.stderr)


@require(programs=("sox",), modules=("numpy",))
class PitchAndTimeWarp(Folder):
    rate = 48000

    def tone(self, frequency=1000, seconds=2, channels=1):
        source = self.path(f"tone{channels}.wav")
        run("sox", "-n", "-r", str(self.rate), "-c", str(channels), "-e", "floating-point", "-b", "32", source,
            "synth", str(seconds), "sine", str(frequency), "vol", "0.5")
        return source

    def sox(self, source, *effect):
        out = self.path("sox.wav")
        run("sox", source, out, *effect)
        return samples(out, 1)[:, 0]

    def test_pitch_up_an_octave(self):
        source = self.tone()
        n = len(samples(source, 1))
        by_speed = self.sox(source, "speed", "2")
        by_pitch = self.sox(source, "pitch", "1200")
        cases = [
            # name, fields, length, sox beside
            ("by resampling", ["factor=2"], n // 2, by_speed),
            ("by semitones' factor, resampled", ["factor=2", "bySemitone=1"], n // 2, by_speed),
            ("keeping the length", ["factor=2", "preserveLength=1"], n, by_pitch),
            ("keeping the length, 2^13 frames at 95 %", ["factor=2", "preserveLength=1", "fftBits=13",
                                                          "overlapPercent=95"], n, by_pitch),
        ]
        for name, fields, length, theirs in cases:
            with self.subTest(name):
                y = samples(self.ours(source, PITCH, *fields), 1)[:, 0]
                self.assertLessEqual(abs(len(y) - length), 1)
                self.assertAlmostEqual(peak_hz(y, self.rate), 2000, delta=2)
                self.assertAlmostEqual(peak_hz(y, self.rate), peak_hz(theirs, self.rate), delta=2)
                if "preserveLength=1" not in fields:
                    self.assertLessEqual(abs(len(y) - len(theirs)), 1)

    def test_pitch_keeping_the_length_keeps_the_level_of_a_tone(self):
        source = self.tone(channels=2)
        x = samples(source, 2)
        for factor in ("0.5", "1", "1.5"):
            with self.subTest(factor=factor):
                y = samples(self.ours(source, PITCH, f"factor={factor}", "preserveLength=1"), 2)
                self.assertEqual(y.shape, x.shape)
                settled = y[len(y) // 4:]
                self.assertAlmostEqual(peak_hz(settled[:, 1], self.rate), 1000 * float(factor), delta=2)
                # One oscillator per partial, as loud as the partial.
                self.assertLessEqual(abs(db(rms(settled) / rms(x))), 0.5)

    def test_pitch_keeping_the_length_moves_a_tone_exactly(self):
        # A 440 Hz tone moved by semitones keeps its level and lands on the
        # moved frequency, measured by a parabola through the log spectrum's
        # peak of a long zero-padded transform.
        self.rate = 44100
        source = self.tone(frequency=440, seconds=4, channels=2)
        x = samples(source, 2)
        for semitones in (3, -3, 7, -12):
            with self.subTest(semitones=semitones):
                factor = 2 ** (semitones / 12)
                y = samples(self.ours(source, PITCH, f"factor={factor!r}", "preserveLength=1"), 2)
                self.assertEqual(y.shape, x.shape)
                settled = y[len(y) // 4: -len(y) // 8]
                for channel in (0, 1):
                    s = settled[:, channel] * np.hanning(len(settled))
                    spectrum = np.log(np.abs(np.fft.rfft(s, 1 << 22)) + 1e-30)
                    k = int(np.argmax(spectrum))
                    a, b, c = spectrum[k - 1: k + 2]
                    hz = (k + 0.5 * (a - c) / (a - 2 * b + c)) * self.rate / (1 << 22)
                    self.assertAlmostEqual(hz, 440 * factor, delta=0.1)
                    level = db(rms(settled[:, channel]) / rms(x[len(x) // 4: -len(x) // 8, channel]))
                    self.assertLessEqual(abs(level), 0.1)

    def test_time_warp_at_speed_0_8(self):
        # 0.8 × the 30 ms window is whole at 48 kHz: L = 1440, hopIn = 1152.
        source = self.tone()
        n = len(samples(source, 1))
        slower = self.sox(source, "speed", "0.8")
        tempo = self.sox(source, "tempo", "0.8")
        cases = [
            # name, fields, lengths allowed, peak, sox beside
            ("rate", ["algorithm=0"], [(n - 1) * 10 // 8 + 1], 800, slower),
            ("similarity", ["algorithm=1"], [round(n * 1440 / 1152), round(n * 1440 / 1152) + 1], 1000, tempo),
            ("vocoder", ["algorithm=2"], [round(n * 320 / 256)], 1000, tempo),
            ("vocoder with oscillators", ["algorithm=2", "synthesis=1"], [round(n * 320 / 256)], 1000, tempo),
        ]
        for name, fields, lengths, peak, theirs in cases:
            with self.subTest(name):
                y = samples(self.ours(source, TIME_WARP, "value=0.8", *fields), 1)[:, 0]
                self.assertIn(len(y), lengths)
                self.assertAlmostEqual(peak_hz(y, self.rate), peak, delta=2)
                self.assertAlmostEqual(peak_hz(y, self.rate), peak_hz(theirs, self.rate), delta=2)
                self.assertLessEqual(abs(len(y) - len(theirs)), 0.01 * n)

    def test_a_tone_burst_keeps_its_place(self):
        # Half a second of silence, a second of tone, half a second of
        # silence: the burst starts and ends where the speed puts them, in
        # the input's time.
        source = self.path("burst.wav")
        run("sox", "-n", "-r", str(self.rate), "-c", "2", "-e", "floating-point", "-b", "32", source,
            "synth", "1", "sine", "1000", "vol", "0.5", "pad", "0.5", "0.5")
        # Frames and windows blur the edges by up to about a tenth of their
        # length. The similarity search takes windows from the nominal
        # position forward, up to twice the 5 ms search range ahead: a
        # slowed burst may start and end that much earlier.
        cases = [
            (PITCH, ["factor=1.5", "preserveLength=1"], 1.0, 0.012),
            (PITCH, ["factor=0.75", "preserveLength=1", "fftBits=13", "overlapPercent=75"], 1.0, 0.025),
            (TIME_WARP, ["algorithm=1", "value=0.8"], 0.8, 0.022),
            (TIME_WARP, ["algorithm=1", "value=0.5"], 0.5, 0.022),
            (TIME_WARP, ["algorithm=1", "value=3"], 3.0, 0.02),
            (TIME_WARP, ["algorithm=1", "value=0.25"], 0.25, 0.022),
            (TIME_WARP, ["algorithm=2", "value=2"], 2.0, 0.02),
            (TIME_WARP, ["algorithm=2", "value=0.5"], 0.5, 0.012),
            (TIME_WARP, ["algorithm=2", "value=0.8", "synthesis=1"], 0.8, 0.012),
            (TIME_WARP, ["algorithm=0", "value=0.8"], 0.8, 0.012),
        ]
        for effect, fields, speed, tolerance in cases:
            with self.subTest(effect=effect, fields=fields):
                y = samples(self.ours(source, effect, *fields), 2)[:, 0]
                level = np.sqrt(np.convolve(y * y, np.ones(240) / 240, mode="same"))
                loud = np.nonzero(level > 0.5 * np.median(level[level > 0.1]))[0]
                start, end = loud[0] / self.rate * speed, loud[-1] / self.rate * speed
                self.assertAlmostEqual(start, 0.5, delta=tolerance)
                self.assertAlmostEqual(end, 1.5, delta=tolerance)

    def test_time_warp_to_a_length(self):
        source = self.tone()
        n = len(samples(source, 1))
        cases = [("3 s", "3", n * 3 // 2), ("1 s", "1", n // 2), ("8 s, four times", "8", 4 * n)]
        for name, length, frames in cases:
            with self.subTest(name):
                y = samples(self.ours(source, TIME_WARP, "bySpeed=0", f"value={length}", "algorithm=1"), 1)[:, 0]
                self.assertLessEqual(abs(len(y) - frames), 2)
                self.assertAlmostEqual(peak_hz(y, self.rate), 1000, delta=2)

    def test_a_target_length_beyond_four_times_is_refused(self):
        source = self.tone()
        result = subprocess.run([CLI, "process", source, self.path("out.wav"), "--effect", TIME_WARP,
                                 "--set", "bySpeed=0", "--set", "value=9"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("refused", result.stderr)


if __name__ == "__main__":
    unittest.main()
