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
PASS = "Высокие/Низкие <Ostrevan*>"
BAND = "Фильтр частот <Ostrevan*>"
EQUALIZER = "Эквалайзер <Ostrevan*>"
PARAMETRIC = "ПМ Эквалайзер <Ostrevan*>"
FLANGER = "Флэнжер <Ostrevan*>"
MECHANIZE = "Механизм <Ostrevan*>"
OFFSET = "Компенсация <Ostrevan*>"
CHANNEL_MIX = "Микшер Каналов <Ostrevan*>"
PAN = "Динамический Баланс <Ostrevan*>"
REMOVE_VOCALS = "Удаление Голоса <Ostrevan*>"
SMOOTHER = "Сглаживание <Ostrevan*>"
MATCH = "Уровень <Ostrevan*>"
VOLUME_SHAPE = "Форма <Ostrevan*>"
DOPPLER = "Скорость <Ostrevan*>"
MAX_MATCH = "Максимальный уровень <Ostrevan*>"
INTERPOLATE = "Интерполяция <Ostrevan*>"
AUTO_TRIM = "Обрезать <Ostrevan*>"
PITCH = "Тон <Ostrevan*>"
TIME_WARP = "Продолжительность <Ostrevan*>"
NOISE = "Подавление Шума <Ostrevan*>"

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


def pass_block(initial, final, steepness, high):
    return struct.pack("<ddiB", initial, final, steepness, high)


def band_block(initial_from, initial_to, final_from, final_to, steepness, band_pass, dynamic):
    return struct.pack("<ddddiBB", initial_from, initial_to, final_from, final_to, steepness, band_pass, dynamic)


def equalizer_block(*gains):
    return struct.pack("<8d", *gains)


def parametric_block(*bands, count=None):
    block = struct.pack("<i", len(bands) if count is None else count)
    for band in bands:
        block += struct.pack("<ddd", *band)
    return block


def pitch_block(factor, bits, overlap, preserve, by_semitone):
    return struct.pack("<diiBB", factor, bits, overlap, preserve, by_semitone)


def warp_block(algorithm, value, window, search, bits, overlap, synthesis, by_speed):
    return struct.pack("<idddiiBB", algorithm, value, window, search, bits, overlap, synthesis, by_speed)


def noise_block(points, source, bits, overlap, scale, count=None):
    """The envelope's x over 20 to 20000 Hz and y over -100 to 0 dB, both stored 0 to 1."""
    block = struct.pack("<i", len(points) if count is None else count)
    for x, y in points:
        block += struct.pack("<dd", x, y)
    return block + struct.pack("<iiid", source, bits, overlap, scale)


PITCH_DEFAULT = pitch_block(1.0, 11, 88, 0, 0)
WARP_DEFAULT = warp_block(0, 1.0, 0.03, 0.005, 11, 88, 0, 1)
NOISE_DEFAULT = noise_block([(0.0, 0.0), (1.0, 0.0)], 1, 11, 8, 1.0)

# The equaliser's faders run from -24 to +12 dB.
EQ_QUIETEST = 10 ** (-24 * 0.05)
EQ_LOUDEST = 10 ** (12 * 0.05)


DYNAMICS = "Динамика <Ostrevan*>"
EXPANDER = "Сужение/Расширение <Ostrevan*>"
MAXIMIZE = "Нормализация <Ostrevan*>"
SILENCER = "Сокращение тишины <Ostrevan*>"
DECLICK = "Фильтр Щелчков <Ostrevan*>"
# The compressor's multiplier box runs from -60 to +12 dB.
MULTIPLIER_LARGEST = 10 ** (12 / 20)


def shape_block(*points):
    block = struct.pack("<i", len(points))
    for point in points:
        block += struct.pack("<dd", *point)
    return block


def expander(multiplier, threshold, attack, release, expand, anticipate, smooth, version=2):
    return struct.pack("<iddddBBB", version, multiplier, threshold, attack, release, expand, anticipate, smooth)


def silencer(keep, join, threshold, version=1):
    return struct.pack("<iddd", version, keep, join, threshold)


EXPANDER_DEFAULT = expander(1.0, 10 ** (-15 / 20), 0.1, 0.1, 1, 1, 1)
SILENCER_DEFAULT = silencer(1.0, 0.25, 10 ** (-48 / 20))


