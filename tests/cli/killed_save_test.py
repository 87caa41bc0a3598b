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
import re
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
        # Over an existing file the finished file is linked to a name of its
        # own and renamed over the target: the next start finishes a rename
        # a kill left between those two calls.
        subprocess.run([CLI, "formats"], check=True, stdout=subprocess.DEVNULL)
        after = {name for name in os.listdir(self.folder) if os.path.isfile(os.path.join(self.folder, name))}
        name = os.path.basename(target)
        left = after - set(before) - {name}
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


def traced_calls(trace):
    """The calls of an strace log in order, each as (name, its count so far)."""
    calls, seen = [], {}
    for line in trace.splitlines():
        match = re.match(r"^\d+\s+(\w+)\(", line)
        if match:
            name = match.group(1)
            seen[name] = seen.get(name, 0) + 1
            calls.append((name, seen[name], line))
    return calls


SAVE_CALLS = "fdatasync,fsync,linkat,rename,renameat,renameat2,unlink,unlinkat"


@require(programs=("strace", "sox"))
class SaveSteps(unittest.TestCase):
    """The order of a save's steps, and a kill at each of them."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-save-steps-")
        self.environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.folder, ".config"),
                                XDG_STATE_HOME=os.path.join(self.folder, ".state"))
        self.source = os.path.join(self.folder, "source.wav")
        subprocess.run(["sox", "-R", "-n", "-r", "8000", "-c", "1", "-b", "16", self.source, "synth", "1",
                        "sine", "300"], check=True)
        self.old = os.path.join(self.folder, "old.wav")
        subprocess.run(["sox", "-R", "-n", "-r", "8000", "-c", "1", "-b", "16", self.old, "synth", "0.5",
                        "sine", "500"], check=True)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def save(self, target, *strace_options):
        """process SOURCE TARGET --effect Инверсия under strace; the log's text."""
        log = os.path.join(self.folder, ".trace")
        subprocess.run(["strace", "-f", "-y", "-o", log, "-e", "trace=" + SAVE_CALLS, *strace_options,
                        CLI, "process", self.source, target, "--effect", "Инверсия"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.environment, timeout=60)
        with open(log) as file:
            return file.read()

    def test_the_data_reaches_the_disk_before_any_name_and_the_folder_after_the_rename(self):
        for replacing in (False, True):
            with self.subTest(replacing=replacing):
                target = os.path.join(self.folder, "target.wav")
                if replacing:
                    shutil.copy(self.old, target)
                elif os.path.exists(target):
                    os.unlink(target)
                calls = traced_calls(self.save(target))
                lines = [line for _, _, line in calls]

                def first(predicate, what):
                    found = [i for i, line in enumerate(lines) if predicate(line)]
                    self.assertTrue(found, f"no {what} in:\n" + "\n".join(lines))
                    return found[0]
                flushed = first(lambda line: "fdatasync(" in line and "(deleted)" in line, "flush of the new file")
                named = first(lambda line: "linkat(" in line and "= 0" in line, "link")
                self.assertLess(flushed, named, "the data is flushed before the file gets a name")
                if replacing:
                    renamed = first(lambda line: re.search(r"\brename(at2?)?\(.*ovt.*target\.wav.*= 0", line),
                                    "rename over the target")
                    self.assertLess(named, renamed)
                else:
                    renamed = named
                folder_synced = first(lambda line: re.search(r"\bfsync\(\d+<" + re.escape(self.folder) + r">\)",
                                                             line) and lines.index(line) > renamed,
                                      "flush of the folder after the rename")
                self.assertGreater(folder_synced, renamed)
                with open(target, "rb") as saved, open(self.source, "rb") as source:
                    self.assertEqual(len(saved.read()), len(source.read()))

    def test_a_save_killed_at_any_step_leaves_the_target_old_or_new_and_nothing_else(self):
        reference = os.path.join(self.folder, "reference.wav")
        self.save(reference)
        new = digest(reference)
        os.unlink(reference)
        for replacing in (True, False):
            target = os.path.join(self.folder, "target.wav")
            if replacing:
                shutil.copy(self.old, target)
            elif os.path.exists(target):
                os.unlink(target)
            steps = traced_calls(self.save(target))
            for name, count, line in steps:
                with self.subTest(replacing=replacing, step=f"before {name} #{count}", call=line):
                    if replacing:
                        shutil.copy(self.old, target)
                    elif os.path.exists(target):
                        os.unlink(target)
                    before = sorted(os.listdir(self.folder))
                    self.save(target, "-e", f"inject={name}:signal=KILL:when={count}")
                    # The next start of the program finishes what the kill left.
                    subprocess.run([CLI, "formats"], check=True, stdout=subprocess.DEVNULL, env=self.environment)
                    after = sorted(os.listdir(self.folder))
                    self.assertEqual(set(after) - set(before) - {"target.wav", ".trace"}, set())
                    self.assertEqual(set(before) - set(after), set())
                    if os.path.exists(target):
                        self.assertIn(digest(target), {new, digest(self.old)} if replacing else {new})


if __name__ == "__main__":
    unittest.main()
