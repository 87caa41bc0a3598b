#!/usr/bin/env python3
"""Flanger, mechanize, smoother and channel mix of ostrevan-cli beside sox.

One 300-second 44.1 kHz stereo 16-bit WAV made by sox; for each case the best
of a few wall-clock runs of each program and the ratio ours / sox (below 1:
we are faster). Each case gives sox the effect that does the same kind of
work:

- the flanger (a swept delay with feedback, 2 ms + 2 ms at 0.5 Hz) beside
  `flanger` with the same delays and speed;
- mechanize with a 6 Hz sine beside `tremolo 6 100`;
- the smoother of 10 samples beside `fir` with 10 taps of 0.1 (the same
  output, shifted by 4 frames);
- channel mix, left and right swapped, beside `remix -m 2 1`, and the
  difference of the channels in both beside `remix -m 1,2i 1,2i`.

    bench/bench_other_effects.py [build/cli/ostrevan-cli]
"""
import os
import shutil
import subprocess
import sys
import tempfile

import bench_cli_vs_sox
from bench_cli_vs_sox import best

CLI = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cli", "ostrevan-cli")
SECONDS = 300
# These effects take a fraction of a second: more runs, so that a busy
# machine shows less in the best one.
RUNS = bench_cli_vs_sox.RUNS = 7


def fields(effect, *assignments):
    steps = ["--effect", effect]
    for assignment in assignments:
        steps += ["--set", assignment]
    return steps


def main():
    if not shutil.which("sox"):
        sys.exit("sox is not installed")
    folder = tempfile.mkdtemp(prefix="ostrevan-bench-other-")
    os.environ["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    try:
        source = os.path.join(folder, "two_minutes.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source,
                        "synth", str(SECONDS), "sine", "440", "pinknoise", "vol", "0.5"], check=True)
        ours_out = os.path.join(folder, "ours.wav")
        sox_out = os.path.join(folder, "sox.wav")
        cases = [
            ("Flanger", fields("Флэнжер", "flangerVolume=0.7", "sourceVolume=0.7", "feedback=0.5",
                               "fixedDelay=0.002", "variableDelay=0.002", "frequency=0.5"),
             ["flanger", "2", "2", "50", "70", "0.5"]),
            ("Mechanize", fields("Механизм", "waveform=0", "frequency=6"), ["tremolo", "6", "100"]),
            ("Smoother N=10", fields("Сглаживание", "length=10"), ["fir", *["0.1"] * 10]),
            ("Channel swap", fields("Микшер Каналов", "leftMode=1", "rightMode=0"), ["remix", "-m", "2", "1"]),
            ("Channel L-R", fields("Микшер Каналов", "leftMode=4", "rightMode=4"),
             ["remix", "-m", "1,2i", "1,2i"]),
        ]
        print(f"{SECONDS}-second 44.1 kHz stereo 16-bit WAV, best of {RUNS}; sox without dither (-D)")
        print(f"{'effect':<16}{'sox effect':<14}{'ours s':>9}{'sox s':>9}{'ratio':>8}")
        for name, effect, sox_effect in cases:
            ours = [CLI, "process", source, ours_out, *effect]
            sox = ["sox", "-D", source, sox_out, *sox_effect]
            our_time, sox_time = best(ours), best(sox)
            print(f"{name:<16}{sox_effect[0]:<14}{our_time:9.3f}{sox_time:9.3f}{our_time / sox_time:8.2f}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
