#!/usr/bin/env python3
"""A 16-bit WAVE file converted to 24 bits: ostrevan-cli beside sox, and
beside cp of the same file (the floor of writing it at all).

Runs the three in turn, pair after pair, each to a name that does not exist
yet, and prints the medians and the ratios ours / sox and ours / cp.

    bench/bench_widening.py [build/cli/ostrevan-cli] [seconds] [pairs]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CLI = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cli", "ostrevan-cli")
SECONDS = int(sys.argv[2]) if len(sys.argv) > 2 else 600
PAIRS = max(5, int(sys.argv[3]) if len(sys.argv) > 3 else 5)


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def wave_24_bit_stereo_entry():
    listing = subprocess.run([CLI, "formats", "Wave"], check=True, stdout=subprocess.PIPE).stdout.decode()
    for line in listing.splitlines():
        number, _, text = line.partition(": ")
        if text == "PCM signed 24 bit, stereo":
            return number
    sys.exit("no 24-bit stereo entry among the Wave formats")


def main():
    if not shutil.which("sox"):
        sys.exit("sox is not installed")
    entry = wave_24_bit_stereo_entry()
    with tempfile.TemporaryDirectory(prefix="ostrevan-bench-widening-") as folder:
        source = os.path.join(folder, "source.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", str(SECONDS),
                        "whitenoise", "vol", "0.5"], check=True)
        commands = {
            "ours": lambda out: [CLI, "process", source, out, "--format", entry],
            "sox": lambda out: ["sox", source, "-b", "24", out],
            "cp": lambda out: ["cp", source, out],
        }
        times = {name: [] for name in commands}
        for pair in range(PAIRS):
            for name, command in commands.items():
                out = os.path.join(folder, f"{name}-{pair}.wav")
                times[name].append(timed(command(out)))
                os.remove(out)
        medians = {name: statistics.median(values) for name, values in times.items()}
        size = os.path.getsize(source) / 1e6
        print(f"16 to 24 bits, {SECONDS} s stereo ({size:.0f} MB), median of {PAIRS} runs in turn")
        for name, value in medians.items():
            print(f"  {name:<5} {value:8.3f} s")
        print(f"  ours / sox {medians['ours'] / medians['sox']:5.2f}   ours / cp {medians['ours'] / medians['cp']:5.2f}")


if __name__ == "__main__":
    main()
