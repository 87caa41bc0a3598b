#!/usr/bin/env python3
"""Noise reduction, pitch and time warp of ostrevan-cli beside sox's noisered,
pitch and tempo on one file.

One 120-second 44.1 kHz stereo 16-bit WAV (a chord in hiss) made by sox; for
each effect the best of a few wall-clock runs of each program, the ratio
ours / sox (below 1: we are faster) and how many times faster than real time
we run. The designs differ (spectral subtraction against sox's, a phase
vocoder with oscillators against sox's overlap-add pitch, similarity
windows and a phase vocoder against sox's WSOLA), so only times are compared. Both programs run
on one core.

    bench/bench_noise_pitch.py [build/cli/ostrevan-cli]
"""
import os
import shutil
import subprocess
import sys
import tempfile

from bench_cli_vs_sox import RUNS, best

CLI = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cli", "ostrevan-cli")
SECONDS = 120


def main():
    if not shutil.which("sox"):
        sys.exit("sox is not installed")
    folder = tempfile.mkdtemp(prefix="ostrevan-bench-noise-pitch-")
    os.environ["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    try:
        source = os.path.join(folder, "two_minutes.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", str(SECONDS),
                        "sine", "220", "sine", "330", "whitenoise", "vol", "0.2", "remix", "1,3", "2,3"], check=True)
        profile = os.path.join(folder, "profile")
        subprocess.run(["sox", source, "-n", "trim", "0", "0.5", "noiseprof", profile], check=True)
        ours_out = os.path.join(folder, "ours.wav")
        sox_out = os.path.join(folder, "sox.wav")
        cases = [
            ("Noise reduction", ["--effect", "Подавление Шума"], ["noisered", profile, "0.21"]),
            ("Pitch +3 semitones, length kept",
             ["--effect", "Тон", "--set", f"factor={2 ** (3 / 12)!r}", "--set", "preserveLength=1"],
             ["pitch", "300"]),
            ("Time warp 0.8, similarity", ["--effect", "Продолжительность", "--set", "algorithm=1", "--set",
                                           "value=0.8"], ["tempo", "0.8"]),
            ("Time warp 0.8, phase vocoder", ["--effect", "Продолжительность", "--set", "algorithm=2", "--set",
                                              "value=0.8"], ["tempo", "0.8"]),
        ]
        print(f"{SECONDS}-second 44.1 kHz stereo 16-bit WAV, best of {RUNS}; sox without dither (-D), one thread")
        print(f"{'effect':<34}{'ours s':>9}{'sox s':>9}{'ratio':>8}{'ours x real time':>18}")
        for name, effect, sox_effect in cases:
            ours = ["taskset", "-c", "0", CLI, "process", source, ours_out, *effect]
            sox = ["taskset", "-c", "0", "sox", "--single-threaded", "-D", source, sox_out, *sox_effect]
            if not shutil.which("taskset"):
                ours, sox = ours[3:], sox[3:]
            our_time, sox_time = best(ours), best(sox)
            print(f"{name:<34}{our_time:9.3f}{sox_time:9.3f}{our_time / sox_time:8.2f}{SECONDS / our_time:18.1f}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
