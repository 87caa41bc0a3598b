#!/usr/bin/env python3
"""The dynamics effects of ostrevan-cli: the compressor beside sox's compand,
and every effect of the family against real time.

One 120-second 44.1 kHz stereo 16-bit WAV of pink noise and a tone made by
sox; the best of a few wall-clock runs of each program, the compressor and
sox taking turns. The compressor runs
2:1 above -15 dB with a 0.1 s attack and release and 0.1 s of look-ahead;
sox's compand gets the same curve, times and delay, so both read ahead of
what they write. Its line gives the ratio ours / sox (below 1: we are
faster). Every effect's line gives how many times faster than real time the
whole `process` runs (reading, the effect and writing) on one core, and
the same for a plain copy and for a plain change of volume, which show
what reading, applying any effect and writing cost without the effect.

    bench/bench_dynamics.py [build/cli/ostrevan-cli]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from bench_cli_vs_sox import RUNS, best

CLI = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cli", "ostrevan-cli")
SECONDS = 120
MODULE = " <Ostrevan*>"


def best_of_pair(first, second, runs=2 * RUNS + 1):
    """The best times of two commands run in turn, so that both see the
    same load on a shared machine."""
    times = ([], [])
    for _ in range(runs):
        for command, kept in zip((first, second), times):
            start = time.perf_counter()
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            kept.append(time.perf_counter() - start)
    return min(times[0]), min(times[1])


def main():
    if not shutil.which("sox"):
        sys.exit("sox is not installed")
    folder = tempfile.mkdtemp(prefix="ostrevan-bench-dynamics-")
    os.environ["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    try:
        source = os.path.join(folder, "two_minutes.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source,
                        "synth", str(SECONDS), "pinknoise", "sine", "440", "vol", "0.4", "tremolo", "0.5", "90"],
                       check=True)
        ours_out = os.path.join(folder, "ours.wav")
        sox_out = os.path.join(folder, "sox.wav")
        compressor = ["Сужение/Расширение" + MODULE, "--set", "expand=0", "--set", "multiplier=0.5",
                      "--set", "threshold=0.1778279410038923", "--set", "attack=0.1", "--set", "release=0.1"]
        compand = ["compand", "0.1,0.1", "-70,-70,-15,-15,0,-7.5", "0", "-90", "0.1"]
        print(f"{SECONDS}-second 44.1 kHz stereo 16-bit WAV, best of {RUNS}; sox without dither (-D)")
        our_time, sox_time = best_of_pair([CLI, "process", source, ours_out, "--effect", *compressor],
                                          ["sox", "-D", source, sox_out, *compand])
        print(f"{'compressor 2:1':<28}{'compand':<10}{our_time:9.3f} s{sox_time:9.3f} s   ratio {our_time / sox_time:5.2f}")

        cases = [
            ("copy (no effect)", []),
            ("volume (what any effect costs)", ["--effect", "Громкость" + MODULE, "--set", "volume=0.5"]),
            ("transfer curve", ["--effect", "Динамика" + MODULE, "--set", "shape=0:-0.8,0.3:-0.5,0.7:0.5,1:0.8"]),
            ("compressor 2:1", ["--effect", *compressor]),
            ("expander 1:2", ["--effect", "Сужение/Расширение" + MODULE, "--set", "multiplier=0.5",
                              "--set", "threshold=0.1"]),
            ("maximise (scan and gain)", ["--effect", "Нормализация" + MODULE, "--set", "target=0.9"]),
            ("silence reduction", ["--effect", "Сокращение тишины" + MODULE, "--set", "threshold=0.2",
                                   "--set", "keepLength=0.05", "--set", "joinLength=0.05"]),
            ("click filter", ["--effect", "Фильтр Щелчков" + MODULE]),
        ]
        print(f"{'effect':<38}{'seconds':>9}{'x real time':>13}")
        for name, steps in cases:
            seconds = best([CLI, "process", source, ours_out, *steps])
            print(f"{name:<38}{seconds:9.3f}{SECONDS / seconds:13.1f}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
