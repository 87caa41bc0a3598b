#!/usr/bin/env python3
"""The crossfade of the clipboard's sound into a sound, modelled with numpy.

The fade is F = seconds x rate + 0.5 (truncated) frames long; frame k of it
has d = k / F and e = 1 - d, and a curve weighs x as x (1, linear),
(10^x - 1) / 9 (2, logarithmic) or 1 (any other).

At the start of the selection the clipboard's last F frames fade out (by e)
over the sound's F frames from the selection start, which fade in (by d);
the clipboard's head comes before them. At the end the clipboard's first F
frames fade in over the selection's last F frames, which fade out, and the
clipboard's rest follows. The selection becomes the clipboard's sound.

As a program: check FOLDER compares the results a test wrote there (see
check()) and exits 1 on any difference.
"""
import os
import sys

import numpy as np


def weight(curve, x):
    if curve == 1:
        return x
    if curve == 2:
        return (10.0 ** x - 1.0) / 9.0
    return np.ones_like(x)


def crossfade(sound, clip, rate, selection, seconds, fade_out, fade_in, at_end):
    """sound and clip: (frames, channels) arrays. Returns the new sound and
    its selection (start, end)."""
    sound = np.asarray(sound, dtype=np.float64)
    clip = np.asarray(clip, dtype=np.float64)
    frames = int(seconds * rate + 0.5)
    d = (np.arange(frames, dtype=np.float64) / frames)[:, None]
    e = 1.0 - d
    start, end = selection
    if at_end:
        at = end - frames
        faded = clip[:frames] * weight(fade_in, d) + sound[at:end] * weight(fade_out, e)
        result = np.concatenate([sound[:at], faded, clip[frames:], sound[end:]])
    else:
        at = start
        head = len(clip) - frames
        faded = clip[head:] * weight(fade_out, e) + sound[at:at + frames] * weight(fade_in, d)
        result = np.concatenate([sound[:at], clip[:head], faded, sound[at + frames:]])
    return result, (at, at + len(clip))


def check(folder):
    """cases.txt: one line per case, "name at_end fade_out fade_in start end
    seconds rate channels got_start got_end"; sound.f32 and clip.f32 hold
    the inputs and NAME.f32 the result, as interleaved little-endian floats."""
    failures = []
    with open(os.path.join(folder, "cases.txt")) as cases:
        for line in cases:
            name, at_end, fade_out, fade_in, start, end, seconds, rate, channels, got_start, got_end = line.split()
            channels = int(channels)

            def load(file):
                return np.fromfile(os.path.join(folder, file), dtype="<f4").reshape(-1, channels)

            want, selection = crossfade(load("sound.f32"), load("clip.f32"), int(rate), (int(start), int(end)),
                                        float(seconds), int(fade_out), int(fade_in), at_end == "1")
            got = load(name + ".f32")
            if got.shape != want.shape:
                failures.append(f"{name}: {len(got)} frames, expected {len(want)}")
            elif not np.allclose(got, want, rtol=0, atol=1e-6):
                worst = int(np.argmax(np.abs(got - want).max(axis=1)))
                failures.append(f"{name}: frame {worst} is {got[worst]}, expected {want[worst]}")
            if (int(got_start), int(got_end)) != selection:
                failures.append(f"{name}: selection {got_start}-{got_end}, expected {selection[0]}-{selection[1]}")
    for failure in failures:
        print(failure)
    return not failures


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "check":
        sys.exit("usage: crossfade_model.py check FOLDER")
    sys.exit(0 if check(sys.argv[2]) else 1)