def flanger(source, wet, feedback, fixed, variable, frequency, sine, stereo):
    return struct.pack("<6dBB", source, wet, feedback, fixed, variable, frequency, sine, stereo)


def mechanize(waveform, frequency):
    return struct.pack("<id", waveform, frequency)


def shape(*points, count=None):
    """The shape record: the count, then x (0 to 1 over the selection) and y."""
    block = struct.pack("<i", len(points) if count is None else count)
    for x, y in points:
        block += struct.pack("<dd", x, y)
    return block


def remove_vocals(cancellation, bandstop, low, high):
    return struct.pack("<4d", cancellation, bandstop, low, high)


def smoother(length, volume):
    return struct.pack("<id", length, volume)


FLANGER_DEFAULT = flanger(1.0, 0.0, 0.0, 0.0, 0.0, 0.01, 1, 0)
PAN_DEFAULT = shape((0.0, 0.0), (1.0, 0.0)) + b"\x01"
UNIT_SHAPE = shape((0.0, 1.0), (1.0, 1.0))
MINUS_18_DB = 10 ** (-18 / 20)
# Level boxes of -60 to +10 dB whose minimum means off.
PLUS_10_DB = 10 ** (10 / 20)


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

    def test_filters_write_their_defaults(self):
        cases = [
            ("pass: 1000 Hz, steepness 5, low-pass", PASS, pass_block(1000, 1000, 5, 0)),
            ("band: 250 to 500 Hz, steepness 5, band-pass, static", BAND, band_block(250, 500, 250, 500, 5, 1, 0)),
            ("equalizer: all unity", EQUALIZER, equalizer_block(*[1.0] * 8)),
            ("parametric: one flat band at 1000 Hz", PARAMETRIC, parametric_block((0.0, 1000.0, 20.0))),
        ]
        for name, location, block in cases:
            with self.subTest(name):
                self.assertEqual(probe("write", location), ("written", block))
        self.assertEqual(len(pass_block(0, 0, 0, 0)), 21)
        self.assertEqual(len(band_block(0, 0, 0, 0, 0, 0, 0)), 38)
        self.assertEqual(len(equalizer_block(*[0] * 8)), 64)

    def test_filter_blocks_are_applied_clamped_or_refused(self):
        defaults = {PASS: pass_block(1000, 1000, 5, 0), BAND: band_block(250, 500, 250, 500, 5, 1, 0),
                    EQUALIZER: equalizer_block(*[1.0] * 8), PARAMETRIC: parametric_block((0.0, 1000.0, 20.0))}
        forty = [(float(k % 20), 100.0 + k, 30.0) for k in range(40)]
        cases = [
            ("pass in range", PASS, pass_block(440, 8000, 12, 1), "ok", pass_block(440, 8000, 12, 1)),
            ("pass short", PASS, pass_block(440, 8000, 12, 1)[:20], "raised", None),
            ("pass cutoff NaN", PASS, pass_block(NAN, 1000, 5, 0), "refused", None),
            ("pass final -inf", PASS, pass_block(1000, -INF, 5, 0), "refused", None),
            # A cutoff of 0 Hz would design the high-pass as 0/0.
            ("pass at 0 Hz", PASS, pass_block(0.0, 0.0004, 5, 1), "ok", pass_block(20, 20, 5, 1)),
            ("pass below 0 Hz", PASS, pass_block(-300, 1e300, 5, 0), "ok", pass_block(20, 96000, 5, 0)),
            ("pass steepness 0 and 21", PASS, pass_block(500, 500, 0, 0), "ok", pass_block(500, 500, 1, 0)),
            ("pass steepness huge", PASS, pass_block(500, 500, 2**31 - 1, 9), "ok", pass_block(500, 500, 20, 1)),
            ("pass steepness negative", PASS, pass_block(500, 500, -4, 0), "ok", pass_block(500, 500, 1, 0)),
            ("band in range", BAND, band_block(100, 200, 3000, 9000, 7, 0, 1), "ok",
             band_block(100, 200, 3000, 9000, 7, 0, 1)),
            ("band short", BAND, band_block(100, 200, 3000, 9000, 7, 0, 1)[:37], "refused", None),
            ("band edge NaN", BAND, band_block(100, 200, NAN, 9000, 7, 0, 1), "refused", None),
            ("band edges at and below 0 Hz", BAND, band_block(0.0, -5.0, 0.0, 0.0, 5, 1, 1), "ok",
             band_block(20, 20, 20, 20, 5, 1, 1)),
            ("band steepness out of range", BAND, band_block(250, 500, 250, 500, 99, 2, 3), "ok",
             band_block(250, 500, 250, 500, 20, 1, 1)),
            ("equalizer in range", EQUALIZER, equalizer_block(0.5, 1, 2, 3, 0.1, 1, 1, 0.7), "ok",
             equalizer_block(0.5, 1, 2, 3, 0.1, 1, 1, 0.7)),
            ("equalizer short", EQUALIZER, equalizer_block(*[0.5] * 8)[:63], "refused", None),
            ("equalizer NaN gain", EQUALIZER, equalizer_block(1, 1, NAN, 1, 1, 1, 1, 1), "refused", None),
            ("equalizer infinite level", EQUALIZER, equalizer_block(1, 1, 1, 1, 1, 1, 1, INF), "refused", None),
            ("equalizer beyond the faders", EQUALIZER, equalizer_block(0, -1, 100, 1, 1, 1, 1, 1e-9), "ok",
             equalizer_block(EQ_QUIETEST, EQ_QUIETEST, EQ_LOUDEST, 1, 1, 1, 1, EQ_QUIETEST)),
            ("parametric in range", PARAMETRIC, parametric_block((6.0, 440.0, 50.0), (-12.0, 9000.0, 900.0)), "ok",
             parametric_block((6.0, 440.0, 50.0), (-12.0, 9000.0, 900.0))),
            ("parametric no bands", PARAMETRIC, parametric_block(), "ok", parametric_block()),
            ("parametric short count", PARAMETRIC, b"\x01\x00", "raised", None),
            ("parametric short band", PARAMETRIC, parametric_block((6.0, 440.0, 50.0))[:27], "raised", None),
            ("parametric count without its bands", PARAMETRIC, parametric_block(count=3), "raised", None),
            ("parametric negative count", PARAMETRIC, parametric_block(count=-1), "refused", None),
            ("parametric most negative count", PARAMETRIC, parametric_block(count=-2**31), "refused", None),
            ("parametric NaN centre", PARAMETRIC, parametric_block((6.0, NAN, 50.0)), "refused", None),
            ("parametric values beyond the boxes", PARAMETRIC, parametric_block((-500.0, 0.0, -3.0), (99.0, 1e9, 1e9)),
             "ok", parametric_block((-100.0, 20.0, 20.0), (20.0, 20000.0, 10000.0))),
            ("parametric 41 bands load 40", PARAMETRIC, parametric_block(*forty, (1.0, 50.0, 20.0)), "ok",
             parametric_block(*forty)),
        ]
        for name, location, block, outcome, after in cases:
            with self.subTest(name):
                self.assertEqual(probe("read", location, block=block),
                                 (outcome, defaults[location] if after is None else after))

    def test_dynamics_family_write_their_defaults(self):
        cases = [
            # The identity curve, y normalised over -1..1.
            ("dynamics: identity", DYNAMICS, shape_block((0.0, 0.0), (1.0, 1.0))),
            ("compressor: version 2, unity, -15 dB, 0.1 s, expand, anticipate, smooth", EXPANDER,
             EXPANDER_DEFAULT),
            ("maximise: 0 dB", MAXIMIZE, gain(1.0)),
            ("silence: version 1, keep 1 s, join 0.25 s, -48 dB", SILENCER, SILENCER_DEFAULT),
            ("click filter: sensitivity 10", DECLICK, gain(10.0)),
        ]
        for name, location, block in cases:
            with self.subTest(name):
                self.assertEqual(probe("write", location), ("written", block))
        self.assertEqual((len(EXPANDER_DEFAULT), len(SILENCER_DEFAULT)), (39, 28))

    def test_dynamics_family_blocks_are_applied_clamped_or_refused(self):
        defaults = {DYNAMICS: shape_block((0.0, 0.0), (1.0, 1.0)), EXPANDER: EXPANDER_DEFAULT, MAXIMIZE: gain(1.0),
                    SILENCER: SILENCER_DEFAULT, DECLICK: gain(10.0)}
        six_hundred = [(k / 1024, 0.5) for k in range(600)]
        cases = [
            ("curve in range", DYNAMICS, shape_block((0.0, 0.25), (0.5, 0.5), (1.0, 0.75)), "ok",
             shape_block((0.0, 0.25), (0.5, 0.5), (1.0, 0.75))),
            # A gate: two points at one x.
            ("curve with a step", DYNAMICS, shape_block((0.0, 0.0), (0.5, 0.5), (0.5, 1.0), (1.0, 1.0)), "ok",
             shape_block((0.0, 0.0), (0.5, 0.5), (0.5, 1.0), (1.0, 1.0))),
            ("curve outside the box", DYNAMICS, shape_block((-3.0, -1.0), (0.75, 0.5), (0.5, 9.0), (7.0, 0.5)), "ok",
             shape_block((0.0, 0.0), (0.75, 0.5), (0.75, 1.0), (1.0, 0.5))),
            ("curve of 600 points loads 500", DYNAMICS, shape_block(*six_hundred), "ok",
             shape_block(*six_hundred[:500])),
            ("curve of one point", DYNAMICS, shape_block((0.5, 0.5)), "refused", None),
            ("curve of no points", DYNAMICS, shape_block(), "refused", None),
            ("curve short", DYNAMICS, shape_block((0.0, 0.0), (1.0, 1.0))[:-1], "refused", None),
            ("curve with a NaN", DYNAMICS, shape_block((0.0, 0.0), (NAN, 0.5), (1.0, 1.0)), "refused", None),
            ("compressor in range", EXPANDER, expander(0.5, 0.25, 0.2, 0.3, 0, 0, 0), "ok",
             expander(0.5, 0.25, 0.2, 0.3, 0, 0, 0)),
            # The ring holds one second of look-ahead.
            ("compressor attack of an hour", EXPANDER, expander(0.5, 0.25, 3600.0, 1e9, 1, 1, 1), "ok",
             expander(0.5, 0.25, 1.0, 1.0, 1, 1, 1)),
            ("compressor levels outside the boxes", EXPANDER, expander(0.0, 2.0, -1.0, -1.0, 5, 6, 7), "ok",
             expander(0.001, 1.0, 0.0, 0.0, 1, 1, 1)),
            ("compressor loudest multiplier", EXPANDER, expander(1e300, 1e-300, 0.1, 0.1, 0, 1, 1), "ok",
             expander(MULTIPLIER_LARGEST, 0.001, 0.1, 0.1, 0, 1, 1)),
            ("compressor of a later version", EXPANDER, expander(0.5, 0.25, 0.2, 0.3, 0, 0, 0, version=3), "refused",
             None),
            ("compressor of version 12", EXPANDER, expander(0.5, 0.25, 0.2, 0.3, 0, 0, 0, version=12), "refused",
             None),
            ("compressor NaN release", EXPANDER, expander(0.5, 0.25, 0.2, NAN, 0, 0, 0), "refused", None),
            ("compressor short", EXPANDER, EXPANDER_DEFAULT[:38], "refused", None),
            # The earlier record: no version word, no look-ahead switch.
            ("compressor earlier record", EXPANDER, struct.pack("<ddddB", 0.5, 0.25, 0.2, 0.3, 0), "ok",
             expander(0.5, 0.25, 0.2, 0.3, 0, 0, 1)),
            ("maximise in range", MAXIMIZE, gain(0.5), "ok", gain(0.5)),
            ("maximise above 0 dB", MAXIMIZE, gain(4.0), "ok", gain(1.0)),
            ("maximise below -80 dB", MAXIMIZE, gain(0.0), "ok", gain(1e-4)),
            ("maximise NaN", MAXIMIZE, gain(NAN), "refused", None),
            ("maximise short", MAXIMIZE, gain(0.5)[:7], "raised", None),
            ("silence in range", SILENCER, silencer(2.0, 0.5, 0.01), "ok", silencer(2.0, 0.5, 0.01)),
            # The join fades from the run's first frames to its last: no
            # longer than the run kept, and over more than one frame.
            ("silence join longer than kept", SILENCER, silencer(0.5, 10.0, 0.01), "ok", silencer(0.5, 0.5, 0.01)),
            ("silence join of no time", SILENCER, silencer(0.5, 0.0, 0.01), "ok", silencer(0.5, 0.01, 0.01)),
            ("silence beyond the boxes", SILENCER, silencer(1e9, -1.0, 5.0), "ok", silencer(10.0, 0.01, 1.0)),
            ("silence of another version", SILENCER, silencer(1.0, 1.0, 0.01, version=2), "refused", None),
            ("silence NaN keep", SILENCER, silencer(NAN, 1.0, 0.01), "refused", None),
            ("silence short", SILENCER, SILENCER_DEFAULT[:27], "raised", None),
            ("click filter in range", DECLICK, gain(25.0), "ok", gain(25.0)),
            ("click filter beyond the box", DECLICK, gain(1e6), "ok", gain(50.0)),
            ("click filter below the box", DECLICK, gain(-1.0), "ok", gain(2.0)),
            ("click filter infinite", DECLICK, gain(INF), "refused", None),
            ("click filter short", DECLICK, b"", "raised", None),
        ]
        for name, location, block, outcome, after in cases:
            with self.subTest(name):
                self.assertEqual(probe("read", location, block=block),
                                 (outcome, defaults[location] if after is None else after))

    def test_other_effects_write_their_defaults(self):
        cases = [
            ("flanger: dry only, 0.01 Hz sine", FLANGER, "written", FLANGER_DEFAULT),
            ("mechanize: 100 Hz sine", MECHANIZE, "written", mechanize(0, 100.0)),
            ("offset: none", OFFSET, "written", struct.pack("<dd", 0.0, 0.0)),
            ("channel mix: left and right", CHANNEL_MIX, "written", struct.pack("<ii", 0, 1)),
            ("pan: centred, mixing", PAN, "written", PAN_DEFAULT),
            ("vocal removal: full cancellation, 20 to 20 Hz", REMOVE_VOCALS, "written",
             remove_vocals(1.0, 1e-10, 20.0, 20.0)),
            ("smoother: 2 samples, unit gain", SMOOTHER, "written", smoother(2, 1.0)),
            ("volume match: -18 dB", MATCH, "written", struct.pack("<d", MINUS_18_DB)),
            ("volume shape: unit gain", VOLUME_SHAPE, "written", UNIT_SHAPE),
            ("doppler: normal speed", DOPPLER, "written", UNIT_SHAPE),
            ("max match", MAX_MATCH, "failed", b""),
            ("interpolate", INTERPOLATE, "failed", b""),
            ("auto trim", AUTO_TRIM, "failed", b""),
        ]
        for name, location, outcome, block in cases:
            with self.subTest(name):
                self.assertEqual(probe("write", location), (outcome, block))
        self.assertEqual([len(FLANGER_DEFAULT), len(mechanize(0, 0)), len(remove_vocals(0, 0, 0, 0)),
                          len(smoother(0, 0))], [50, 12, 32, 12])

    def test_other_blocks_are_applied_clamped_or_refused(self):
        defaults = {FLANGER: FLANGER_DEFAULT, MECHANIZE: mechanize(0, 100.0), OFFSET: struct.pack("<dd", 0, 0),
                    CHANNEL_MIX: struct.pack("<ii", 0, 1), PAN: PAN_DEFAULT,
                    REMOVE_VOCALS: remove_vocals(1.0, 1e-10, 20.0, 20.0), SMOOTHER: smoother(2, 1.0),
                    MATCH: struct.pack("<d", MINUS_18_DB), VOLUME_SHAPE: UNIT_SHAPE, DOPPLER: UNIT_SHAPE}
        cases = [
            ("flanger in range", FLANGER, flanger(0.5, -1.5, 0.25, 0.3, 0.1, 2.5, 0, 1), "ok",
             flanger(0.5, -1.5, 0.25, 0.3, 0.1, 2.5, 0, 1)),
            ("flanger beyond the page", FLANGER, flanger(9.0, -9.0, 1e9, 4.0, -1.0, 0.0, 7, 9), "ok",
             flanger(2.0, -2.0, 2.0, 0.5, 0.0, 0.01, 1, 1)),
            ("flanger NaN delay", FLANGER, flanger(1.0, 0.5, 0.0, NAN, 0.0, 1.0, 1, 0), "refused", None),
            ("flanger infinite frequency", FLANGER, flanger(1.0, 0.5, 0.0, 0.0, 0.0, INF, 1, 0), "refused", None),
            ("flanger short", FLANGER, FLANGER_DEFAULT[:49], "refused", None),
            ("mechanize triangle at 5 kHz", MECHANIZE, mechanize(1, 5000.0), "ok", mechanize(1, 5000.0)),
            ("mechanize frequency beyond the page", MECHANIZE, mechanize(2, 1e6), "ok", mechanize(2, 5000.0)),
            ("mechanize frequency too low", MECHANIZE, mechanize(0, -3.0), "ok", mechanize(0, 0.1)),
            ("mechanize unknown waveform", MECHANIZE, mechanize(4, 100.0), "refused", None),
            ("mechanize clipboard without a clipboard", MECHANIZE, mechanize(3, 100.0), "refused", None),
            # The waveform number is taken as it is read.
            ("mechanize NaN frequency", MECHANIZE, mechanize(1, NAN), "refused", mechanize(1, 100.0)),
            ("mechanize short", MECHANIZE, mechanize(1, 50.0)[:11], "raised", mechanize(1, 100.0)),
            ("offset in range", OFFSET, struct.pack("<dd", -0.25, 0.0000001), "ok", struct.pack("<dd", -0.25, 1e-7)),
            ("offset beyond the page", OFFSET, struct.pack("<dd", 3.0, -1e300), "ok", struct.pack("<dd", 1.0, -1.0)),
            ("offset NaN", OFFSET, struct.pack("<dd", NAN, 0.5), "refused", None),
            # Fields are taken as they are read: the left one stays.
            ("offset cut after left", OFFSET, struct.pack("<d", 0.5), "raised", struct.pack("<dd", 0.5, 0.0)),
            ("channel mix in range", CHANNEL_MIX, struct.pack("<ii", 8, 3), "ok", struct.pack("<ii", 8, 3)),
            ("channel mix mode 9", CHANNEL_MIX, struct.pack("<ii", 9, 0), "refused", None),
            ("channel mix negative mode", CHANNEL_MIX, struct.pack("<ii", 0, -1), "refused", None),
            ("channel mix short", CHANNEL_MIX, struct.pack("<ii", 2, 2)[:7], "raised", None),
            ("pan curve, level only", PAN, shape((0.0, -1.0), (0.5, 1.0), (1.0, 0.25)) + b"\x00", "ok",
             shape((0.0, -1.0), (0.5, 1.0), (1.0, 0.25)) + b"\x00"),
            ("pan without its mix byte mixes", PAN, shape((0.0, 0.5), (1.0, 0.5)), "ok",
             shape((0.0, 0.5), (1.0, 0.5)) + b"\x01"),
            ("pan beyond its range", PAN, shape((-1.0, -5.0), (0.5, 5.0), (0.25, 0.0), (2.0, 0.0)) + b"\x07", "ok",
             shape((0.0, -1.0), (0.5, 1.0), (0.5, 0.0), (1.0, 0.0)) + b"\x01"),
            ("pan NaN point", PAN, shape((0.0, NAN), (1.0, 0.0)) + b"\x01", "refused", None),
            ("pan one point", PAN, shape((0.5, 0.5)) + b"\x01", "refused", None),
            ("pan short shape", PAN, shape((0.0, 0.5), (1.0, 0.5))[:35], "refused", None),
            ("pan count beyond its points", PAN, shape((0.0, 0.5), (1.0, 0.5), count=3), "refused", None),
            ("vocal removal in range", REMOVE_VOCALS, remove_vocals(0.5, 0.001, 300.0, 2500.0), "ok",
             remove_vocals(0.5, 0.001, 300.0, 2500.0)),
            ("vocal removal beyond the page", REMOVE_VOCALS, remove_vocals(100.0, -1.0, 0.0, 1e9), "ok",
             remove_vocals(PLUS_10_DB, 0.0, 20.0, 16000.0)),
            ("vocal removal NaN band", REMOVE_VOCALS, remove_vocals(1.0, 1.0, NAN, 500.0), "refused",
             remove_vocals(1.0, 1.0, 20.0, 20.0)),
            ("vocal removal cut after the levels", REMOVE_VOCALS, remove_vocals(0.5, 0.25, 0, 0)[:16], "raised",
             remove_vocals(0.5, 0.25, 20.0, 20.0)),
            ("smoother in range", SMOOTHER, smoother(57, 3.5), "ok", smoother(57, 3.5)),
            ("smoother beyond the ring", SMOOTHER, smoother(1000, 100.0), "ok", smoother(100, 10.0)),
            ("smoother of no length", SMOOTHER, smoother(0, 0.0), "ok", smoother(2, 1.0)),
            ("smoother negative length", SMOOTHER, smoother(-7, 2.0), "ok", smoother(2, 2.0)),
            ("smoother NaN volume", SMOOTHER, smoother(10, NAN), "refused", smoother(10, 1.0)),
            ("smoother cut after length", SMOOTHER, smoother(10, 2.0)[:4], "raised", smoother(10, 1.0)),
            ("volume match in range", MATCH, struct.pack("<d", 0.5), "ok", struct.pack("<d", 0.5)),
            ("volume match above 0 dB", MATCH, struct.pack("<d", 4.0), "ok", struct.pack("<d", 1.0)),
            ("volume match below -40 dB", MATCH, struct.pack("<d", 0.0), "ok", struct.pack("<d", 0.01)),
            ("volume match NaN", MATCH, struct.pack("<d", NAN), "refused", None),
            ("volume match short", MATCH, b"\x00" * 7, "raised", None),
            ("volume shape in range", VOLUME_SHAPE, shape((0.0, 0.0), (0.5, 1.5), (1.0, 0.75)), "ok",
             shape((0.0, 0.0), (0.5, 1.5), (1.0, 0.75))),
            ("volume shape beyond its range", VOLUME_SHAPE, shape((0.0, -1.0), (1.0, 9.0)), "ok",
             shape((0.0, 0.0), (1.0, 1.5))),
            ("volume shape infinite", VOLUME_SHAPE, shape((0.0, INF), (1.0, 1.0)), "refused", None),
            ("doppler within 0.25 to 2", DOPPLER, shape((0.0, 0.25), (1.0, 2.0)), "ok", shape((0.0, 0.25), (1.0, 2.0))),
            ("doppler standing still", DOPPLER, shape((0.0, 0.0), (1.0, 100.0)), "ok", shape((0.0, 0.25), (1.0, 2.0))),
            ("doppler no points", DOPPLER, shape(), "refused", None),
        ]
        for name, location, block, outcome, after in cases:
            with self.subTest(name):
                self.assertEqual(probe("read", location, block=block),
                                 (outcome, defaults[location] if after is None else after))

    def test_pitch_time_warp_and_noise_reduction_write_their_defaults(self):
        cases = [
            ("pitch: unchanged, by resampling", PITCH, PITCH_DEFAULT),
            ("time warp: rate at speed 1", TIME_WARP, WARP_DEFAULT),
            ("noise reduction: flat -100 dB envelope, print of the sound, 2^11 frames, 8 a frame", NOISE,
             NOISE_DEFAULT),
        ]
        for name, location, block in cases:
            with self.subTest(name):
                self.assertEqual(probe("write", location), ("written", block))
        self.assertEqual((len(PITCH_DEFAULT), len(WARP_DEFAULT)), (18, 38))

    def test_frames_hops_and_speeds_from_blocks_are_held_to_the_pages(self):
        # A frame of 2^15 overflows the buffers of one block; an overlap of 0
        # or 100 % divides by zero; a speed or window of 0 never advances.
        defaults = {PITCH: PITCH_DEFAULT, TIME_WARP: WARP_DEFAULT, NOISE: NOISE_DEFAULT}
        flat = [(0.0, 0.0), (1.0, 0.0)]
        cases = [
            ("pitch in range", PITCH, pitch_block(1.5, 13, 95, 1, 1), "ok", pitch_block(1.5, 13, 95, 1, 1)),
            ("pitch beyond every box", PITCH, pitch_block(10.0, 15, 100, 7, 9), "ok", pitch_block(2.0, 14, 95, 1, 1)),
            ("pitch below every box", PITCH, pitch_block(-1.0, 0, 0, 0, 0), "ok", pitch_block(0.5, 8, 75, 0, 0)),
            ("pitch NaN factor", PITCH, pitch_block(NAN, 11, 88, 0, 0), "refused", None),
            ("pitch short", PITCH, PITCH_DEFAULT[:17], "refused", None),
            ("time warp in range", TIME_WARP, warp_block(2, 0.5, 0.1, 0.01, 12, 90, 1, 1), "ok",
             warp_block(2, 0.5, 0.1, 0.01, 12, 90, 1, 1)),
            ("time warp of the earlier layout is a speed", TIME_WARP,
             warp_block(1, 2.0, 0.03, 0.005, 11, 75, 0, 0)[:37], "ok", warp_block(1, 2.0, 0.03, 0.005, 11, 75, 0, 1)),
            ("time warp at 100 % overlap and 2^15", TIME_WARP, warp_block(2, 1.0, 0.03, 0.005, 15, 100, 0, 1), "ok",
             warp_block(2, 1.0, 0.03, 0.005, 14, 95, 0, 1)),
            ("time warp at speed and window 0", TIME_WARP, warp_block(1, 0.0, 0.0, 0.0, 11, 88, 0, 1), "ok",
             warp_block(1, 0.25, 0.0001, 0.00001, 11, 88, 0, 1)),
            ("time warp at negative speed and window", TIME_WARP, warp_block(9, -3.0, -1.0, -1.0, -4, -5, 3, 5),
             "ok", warp_block(2, 0.25, 0.0001, 0.00001, 8, 75, 1, 1)),
            ("time warp too fast, too wide", TIME_WARP, warp_block(0, 100.0, 5.0, 5.0, 11, 88, 0, 1), "ok",
             warp_block(0, 4.0, 0.3, 0.1, 11, 88, 0, 1)),
            ("time warp to a length of 0 s", TIME_WARP, warp_block(1, 0.0, 0.03, 0.005, 11, 88, 0, 0), "refused",
             None),
            ("time warp to a NaN length", TIME_WARP, warp_block(1, NAN, 0.03, 0.005, 11, 88, 0, 0), "refused", None),
            ("time warp NaN window", TIME_WARP, warp_block(1, 1.0, NAN, 0.005, 11, 88, 0, 1), "refused", None),
            ("time warp short", TIME_WARP, WARP_DEFAULT[:36], "refused", None),
            ("noise in range", NOISE, noise_block([(0.0, 0.5), (0.5, 0.2), (1.0, 0.9)], 0, 13, 20, 1.5), "ok",
             noise_block([(0.0, 0.5), (0.5, 0.2), (1.0, 0.9)], 0, 13, 20, 1.5)),
            ("noise frames of 2^15 and overlap 0", NOISE, noise_block(flat, 0, 15, 0, 1.0), "ok",
             noise_block(flat, 0, 14, 4, 1.0)),
            ("noise overlap beyond the frame", NOISE, noise_block(flat, 0, 8, 100000, 1.0), "ok",
             noise_block(flat, 0, 8, 20, 1.0)),
            ("noise negative everything", NOISE, noise_block(flat, -2, -11, -8, -1.0), "ok",
             noise_block(flat, 0, 8, 4, 0.1)),
            ("noise print source beyond the clipboard", NOISE, noise_block(flat, 9, 11, 8, 9.0), "ok",
             noise_block(flat, 3, 11, 8, 2.0)),
            ("noise envelope beyond its ranges", NOISE, noise_block([(-1.0, -3.0), (0.3, 7.0), (0.2, 0.5)], 0, 11, 8, 1.0),
             "ok", noise_block([(0.0, 0.0), (0.3, 1.0), (0.3, 0.5)], 0, 11, 8, 1.0)),
            ("noise NaN scale", NOISE, noise_block(flat, 0, 11, 8, NAN), "refused", None),
            ("noise fields cut short", NOISE, noise_block(flat, 0, 11, 8, 1.0)[:-1], "raised", None),
            ("noise envelope cut short", NOISE, noise_block(flat, 0, 11, 8, 1.0)[:30], "refused", None),
            ("noise envelope count without points", NOISE, noise_block([], 0, 11, 8, 1.0, count=1000), "refused",
             None),
        ]
        for name, location, block, outcome, after in cases:
            with self.subTest(name):
                self.assertEqual(probe("read", location, block=block),
                                 (outcome, defaults[location] if after is None else after))

    def test_only_an_accepted_block_is_saved_as_a_preset(self):
        self.assertEqual(probe("read", VOLUME, "--save", "Half", block=gain(0.5)), ("ok", gain(0.5)))
        refused = subprocess.run([PROBE, "read", VOLUME, "--save", "Broken"], input=gain(NAN).hex(),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
        self.assertEqual(refused.returncode, 1)
        self.assertTrue(refused.stdout.startswith("refused "))


if __name__ == "__main__":
    unittest.main()
