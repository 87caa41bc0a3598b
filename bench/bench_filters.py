#!/usr/bin/env python3
"""The filter effects of ostrevan-cli beside sox's biquad filters.

One 120-second 44.1 kHz stereo 16-bit WAV made by sox; for each case the best
of a few wall-clock runs of each program and the ratio ours / sox (below 1:
we are faster). The filters are not the same designs, so the outputs are not
compared; each case gives sox a chain of the same number of filter orders
where it can:

- low-pass, steepness 1 (one second-order section) beside one `lowpass`,
  and steepness 5 (ten orders) beside five `lowpass` in a row;
- band-stop, steepness 1 (one fourth-order section) beside two
  `bandreject` in a row;
- the graphic equaliser (seven filters side by side, 22 orders of
  sections) beside one `equalizer`, and beside seven `equalizer` bands in
  a row, the usual way to build a graphic equaliser with sox.

    bench/bench_filters.py [build/cli/ostrevan-cli]
"""
import os
import shutil
import subprocess
import sys
import tempfile

from bench_cli_vs_sox import RUNS, best

CLI = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cli", "ostrevan-cli")
SECONDS = 120
MODULE = " <Ostrevan*>"
PASS = "Высокие/Низкие" + MODULE
BAND = "Фильтр частот" + MODULE
EQUALIZER = "Эквалайзер" + MODULE
EQ_CENTRES = [60, 150, 400, 1000, 2400, 6000, 15000]


def main():
    if not shutil.which("sox"):
        sys.exit("sox is not installed")
    folder = tempfile.mkdtemp(prefix="ostrevan-bench-filters-")
    os.environ["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    try:
        source = os.path.join(folder, "two_minutes.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source,
                        "synth", str(SECONDS), "whitenoise", "vol", "0.5"], check=True)
        ours_out = os.path.join(folder, "ours.wav")
        sox_out = os.path.join(folder, "sox.wav")
        lowpass = ["--set", "initial=1000", "--set", "final=1000"]
        gains = [f"band{k}=1.2" for k in range(1, 8)]
        cases = [
            ("Low-pass s=1", [PASS, *lowpass, "--set", "steepness=1"], ["lowpass", "1000"]),
            ("Low-pass s=5", [PASS, *lowpass, "--set", "steepness=5"], ["lowpass", "1000"] * 5),
            ("Band-stop s=1", [BAND, "--set", "initialFrom=900", "--set", "initialTo=1100", "--set", "steepness=1",
                               "--set", "bandPass=0"], ["bandreject", "1000", "200h"] * 2),
            ("Equalizer", [EQUALIZER, *[a for g in gains for a in ("--set", g)]], ["equalizer", "1000", "1q", "1.6"]),
            ("Equalizer", [EQUALIZER, *[a for g in gains for a in ("--set", g)]],
             [a for centre in EQ_CENTRES for a in ("equalizer", str(centre), "1q", "1.6")]),
        ]
        print(f"{SECONDS}-second 44.1 kHz stereo 16-bit WAV, best of {RUNS}; sox without dither (-D)")
        print(f"{'effect':<16}{'sox effects':<22}{'ours s':>9}{'sox s':>9}{'ratio':>8}")
        for name, effect, sox_effect in cases:
            ours = [CLI, "process", source, ours_out, "--effect", *effect]
            sox = ["sox", "-D", source, sox_out, *sox_effect]
            our_time, sox_time = best(ours), best(sox)
            sox_name = sox_effect[0] + (f" x{sox_effect.count(sox_effect[0])}" if sox_effect.count(sox_effect[0]) > 1
                                        else "")
            print(f"{name:<16}{sox_name:<22}{our_time:9.3f}{sox_time:9.3f}{our_time / sox_time:8.2f}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
