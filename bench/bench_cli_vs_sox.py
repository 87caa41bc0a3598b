#!/usr/bin/env python3
"""ostrevan-cli beside sox on the same files in the same run.

Prints, for each piece of work, the best of a few wall-clock runs of each
program and the ratio ours / sox (below 1: we are faster).

    bench/bench_cli_vs_sox.py [build/cli/ostrevan-cli]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

CLI = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cli", "ostrevan-cli")
RUNS = 3


def best(command):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return min(times)


def compare(name, ours, sox):
    our_time, sox_time = best(ours), best(sox)
    print(f"{name:<44} ours {our_time:8.3f} s   sox {sox_time:8.3f} s   ratio {our_time / sox_time:5.2f}")


def main():
    if not shutil.which("sox"):
        sys.exit("sox is not installed")
    folder = tempfile.mkdtemp(prefix="ostrevan-bench-")
    try:
        ten_minutes = os.path.join(folder, "ten_minutes.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", ten_minutes,
                        "synth", "600", "whitenoise", "vol", "0.5"], check=True)
        huge = os.path.join(folder, "two_gigabytes.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", huge,
                        "synth", "12200", "sine", "440"], check=True)
        out = os.path.join(folder, "out.wav")
        compare("open a 2 GB WAV (info / soxi)", [CLI, "info", huge], ["soxi", huge])
        compare("open a 10-minute WAV (info / soxi)", [CLI, "info", ten_minutes], ["soxi", ten_minutes])
        compare("10-minute 16-bit stereo WAV to 24-bit", [CLI, "process", ten_minutes, out, "--format", "4"],
                ["sox", ten_minutes, "-b", "24", out])
        compare("delete one second, then save", [CLI, "process", ten_minutes, out, "--select", "100", "101", "--delete"],
                ["sox", ten_minutes, out, "trim", "0", "=100", "=101"])
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
