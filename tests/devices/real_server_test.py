#!/usr/bin/env python3
"""Playback through ALSA into a private PulseAudio null sink, recorded by
parec from the sink's monitor and compared with numpy.

The server is started and stopped by the test (scripts/pulse-null-sink).
Sounds are made by sox; ostrevan-cli play sends them through our device
layer. After aligning the recording on a block from the middle of the
source, every frame must be the source's, except the first few that a new
stream loses.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

try:
    import numpy as np
except ImportError:
    np = None

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")
EDITOR = os.environ.get("OSTREVAN_EDITOR")
SCRIPT = os.environ.get("PULSE_SCRIPT", os.path.join(os.path.dirname(__file__), "../../scripts/pulse-null-sink"))
RATE = 44100
# What a new stream may lose at its start before its first frame reaches the
# monitor: through ALSA's pulse plugin this is up to 100 ms for sox's ALSA
# output too, so it is the server's, not ours.
MAX_LOST_FRAMES = RATE * 15 // 100


def underruns_told(errors):
    """The underruns ostrevan-cli play reports on its standard error."""
    match = re.search(r"underruns: (\d+), reported by the device: (\d+)", errors)
    return int(match.group(1)) + int(match.group(2)) if match else 0


def read_wave(path):
    with wave.open(path) as source:
        frames = source.readframes(source.getnframes())
        return np.frombuffer(frames, dtype="<i2").reshape(-1, source.getnchannels())


@require(programs=("pulseaudio", "parec", "pactl", "sox"), modules=("numpy",))
class RealServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="ostrevan-pulse-")
        out = subprocess.run([SCRIPT, "start", cls.folder], check=True, stdout=subprocess.PIPE, text=True).stdout
        server = out.strip().split("=", 1)[1]
        cls.env = dict(os.environ, PULSE_SERVER=server)

    @classmethod
    def tearDownClass(cls):
        subprocess.run([SCRIPT, "stop", cls.folder], check=False)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def sox(self, name, *synth, effects=()):
        out = self.path(name)
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-b", "16", out, "synth", *synth, *effects],
                       check=True)
        return out

    def record_playing(self, source, *options, command=None, env=None):
        """Plays source with our device layer (ostrevan-cli play, or the given
        command) while parec records the monitor; answers the recording as
        frames of int16."""
        raw = self.path("recording.raw")
        with open(raw, "wb") as sink:
            recorder = subprocess.Popen(
                ["parec", "--device=ostrevan_null.monitor", "--format=s16le", "--rate=%d" % RATE,
                 "--channels=2", "--raw", "--latency-msec=20"], stdout=sink, env=self.env)
            try:
                # parec is connected once the server lists its stream.
                for _ in range(100):
                    outputs = subprocess.run(["pactl", "list", "short", "source-outputs"], env=self.env,
                                             stdout=subprocess.PIPE, text=True).stdout
                    if outputs.strip():
                        break
                    subprocess.run(["sleep", "0.05"])
                played = subprocess.run(command or [CLI, "play", source, *options], env=env or self.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
                subprocess.run(["sleep", "0.3"])
            finally:
                recorder.send_signal(signal.SIGINT)
                recorder.wait(timeout=10)
        self.assertEqual(played.returncode, 0, played.stderr)
        self.last_underruns = underruns_told(played.stderr)
        with open(raw, "rb") as recording:
            return np.frombuffer(recording.read(), dtype="<i2").reshape(-1, 2)

    def align(self, recording, source):
        """Offset of source frame 0 in the recording, found from a block in
        the middle of the source."""
        middle = len(source) // 2
        block = source[middle:middle + 1024]
        view = np.lib.stride_tricks.sliding_window_view(recording[:, 0], len(block))
        hits = np.nonzero(np.all(view == block[:, 0], axis=1))[0]
        for hit in hits:
            if np.array_equal(recording[hit:hit + len(block)], block):
                return hit - middle
        self.fail("the middle of the source is not in the recording")

    def test_same_samples_at_each_latency(self):
        source_path = self.sox("sines.wav", "5", "sine", "440", "sine", "661", "vol", "0.5")
        source = read_wave(source_path)
        for latency in ("0.1", "0.7", "2.0"):
            with self.subTest(latency=latency):
                # A busy machine (two cores shared with builds, or a
                # sanitizer's slowdown) can starve the device, which says so,
                # or the recorder and the server, which do not: such a run is
                # tried again. A fault of ours spoils every run.
                for attempt in range(3):
                    recording = self.record_playing(source_path, "--latency", latency)
                    try:
                        offset = self.align(recording, source)
                    except AssertionError:
                        print("latency %s s: the source's middle is not in the recording" % latency,
                              file=sys.stderr)
                        if attempt < 2:
                            continue
                        raise
                    lost = max(0, -offset)
                    heard = recording[offset + lost:offset + len(source)]
                    complete = len(heard) == len(source) - lost
                    mismatches = int(np.count_nonzero(np.any(heard != source[lost:len(heard) + lost], axis=1)))
                    print("latency %s s: %d frames lost at the start, %d mismatches, %d underruns"
                          % (latency, lost, mismatches, self.last_underruns), file=sys.stderr)
                    if self.last_underruns == 0 and mismatches == 0 and complete:
                        break
                self.assertEqual(self.last_underruns, 0)
                self.assertLess(lost, MAX_LOST_FRAMES)
                self.assertTrue(complete, "the recording ends before the source does")
                self.assertEqual(mismatches, 0)

    @unittest.skipUnless(EDITOR, "the editor is not built")
    def test_the_editor_plays_a_file_and_ends(self):
        source_path = self.sox("two_seconds.wav", "2", "sine", "440", "sine", "661", "vol", "0.5")
        source = read_wave(source_path)
        env = dict(self.env, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=self.path("config"),
                   XDG_RUNTIME_DIR=self.path("runtime"), XDG_STATE_HOME=self.path("state"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        started = time.monotonic()
        recording = self.record_playing(source_path, command=[EDITOR, "-nosplash", "-play", "-close", source_path],
                                        env=env)
        print("the editor ended %.2f s after it started" % (time.monotonic() - started), file=sys.stderr)
        offset = self.align(recording, source)
        lost = max(0, -offset)
        self.assertLess(lost, MAX_LOST_FRAMES)
        heard = recording[offset + lost:offset + len(source)]
        self.assertEqual(len(heard), len(source) - lost)
        self.assertEqual(int(np.count_nonzero(np.any(heard != source[lost:], axis=1))), 0)

    def test_an_effect_is_heard_through_its_train(self):
        # What a settings dialog's preview plays: the selection through the effect.
        source_path = self.sox("inverted.wav", "2", "sine", "440", "sine", "661", "vol", "0.5")
        source = read_wave(source_path)
        env = dict(self.env, XDG_CONFIG_HOME=self.path("config"))
        recording = self.record_playing(source_path, "--effect", "Инверсия", "--latency", "0.2", env=env)
        inverted = -source.astype(np.int32)
        offset = self.align(recording, inverted.astype("<i2"))
        lost = max(0, -offset)
        self.assertLess(lost, MAX_LOST_FRAMES)
        heard = recording[offset + lost:offset + len(source)]
        self.assertEqual(len(heard), len(source) - lost)
        self.assertEqual(int(np.count_nonzero(np.any(heard != inverted[lost:], axis=1))), 0)

    def test_double_speed_plays_an_octave_up_in_half_the_frames(self):
        # Silence first, so that what the new stream loses is silence.
        source_path = self.sox("a440.wav", "2", "sine", "440", "vol", "0.5", effects=("pad", "0.4"))
        recording = self.record_playing(source_path, "--speed", "2", "--latency", "0.2")
        loud = np.nonzero(np.abs(recording[:, 0].astype(np.int32)) > 1000)[0]
        self.assertGreater(len(loud), 0)
        span = recording[loud[0]:loud[-1] + 1, 0].astype(np.float64)
        self.assertAlmostEqual(len(span) / RATE, 1.0, delta=0.05)
        spectrum = np.abs(np.fft.rfft(span * np.hanning(len(span))))
        peak = np.argmax(spectrum) * RATE / len(span)
        self.assertAlmostEqual(peak, 880.0, delta=5.0)

    def test_balance_fully_left_silences_the_right_channel(self):
        source_path = self.sox("both.wav", "1", "sine", "440", "sine", "550", "vol", "0.5", effects=("pad", "0.2"))
        recording = self.record_playing(source_path, "--balance", "-1", "--latency", "0.2")
        loud = np.nonzero(np.abs(recording[:, 0].astype(np.int32)) > 1000)[0]
        self.assertGreater(len(loud), RATE // 2)
        self.assertEqual(int(np.count_nonzero(recording[:, 1])), 0)

    def test_rewind_continues_backwards_from_the_frame_heard(self):
        source_path = self.sox("noise.wav", "4", "whitenoise", "vol", "0.5", effects=("pad", "0.2"))
        source = read_wave(source_path)
        recording = self.record_playing(source_path, "--rewind-at", "2.5", "--latency", "0.2")
        offset = self.align(recording, source[:int(0.6 * RATE)])
        # Forwards up to some frame t, then backwards from about t to 0.
        forwards_end = None
        for start in range(int(0.3 * RATE), len(source) - 1024, 256):
            at = offset + start
            if not np.array_equal(recording[at:at + 1024], source[start:start + 1024]):
                forwards_end = start
                break
        self.assertIsNotNone(forwards_end)
        backwards = source[::-1]
        block_start = len(source) - forwards_end + int(0.3 * RATE)  # 0.3 s into the backward run
        block = backwards[block_start:block_start + 1024]
        print("rewind: forwards to %.3f s" % (forwards_end / RATE), file=sys.stderr)
        view = np.lib.stride_tricks.sliding_window_view(recording[:, 0], 1024)
        hits = [h for h in np.nonzero(np.all(view == block[:, 0], axis=1))[0]
                if np.array_equal(recording[h:h + 1024], block)]
        self.assertTrue(hits, "the reversed sound is not in the recording")
        # The backward run starts within 0.1 s of where the forward run stopped.
        backward_origin = hits[0] - int(0.3 * RATE)
        forward_stop = offset + forwards_end
        self.assertLess(abs(backward_origin - forward_stop), RATE // 10)


if __name__ == "__main__":
    unittest.main()
