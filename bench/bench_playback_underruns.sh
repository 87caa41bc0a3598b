#!/bin/sh
# A minute of playback at 100 ms latency on a private PulseAudio null sink
# while another document is edited: prints the underruns our engine and the
# device counted, and how many frames the sink's monitor (recorded by parec)
# got wrong against the file (compared by numpy).
#   bench/bench_playback_underruns.sh BUILD_DIR [seconds]
set -eu
build=${1:-build}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap '"$here/../scripts/pulse-null-sink" stop "$work"; rm -rf "$work"' EXIT
eval "export $("$here/../scripts/pulse-null-sink" start "$work")"
sox -n -r 44100 -c 2 -b 16 "$work/sweep.wav" synth "$seconds" sine 200-4000 sine 3000-300 vol 0.5
parec --device=ostrevan_null.monitor --format=s16le --rate=44100 --channels=2 --raw >"$work/heard.raw" &
recorder=$!
sleep 0.5
"$build/bench/bench_playback_underruns" "$work/sweep.wav" 0.1
sleep 0.3
kill -INT $recorder
wait $recorder || true
/usr/bin/python3 - "$work/sweep.wav" "$work/heard.raw" <<'PY'
import sys, wave
import numpy as np
with wave.open(sys.argv[1]) as source:
    src = np.frombuffer(source.readframes(source.getnframes()), dtype="<i2").reshape(-1, 2)
rec = np.frombuffer(open(sys.argv[2], "rb").read(), dtype="<i2").reshape(-1, 2)
middle = len(src) // 2
block = src[middle:middle + 1024]
view = np.lib.stride_tricks.sliding_window_view(rec[:, 0], 1024)
hits = [h for h in np.nonzero(np.all(view == block[:, 0], axis=1))[0] if np.array_equal(rec[h:h + 1024], block)]
if not hits:
    print("the recording does not hold the middle of the file: playback broke up")
    sys.exit(1)
offset = hits[0] - middle
lost = max(0, -offset)
heard = rec[offset + lost:offset + len(src)]
bad = np.nonzero(np.any(heard != src[lost:lost + len(heard)], axis=1))[0]
print("sink monitor: %d frames compared, %d lost at the start, %d wrong (first at %s), %d missing at the end"
      % (len(heard), lost, len(bad), "%.3f s" % ((bad[0] + lost) / 44100) if len(bad) else "-",
         len(src) - lost - len(heard)))
PY
