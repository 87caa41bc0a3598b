#!/usr/bin/env python3
"""FLAC, Ogg Vorbis and Opus through ostrevan-cli beside the reference tools.

On one 10-minute 44.1 kHz stereo file: saving as FLAC level 5 against
flac -5, as Ogg Vorbis quality 5 against oggenc -q5, as Opus 96 kb/s against
opusenc --bitrate 96, and decoding the whole FLAC file to WAVE against
flac -d. Each pair runs in turn, several times, so that both see the same
load on a shared machine; the median of each is printed with the ratio
ours / theirs (below 1: we are faster). Then the time info takes to open a
one-hour stereo FLAC file, beside a WAVE file of the same length.

    bench/bench_xiph.py [build/cli/ostrevan-cli]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CLI = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cli", "ostrevan-cli")
PAIRS = 5


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def medians_in_turn(ours, theirs, pairs=PAIRS):
    times = ([], [])
    for _ in range(pairs):
        times[0].append(timed(ours))
        times[1].append(timed(theirs))
    return statistics.median(times[0]), statistics.median(times[1])


def report(name, ours, theirs, tool):
    print(f"{name:<38} ours {ours:7.3f} s   {tool:<22} {theirs:7.3f} s   ratio {ours / theirs:5.2f}")


def main():
    for tool in ("sox", "flac", "oggenc", "opusenc"):
        if not shutil.which(tool):
            sys.exit(tool + " is not installed")
    folder = tempfile.mkdtemp(prefix="ostrevan-bench-xiph-")
    os.environ["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    try:
        source = os.path.join(folder, "ten_minutes.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", "600",
                        "pinknoise", "sine", "440", "vol", "0.4", "tremolo", "0.5", "90"], check=True)
        ours_out = os.path.join(folder, "ours")
        theirs_out = os.path.join(folder, "theirs")
        print(f"10-minute 44.1 kHz stereo 16-bit source, median of {PAIRS} runs in turn")
        cases = (
            ("save as FLAC, level 5", [CLI, "process", source, ours_out + ".flac", "--option", "level=5"],
             ["flac", "-s", "-f", "-5", "-o", theirs_out + ".flac", source], "flac -5"),
            ("save as Ogg Vorbis, quality 5", [CLI, "process", source, ours_out + ".ogg", "--option", "quality=5"],
             ["oggenc", "-Q", "-q5", "-o", theirs_out + ".ogg", source], "oggenc -q5"),
            ("save as Opus, 96 kb/s", [CLI, "process", source, ours_out + ".opus", "--option", "bitrate=96"],
             ["opusenc", "--quiet", "--bitrate", "96", source, theirs_out + ".opus"], "opusenc --bitrate 96"),
        )
        for name, ours, theirs, tool in cases:
            report(name, *medians_in_turn(ours, theirs), tool)
        flac_file = theirs_out + ".flac"
        report("decode the FLAC file whole to WAVE", *medians_in_turn(
            [CLI, "process", flac_file, ours_out + ".wav"],
            ["flac", "-s", "-f", "-d", "-o", theirs_out + ".wav", flac_file]), "flac -d")
        for name in os.listdir(folder):
            if name.startswith(("ours", "theirs")):
                os.remove(os.path.join(folder, name))

        hour_wave = os.path.join(folder, "hour.wav")
        hour_flac = os.path.join(folder, "hour.flac")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", hour_wave, "synth", "3600",
                        "sine", "440", "sine", "660", "vol", "0.4"], check=True)
        subprocess.run(["flac", "-s", "-f", "-o", hour_flac, hour_wave], check=True)
        flac_open, wave_open = medians_in_turn([CLI, "info", hour_flac], [CLI, "info", hour_wave])
        print(f"{'open a one-hour stereo FLAC (info)':<38} ours {flac_open:7.3f} s   "
              f"{'a one-hour WAVE':<22} {wave_open:7.3f} s   ratio {flac_open / wave_open:5.2f}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
