#!/usr/bin/env python3
"""`ostrevan-cli batch` spread over processes: shares run at once into one
folder and one report give the bytes of a one-process run, each file once;
a run killed half-way leaves no partial output and --skip-done finishes it;
the GNU parallel line and the Slurm array script of docs/batch.md run as
written (the script with the variables a Slurm task would have)."""
import json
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
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "batch.md")
STEPS = ("--effect", "Нормализация")


def read_report(path):
    """Each line parsed by Python's own JSON reader."""
    with open(path, encoding="utf-8") as report:
        return [json.loads(line) for line in report]


def contents(folder):
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as file:
            found[name] = file.read()
    return found


def documented_blocks():
    """The sh blocks of docs/batch.md by the heading above them."""
    with open(DOCS, encoding="utf-8") as docs:
        text = docs.read()
    blocks = {}
    for section in re.split(r"^## ", text, flags=re.MULTILINE)[1:]:
        heading = section.splitlines()[0]
        found = re.search(r"```sh\n(.*?)```", section, re.DOTALL)
        if found:
            blocks[heading] = found.group(1)
    return blocks


@require(programs=("sox",))
class Shares(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-shards-")
        self.environment = dict(os.environ, XDG_CONFIG_HOME=self.path(".config"),
                                PATH=os.path.dirname(os.path.abspath(CLI)) + os.pathsep + os.environ["PATH"])
        for name in list(self.environment):
            if name.startswith("SLURM_"):
                del self.environment[name]
        os.mkdir(self.path("in"))
        os.mkdir(self.path("out"))

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def sounds(self, count, seconds=0.3):
        for index in range(count):
            subprocess.run(["sox", "-R", "-n", "-r", "22050", "-c", "2", "-b", "16", self.path("in", f"take {index:02}.wav"),
                            "synth", str(seconds), "sine", str(200 + 37 * index), "vol", str(0.1 + index / (2 * count))],
                           check=True)

    def batch(self, *arguments, **named):
        return subprocess.Popen([CLI, "batch", *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                cwd=self.folder, env=named.get("env", self.environment))

    def finished(self, process):
        out, err = process.communicate(timeout=300)
        self.assertEqual(process.returncode, 0, err)
        return err

    def reference(self):
        """The outputs of one process over every file."""
        os.mkdir(self.path("reference"))
        self.finished(self.batch(*STEPS, "--out", "reference", "in/*.wav"))
        return contents(self.path("reference"))

    def assert_each_input_once_done(self, lines):
        inputs = sorted(os.path.join("in", name) for name in os.listdir(self.path("in")))
        done = sorted(line["input"] for line in lines if line["status"] == "done")
        self.assertEqual(done, inputs)
        for line in lines:
            self.assertEqual(set(line), {"input", "output", "status", "message", "seconds"})
            self.assertEqual(line["output"], os.path.join("out", os.path.basename(line["input"])))
            self.assertIsInstance(line["seconds"], float)

    def test_shares_at_once_give_the_bytes_of_one_process(self):
        self.sounds(24)
        expected = self.reference()
        for count in (1, 3, 4):
            with self.subTest(shares=count):
                shutil.rmtree(self.path("out"))
                os.mkdir(self.path("out"))
                if os.path.exists(self.path("report.jsonl")):
                    os.remove(self.path("report.jsonl"))
                # Each share is given the files in another order.
                names = sorted(os.listdir(self.path("in")))
                runs = []
                for number in range(1, count + 1):
                    order = names[number:] + names[:number]
                    runs.append(self.batch(*STEPS, "--shard", f"{number}/{count}", "--jobs", "2", "--out", "out",
                                           "--report", "report.jsonl", *(os.path.join("in", name) for name in order)))
                for run in runs:
                    self.finished(run)
                self.assertEqual(contents(self.path("out")), expected)
                lines = read_report(self.path("report.jsonl"))
                self.assertEqual(len(lines), len(names))
                self.assert_each_input_once_done(lines)

    def test_auto_share_is_the_array_tasks(self):
        self.sounds(12)
        shares = {}
        for task in range(3):
            environment = dict(self.environment, SLURM_ARRAY_TASK_ID=str(task + 5), SLURM_ARRAY_TASK_MIN="5",
                               SLURM_ARRAY_TASK_COUNT="3")
            shutil.rmtree(self.path("out"))
            os.mkdir(self.path("out"))
            self.finished(self.batch(*STEPS, "--shard", "auto", "--out", "out", "in/*.wav", env=environment))
            by_task = sorted(os.listdir(self.path("out")))
            shutil.rmtree(self.path("out"))
            os.mkdir(self.path("out"))
            self.finished(self.batch(*STEPS, "--shard", f"{task + 1}/3", "--out", "out", "in/*.wav"))
            self.assertEqual(by_task, sorted(os.listdir(self.path("out"))), task)
            shares[task] = by_task
        self.assertEqual(sorted(sum(shares.values(), [])), sorted(os.listdir(self.path("in"))))

    def test_wrong_shares_are_refused_with_their_reason(self):
        self.sounds(1)
        cases = (
            (("--shard", "0/4"), {}, "K/N"),
            (("--shard", "5/4"), {}, "K/N"),
            (("--shard", "auto"), {}, "SLURM_ARRAY_TASK_ID"),
            (("--shard", "auto"), {"SLURM_ARRAY_TASK_ID": "7", "SLURM_ARRAY_TASK_MIN": "1",
                                   "SLURM_ARRAY_TASK_COUNT": "3"}, "--array=A-B"),
            (("--report", "missing/report.jsonl"), {}, "cannot open the report"),
        )
        for arguments, variables, reason in cases:
            with self.subTest(arguments=arguments, variables=variables):
                run = self.batch(*STEPS, *arguments, "--out", "out", "in/*.wav", env=dict(self.environment, **variables))
                out, err = run.communicate(timeout=60)
                self.assertEqual(run.returncode, 2, err)
                self.assertIn(reason, err)
                self.assertEqual(os.listdir(self.path("out")), [])

    def test_a_killed_run_leaves_no_partial_output_and_skip_done_finishes_it(self):
        self.sounds(8, seconds=40)
        expected = self.reference()
        run = self.batch(*STEPS, "--out", "out", "--report", "report.jsonl", "in/*.wav")
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and run.poll() is None:
            if os.path.exists(self.path("report.jsonl")) and os.path.getsize(self.path("report.jsonl")) > 0:
                break
            time.sleep(0.02)
        run.send_signal(signal.SIGKILL)
        run.communicate()
        before = contents(self.path("out"))
        self.assertLess(len(before), len(expected), "the run ended before it was killed")
        for name, data in before.items():
            self.assertEqual(data, expected[name], name + " is left incomplete")
        first = read_report(self.path("report.jsonl"))
        self.assertEqual(sorted(os.path.basename(line["output"]) for line in first), sorted(before))

        err = self.finished(self.batch(*STEPS, "--skip-done", "--out", "out", "--report", "report.jsonl", "in/*.wav"))
        self.assertIn("Выполнено: 8 из 8.", err)
        self.assertEqual(contents(self.path("out")), expected)
        lines = read_report(self.path("report.jsonl"))
        self.assert_each_input_once_done(lines)
        skipped = sorted(os.path.basename(line["input"]) for line in lines if line["status"] == "skipped")
        self.assertEqual(skipped, sorted(before))

    @require(programs=("parallel",))
    def test_the_documented_parallel_line_runs(self):
        self.sounds(10)
        expected = self.reference()
        line = documented_blocks()["GNU parallel, on one or several machines"]
        run = subprocess.run(["sh", "-e", "-c", line], cwd=self.folder, env=self.environment,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(contents(self.path("out")), expected)
        self.assert_each_input_once_done(read_report(self.path("report.jsonl")))

    def test_the_documented_array_script_runs_as_each_task(self):
        self.sounds(10)
        expected = self.reference()
        script = self.path("batch.sh")
        with open(script, "w", encoding="utf-8") as file:
            file.write(documented_blocks()["A Slurm array job"])
        tasks = []
        for task in range(4):
            tasks.append(subprocess.Popen(["sh", script, *STEPS], cwd=self.folder, stderr=subprocess.PIPE, text=True,
                                          env=dict(self.environment, SLURM_ARRAY_TASK_ID=str(task),
                                                   SLURM_ARRAY_TASK_MIN="0", SLURM_ARRAY_TASK_COUNT="4",
                                                   SLURM_CPUS_PER_TASK="1")))
        for task in tasks:
            self.assertEqual(task.wait(timeout=300), 0, task.stderr.read())
            task.stderr.close()
        self.assertEqual(contents(self.path("out")), expected)
        self.assert_each_input_once_done(read_report(self.path("report.jsonl")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
