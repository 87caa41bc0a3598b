#!/usr/bin/env python3
"""The expression evaluator of ostrevan-cli beside sox's synth: ten minutes
of a stereo 44.1 kHz 500 Hz sine into 32-bit float WAV. sox synthesises
from nothing; ours computes sin(2*pi*f*t) per frame and channel over the
selection of a silent ten-minute file, so its time also holds reading that
file and replacing the selection. The line gives frames per second of
each and the ratio ours / sox (below 1: we are faster).

    bench/bench_expression.py [build/cli/ostrevan-cli]
"""
import os
import shutil
import subprocess
import sys
import tempfile

from bench_dynamics import best_of_pair

CLI = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cli", "ostrevan-cli")
SECONDS = 600
RATE = 44100


def main():
    if not shutil.which("sox"):
        sys.exit("sox is not installed")
    folder = tempfile.mkdtemp(prefix="ostrevan-bench-expression-")
    os.environ["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    try:
        silence = os.path.join(folder, "silence.wav")
        subprocess.run(["sox", "-r", str(RATE), "-n", "-b", "32", "-e", "float", "-c", "2", silence,
                        "trim", "0", str(SECONDS)], check=True)
        ours = [CLI, "process", silence, os.path.join(folder, "ours.wav"), "--format", "8",
                "--expression", "sin(2*pi*f*t)", "--let", "f=500"]
        sox = ["sox", "-r", str(RATE), "-n", "-b", "32", "-e", "float", "-c", "2",
               os.path.join(folder, "sox.wav"), "synth", str(SECONDS), "sine", "500"]
        our_time, sox_time = best_of_pair(ours, sox)
        frames = SECONDS * RATE
        print(f"{SECONDS} s stereo sine: ours {frames / our_time / 1e6:.2f} M frames/s, "
              f"sox synth {frames / sox_time / 1e6:.2f} M frames/s, ours / sox {our_time / sox_time:.2f}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
