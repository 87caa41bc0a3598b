#!/usr/bin/env python3
"""Ripping a disc image beside sox converting the same bytes, in one run.

The image is 538 s of 44.1 kHz stereo as one track; ours rips it through the
image drive with the overlap matching on (the default 12/3) and off, sox
turns the raw bytes into WAV. Prints the best of a few runs and the ratio
ours / sox (below 1: we are faster).

    bench/bench_cd_rip.py [build/cli/ostrevan-cli]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

CLI = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cli", "ostrevan-cli")
RUNS = 3


def best(command, out, environment=None):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
        times.append(time.perf_counter() - start)
        os.remove(out)
    return min(times)


def main():
    if not shutil.which("sox"):
        print("sox is not installed: nothing to compare with")
        return
    folder = tempfile.mkdtemp(prefix="ostrevan-bench-cd-")
    try:
        image = os.path.join(folder, "disc.bin")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", "-L", "-t", "raw", image,
                        "synth", "538", "sine", "440", "vol", "0.3"], check=True)
        sheet = os.path.join(folder, "disc.cue")
        with open(sheet, "w") as file:
            file.write('FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n')
        out = os.path.join(folder, "out.wav")
        environment = dict(os.environ, OSTREVAN_CD_IMAGE=sheet, XDG_CONFIG_HOME=os.path.join(folder, ".config"))
        sox = best(["sox", "-t", "raw", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", "-L", image, out], out)
        for overlap in ("3", "0"):
            ours = best([CLI, "cd", "--overlap", overlap, "rip", "1", out], out, environment)
            name = f"rip 538 s to WAV, overlap {overlap}"
            print(f"{name:<44} ours {ours:8.3f} s   sox {sox:8.3f} s   ratio {ours / sox:5.2f}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
