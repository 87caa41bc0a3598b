#!/usr/bin/env python3
"""A save killed at any moment leaves the target as it was or complete, and
no other file beside it.

`ostrevan-cli process IN OUT --format 10` (64-bit float stereo, four times
the source's bytes, so the save takes a while) is killed with SIGKILL at moments
found by watching the process, not by the clock: as soon as it runs, while
its unnamed output file grows, and once that file has its full size. The
folder must then hold only what it held before (plus OUT when the save got
to its end), OUT must be byte-identical to before or a whole new file that
sox reads to the full length.
"""
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")
SECONDS = 40
RATE = 44100
FRAMES = SECONDS * RATE


def digest(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def unnamed_output(pid, folder):
    """The size of the process's open file in folder that has no name yet, or None."""
    try:
        entries = os.listdir(f"/proc/{pid}/fd")
    except FileNotFoundError:
        return None
    for entry in entries:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{entry}")
            if target.startswith(folder + "/") and target.endswith(" (deleted)"):
                return os.stat(f"/proc/{pid}/fd/{entry}").st_size
        except OSError:
            continue
    return None


def frames_of(path):
    return subprocess.run(["soxi", "-s", path], check=True, stdout=subprocess.PIPE, text=True).stdout.strip()


def wait_for(condition, process, limit=60.0):
    """Polls until condition() holds or the process ended; False when it ended first."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        if process.poll() is not None:
            return False
        time.sleep(0.0005)
    raise AssertionError("the moment never came")


@require(programs=("sox", "soxi"))
class KilledSave(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-killed-save-")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(self.folder, ".config")
        os.environ["XDG_STATE_HOME"] = os.path.join(self.folder, ".state")
        self.workspaces = os.path.join(self.folder, ".state", "Ostrevan", "workspaces")
        self.source = os.path.join(self.folder, "big.wav")
        subprocess.run(["sox", "-R", "-n", "-r", str(RATE), "-c", "2", "-b", "16", self.source,
                        "synth", str(SECONDS), "whitenoise", "vol", "0.5"], check=True)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def kill_at(self, moment, target):
        before = {name: digest(os.path.join(self.folder, name)) for name in os.listdir(self.folder)
                  if os.path.isfile(os.path.join(self.folder, name))}
        process = subprocess.Popen([CLI, "process", self.source, target, "--format", "10"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if moment == "started":
            pass
        elif moment == "writing":
            wait_for(lambda: (unnamed_output(process.pid, self.folder) or 0) > 0, process)
        elif moment == "written":
            wait_for(lambda: (unnamed_output(process.pid, self.folder) or 0) >= FRAMES * 2 * 8, process)
        process.send_signal(signal.SIGKILL)
        process.wait()
        after = {name for name in os.listdir(self.folder) if os.path.isfile(os.path.join(self.folder, name))}
        name = os.path.basename(target)
        left = after - set(before) - {name}
        if moment == "written" and name in before:
            # Over an existing file the finished file is linked to a name of
            # its own and renamed over the target: a kill between those two
            # calls leaves it, complete, under that name.
            for extra in [n for n in left if n.startswith("ovt") and n.endswith(".tmp")]:
                self.assertEqual(frames_of(os.path.join(self.folder, extra)), str(FRAMES))
                os.unlink(os.path.join(self.folder, extra))
                left.discard(extra)
        self.assertEqual(left, set(), f"{moment}: only the target may be new")
        self.assertEqual(set(before) - after, set(), f"{moment}: nothing is removed")
        if name not in after:
            return "absent"
        if name in before and digest(target) == before[name]:
            return "kept"
        self.assertEqual(frames_of(target), str(FRAMES), f"{moment}: a whole new file")
        return "new"

    def test_a_new_target_is_whole_or_absent(self):
        for moment in ("started", "writing", "written"):
            with self.subTest(moment):
                target = os.path.join(self.folder, f"out-{moment}.wav")
                self.kill_at(moment, target)

    def test_the_source_saved_over_itself_is_whole_old_or_new(self):
        for moment in ("started", "writing", "written"):
            with self.subTest(moment):
                self.kill_at(moment, self.source)
                self.assertEqual(subprocess.run(["soxi", "-s", self.source], check=True, stdout=subprocess.PIPE,
                                                text=True).stdout.strip(), str(FRAMES))

    def test_the_stores_of_a_killed_run_go_with_the_next_run(self):
        process = subprocess.Popen([CLI, "process", self.source, os.path.join(self.folder, "out.wav"),
                                    "--effect", "Инверсия"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def store_growing():
            for workspace in os.listdir(self.workspaces) if os.path.isdir(self.workspaces) else []:
                folder = os.path.join(self.workspaces, workspace)
                for name in os.listdir(folder) if os.path.isdir(folder) else []:
                    if name.startswith("ovt") and os.path.getsize(os.path.join(folder, name)) > 0:
                        return True
            return False

        self.assertTrue(wait_for(store_growing, process), "the effect writes a temporary store")
        process.send_signal(signal.SIGKILL)
        process.wait()
        self.assertEqual(len(os.listdir(self.workspaces)), 1, "the killed run's workspace is left")
        subprocess.run([CLI, "formats"], check=True, stdout=subprocess.DEVNULL)
        self.assertEqual(os.listdir(self.workspaces), [], "and the next run removes it")

    def test_a_finished_save_leaves_only_its_target(self):
        target = os.path.join(self.folder, "done.wav")
        subprocess.run([CLI, "process", self.source, target, "--format", "10"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(sorted(n for n in os.listdir(self.folder) if not n.startswith(".")),
                         ["big.wav", "done.wav"])


if __name__ == "__main__":
    unittest.main()
