#!/usr/bin/python3
"""Writes seed files for the text and raw options fuzzers into the two
folders given: numerical text files of both kinds, and stored raw options."""
import os
import struct
import sys


def header(rate, channels, samples, flags):
    line = b'[ASCII %dHz, Channels: %d, Samples: %d, Flags: %d]' % (rate, channels, samples, flags)
    return line.ljust(78, b' ') + b'\r\n'


def main(text_folder, options_folder):
    os.makedirs(text_folder, exist_ok=True)
    os.makedirs(options_folder, exist_ok=True)
    texts = {
        'float-mono.txt': header(22050, 1, 3, 0) + b'0.500000 \r\n-1.000000 \r\n1.000000 \r\n',
        'int-stereo.txt': header(8000, 2, 2, 1) + b'16384 \r\n-8192 \r\n0x4000 \r\n010',
        'odd.txt': header(44100, 2, 1, 0) + b'abc 1e-3\n+.5\nnan\ninf\n-0.25',
    }
    for name, body in texts.items():
        with open(os.path.join(text_folder, name), 'wb') as f:
            f.write(body)
    # version, encoding, rate, channels, bits, signed, big endian, flags, skip
    layouts = [(0, 44100, 2, 16, 1, 0, 0x10, 0), (0, 8000, 1, 12, 0, 1, 0x10, 44), (6, 48000, 2, 64, 1, 1, 0x10, 3),
               (1, 8000, 1, 0, 1, 0, 0x10, 0), (4, 22050, 2, 0, 1, 0, 0x38, 80)]
    for i, (encoding, rate, channels, bits, signed, big, flags, skip) in enumerate(layouts):
        record = struct.pack('<iiiiiBBii', 1, encoding, rate, channels, bits, signed, big, flags, skip)
        with open(os.path.join(options_folder, 'layout%d' % i), 'wb') as f:
            f.write(record)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
