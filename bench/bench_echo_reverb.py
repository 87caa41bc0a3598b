#!/usr/bin/env python3
"""Echo and reverb of ostrevan-cli beside sox's echo and reverb on one file.

One 600-second 44.1 kHz stereo 16-bit WAV made by sox; for each effect the
best of a few wall-clock runs of each program and the ratio ours / sox
(below 1: we are faster). Echo with its feedback off and its tail on does
what `sox echo 1 1 DELAY DECAY...` does, so the two outputs are compared in
16-bit steps; sox's reverb is another design of reverberator, so only the
time is compared.

    bench/bench_echo_reverb.py [build/cli/ostrevan-cli]
"""
import os
import shutil
import subprocess
import sys
import tempfile

from bench_cli_vs_sox import RUNS, best
from bench_effects import SECONDS, largest_difference

CLI = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cli", "ostrevan-cli")


def echo_steps(delay, echoes, volume):
    steps = ["--effect", "Эхо", "--set", "feedback=0", "--set", "makeTail=1", "--set", f"delay={delay}",
             "--set", f"echoes={echoes}", "--set", f"volume={volume}"]
    taps = []
    for i in range(1, echoes + 1):
        taps += [f"{delay * i * 1000:g}", repr(volume ** i)]
    return steps, ["echo", "1", "1", *taps]


def main():
    if not shutil.which("sox"):
        sys.exit("sox is not installed")
    folder = tempfile.mkdtemp(prefix="ostrevan-bench-echo-reverb-")
    os.environ["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    try:
        source = os.path.join(folder, "ten_minutes.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source,
                        "synth", str(SECONDS), "whitenoise", "vol", "0.4"], check=True)
        ours_out = os.path.join(folder, "ours.wav")
        sox_out = os.path.join(folder, "sox.wav")
        cases = [
            ("Echo 1 x 0.5 s", *echo_steps(0.5, 1, 0.501187), True),
            ("Echo 6 x 0.1 s", *echo_steps(0.1, 6, 0.5), True),  # sox takes at most 6
            ("Reverb", ["--effect", "Реверберация"], ["reverb"], False),
        ]
        print(f"{SECONDS}-second 44.1 kHz stereo 16-bit WAV, best of {RUNS}; sox without dither (-D)")
        print(f"{'effect':<18}{'ours s':>9}{'sox s':>9}{'ratio':>8}   largest difference")
        for name, effect, sox_effect, comparable in cases:
            ours = [CLI, "process", source, ours_out, *effect]
            sox = ["sox", "-D", source, sox_out, *sox_effect]
            our_time, sox_time = best(ours), best(sox)
            if comparable:
                difference = largest_difference(ours_out, sox_out)
                shown = "outputs differ in layout or length" if difference is None else f"{difference} LSB"
            else:
                shown = "(another design of reverberator)"
            print(f"{name:<18}{our_time:9.3f}{sox_time:9.3f}{our_time / sox_time:8.2f}   {shown}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
