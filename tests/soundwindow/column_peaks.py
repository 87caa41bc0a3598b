#!/usr/bin/env python3
"""Column peaks of a 16-bit or 32-bit float WAVE file, written independently of the
editor: frames [start, start + span) spread over `columns` columns with a
Bresenham accumulator, each column's min and max over all its frames (or its
first frame alone when a column holds at most one frame on average).

usage: column_peaks.py file.wav start span columns
prints one line per column: for each channel, min and max, as integers for
16-bit files (read with the wave module) and as float32 hex for float files."""
import struct
import sys
import wave


def read_float_wave(path):
    # The wave module refuses format 3 (IEEE float); walk the chunks with struct.
    with open(path, 'rb') as f:
        data = f.read()
    assert data[0:4] == b'RIFF' and data[8:12] == b'WAVE'
    at = 12
    channels = None
    samples = None
    while at + 8 <= len(data):
        tag, size = struct.unpack_from('<4sI', data, at)
        body = data[at + 8:at + 8 + size]
        if tag == b'fmt ':
            fmt, channels, rate, _, _, bits = struct.unpack_from('<HHIIHH', body)
            if fmt == 0xFFFE:
                fmt = struct.unpack_from('<H', body, 24)[0]
            assert fmt == 3 and bits == 32, (fmt, bits)
        elif tag == b'data':
            samples = struct.unpack('<%df' % (size // 4), body)
        at += 8 + size + (size & 1)
    return channels, samples


def read_sixteen_bit_wave(path):
    with wave.open(path, 'rb') as w:
        assert w.getsampwidth() == 2
        channels = w.getnchannels()
        raw = w.readframes(w.getnframes())
    return channels, struct.unpack('<%dh' % (len(raw) // 2), raw)


def main():
    path, start, span, columns = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    try:
        channels, samples = read_sixteen_bit_wave(path)
        show = str
    except wave.Error:
        channels, samples = read_float_wave(path)
        show = lambda value: struct.pack('<f', value).hex()
    frames = len(samples) // channels
    per_column, remainder = divmod(span, columns)
    error = columns
    position = start
    out = []
    for column in range(columns):
        take = per_column
        error -= remainder
        if error <= 0:
            error += columns
            take += 1
        count = min(take, frames - position)
        line = []
        for channel in range(channels):
            if per_column <= 1:
                # a column narrower than a frame shows the frame where it starts
                low = high = samples[position * channels + channel] if position < frames else 0
            elif count <= 0:
                low = high = 0
            else:
                values = samples[position * channels + channel:(position + count) * channels:channels]
                low, high = min(values), max(values)
            line.append(show(low) + ' ' + show(high))
        out.append(' '.join(line))
        position += take
    print('\n'.join(out))


if __name__ == '__main__':
    main()
