#!/usr/bin/env python3
"""`ostrevan-cli batch`: steps against sox, conversion checked by soxi, outputs
that exist or clash within a run, a cancel between files, the stored step
list read back with struct, and the same outputs from one, two and GNU
parallel's several processes."""
import array
import glob
import hashlib
import os
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")
READY = "Готово."


def digest(path):
    with open(path, "rb") as file:
        return hashlib.md5(file.read()).hexdigest()


def soxi(flag, path):
    return subprocess.run(["soxi", flag, path], check=True, stdout=subprocess.PIPE, text=True).stdout.strip()


def pcm(path):
    return subprocess.run(["sox", "-D", path, "-t", "s16", "-"], check=True, stdout=subprocess.PIPE).stdout


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-batch-")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(self.folder, ".config")
        self.out = self.path("out")
        os.mkdir(self.out)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def sound(self, name, seconds=1, rate=44100, channels=2, tone=440):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["sox", "-R", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", path, "synth",
                        str(seconds), "sine", str(tone), "vol", "0.5"], check=True)
        return path

    def batch(self, *arguments):
        return subprocess.run([CLI, "batch", *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def errors(self, result):
        return [line for line in result.stderr.splitlines() if line and READY not in line
                and not line.startswith(("Выполнено:", "Ошибок:"))]


@require(programs=("sox", "soxi"))
class Batch(Folder):
    def test_selection_and_trim_keep_what_sox_trims(self):
        source = self.sound("in.wav", seconds=10)
        result = self.batch("--select", "10%", "-1", "--trim", "--out", self.out, source)
        self.assertEqual(result.returncode, 0, result.stderr)
        output = self.path("out", "in.wav")
        self.assertEqual(float(soxi("-D", output)), 8.0)
        reference = self.path("ref.wav")
        subprocess.run(["sox", source, reference, "trim", "1", "8"], check=True)
        self.assertEqual(pcm(output), pcm(reference))

    def test_convert_all_changes_type_rate_and_extension(self):
        sources = [self.sound("a.wav", rate=44100), self.sound("b.wav", rate=48000, channels=1)]
        cases = {"with no steps": (), "with an effect written straight to the file": ("--effect", "Инверсия")}
        for name, steps in cases.items():
            with self.subTest(name):
                for old in glob.glob(os.path.join(self.out, "*")):
                    os.remove(old)
                result = self.batch(*steps, "--type", "Apple", "--rate", "22050", "--out", self.out, *sources)
                self.assertEqual(result.returncode, 0, result.stderr)
                for source in sources:
                    output = self.path("out", os.path.basename(source)[:-4] + ".aif")
                    self.assertEqual(soxi("-t", output), "aiff")
                    self.assertEqual(soxi("-r", output), "22050")
                    # Frames of the old rate labelled with the new one
                    # would play at another speed.
                    self.assertAlmostEqual(float(soxi("-D", output)), 1.0, delta=0.001)

    def test_fields_set_by_name_go_over_the_preset(self):
        source = self.sound("in.wav")
        result = self.batch("--effect", "Громкость", "--set", "volume=0.25", "--out", self.out, source)
        self.assertEqual(result.returncode, 0, result.stderr)
        peak = lambda path: max(abs(v) for v in array.array("h", pcm(path)))
        self.assertAlmostEqual(peak(self.path("out", "in.wav")), peak(source) * 0.25, delta=1)
        refused = self.batch("--effect", "Громкость", "--set", "bogus=1", "--out", self.out, source)
        self.assertEqual(refused.returncode, 2)
        self.assertIn("no field bogus", refused.stderr)

    def test_an_expression_step_computes_into_the_selection(self):
        source = self.sound("in.wav", channels=1)
        result = self.batch("--select", "0", "50%", "--expression", "x", "--let", "x=0.25", "--out", self.out, source)
        self.assertEqual(result.returncode, 0, result.stderr)
        samples = array.array("h", pcm(self.path("out", "in.wav")))
        original = array.array("h", pcm(source))
        half = len(samples) // 2
        self.assertEqual(set(samples[:half]), {round(0.25 * 32768)})
        self.assertEqual(samples[half:], original[half:])
        os.remove(self.path("out", "in.wav"))
        failed = self.batch("--expression", "1/0", "--out", self.out, source)
        self.assertEqual(failed.returncode, 1)
        self.assertIn("Divide by zero.", failed.stderr)
        self.assertEqual(os.listdir(self.out), [], "a failed file leaves no output")

    def test_steps_only_the_command_line_has_match_process(self):
        source = self.sound("in.wav", seconds=3)
        cases = {
            "crossfade": ["--select", "0", "1", "--copy", "--select", "1", "2", "--crossfade", "0.25",
                          "--curves", "1,2"],
            "expression": ["--select", "1", "2", "--expression", "sin(2*pi*f*t)*0.5", "--let", "f=300"],
            "named field": ["--effect", "Громкость", "--set", "volume=0.5"],
        }
        for name, steps in cases.items():
            with self.subTest(name):
                for old in glob.glob(os.path.join(self.out, "*")):
                    os.remove(old)
                result = self.batch(*steps, "--out", self.out, source)
                self.assertEqual(result.returncode, 0, result.stderr)
                reference = self.path("reference.wav")
                subprocess.run([CLI, "process", source, reference, *steps], check=True)
                self.assertEqual(pcm(self.path("out", "in.wav")), pcm(reference))

    def test_an_existing_output_is_left_alone_without_overwrite(self):
        first, second = self.sound("one.wav"), self.sound("two.wav", tone=300)
        kept = shutil.copy(second, self.path("out", "one.wav"))
        before = digest(kept)
        result = self.batch("--mute", "--out", self.out, first, second)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(self.errors(result)), 1, result.stderr)
        self.assertIn("Этот файт уже существует и не может быть заменен.", result.stderr)
        self.assertEqual(digest(kept), before)
        self.assertTrue(os.path.exists(self.path("out", "two.wav")), "the other file is processed")

    def test_outputs_of_one_run_never_replace_each_other(self):
        cases = {
            "same names from two folders": lambda: ([self.sound("x/a.wav", tone=300), self.sound("y/a.wav", tone=500)],
                                                    ()),
            "one name in two types converted to one": lambda: ([self.sound("a.wav", tone=300),
                                                                 self.au("a.au", tone=500)], ("--type", "Wave")),
        }
        for name, make in cases.items():
            with self.subTest(name):
                for old in glob.glob(os.path.join(self.out, "*")):
                    os.remove(old)
                sources, conversion = make()
                result = self.batch("--insert-silence", "0", *conversion, "--overwrite-outputs", "--out", self.out,
                                    *sources)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(len(self.errors(result)), 1, result.stderr)
                self.assertEqual(result.stderr.count(READY), 1)
                self.assertEqual(pcm(self.path("out", "a.wav")), pcm(sources[0]), "the first output stays")

    def test_an_output_past_4_gb_fails_with_its_line_before_any_step(self):
        # 4000 s as 24-bit stereo AIFF at 192 kHz would take 4.6 GB.
        source = self.path("long.wav")
        subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "-b", "8", source, "synth", "4000", "sine", "300"],
                       check=True)
        result = self.batch("--effect", "Инверсия", "--type", "Apple", "--format", "4", "--rate", "192000",
                            "--out", self.out, source)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.errors(result), [source + ": The file is too large for this file format (4GB limit).  "
                                               "Use Extended Audio, Ogg, or WMA format instead."])
        self.assertEqual(os.listdir(self.out), [])

    def au(self, name, tone):
        wave = self.sound(name[:-3] + "tmp.wav", tone=tone)
        path = self.path(name)
        subprocess.run(["sox", wave, path], check=True)
        os.remove(wave)
        return path

    def test_an_interrupt_during_the_third_file_keeps_two_outputs_and_nothing_else(self):
        sources = [self.sound("1.wav"), self.sound("2.wav"), self.sound("3.wav", seconds=600)]
        process = subprocess.Popen([CLI, "batch", "--effect", "Инверсия", "--rate", "8000", "--out", self.out,
                                    *sources], stderr=subprocess.PIPE, text=True)
        ready = 0
        lines = []
        for line in process.stderr:
            lines.append(line)
            ready += READY in line
            if ready == 2:
                process.send_signal(signal.SIGINT)
                break
        lines += process.stderr.readlines()
        process.stderr.close()
        self.assertEqual(process.wait(), 1)
        self.assertEqual(sorted(os.listdir(self.out)), ["1.wav", "2.wav"], "".join(lines))
        self.assertFalse(glob.glob(self.path("out", "ovt*")))
        self.assertIn("Выполнено: 2 из 3.", "".join(lines))

    def test_a_stored_step_list_reads_back_field_by_field_and_runs(self):
        result = self.batch("--select", "10%", "-1", "--mix", "-6", "--save-steps", "Cut ends")
        self.assertEqual(result.returncode, 0, result.stderr)
        database = sqlite3.connect(self.path(".config", "Ostrevan", "user.db"))
        values = dict(database.execute(
            "SELECT v.name, v.data FROM config_values v JOIN config_keys k ON v.key = k.id WHERE k.name = 'Cut ends'"))
        self.assertEqual(values["0"], "Set Marker/Selection")
        self.assertEqual(struct.unpack("<iiBdiBdi", values["0C"]), (0, 26, 1, 10.0, 0, 0, 1.0, 2))
        kind, size, gain = struct.unpack("<iid", values["1C"])
        self.assertEqual((kind, size), (8, 8))
        self.assertAlmostEqual(gain, 10 ** (-6 / 20))

        # A damaged record is left out, never run.
        broken = struct.pack("<iiBdiBdi", 0, 26, 1, 10.0, 7, 0, 1.0, 2)
        database.execute("UPDATE config_values SET data = ? WHERE name = '0C' AND key = "
                         "(SELECT id FROM config_keys WHERE name = 'Cut ends')", (broken,))
        database.commit()
        database.close()
        source = self.sound("in.wav", seconds=2)
        result = self.batch("--steps", "Cut ends", "--out", self.out, source)
        self.assertIn("damaged", result.stderr)


