#!/usr/bin/env python3
"""The Debian packages as a user gets them: built once by cpack, checked by
lintian, appstreamcli, desktop-file-validate and man, then unpacked into a
temporary root whose programs must find their own plug-ins and data there.

Building the packages takes a while, so this test carries the label
"package" (ctest -LE package leaves it out).
"""
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

BUILD = os.environ["OSTREVAN_BUILD_DIR"]
TOOLS = ("cpack", "dpkg-deb", "dpkg-shlibdeps", "lintian", "appstreamcli", "desktop-file-validate", "man", "sox",
         "bash")
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def run(arguments, **named):
    return subprocess.run(arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **named)


@require(programs=TOOLS)
class Packages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        work = cls.folder.name
        built = run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", os.path.join(work, "debs")])
        if built.returncode != 0:
            raise AssertionError("cpack failed:\n" + built.stdout + built.stderr)
        cls.debs = {}
        for deb in glob.glob(os.path.join(work, "debs", "*.deb")):
            cls.debs[os.path.basename(deb).split("_")[0]] = deb
        # The programs with the examples, as apt would install both.
        cls.root = os.path.join(work, "root")
        for name in ("ostrevan", "ostrevan-examples", "ostrevan-dev"):
            if name in cls.debs:
                subprocess.run(["dpkg-deb", "-x", cls.debs[name], cls.root], check=True)
        home = os.path.join(work, "home")
        os.mkdir(home)
        cls.environment = {key: value for key, value in os.environ.items() if key != "OSTREVAN_PLUGIN_ROOT"}
        cls.environment.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                               XDG_STATE_HOME=os.path.join(home, "state"),
                               PATH=os.path.join(cls.root, "usr", "bin") + os.pathsep + os.environ["PATH"])
        cls.work = work

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def installed(self, *parts):
        return os.path.join(self.root, "usr", *parts)

    def cli(self, *arguments):
        return run([self.installed("bin", "ostrevan-cli"), *arguments], env=self.environment, cwd=self.work)

    def test_the_three_packages_are_built(self):
        self.assertEqual(sorted(self.debs), ["ostrevan", "ostrevan-dev", "ostrevan-examples"])

    def test_lintian_finds_no_error(self):
        checked = run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", *self.debs.values()])
        warnings = [line for line in checked.stdout.splitlines() if line.startswith(("E:", "W:"))]
        print("\nlintian:\n" + ("\n".join(warnings) or "no errors or warnings"), file=sys.stderr)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_dependencies_come_from_the_binaries(self):
        fields = run(["dpkg-deb", "-f", self.debs["ostrevan"], "Depends"]).stdout
        for library in ("libc6", "libqt6widgets6", "libsqlite3-0", "libasound2"):
            self.assertIn(library, fields)
        examples = run(["dpkg-deb", "-f", self.debs["ostrevan-examples"], "Depends"]).stdout
        self.assertIn("ostrevan (= 0.1)", examples)

    def test_metainfo_and_desktop_entry_validate(self):
        metainfo = self.installed("share", "metainfo", "org.ostrevan.Ostrevan.metainfo.xml")
        checked = run(["appstreamcli", "validate", "--no-net", metainfo])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        desktop = self.installed("share", "applications", "ostrevan.desktop")
        checked = run(["desktop-file-validate", desktop])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(checked.stdout + checked.stderr, "")

    def test_icons_have_their_folders_size(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = self.installed("share", "icons", "hicolor", f"{size}x{size}", "apps", "ostrevan.png")
                with open(path, "rb") as picture:
                    head = picture.read(24)
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">II", head[16:24]), (size, size))
        self.assertTrue(os.path.isfile(self.installed("share", "icons", "hicolor", "scalable", "apps", "ostrevan.svg")))

    def test_manual_pages_render_without_warnings(self):
        for page in ("ostrevan", "ostrevan-cli"):
            with self.subTest(page=page):
                rendered = run(["man", "--warnings", "-l", self.installed("share", "man", "man1", page + ".1.gz")],
                               env=dict(self.environment, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING=""))
                self.assertEqual(rendered.returncode, 0, rendered.stderr)
                self.assertEqual(rendered.stderr, "")
                self.assertIn("NAME", rendered.stdout)
                self.assertIn(page + " - ", rendered.stdout)

    def test_every_command_has_its_entry_in_the_manual_page(self):
        page = run(["man", "-l", self.installed("share", "man", "man1", "ostrevan-cli.1.gz")],
                   env=dict(self.environment, MANWIDTH="200", LC_ALL="C.UTF-8")).stdout
        commands = page[page.index("COMMANDS"):page.index("EXIT STATUS")]
        entries = {line.split()[0] for line in commands.splitlines() if line.startswith("       ") and
                   not line.startswith("        ") and line.strip()}
        for command in self.cli("--complete", "commands").stdout.split():
            with self.subTest(command=command):
                self.assertIn(command, entries)

    def test_unpacked_program_answers_its_version(self):
        version = self.cli("--version")
        self.assertEqual(version.returncode, 0, version.stderr)
        self.assertEqual(version.stdout, "ostrevan-cli 0.1\n")

    def test_unpacked_program_converts_as_sox_does(self):
        source = os.path.join(self.work, "tone.wav")
        subprocess.run(["sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", "0.5", "sine", "440",
                        "sine", "660", "gain", "-3"], check=True)
        converted = os.path.join(self.work, "tone.aiff")
        result = self.cli("process", source, converted)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.samples(converted), self.samples(source))

    def test_unpacked_program_runs_the_example_effect_from_its_own_folder(self):
        effects = self.cli("effects")
        self.assertIn("Gain <Example>\tavailable", effects.stdout.splitlines(), effects.stderr)
        source = os.path.join(self.work, "noise.wav")
        subprocess.run(["sox", "-D", "-n", "-r", "22050", "-c", "1", "-b", "16", source, "synth", "0.3", "whitenoise",
                        "gain", "-10"], check=True)
        output = os.path.join(self.work, "quieter.wav")
        result = self.cli("process", source, output, "--effect", "Gain <Example>")
        self.assertEqual(result.returncode, 0, result.stderr)
        expected = os.path.join(self.work, "quieter-sox.wav")
        subprocess.run(["sox", "-D", source, expected, "vol", "-6dB"], check=True)
        ours, theirs = self.samples(output), self.samples(expected)
        self.assertEqual(len(ours), len(theirs))
        # Both round the same product to 16 bits; at most one step apart.
        self.assertLessEqual(max(abs(a - b) for a, b in zip(ours, theirs)), 1)

    def test_completion_completes_commands_and_effect_locations(self):
        script = self.installed("share", "bash-completion", "completions", "ostrevan-cli")
        cases = (
            ("command", ["ostrevan-cli", "pro"], ["process"]),
            ("commands sharing a start", ["ostrevan-cli", "c"], ["cues", "config", "cd"]),
            ("option of its command", ["ostrevan-cli", "batch", "--ski"], ["--skip-done"]),
            ("plug-in effect", ["ostrevan-cli", "process", "a.wav", "b.wav", "--effect", "Gai"],
             ["Gain\\ \\<Example\\>"]),
            ("quoted plug-in effect", ["ostrevan-cli", "process", "a.wav", "b.wav", "--effect", "\"Gain <"],
             ["Gain\\ \\<Example\\>"]),
            ("built-in effect", ["ostrevan-cli", "batch", "--effect", "Норм"], ["Нормализация"]),
            ("plug-in type", ["ostrevan-cli", "batch", "--type", "Exa"], ["Example\\ PCM\\ \\<Example\\>"]),
        )
        for name, words, expected in cases:
            with self.subTest(case=name):
                quoted = " ".join("'" + word.replace("'", "'\\''") + "'" for word in words)
                program = (f"source '{script}'\n"
                           "complete -p ostrevan-cli\n"
                           f"COMP_WORDS=({quoted}); COMP_CWORD={len(words) - 1}\n"
                           "_ostrevan_cli\n"
                           "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
                completed = run(["bash", "--norc", "-c", program], env=self.environment, cwd=self.work)
                self.assertEqual(completed.returncode, 0, completed.stderr)
                lines = completed.stdout.splitlines()
                self.assertEqual(lines[0], "complete -F _ostrevan_cli ostrevan-cli")
                self.assertEqual(sorted(lines[1:]), sorted(expected))

    @require(programs=("cmake", "c++"))
    def test_a_module_builds_from_the_dev_package_template(self):
        template = self.installed("share", "doc", "ostrevan-dev", "template")
        build = os.path.join(self.work, "template-build")
        configured = run(["cmake", "-S", template, "-B", build, "-DCMAKE_PREFIX_PATH=" + self.installed()])
        self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
        built = run(["cmake", "--build", build])
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        plugins = os.path.join(build, "plugins")
        listed = run([self.installed("bin", "ostrevan-cli"), "effects"],
                     env=dict(self.environment, OSTREVAN_PLUGIN_ROOT=plugins))
        self.assertIn("Gain <MyEffects>\tavailable", listed.stdout.splitlines(), listed.stderr)

    def samples(self, path):
        raw = subprocess.run(["sox", "-D", path, "-t", "s16", "-L", "-"], stdout=subprocess.PIPE, check=True).stdout
        return struct.unpack(f"<{len(raw) // 2}h", raw)


if __name__ == "__main__":
    unittest.main(verbosity=2)
