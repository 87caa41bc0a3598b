#!/usr/bin/env python3
"""Effect settings blocks checked byte for byte against Python's struct.

A new effect's block must equal the defaults packed by struct; blocks that
could only come from a damaged or hostile store (short, NaN, infinite, out of
the range the effect's page allows, trailing bytes) must be clamped into that
range or refused, never crash, and never leave a NaN behind.
"""
import os
import struct
import subprocess
import tempfile
import unittest

PROBE = os.environ.get("EFFECT_SETTINGS_PROBE", "effect_settings_probe")

VOLUME = "Громкость <Ostrevan*>"
FADE_IN = "Нарастание <Ostrevan*>"
FADE_OUT = "Затухание <Ostrevan*>"
INVERT = "Инверсия <Ostrevan*>"
REVERSE = "Реверс <Ostrevan*>"
ECHO = "Эхо <Ostrevan*>"
REVERB = "Реверберация <Ostrevan*>"

NAN = float("nan")
INF = float("inf")
# The volume box runs from -160 to 20 dB.
QUIETEST = 10 ** (-160 * 0.05)
LOUDEST = 10 ** (20 * 0.05)


def gain(value):
    return struct.pack("<d", value)


def fade(start, end, logarithmic):
    return struct.pack("<ddB", start, end, logarithmic)


def echo(delay, volume, feedback, echoes, stereo, make_tail, version=1):
    return struct.pack("<idddiBB", version, delay, volume, feedback, echoes, stereo, make_tail)


def echo_first_layout(delay, volume, feedback, echoes, stereo):
    """The earlier block: no version word, no tail switch."""
    return struct.pack("<dddiB", delay, volume, feedback, echoes, stereo)


def reverb(volume, time, scale):
    return struct.pack("<ddd", volume, time, scale)


ECHO_DEFAULT = echo(0.5, 0.501187233627, 0.001, 1, 0, 0)
REVERB_DEFAULT = reverb(0.0891250938, 1.0, 1.0)


