#!/bin/sh
# How long the editor takes to play a 2 s file and close (ostrevan -nosplash
# -play -close), against paplay playing the same file, on a private
# PulseAudio null sink whose monitor parec records at 20 ms (as a sound
# card's clock would drive the sink); and how soon after the start the play
# cursor of ostrevan-cli play moves at 0.1 s latency, through the sound
# server's own protocol and through ALSA.
#   bench/bench_editor_play_close.sh BUILD_DIR [runs]
set -eu
build=${1:-build}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $listener 2>/dev/null || true; "$here/../scripts/pulse-null-sink" stop "$work"; rm -rf "$work"' EXIT
eval "export $("$here/../scripts/pulse-null-sink" start "$work")"
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
sox -n -r 44100 -c 2 -b 16 "$work/two.wav" synth 2 sine 440 vol 0.5
parec --device=ostrevan_null.monitor --format=s16le --rate=44100 --channels=2 --raw --latency-msec=20 >/dev/null &
listener=$!
sleep 0.5
editor=$(find "$build" -name ostrevan -type f -perm -u+x | head -1)
seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }
for run in $(seq "$runs"); do
    echo "paplay $(seconds paplay "$work/two.wav") editor $(seconds "$editor" -nosplash -play -close "$work/two.wav")"
done | /usr/bin/python3 -c '
import sys, statistics
rows = [line.split() for line in sys.stdin]
paplay = statistics.median(float(r[1]) for r in rows)
editor = statistics.median(float(r[3]) for r in rows)
print("2 s file, median of %d: paplay %.2f s, ostrevan -nosplash -play -close %.2f s, ratio %.2f"
      % (len(rows), paplay, editor, editor / paplay))'
for device in pulse: alsa:default; do
    moved=$("$build/cli/ostrevan-cli" play "$work/two.wav" --latency 0.1 --device "$device" 2>&1 | sed -n 's/the play cursor moved \(.*\) s after the start/\1/p')
    echo "play cursor at 0.1 s latency through $device: moved $moved s after the start"
done
