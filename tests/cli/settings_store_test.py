#!/usr/bin/env python3
"""ostrevan-cli whatever became of the settings store.

A settings folder reached through a link is used as it is; a store that
cannot be used (damaged, a folder where the file should be, the file a link)
is said in one line on stderr and the command runs on the defaults, never
aborting and never leaving an empty database behind.
"""
import os
import shutil
import sqlite3
import struct
import subprocess
import tempfile
import unittest

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")
TOLD = "The settings store cannot be used"


def wave(rate=8000, frames=800):
    data = bytes(frames * 2)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def linked_folder(home):
    os.makedirs(os.path.join(home, "real"))
    os.symlink(os.path.join(home, "real"), os.path.join(home, "Ostrevan"))
    return os.path.join(home, "real", "user.db")


def damaged(home):
    os.makedirs(os.path.join(home, "Ostrevan"))
    path = os.path.join(home, "Ostrevan", "user.db")
    with open(path, "wb") as file:
        file.write(b"Z" * 4096)
    return path


def folder_in_its_place(home):
    path = os.path.join(home, "Ostrevan", "user.db")
    os.makedirs(path)
    return path


def linked_file(home):
    os.makedirs(os.path.join(home, "Ostrevan"))
    open(os.path.join(home, "elsewhere.db"), "wb").close()
    path = os.path.join(home, "Ostrevan", "user.db")
    os.symlink(os.path.join(home, "elsewhere.db"), path)
    return path


class SettingsStore(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-store-")
        self.sound = os.path.join(self.folder, "in.wav")
        with open(self.sound, "wb") as file:
            file.write(wave())

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_every_store_lets_the_command_run(self):
        rows = [("a linked settings folder", linked_folder, False),
                ("a damaged store", damaged, True),
                ("a folder in the file's place", folder_in_its_place, True),
                ("the file a link", linked_file, True)]
        for name, prepare, told in rows:
            with self.subTest(name):
                home = os.path.join(self.folder, name.replace(" ", "-"))
                database = prepare(home)
                environment = dict(os.environ, XDG_CONFIG_HOME=home, XDG_STATE_HOME=os.path.join(home, "state"))
                # info and process only read the store; batch stores the step list.
                target = os.path.join(home, "out.wav")
                outputs = os.path.join(home, "outputs")
                os.makedirs(outputs)
                for arguments in (["info", self.sound], ["process", self.sound, target, "--effect", "Инверсия"],
                                  ["batch", "--effect", "Инверсия", "--save-steps", "Kept", "--out", outputs,
                                   self.sound]):
                    result = subprocess.run([CLI, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                            text=True, env=environment, timeout=60)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertNotIn("terminate called", result.stderr)
                    lines = [line for line in result.stderr.splitlines() if TOLD in line]
                    self.assertEqual(len(lines), 1 if told else 0, result.stderr)
                if os.path.isfile(database) and not os.path.islink(database):
                    self.assertGreater(os.path.getsize(database), 0, "no empty database")
                self.assertTrue(os.path.exists(target))
                if not told:
                    with sqlite3.connect(database) as stored:
                        names = [row[0] for row in stored.execute("SELECT name FROM config_keys")]
                    self.assertIn("Kept", names, "the step list is stored through the link")


if __name__ == "__main__":
    unittest.main()
