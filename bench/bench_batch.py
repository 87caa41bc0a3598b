#!/usr/bin/env python3
"""ostrevan-cli batch beside a shell loop of sox: 100 one-minute stereo WAVs
normalised and written as 24-bit, with one and with two jobs, in the same
run. Prints each time and the ratios ours / sox (below 1: we are faster)
and one job / two jobs.

    bench/bench_batch.py [build/cli/ostrevan-cli] [FILES]
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

CLI = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cli", "ostrevan-cli")
FILES = int(sys.argv[2]) if len(sys.argv) > 2 else 100


def timed(command, **options):
    """Wall-clock seconds, and the processor seconds (user + system) the
    command's processes spent: on a machine others share, the second shows
    the work done whatever the wait for a core."""
    os.sync()  # the previous run's writing is not this one's to wait for
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **options)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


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
        shutil.rmtree(sox_out)
        times = {}
        for jobs in (1, 2):
            out = os.path.join(folder, f"jobs{jobs}")
            os.mkdir(out)
            times[jobs] = timed([CLI, "batch", "--effect", "Нормализация", "--type", "Wave", "--format", "4",
                                 "--jobs", str(jobs), "--out", out, os.path.join(sources, "*.wav")])
            shutil.rmtree(out)
        print(f"{FILES} files of 60 s, normalised to 24-bit (wall clock, processor time; load {os.getloadavg()[0]:.1f})")
        print(f"  sox loop        {sox_time[0]:8.2f} s  {sox_time[1]:8.2f} s")
        for jobs, (wall, cpu) in times.items():
            print(f"  batch --jobs {jobs}  {wall:8.2f} s  {cpu:8.2f} s   ratio to sox {wall / sox_time[0]:5.2f} wall,"
                  f" {cpu / sox_time[1]:5.2f} processor")
        print(f"  two jobs are {times[1][0] / times[2][0]:4.2f} times as fast as one")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