def probe(*arguments, block=None):
    result = subprocess.run([PROBE, *arguments], input=None if block is None else block.hex(),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
    if result.returncode != 0:
        raise AssertionError(f"probe {arguments} exited with {result.returncode}: {result.stderr}")
    outcome, _, written = result.stdout.strip().partition(" ")
    return outcome, bytes.fromhex(written)


class SettingsBlocks(unittest.TestCase):
    def setUp(self):
        self.config = tempfile.TemporaryDirectory(prefix="ostrevan-settings-")
        os.environ["XDG_CONFIG_HOME"] = self.config.name

    def tearDown(self):
        self.config.cleanup()

    def test_new_effects_write_their_defaults(self):
        cases = [
            ("volume: unit gain", VOLUME, "written", gain(1.0)),
            ("fade in: 0 to 1, linear", FADE_IN, "written", fade(0.0, 1.0, 0)),
            ("fade out: 1 to 0, linear", FADE_OUT, "written", fade(1.0, 0.0, 0)),
            # No settings: nothing written, and the write says so.
            ("invert", INVERT, "failed", b""),
            ("reverse", REVERSE, "failed", b""),
            ("echo: 0.5 s, -6 dB, feedback -60 dB, one repeat", ECHO, "written", ECHO_DEFAULT),
            ("reverb: -21 dB, 1 s, unscaled", REVERB, "written", REVERB_DEFAULT),
        ]
        for name, location, outcome, block in cases:
            with self.subTest(name):
                self.assertEqual(probe("write", location), (outcome, block))
        self.assertEqual(len(gain(1.0)), 8)
        self.assertEqual(len(fade(0.0, 1.0, 0)), 17)
        self.assertEqual((len(ECHO_DEFAULT), len(REVERB_DEFAULT)), (34, 24))

    def test_blocks_are_applied_clamped_or_refused(self):
        defaults = {VOLUME: gain(1.0), FADE_IN: fade(0.0, 1.0, 0), FADE_OUT: fade(1.0, 0.0, 0),
                    ECHO: ECHO_DEFAULT, REVERB: REVERB_DEFAULT}
        cases = [
            # name, location, block, outcome, block written back (None: unchanged defaults)
            ("volume in range", VOLUME, gain(0.5), "ok", gain(0.5)),
            ("volume at the box's ends", VOLUME, gain(LOUDEST), "ok", gain(LOUDEST)),
            ("volume with trailing bytes", VOLUME, gain(0.25) + b"\xff" * 5, "ok", gain(0.25)),
            ("volume empty", VOLUME, b"", "raised", None),
            ("volume short", VOLUME, gain(0.5)[:7], "raised", None),
            ("volume NaN", VOLUME, gain(NAN), "refused", None),
            ("volume negative NaN", VOLUME, struct.pack("<Q", 0xFFF8000000000001), "refused", None),
            ("volume +inf", VOLUME, gain(INF), "refused", None),
            ("volume -inf", VOLUME, gain(-INF), "refused", None),
            ("volume huge", VOLUME, gain(1e300), "ok", gain(LOUDEST)),
            ("volume above +20 dB", VOLUME, gain(10.5), "ok", gain(LOUDEST)),
            ("volume zero", VOLUME, gain(0.0), "ok", gain(QUIETEST)),
            ("volume negative", VOLUME, gain(-2.0), "ok", gain(QUIETEST)),
            ("volume subnormal", VOLUME, gain(5e-324), "ok", gain(QUIETEST)),
            ("fade in linear in range", FADE_IN, fade(0.25, 0.75, 0), "ok", fade(0.25, 0.75, 0)),
            ("fade in logarithmic", FADE_IN, fade(-48.0, 0.0, 1), "ok", fade(-48.0, 0.0, 1)),
            ("fade out logarithmic floor", FADE_OUT, fade(0.0, -160.0, 1), "ok", fade(0.0, -160.0, 1)),
            ("fade with trailing bytes", FADE_IN, fade(0.5, 1.0, 0) + b"\x00\x01", "ok", fade(0.5, 1.0, 0)),
            ("fade empty", FADE_IN, b"", "raised", None),
            ("fade without its curve byte", FADE_IN, fade(0.5, 0.5, 0)[:16], "raised", None),
            # A block cut after its first field applies nothing: the field's
            # range depends on the curve byte at the end.
            ("fade cut after from", FADE_OUT, gain(NAN), "raised", None),
            ("fade from NaN", FADE_IN, fade(NAN, 1.0, 0), "refused", None),
            ("fade to NaN", FADE_OUT, fade(1.0, NAN, 1), "refused", None),
            ("fade to +inf", FADE_IN, fade(0.0, INF, 0), "refused", None),
            ("fade from -inf", FADE_IN, fade(-INF, 0.0, 1), "refused", None),
            ("linear fade below silence", FADE_IN, fade(-0.5, 1.0, 0), "ok", fade(0.0, 1.0, 0)),
            ("linear fade above unity", FADE_OUT, fade(3.0, 1e300, 0), "ok", fade(1.0, 1.0, 0)),
            ("logarithmic fade below -160 dB", FADE_IN, fade(-1e308, 0.0, 1), "ok", fade(-160.0, 0.0, 1)),
            ("logarithmic fade above 0 dB", FADE_OUT, fade(6.0, -200.0, 1), "ok", fade(0.0, -160.0, 1)),
            # Any non-zero curve byte means logarithmic; it is written back as 1.
            ("curve byte 7", FADE_IN, fade(-24.0, 0.0, 7), "ok", fade(-24.0, 0.0, 1)),
            ("curve byte 255 with linear-looking gains", FADE_IN, fade(0.5, 1.0, 255), "ok", fade(0.0, 0.0, 1)),
            ("echo in range", ECHO, echo(1.5, 0.25, 0.5, 4, 1, 1), "ok", echo(1.5, 0.25, 0.5, 4, 1, 1)),
            ("echo of the earlier layout makes its tail", ECHO, echo_first_layout(0.25, 0.5, 0.0, 3, 1), "ok",
             echo(0.25, 0.5, 0.0, 3, 1, 1)),
            ("echo of a later version", ECHO, echo(0.25, 0.5, 0.0, 3, 1, 1, version=2), "refused", None),
            ("echo short", ECHO, ECHO_DEFAULT[:28], "refused", None),
            ("echo NaN feedback", ECHO, echo(0.5, 0.5, NAN, 1, 0, 0), "refused", None),
            ("echo infinite delay", ECHO, echo(INF, 0.5, 0.0, 1, 0, 0), "refused", None),
            # Ten repeats of two seconds fill the ring: nothing reaches further back.
            ("echo beyond twenty seconds", ECHO, echo(1e9, 0.5, 0.0, 1 << 30, 0, 0), "ok",
             echo(2.0, 0.5, 0.0, 10, 0, 0)),
            ("echo of no delay and no repeats", ECHO, echo(0.0, 0.5, 0.0, -5, 0, 0), "ok",
             echo(0.0001, 0.5, 0.0, 1, 0, 0)),
            ("echo gains beyond the box", ECHO, echo(0.5, 4.0, -1.0, 2, 9, 200), "ok", echo(0.5, 1.0, 0.0, 2, 1, 1)),
            ("echo first repeat below -60 dB", ECHO, echo(0.5, 0.0, 2.0, 2, 0, 0), "ok",
             echo(0.5, 0.001, 1.0, 2, 0, 0)),
            ("reverb in range", REVERB, reverb(0.25, 2.5, 0.75), "ok", reverb(0.25, 2.5, 0.75)),
            ("reverb delays beyond the rings", REVERB, reverb(0.25, 2.5, 1e6), "ok", reverb(0.25, 2.5, 2.0)),
            ("reverb everything too small", REVERB, reverb(-1.0, 0.0, 0.0), "ok", reverb(0.001, 0.1, 0.5)),
            ("reverb everything too large", REVERB, reverb(2.0, 100.0, 2.5), "ok", reverb(1.0, 3.0, 2.0)),
            ("reverb NaN scale", REVERB, reverb(0.25, 1.0, NAN), "refused", None),
            ("reverb short", REVERB, REVERB_DEFAULT[:23], "raised", None),
            ("invert takes no block", INVERT, b"", "refused", b""),
            ("reverse takes no block", REVERSE, gain(2.0), "refused", b""),
        ]
        for name, location, block, outcome, after in cases:
            with self.subTest(name):
                self.assertEqual(probe("read", location, block=block), (outcome, defaults[location] if after is None else after))

    def test_only_an_accepted_block_is_saved_as_a_preset(self):
        self.assertEqual(probe("read", VOLUME, "--save", "Half", block=gain(0.5)), ("ok", gain(0.5)))
        refused = subprocess.run([PROBE, "read", VOLUME, "--save", "Broken"], input=gain(NAN).hex(),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
        self.assertEqual(refused.returncode, 1)
        self.assertTrue(refused.stdout.startswith("refused "))


if __name__ == "__main__":
    unittest.main()
