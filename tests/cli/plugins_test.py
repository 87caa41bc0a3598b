#!/usr/bin/env python3
"""ostrevan-cli with plug-in modules: the SDK's examples and a module that
throws, in a plug-in root of the test's own ($OSTREVAN_PLUGIN_ROOT).

The gain example must scale samples as sox's vol does; the example effect
and the example meter visual must build from the SDK's headers alone and
export nothing but their entry point (nm); a module that throws must leave
the program to report its text.
"""
import array
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")
EXAMPLES = os.environ["EXAMPLE_PLUGIN_DIR"]
FIXTURES = os.environ["PLUGIN_FIXTURE_DIR"]
SDK = os.environ["OSTREVAN_SDK_DIR"]


class PluginRoot:
    """A temporary root with File/ and Effect/ holding copies of modules."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        for kind in ("File", "Effect"):
            os.mkdir(os.path.join(self.root, kind))
        self.environment = dict(os.environ, OSTREVAN_PLUGIN_ROOT=self.root,
                                XDG_CONFIG_HOME=os.path.join(self.root, "config"))

    def add(self, kind, source, name):
        shutil.copy(source, os.path.join(self.root, kind, name + ".pig"))

    def run(self, *arguments):
        return subprocess.run([CLI, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              env=self.environment, cwd=self.root)


class Examples(unittest.TestCase):
    def setUp(self):
        self.plugins = PluginRoot()
        self.plugins.add("Effect", os.path.join(EXAMPLES, "Effect", "Example.pig"), "Example")
        self.plugins.add("File", os.path.join(EXAMPLES, "File", "Example.pig"), "Example")

    def tearDown(self):
        self.plugins.folder.cleanup()

    def test_lists_show_plug_in_types_and_effects_with_their_module(self):
        formats = self.plugins.run("formats")
        self.assertEqual(formats.returncode, 0, formats.stderr)
        rows = [line.split("\t") for line in formats.stdout.splitlines()]
        self.assertEqual(rows[0][3], "Ostrevan*")
        self.assertEqual(rows[-1], ["Example PCM", "epcm", "read write", "Example"])
        listed = self.plugins.run("formats", "Example PCM <Example>").stdout.splitlines()
        self.assertEqual(listed, ["0: 16-bit PCM, 44100 Hz, mono", "1: 16-bit PCM, 44100 Hz, stereo"])
        effects = self.plugins.run("effects").stdout.splitlines()
        self.assertEqual(effects[-1], "Gain <Example>\tavailable")

    def test_a_file_of_the_example_type_opens_with_its_module(self):
        path = os.path.join(self.plugins.root, "sound.epcm")
        with open(path, "wb") as file:
            file.write(array.array("h", [0, 0, 16384, -16384, 32767, -32768]).tobytes())
        info = self.plugins.run("info", path)
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertIn("type: Example PCM\nmodule: Example\n", info.stdout)
        self.assertIn("frames: 3\n", info.stdout)

    @require(programs=("sox",))
    def test_process_writes_the_example_type_as_sox_writes_raw_samples(self):
        # By the output's extension, by the type's name and by its label; the
        # bytes are sox's signed 16-bit little-endian samples of the source.
        root = self.plugins.root
        source = os.path.join(root, "in.wav")
        subprocess.run(["sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", "0.2",
                        "sine", "440", "sine", "1000", "gain", "-3"], check=True)
        raw = subprocess.run(["sox", "-D", source, "-t", "s16", "-L", "-"], check=True,
                             stdout=subprocess.PIPE).stdout
        for name, typed in (("out.epcm", ()), ("named.epcm", ("--type", "Example PCM")),
                            ("labelled.pcm", ("--type", "Example PCM <Example>"))):
            with self.subTest(name=name, typed=typed):
                out = os.path.join(root, name)
                result = self.plugins.run("process", source, out, *typed)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(out, "rb") as written:
                    self.assertEqual(written.read(), raw)
        refused = self.plugins.run("process", source, os.path.join(root, "x.epcm"), "--type", "Example PCM <Other>")
        self.assertEqual(refused.returncode, 2)
        self.assertIn("no writable file type is called Example PCM <Other>", refused.stderr)

    def two_tones(self, seconds):
        """a.wav and b.wav: 44.1 kHz 16-bit stereo tones of 440 and 1000 Hz."""
        made = []
        for name, frequency in (("a", "440"), ("b", "1000")):
            path = os.path.join(self.plugins.root, name + ".wav")
            subprocess.run(["sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", seconds,
                            "sine", frequency, "gain", "-2"], check=True)
            made.append(path)
        return made

    @require(programs=("sox",))
    def test_batch_runs_the_plug_in_effect_into_the_plug_in_type(self):
        root = self.plugins.root
        sources = self.two_tones("0.3")
        out = os.path.join(root, "out")
        os.mkdir(out)
        result = self.plugins.run("batch", "--effect", "Gain <Example>", "--type", "Example PCM", "--format", "1",
                                  "--out", out, *sources)
        self.assertEqual(result.returncode, 0, result.stderr)
        for source in sources:
            name = os.path.splitext(os.path.basename(source))[0]
            theirs = subprocess.run(["sox", "-D", source, "-t", "s16", "-L", "-", "vol", "-6dB"], check=True,
                                    stdout=subprocess.PIPE).stdout
            ours = array.array("h")
            with open(os.path.join(out, name + ".epcm"), "rb") as written:
                ours.frombytes(written.read())
            expected = array.array("h")
            expected.frombytes(theirs)
            self.assertEqual(len(ours), len(expected))
            self.assertLessEqual(max(abs(a - b) for a, b in zip(ours, expected)), 1)

    @require(programs=("sox",))
    def test_merge_split_and_cd_rip_write_the_example_type(self):
        # Example PCM holds bare 16-bit little-endian samples, so each output
        # must equal sox's raw samples (or the disc image's bytes) exactly.
        root = self.plugins.root

        def raw(path):
            return subprocess.run(["sox", "-D", path, "-t", "s16", "-L", "-"], check=True,
                                  stdout=subprocess.PIPE).stdout

        parts = self.two_tones("0.25")
        merged = os.path.join(root, "merged.epcm")
        result = self.plugins.run("merge", merged, *parts)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(merged, "rb") as written:
            self.assertEqual(written.read(), raw(parts[0]) + raw(parts[1]))

        marked = os.path.join(root, "marked.wav")
        result = self.plugins.run("cues", "auto", parts[0], marked, "--interval", "0.1")
        self.assertEqual(result.returncode, 0, result.stderr)
        pieces = os.path.join(root, "pieces")
        os.mkdir(pieces)
        result = self.plugins.run("split", marked, pieces, "--type", "Example PCM <Example>", "--format", "1")
        self.assertEqual(result.returncode, 0, result.stderr)
        names = sorted(os.listdir(pieces))
        self.assertGreater(len(names), 1)
        self.assertTrue(all(name.endswith(".epcm") for name in names), names)
        joined = b""
        for name in names:
            with open(os.path.join(pieces, name), "rb") as piece:
                joined += piece.read()
        self.assertEqual(joined, raw(parts[0]))

        image = os.path.join(root, "disc.bin")
        subprocess.run(["sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", "-L", "-t", "raw",
                        image, "synth", "4", "sine", "330", "vol", "0.3"], check=True)
        with open(os.path.join(root, "disc.cue"), "w") as sheet:
            sheet.write('FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n')
        track = os.path.join(root, "track.epcm")
        environment = dict(self.plugins.environment, OSTREVAN_CD_IMAGE=os.path.join(root, "disc.cue"))
        result = subprocess.run([CLI, "cd", "rip", "1", track], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, env=environment, cwd=root)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(track, "rb") as ripped, open(image, "rb") as disc:
            self.assertEqual(ripped.read(), disc.read())

    @require(programs=("sox",))
    def test_gain_plug_in_equals_sox_vol(self):
        root = self.plugins.root
        for channels, length in ((1, "0.3"), (2, "1.1")):
            source = os.path.join(root, "in%d.wav" % channels)
            subprocess.run(["sox", "-D", "-n", "-r", "22050", "-c", str(channels), "-b", "16", source, "synth",
                            length, "sine", "440", "sine", "1000", "gain", "-1"], check=True)
            ours = os.path.join(root, "ours%d.wav" % channels)
            result = self.plugins.run("process", source, ours, "--effect", "Gain <Example>")
            self.assertEqual(result.returncode, 0, result.stderr)
            theirs = os.path.join(root, "sox%d.wav" % channels)
            subprocess.run(["sox", "-D", source, theirs, "vol", "-6dB"], check=True)
            decoded = []
            for path in (ours, theirs):
                values = array.array("h")
                values.frombytes(subprocess.run(["sox", "-D", path, "-t", "s16", "-"], check=True,
                                                stdout=subprocess.PIPE).stdout)
                decoded.append(values)
            self.assertEqual(len(decoded[0]), len(decoded[1]))
            # Both round the same product to 16 bits; at most one step apart.
            self.assertLessEqual(max(abs(a - b) for a, b in zip(*decoded)), 1)
            self.assertGreater(max(abs(v) for v in decoded[0]), 8000)


@require(programs=("g++", "nm"))
class BuiltFromTheSdkAlone(unittest.TestCase):
    def test_examples_export_only_their_entry_point(self):
        for source, entry in (("gain/gain.cpp", "GetEffectInterface"), ("meter/meter.cpp", "GetVisualInterface")):
            with self.subTest(source=source), tempfile.TemporaryDirectory() as folder:
                shutil.copy(os.path.join(SDK, "examples", source), folder)
                shutil.copytree(os.path.join(SDK, "include"), os.path.join(folder, "sdk"))
                subprocess.run(["g++", "-std=c++20", "-shared", "-fPIC", "-fvisibility=hidden", "-Wl,--no-undefined",
                                "-Isdk", os.path.basename(source), "-o", "Example.pig"], check=True, cwd=folder)
                symbols = subprocess.run(["nm", "-DC", "--defined-only", "Example.pig"], check=True, cwd=folder,
                                         stdout=subprocess.PIPE, text=True).stdout.split("\n")
                names = [line.split(" ", 2)[2] for line in symbols if line]
                self.assertEqual(names, [entry])


class OnlyTrustedModulesLoad(unittest.TestCase):
    """A module another user could change would run their code as ours."""

    def setUp(self):
        self.plugins = PluginRoot()
        self.plugins.add("Effect", os.path.join(EXAMPLES, "Effect", "Example.pig"), "Example")
        self.module = os.path.join(self.plugins.root, "Effect", "Example.pig")

    def tearDown(self):
        self.plugins.folder.cleanup()

    def effects(self, environment=None):
        result = subprocess.run([CLI, "effects"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env=environment or self.plugins.environment, cwd=self.plugins.root)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def test_a_trusted_module_loads(self):
        self.assertIn("Gain <Example>\tavailable", self.effects().stdout)

    def test_modules_and_folders_others_can_change_are_skipped(self):
        root = self.plugins.root
        cases = [(self.module, 0o757, "writable by others"), (os.path.join(root, "Effect"), 0o777, "writable by others"),
                 (root, 0o1777, "writable by others")]
        if os.geteuid() == 0:
            cases.append((self.module, None, "belongs to another user"))
        for path, mode, why in cases:
            with self.subTest(path=path, mode=mode):
                before = os.stat(path)
                if mode is None:
                    os.chown(path, 65534, 65534)
                else:
                    os.chmod(path, mode)
                try:
                    result = self.effects()
                finally:
                    os.chown(path, before.st_uid, before.st_gid)
                    os.chmod(path, before.st_mode & 0o7777)
                self.assertNotIn("Gain <Example>", result.stdout)
                self.assertIn(why, result.stderr)

    def test_a_relative_root_loads_nothing(self):
        result = self.effects(dict(self.plugins.environment, OSTREVAN_PLUGIN_ROOT="."))
        self.assertNotIn("Gain <Example>", result.stdout)
        self.assertIn("OSTREVAN_PLUGIN_ROOT is not an absolute path", result.stderr)


def sanitized(program):
    """Whether the program was built with a sanitizer: our sanitizer builds
    link modules without the template's version script (see
    OstrevanPlugin.cmake)."""
    path = shutil.which(program) or program
    with open(path, "rb") as binary:
        content = binary.read()
        return b"__asan_init" in content or b"__tsan_init" in content


@require(programs=("nm",))
class BuiltWithTheTemplate(unittest.TestCase):
    @unittest.skipIf(sanitized(CLI), "sanitizer builds link modules without the version script")
    def test_modules_export_only_entry_points_even_with_the_standard_library(self):
        # StandardLibrary.pig keeps std::map, std::vector and std::string;
        # their instances have default visibility and would be exported
        # without the template's version script.
        entries = {"GetAudioInterface", "GetEffectInterface", "GetVisualInterface"}
        modules = [os.path.join(FIXTURES, "StandardLibrary.pig"), os.path.join(FIXTURES, "Thrower.pig")]
        for kind in ("File", "Effect", "Visual"):
            modules.append(os.path.join(EXAMPLES, kind, "Example.pig"))
        for module in modules:
            with self.subTest(module=os.path.basename(module)):
                symbols = subprocess.run(["nm", "-DC", "--defined-only", module], check=True,
                                         stdout=subprocess.PIPE, text=True).stdout.splitlines()
                names = {line.split(" ", 2)[2] for line in symbols if line}
                self.assertTrue(names, module)
                self.assertLessEqual(names, entries)


class ThrowingModule(unittest.TestCase):
    def setUp(self):
        self.plugins = PluginRoot()
        for kind in ("File", "Effect"):
            self.plugins.add(kind, os.path.join(FIXTURES, "Thrower.pig"), "Thrower")
            self.plugins.add(kind, os.path.join(FIXTURES, "ThrowEntry.pig"), "ThrowEntry")
        with open(os.path.join(self.plugins.root, "File", "Text.pig"), "w") as file:
            file.write("not a library\n")

    def tearDown(self):
        self.plugins.folder.cleanup()

    def test_every_throw_is_reported_and_the_program_goes_on(self):
        listed = self.plugins.run("effects")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertIn("Boom <Thrower>\tnot available", listed.stdout)
        self.assertIn("Thrower: thrower: no effect today", listed.stderr)
        # One line for each module skipped: the throwing entries and the text file.
        skipped = [line for line in listed.stderr.splitlines() if "skipped" in line]
        self.assertEqual(len(skipped), 3, listed.stderr)

        source = os.path.join(self.plugins.root, "in.wav")
        with open(source, "wb") as file:
            file.write(wave_bytes())
        result = self.plugins.run("process", source, os.path.join(self.plugins.root, "out.wav"),
                                  "--effect", "Boom <Thrower>")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("Thrower: thrower: no effect today", result.stderr)

        opened = self.plugins.run("info", os.path.join(self.plugins.root, "x.thrown"))
        self.assertEqual(opened.returncode, 1)
        self.assertIn("Thrower: thrower: no file today", opened.stderr)


def wave_bytes():
    """A 16-bit mono WAVE file of 100 silent frames at 8000 Hz."""
    import struct
    data = bytes(200)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, 8000, 16000, 2, 16)
            + b"data" + struct.pack("<I", len(data)) + data)


if __name__ == "__main__":
    unittest.main()
