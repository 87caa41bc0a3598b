#!/usr/bin/env python3
"""Every ostrevan-cli command answers --help with its usage on stdout and
exit 0, whatever comes before it, and no command is left out."""
import os
import re
import subprocess
import unittest

CLI = os.environ.get("OSTREVAN_CLI", "ostrevan-cli")


def run(*arguments):
    return subprocess.run([CLI, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


class CommandHelp(unittest.TestCase):
    def commands(self):
        listed = run("--help")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        names = {match.group(1) for match in re.finditer(r"^  ([a-z]+) ", listed.stdout, re.MULTILINE)}
        self.assertGreaterEqual(len(names), 10, listed.stdout)
        return sorted(names)

    def test_every_command_answers_help(self):
        for name in self.commands():
            for arguments in ((name, "--help"), (name, "-h"), (name, "in.wav", "out.wav", "--help")):
                with self.subTest(arguments=arguments):
                    result = run(*arguments)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(result.stdout.startswith("Usage: ostrevan-cli " + name), result.stdout)
                    self.assertEqual(result.stderr, "")

    def test_unknown_command_and_option_still_fail(self):
        for arguments, code in ((("nonsense",), 2), (("process", "--nonsense"), 2)):
            with self.subTest(arguments=arguments):
                result = run(*arguments)
                self.assertEqual(result.returncode, code, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
