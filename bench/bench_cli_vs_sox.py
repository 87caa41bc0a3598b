#!/usr/bin/env python3
"""ostrevan-cli beside sox on the same files in the same run.

Prints, for each piece of work, the best of a few wall-clock runs of each
program and the ratio ours / sox (below 1: we are faster).

    bench/bench_cli_vs_sox.py [build/cli/ostrevan-cli]
"""
import itertools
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


_fresh = itertools.count()


def best_to_new_names(command, folder):
    """Like best, but every run writes to a name that does not exist yet:
    command(out) gives the command line for the output name out."""
    times = []
    for _ in range(RUNS):
        out = os.path.join(folder, f"new-{next(_fresh)}.wav")
        start = time.perf_counter()
        subprocess.run(command(out), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
        os.remove(out)
    return min(times)


def report(name, our_time, sox_time):
    print(f"{name:<44} ours {our_time:8.3f} s   sox {sox_time:8.3f} s   ratio {our_time / sox_time:5.2f}")


def compare(name, ours, sox):
    report(name, best(ours), best(sox))


def compare_to_new_names(name, ours, sox, folder):
    report(name, best_to_new_names(ours, folder), best_to_new_names(sox, folder))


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
        # Over an existing file (above) the file system may write the new
        # one out at the rename; a new name is the plain cost of writing.
        compare("save a copy over an existing file", [CLI, "process", ten_minutes, out], ["sox", ten_minutes, out])
        compare_to_new_names("save a copy to a new name", lambda new: [CLI, "process", ten_minutes, new],
                             lambda new: ["sox", ten_minutes, new], folder)
        compare_to_new_names("delete one second, save to a new name",
                             lambda new: [CLI, "process", ten_minutes, new, "--select", "100", "101", "--delete"],
                             lambda new: ["sox", ten_minutes, new, "trim", "0", "=100", "=101"], folder)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