@require(programs=("sox",))
class Jobs(Folder):
    def sources(self, count):
        return [self.sound("in/%03d.wav" % n, seconds=0.2, tone=200 + n) for n in range(count)]

    def outputs(self, folder):
        return {name: digest(os.path.join(folder, name)) for name in sorted(os.listdir(folder))}

    STEPS = ("--effect", "Инверсия", "--type", "Wave", "--rate", "22050")
    # Each worker's clipboard must be its own: a file's start pasted at its
    # own end.
    CLIPBOARD_STEPS = ("--select", "0", "10%", "--copy", "--select", "-0", "-0", "--paste")

    def run_into(self, folder, *arguments, steps=STEPS):
        os.makedirs(folder, exist_ok=True)
        result = self.batch(*steps, "--out", folder, *arguments)
        self.assertEqual(result.returncode, 0, result.stderr)
        return self.outputs(folder)

    def test_two_jobs_write_the_same_bytes_as_one(self):
        self.sources(200)
        pattern = self.path("in", "*.wav")
        for name, steps in {"converted": self.STEPS, "through the clipboard": self.CLIPBOARD_STEPS}.items():
            with self.subTest(name):
                one = self.run_into(self.path(name, "one"), "--jobs", "1", pattern, steps=steps)
                two = self.run_into(self.path(name, "two"), "--jobs", "2", pattern, steps=steps)
                self.assertEqual(len(one), 200)
                self.assertEqual(one, two)
        source, pasted = pcm(self.path("in", "007.wav")), pcm(self.path("through the clipboard", "two", "007.wav"))
        self.assertEqual(pasted, source + source[:len(pasted) - len(source)])

    @require(programs=("parallel",))
    def test_gnu_parallel_processes_write_the_same_bytes(self):
        sources = self.sources(20)
        one = self.run_into(self.path("one"), *sources)
        folder = self.path("parallel")
        os.mkdir(folder)
        result = subprocess.run(["parallel", "--will-cite", "-j", "2", "-N", "5", CLI, "batch", "--effect",
                                 "Инверсия", "--type", "Wave", "--rate", "22050", "--out", folder, ":::", *sources],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.outputs(folder), one)


if __name__ == "__main__":
    unittest.main()
