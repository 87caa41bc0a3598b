#!/usr/bin/env python3
"""Five effects of ostrevan-cli beside sox doing the same work on one file.

One 600-second 44.1 kHz stereo 16-bit WAV made by sox; for each effect the
best of a few wall-clock runs of each program, the ratio ours / sox (below 1:
we are faster), and the largest difference between the two outputs in 16-bit
steps, read with Python's wave module, so that both did the same work.

The file is long enough that starting the programs is a small part of the
time: start-up (--version of each program) is timed on a line of its own,
and each effect's line shows what share of our time it is (a share of 5 %
or more is flagged: the file is too short to time the work).

    bench/bench_effects.py [build/cli/ostrevan-cli]

The volume preset is stored through build/tests/effects/effect_settings_probe.
"""
import array
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import wave

from bench_cli_vs_sox import RUNS, best

try:
    import numpy
except ImportError:
    numpy = None

CLI = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cli", "ostrevan-cli")
PROBE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(CLI))), "tests", "effects",
                     "effect_settings_probe")
SECONDS = 600
MODULE = " <Ostrevan*>"
# Start-up above this share of a run means the run times little else.
START_UP_SHARE = 0.05


def frames(path):
    with wave.open(path, "rb") as file:
        shape = (file.getnchannels(), file.getsampwidth(), file.getframerate())
        return shape, file.readframes(file.getnframes())


def largest_difference(ours, theirs):
    """The largest difference between two 16-bit files' samples, or None when
    their layout or length differs."""
    our_shape, our_data = frames(ours)
    their_shape, their_data = frames(theirs)
    if our_shape != their_shape or our_shape[1] != 2 or len(our_data) != len(their_data):
        return None
    if our_data == their_data:
        return 0
    if numpy is not None:
        a = numpy.frombuffer(our_data, dtype="<i2").astype(numpy.int32)
        b = numpy.frombuffer(their_data, dtype="<i2").astype(numpy.int32)
        return int(numpy.abs(a - b).max())
    largest = 0
    chunk = 1 << 20
    for at in range(0, len(our_data), chunk):
        a, b = our_data[at:at + chunk], their_data[at:at + chunk]
        if a == b:
            continue
        x, y = array.array("h", a), array.array("h", b)
        if sys.byteorder == "big":
            x.byteswap()
            y.byteswap()
        largest = max(largest, max(abs(p - q) for p, q in zip(x, y)))
    return largest


def main():
    if not shutil.which("sox"):
        sys.exit("sox is not installed")
    if not os.access(PROBE, os.X_OK):
        sys.exit(f"{PROBE} is not built")
    folder = tempfile.mkdtemp(prefix="ostrevan-bench-effects-")
    os.environ["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    try:
        source = os.path.join(folder, "ten_minutes.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source,
                        "synth", str(SECONDS), "whitenoise", "vol", "0.5"], check=True)
        # -6.02 dB, the gain sox is given below.
        subprocess.run([PROBE, "read", "Громкость" + MODULE, "--save", "Half"],
                       input=struct.pack("<d", 0.5).hex(), text=True, check=True, stdout=subprocess.DEVNULL)
        ours_out = os.path.join(folder, "ours.wav")
        sox_out = os.path.join(folder, "sox.wav")
        cases = [
            ("Invert", ["Инверсия" + MODULE], ["vol", "-1"]),
            ("Reverse", ["Реверс" + MODULE], ["reverse"]),
            ("Volume -6.02 dB", ["Громкость" + MODULE, "--preset", "Half"], ["vol", "0.5"]),
            ("Fade in", ["Нарастание" + MODULE], ["fade", "t", str(SECONDS)]),
            ("Fade out", ["Затухание" + MODULE], ["fade", "t", "0", str(SECONDS), str(SECONDS)]),
        ]
        our_start, sox_start = best([CLI, "--version"]), best(["sox", "--version"])
        print(f"start-up (--version): ours {our_start:.4f} s, sox {sox_start:.4f} s, "
              f"ratio {our_start / sox_start:.2f}")
        print(f"{SECONDS}-second 44.1 kHz stereo 16-bit WAV, best of {RUNS}; sox without dither (-D)")
        print(f"{'effect':<18}{'ours s':>9}{'sox s':>9}{'ratio':>8}{'start-up':>10}   largest difference")
        for name, effect, sox_effect in cases:
            ours = [CLI, "process", source, ours_out, "--effect", *effect]
            sox = ["sox", "-D", source, sox_out, *sox_effect]
            our_time, sox_time = best(ours), best(sox)
            difference = largest_difference(ours_out, sox_out)
            shown = "outputs differ in layout or length" if difference is None else f"{difference} LSB"
            share = our_start / our_time
            flag = " (too short)" if share >= START_UP_SHARE else ""
            print(f"{name:<18}{our_time:9.3f}{sox_time:9.3f}{our_time / sox_time:8.2f}{share:9.1%}{flag}   {shown}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
