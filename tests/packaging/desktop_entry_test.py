#!/usr/bin/env python3
"""The desktop entry offers the editor for every type it opens: each audio
or video MIME type the system's MIME database gives to an extension of a
readable type (ostrevan-cli formats) is in its MimeType list, so that "Open
with" shows the editor for those files."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from required_tools import require  # noqa: E402

CLI = os.environ["OSTREVAN_CLI"]
DESKTOP_ENTRY = os.environ["OSTREVAN_DESKTOP_ENTRY"]
GLOBS = "/usr/share/mime/globs2"


def readable_extensions():
    listed = subprocess.run([CLI, "formats"], stdout=subprocess.PIPE, check=True, text=True,
                            env={key: value for key, value in os.environ.items() if key != "OSTREVAN_PLUGIN_ROOT"})
    extensions = set()
    for line in listed.stdout.splitlines():
        name, suffixes, access, module = line.split("\t")
        if "read" in access.split():
            extensions.update(suffix.strip() for suffix in suffixes.split(","))
    return extensions


def mime_types_by_extension():
    found = {}
    with open(GLOBS) as globs:
        for line in globs:
            if line.startswith("#"):
                continue
            weight, mime, pattern = line.rstrip("\n").split(":")[:3]
            if pattern.startswith("*.") and mime.split("/")[0] in ("audio", "video"):
                found.setdefault(pattern[2:], set()).add(mime)
    return found


class DesktopEntry(unittest.TestCase):
    @require(programs=("update-mime-database",))
    def test_lists_the_mime_types_of_every_readable_extension(self):
        with open(DESKTOP_ENTRY) as entry:
            lines = [line.rstrip("\n") for line in entry]
        offered = set(next(line for line in lines if line.startswith("MimeType=")).split("=", 1)[1].split(";"))
        known = mime_types_by_extension()
        extensions = readable_extensions()
        self.assertTrue({"wav", "mp3", "flac", "ogg", "opus", "m4a"} <= extensions, extensions)
        for extension in sorted(extensions):
            for mime in sorted(known.get(extension, ())):
                with self.subTest(extension=extension, mime=mime):
                    self.assertIn(mime, offered)


if __name__ == "__main__":
    unittest.main(verbosity=2)
