#!/usr/bin/env python3
"""`ostrevan-cli process … --expression FORMULA`: values and error codes
against a model of the grammar written apart from the program, a sine
against sox's, a feedback recurrence across the evaluator's block edges,
a single selected channel, and the same run under a comma locale."""
import array
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from required_tools import require  # noqa: E402
import expression_model  # noqa: E402
from float_wave import read_float_wave  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")
MONO_FLOAT, STEREO_FLOAT = "9", "8"  # entries of the Wave formats


def floats(path):
    """The samples exactly as stored: sox's own decode of floats passes
    them through 32-bit integers, which moves some by an ulp or two."""
    return array.array("f", read_float_wave(path).ravel().tobytes())


@require(programs=("sox",), modules=("numpy",))
class Expressions(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrevan-expression-")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(self.folder, ".config")
        self.silence = self.path("silence.wav")
        subprocess.run(["sox", "-r", "44100", "-n", "-b", "32", "-e", "float", "-c", "1", self.silence,
                        "trim", "0", "0.01"], check=True)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def evaluate(self, formula, *options, source=None, env=None, format=MONO_FLOAT):
        out = self.path("out.wav")
        result = subprocess.run([CLI, "process", source or self.silence, out, "--format", format,
                                 "--expression", formula, *options],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        return result, out

    def test_values_and_errors_follow_the_model(self):
        table = ["-2^2", "2^3^2", "2-3-4", "2/4*8", "1+2*3^2", "-3+5", "2*-3", "10%3", "-7%3", "3>2", "3<2",
                 "2<2", "2>1+1", "sin(pi/6)", "sqrt(16)+abs(-2)", "log(1000)", "ln(exp(2))", "int(-2.5)",
                 "sgn(-3)", "sgn(0)", "step(0)", "limit(5)", "-(1+2)^2", "2^-1", "f*x+y", "1.5e-3*1000",
                 ".5+ 0.25", "sin t", "2 3", "2+", "()", "(1", "1)", "1/0", "1%0", "sqrt(-1)", "log(0)",
                 "--1", "2*+3", "foo", "exp(1000)", "sin(", "2^(1/2", "3(1)"]
        variables = {"f": 440.0, "x": 0.5, "y": -0.125}
        for inner in table:
            # Scaled into the range a float sound file keeps; the brackets
            # change no error.
            formula = f"({inner})*0.001"
            with self.subTest(inner):
                try:
                    expected, code = expression_model.evaluate(formula, variables), 0
                except expression_model.Failure as failure:
                    expected, code = None, failure.code
                result, out = self.evaluate(formula, "--let", "f=440", "--let", "x=0.5", "--let", "y=-0.125")
                if code:
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn(f"error {code}:", result.stderr)
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertAlmostEqual(floats(out)[0], expected, delta=abs(expected) * 1e-6 + 1e-7)

    def test_a_wave_of_no_sound_is_error_13(self):
        result, _ = self.evaluate("wave9(n)")
        self.assertIn("error 13: Number used in 'wave#' does not exist.", result.stderr)

    def test_a_sine_equals_sox_synth(self):
        one_second = self.path("second.wav")
        reference = self.path("reference.wav")
        subprocess.run(["sox", "-r", "44100", "-n", "-b", "32", "-e", "float", "-c", "1", one_second,
                        "trim", "0", "1"], check=True)
        # -r before -n: sox synthesises at 44100 Hz rather than resampling.
        subprocess.run(["sox", "-r", "44100", "-n", "-b", "32", "-e", "float", "-c", "1", reference,
                        "synth", "1", "sine", "500"], check=True)
        result, out = self.evaluate("sin(2*pi*500*t)", source=one_second)
        self.assertEqual(result.returncode, 0, result.stderr)
        ours, theirs = floats(out), floats(reference)
        self.assertEqual(len(ours), 44100)
        self.assertLess(max(abs(a - b) for a, b in zip(ours, theirs)), 1e-4)

    def test_feedback_reads_the_output_across_block_edges(self):
        source = self.path("ten-thousand.wav")
        subprocess.run(["sox", "-r", "44100", "-n", "-b", "32", "-e", "float", "-c", "1", source,
                        "trim", "0", "10000s"], check=True)
        result, out = self.evaluate("wave(n-1)*0.5+0.25+n%3*0.01", source=source)
        self.assertEqual(result.returncode, 0, result.stderr)
        expected, previous = [], 0.0
        for n in range(10000):
            # Each frame is stored as a 32-bit float and read back as one.
            previous = array.array("f", [previous * 0.5 + 0.25 + math.fmod(n, 3) * 0.01])[0]
            expected.append(previous)
        self.assertEqual(list(floats(out)), expected)

    def test_one_channel_selected_leaves_the_other_byte_identical(self):
        source = self.path("noise.wav")
        subprocess.run(["sox", "-R", "-r", "44100", "-n", "-b", "32", "-e", "float", "-c", "2", source,
                        "synth", "0.3", "whitenoise"], check=True)
        before = floats(source)
        for only, kept in (("left", 1), ("right", 0)):
            with self.subTest(only):
                result, out = self.evaluate("0.25+wave(n)*0", "--only", only, source=source, format=STEREO_FLOAT)
                self.assertEqual(result.returncode, 0, result.stderr)
                after = floats(out)
                self.assertEqual(after[kept::2], before[kept::2])
                self.assertEqual(set(after[1 - kept::2]), {0.25})

    @require(programs=("localedef",))
    def test_a_comma_locale_changes_nothing(self):
        localedef = shutil.which("localedef")
        locales = self.path("locales")
        os.mkdir(locales)
        # localedef answers 4 for warnings about the locale's sources; the
        # locale is made all the same.
        subprocess.run([localedef, "-i", "ru_RU", "-f", "UTF-8", os.path.join(locales, "ru_RU.UTF-8")],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertTrue(os.path.isdir(os.path.join(locales, "ru_RU.UTF-8")), "localedef made no ru_RU locale")
        env = dict(os.environ, LOCPATH=locales, LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8")
        plain, out = self.evaluate("0.5*sin(2*pi*f*t)+x", "--let", "x=0.25", "--let", "f=1000.5")
        expected = floats(out)
        russian, out = self.evaluate("0.5*sin(2*pi*f*t)+x", "--let", "x=0.25", "--let", "f=1000.5", env=env)
        self.assertEqual(russian.returncode, 0, russian.stderr)
        self.assertEqual(floats(out), expected)
        self.assertEqual(plain.returncode, 0)


if __name__ == "__main__":
    unittest.main()
