#!/usr/bin/env python3
"""Inputs that are not what their names promise.

A FIFO named like a sound once blocked info and process in open() for ever:
every input is refused at once unless it is a regular file.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")


class HostileInputs(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-hostile-")
        self.environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.folder, ".config"),
                                XDG_STATE_HOME=os.path.join(self.folder, ".state"))

    def tearDown(self):
        shutil.rmtree(self.folder)

    def run_cli(self, *arguments):
        # A blocked open would hang: the timeout fails the row instead.
        return subprocess.run([CLI, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              env=self.environment, timeout=30, stdin=subprocess.DEVNULL)

    def test_a_fifo_is_refused_at_once(self):
        names = ["song.wav", "song.mp3", "song.flac", "song.au", "song.aif", "song.txt", "song.raw", "song"]
        commands = [
            ("info", lambda path: ["info", path]),
            ("info as raw", lambda path: ["info", "--type", "Raw", path]),
            ("process", lambda path: ["process", path, os.path.join(self.folder, "out.wav")]),
            ("process as raw", lambda path: ["process", path, os.path.join(self.folder, "out.wav"),
                                             "--raw-format", "0"]),
        ]
        for name in names:
            path = os.path.join(self.folder, name)
            os.mkfifo(path)
            for command, arguments in commands:
                with self.subTest(name=name, command=command):
                    result = self.run_cli(*arguments(path))
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertFalse(os.path.exists(os.path.join(self.folder, "out.wav")))


if __name__ == "__main__":
    unittest.main()
