#!/usr/bin/python3
"""Writes seed files for the fuzzers into the folders given: WAVE files with
format, fact, data, cue, adtl and INFO chunks, and a cue sheet."""
import os
import struct
import sys


def chunk(cid, body):
    return cid + struct.pack('<I', len(body)) + body + (b'\0' if len(body) % 2 else b'')


def wave(fmt, data, extra=b''):
    body = b'WAVE' + chunk(b'fmt ', fmt) + extra + chunk(b'data', data)
    return b'RIFF' + struct.pack('<I', len(body)) + body


waves, sheets = sys.argv[1], sys.argv[2]
os.makedirs(waves, exist_ok=True)
os.makedirs(sheets, exist_ok=True)
pcm16 = struct.pack('<HHIIHH', 1, 2, 8000, 32000, 4, 16)
cue = struct.pack('<I', 2) + struct.pack('<II4sIII', 1, 10, b'data', 0, 0, 10) \
    + struct.pack('<II4sIII', 2, 20, b'data', 0, 0, 20)
adtl = b'adtl' + chunk(b'labl', struct.pack('<I', 1) + b'One\0') + chunk(b'note', struct.pack('<I', 2) + b'Two\0')
info = b'INFO' + chunk(b'INAM', b'Title\0') + chunk(b'IART', b'Artist\0')
seeds = {
    'pcm16.wav': wave(pcm16, bytes(range(256)) * 2, chunk(b'cue ', cue) + chunk(b'LIST', adtl) + chunk(b'LIST', info)),
    'u8.wav': wave(struct.pack('<HHIIHH', 1, 1, 8000, 8000, 1, 8), bytes(range(255))),
    'float.wav': wave(struct.pack('<HHIIHHH', 3, 1, 8000, 32000, 4, 32, 0), b'\0\0\x80\x3f' * 16,
                      chunk(b'fact', struct.pack('<I', 16))),
    'mulaw.wav': wave(struct.pack('<HHIIHHH', 7, 1, 8000, 8000, 1, 8, 0), bytes(range(64))),
    'ima.wav': wave(struct.pack('<HHIIHHHH', 0x11, 1, 8000, 4055, 256, 4, 2, 505), bytes(256 * 2),
                    chunk(b'fact', struct.pack('<I', 1010))),
    'extensible.wav': wave(struct.pack('<HHIIHHHHI', 0xFFFE, 1, 8000, 24000, 3, 24, 22, 24, 4)
                           + bytes([1, 0, 0, 0, 0, 0, 16, 0, 128, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71]), bytes(90)),
    'pcm24in32.wav': wave(struct.pack('<HHIIHH', 1, 2, 8000, 64000, 8, 24),
                          struct.pack('<8I', 0x7FFFFF, 0xFF800000, 1, 0xFFFFFFFE, 0xAB123456, 0, 2, 3)),
}
for name, data in seeds.items():
    open(os.path.join(waves, name), 'wb').write(data)
open(os.path.join(sheets, 'sheet.cue'), 'w').write(
    'FILE "x.wav" WAVE\n  TRACK 01 AUDIO\n    TITLE "One ""quoted"""\n    INDEX 01 00:01:37\n'
    '    REM OV two\\nlines\n  TRACK 02 AUDIO\n    INDEX 00 00:02:00\n    INDEX 01 01:02:74\n')
