#!/usr/bin/env python3
"""ostrevan-cli batch beside a shell loop of sox: 100 one-minute stereo WAVs
normalised and written as 24-bit, with one and with two jobs, in the same
run. Prints each time and the ratios ours / sox (below 1: we are faster)
and one job / two jobs.

    bench/bench_batch.py [build/cli/ostrevan-cli] [FILES]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

CLI = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cli", "ostrevan-cli")
FILES = int(sys.argv[2]) if len(sys.argv) > 2 else 100


def timed(command, **options):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **options)
    return time.perf_counter() - start


def main():
    if not shutil.which("sox"):
        sys.exit("sox is not installed")
    folder = tempfile.mkdtemp(prefix="ostrevan-bench-batch-")
    try:
        os.environ["XDG_CONFIG_HOME"] = os.path.join(folder, ".config")
        sources = os.path.join(folder, "in")
        os.mkdir(sources)
        for n in range(FILES):
            subprocess.run(["sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16",
                            os.path.join(sources, f"{n:03d}.wav"), "synth", "60", "sine", str(200 + n),
                            "vol", "0.4"], check=True)
        sox_out = os.path.join(folder, "sox")
        os.mkdir(sox_out)
        loop = f'for f in "{sources}"/*.wav; do sox "$f" -b 24 "{sox_out}/$(basename "$f")" norm; done'
        sox_time = timed(["sh", "-c", loop])
        times = {}
        for jobs in (1, 2):
            out = os.path.join(folder, f"jobs{jobs}")
            os.mkdir(out)
            times[jobs] = timed([CLI, "batch", "--effect", "Нормализация", "--type", "Wave", "--format", "4",
                                 "--jobs", str(jobs), "--out", out, os.path.join(sources, "*.wav")])
        print(f"{FILES} files of 60 s, normalised to 24-bit")
        print(f"  sox loop        {sox_time:8.2f} s")
        for jobs, seconds in times.items():
            print(f"  batch --jobs {jobs}  {seconds:8.2f} s   ratio to sox {seconds / sox_time:5.2f}")
        print(f"  two jobs are {times[1] / times[2]:4.2f} times as fast as one")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
