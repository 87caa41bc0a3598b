#!/usr/bin/env python3
"""A sound server lost under ostrevan-cli play: killed, it ends playback at
once with a message and a failing exit; frozen (SIGSTOP), it is given up
after the answer timeout with the same; frozen before play starts, play
fails with a message instead of hanging. Each case starts its own private
PulseAudio server (scripts/pulse-null-sink) and stops it."""
import os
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

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")
SCRIPT = os.environ.get("PULSE_SCRIPT", os.path.join(os.path.dirname(__file__), "../../scripts/pulse-null-sink"))
ANSWER_TIMEOUT = 3.0  # seconds a server may keep silent before it counts as gone
LOST = "the output device was lost"


@require(programs=("pulseaudio", "pactl", "sox"))
class ServerLoss(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-loss-")
        self.server = os.path.join(self.folder, "server")
        out = subprocess.run([SCRIPT, "start", self.server], check=True, stdout=subprocess.PIPE, text=True).stdout
        self.env = dict(os.environ, PULSE_SERVER=out.strip().split("=", 1)[1])
        with open(os.path.join(self.server, "server.pid")) as pid:
            self.pid = int(pid.read())
        self.long = os.path.join(self.folder, "long.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", self.long, "synth", "30", "sine", "440",
                        "vol", "0.5"], check=True)

    def tearDown(self):
        try:
            os.kill(self.pid, signal.SIGCONT)
        except ProcessLookupError:
            pass
        subprocess.run([SCRIPT, "stop", self.server], check=False)
        shutil.rmtree(self.folder, ignore_errors=True)

    def play(self, after, action):
        """Plays the 30 s file, does action to the server after seconds (at
        once when None), and answers the exit, its error text and how long
        play ran after the action."""
        if after is None:
            os.kill(self.pid, action)
        player = subprocess.Popen([CLI, "play", self.long], env=self.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        if after is not None:
            time.sleep(after)
            os.kill(self.pid, action)
        acted = time.monotonic()
        try:
            _, errors = player.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            player.kill()
            player.communicate()
            self.fail("play hangs on a lost server")
        return player.returncode, errors, time.monotonic() - acted

    def test_a_lost_server_ends_play_with_a_message(self):
        cases = [
            ("killed while playing", 3, signal.SIGKILL, 2.0, LOST),
            ("frozen while playing", 3, signal.SIGSTOP, ANSWER_TIMEOUT + 3.0, LOST),
            ("frozen before play starts", None, signal.SIGSTOP, ANSWER_TIMEOUT + 3.0, "does not answer"),
        ]
        for name, after, action, within, message in cases:
            with self.subTest(name):
                if name != cases[0][0]:
                    self.tearDown()
                    self.setUp()
                code, errors, took = self.play(after, action)
                print("%s: play ended %.2f s after" % (name, took), file=sys.stderr)
                self.assertNotEqual(code, 0, errors)
                self.assertIn(message, errors)
                self.assertNotIn("underruns:", errors, "a lost server is no normal end")
                self.assertLess(took, within)

    def test_a_lost_server_ends_a_recording_keeping_what_came(self):
        # Killed two seconds into a ten-second recording: record saves what
        # came, says the input was lost and fails, instead of waiting for
        # frames that will never come.
        out = os.path.join(self.folder, "cut.wav")
        recorder = subprocess.Popen([CLI, "record", out, "--seconds", "10", "--device", "pulse:ostrevan_sine"],
                                    env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        time.sleep(2)
        os.kill(self.pid, signal.SIGKILL)
        acted = time.monotonic()
        try:
            _, errors = recorder.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            recorder.kill()
            recorder.communicate()
            self.fail("record hangs on a lost server")
        self.assertNotEqual(recorder.returncode, 0, errors)
        self.assertIn("the input device was lost", errors)
        self.assertLess(time.monotonic() - acted, 2.0 + ANSWER_TIMEOUT)
        with wave.open(out) as kept:
            self.assertGreater(kept.getnframes(), 0)


if __name__ == "__main__":
    unittest.main()
