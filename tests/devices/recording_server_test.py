#!/usr/bin/env python3
"""Recording and the mixer on a private PulseAudio server (scripts/pulse-null-sink, whose
default source is a 1 kHz tone) with ostrevan-cli record, checked by numpy:
a bounded recording ends by itself and keeps its length, one stopped early
is silent after the stop, Ctrl+C saves what was captured, and the tone's
spectrum peaks at 1000 Hz. Each run is tried through the sound server's own
protocol and through ALSA. The mixer's "Master" line, through ALSA's mixer
of the server, is the default sink's volume and mute as pactl reads them."""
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
SCRIPT = os.environ.get("PULSE_SCRIPT", os.path.join(os.path.dirname(__file__), "../../scripts/pulse-null-sink"))
RATE = 44100
PLATFORMS = ("pulse:", "alsa:")


def read_wave(path):
    with wave.open(path) as source:
        frames = source.readframes(source.getnframes())
        return np.frombuffer(frames, dtype="<i2").reshape(-1, source.getnchannels()).astype(np.float64)


def peak_frequency(samples):
    spectrum = np.abs(np.fft.rfft(samples * np.hanning(len(samples))))
    return np.argmax(spectrum) * RATE / len(samples)


@require(programs=("pulseaudio", "pactl"), modules=("numpy",))
class RecordingOnServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="ostrevan-record-")
        out = subprocess.run([SCRIPT, "start", cls.folder], check=True, stdout=subprocess.PIPE, text=True).stdout
        cls.env = dict(os.environ, PULSE_SERVER=out.strip().split("=", 1)[1])

    @classmethod
    def tearDownClass(cls):
        subprocess.run([SCRIPT, "stop", cls.folder], check=False)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def record(self, name, *options):
        out = os.path.join(self.folder, name)
        started = time.monotonic()
        done = subprocess.run([CLI, "record", out, *options], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        print("%s %s: %.2f s" % (name, " ".join(options), time.monotonic() - started), file=sys.stderr)
        return read_wave(out)

    def test_a_bounded_recording_ends_by_itself_with_the_tone(self):
        for platform in PLATFORMS:
            with self.subTest(platform=platform):
                sound = self.record("bounded.wav", "--seconds", "2", "--device", platform)
                self.assertEqual(len(sound), 2 * RATE)
                self.assertAlmostEqual(peak_frequency(sound[:, 0]), 1000.0, delta=1.0)
                self.assertGreater(np.abs(sound[-RATE // 10:, 0]).max(), 1000)

    def test_a_bounded_recording_ends_once_it_has_its_frames(self):
        # A sine source hands out seconds at once, a monitor follows its
        # sink's blocks (and may start a second or two late), ALSA's null
        # device gives frames as fast as they are read: whatever the timing,
        # the recording ends when it has its frames, counted from the first
        # that came.
        for device in ("pulse:ostrevan_sine", "pulse:ostrevan_tone.monitor", "alsa:null"):
            with self.subTest(device=device):
                out = os.path.join(self.folder, "timed.wav")
                done = subprocess.run([CLI, "record", out, "--seconds", "2", "--device", device], env=self.env,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
                self.assertEqual(done.returncode, 0, done.stderr)
                took = float(re.search(r"recorded [0-9.]+ s in ([0-9.e-]+) s", done.stderr).group(1))
                first = re.search(r"the first frames came ([0-9.e-]+) s after the start", done.stderr)
                began = float(first.group(1)) if first else 0.0
                print("%s: first frames after %.2f s, done after %.2f s" % (device, began, took), file=sys.stderr)
                self.assertLessEqual(took - began, 2.5, done.stderr)
                self.assertEqual(len(read_wave(out)), 2 * RATE)

    def test_frames_the_alsa_buffer_has_no_room_for_are_reported(self):
        # ALSA's null device gives frames faster than any reader takes them:
        # what finds the buffer full is lost, and said to be.
        out = os.path.join(self.folder, "null.wav")
        done = subprocess.run([CLI, "record", out, "--seconds", "1", "--device", "alsa:null"], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        lost = int(re.search(r"frames lost to a full ring: (\d+)", done.stderr).group(1))
        self.assertGreater(lost, 0, done.stderr)

    def test_stopped_early_the_rest_is_silent(self):
        for platform in PLATFORMS:
            with self.subTest(platform=platform):
                sound = self.record("early.wav", "--seconds", "2", "--stop-after", "1.5", "--device", platform)
                self.assertEqual(len(sound), 2 * RATE)
                loud = np.nonzero(np.abs(sound[:, 0]) > 1000)[0]
                # Recording stops within a block of the request.
                self.assertAlmostEqual(loud[-1] / RATE, 1.5, delta=0.2)
                self.assertEqual(int(np.count_nonzero(sound[loud[-1] + 2:])), 0)
                self.assertAlmostEqual(peak_frequency(sound[:loud[-1], 0]), 1000.0, delta=1.0)

    def test_ctrl_c_saves_what_was_captured(self):
        out = os.path.join(self.folder, "interrupted.wav")
        recorder = subprocess.Popen([CLI, "record", out], env=self.env, stderr=subprocess.PIPE, text=True)
        time.sleep(3)
        recorder.send_signal(signal.SIGINT)
        _, errors = recorder.communicate(timeout=30)
        self.assertEqual(recorder.returncode, 0, errors)
        sound = read_wave(out)
        self.assertGreater(len(sound), RATE // 2)
        self.assertAlmostEqual(peak_frequency(sound[:, 0]), 1000.0, delta=2.0)

    def pactl(self, *arguments):
        return subprocess.run(["pactl", *arguments], env=self.env, stdout=subprocess.PIPE, text=True,
                              check=True).stdout

    def mixer(self, *options):
        done = subprocess.run([CLI, "mixer", *options], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_the_master_line_is_the_sinks_volume_and_mute(self):
        try:
            for percent in ("50", "25", "100"):
                with self.subTest(percent=percent):
                    listed = self.mixer("--level", "Master", percent)
                    self.assertIn("Master\t%s%%" % percent, listed)
                    self.assertIn("/ %3s%% /" % percent, self.pactl("get-sink-volume", "@DEFAULT_SINK@"))
            self.mixer("--mute", "Master", "on")
            self.assertEqual(self.pactl("get-sink-mute", "@DEFAULT_SINK@").strip(), "Mute: yes")
            self.mixer("--mute", "Master", "off")
            self.assertEqual(self.pactl("get-sink-mute", "@DEFAULT_SINK@").strip(), "Mute: no")
        finally:
            self.pactl("set-sink-volume", "@DEFAULT_SINK@", "100%")
            self.pactl("set-sink-mute", "@DEFAULT_SINK@", "0")

    def test_the_report_lists_every_sink_and_source_the_server_lists(self):
        done = subprocess.run([CLI, "devices"], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        report = done.stdout
        playback, record = report.split("Playback Devices:\n", 1)[1].split("Record Devices:\n", 1)
        self.assertIn("Master Output:\t", report.split("Playback Devices:", 1)[0])
        # Each of the server's sinks and sources, numbered after the default
        # entry, by its description, and openable.
        for listing, kind, text in ((playback, "sinks", "Max rate: "), (record, "sources", "Formats claimed")):
            with self.subTest(kind=kind):
                names = [line.split("\t")[1] for line in self.pactl("list", "short", kind).splitlines()]
                self.assertEqual(listing.count("Driver: PulseAudio"), len(names) + 1)
                self.assertEqual(listing.count(text), len(names) + 1)
                self.assertNotIn("cannot be opened", listing)


if __name__ == "__main__":
    unittest.main()
