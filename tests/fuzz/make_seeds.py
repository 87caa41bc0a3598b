#!/usr/bin/python3
"""Writes seed files for the fuzzers into the folders given: WAVE files with
format, fact, data, cue, adtl and INFO chunks, their RF64, BW64 and Wave64
forms, and a cue sheet."""
import os
import struct
import sys


def chunk(cid, body):
    return cid + struct.pack('<I', len(body)) + body + (b'\0' if len(body) % 2 else b'')


def wave(fmt, data, extra=b''):
    body = b'WAVE' + chunk(b'fmt ', fmt) + extra + chunk(b'data', data)
    return b'RIFF' + struct.pack('<I', len(body)) + body


def large(magic, fmt, data, extra=b'', table=()):
    """RF64 or BW64: marker sizes, and the real ones in "ds64"."""
    entries = b''.join(cid + struct.pack('<Q', size) for cid, size in table)
    ds64_body = struct.pack('<QQQI', 0, len(data), len(data) // 4, len(table)) + entries
    body = b'WAVE' + chunk(b'ds64', ds64_body) + chunk(b'fmt ', fmt) + extra \
        + b'data' + struct.pack('<I', 0xFFFFFFFF) + data
    body = body[:4 + 8] + struct.pack('<Q', len(body)) + body[4 + 16:]
    return magic + struct.pack('<I', 0xFFFFFFFF) + body


GUID_TAIL = bytes([0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A])
RIFF_GUID = b'riff' + bytes([0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00])


def w64_chunk(name, body):
    block = name + GUID_TAIL + struct.pack('<Q', 24 + len(body)) + body
    return block + bytes(-len(block) % 8)


def wave64(fmt, data, frames=None):
    body = w64_chunk(b'fmt ', fmt)
    if frames is not None:
        body += w64_chunk(b'fact', struct.pack('<Q', frames))
    body += w64_chunk(b'data', data)
    return RIFF_GUID + struct.pack('<Q', 40 + len(body)) + b'wave' + GUID_TAIL + body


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
    'rf64.wav': large(b'RF64', pcm16, bytes(range(256)) * 2, chunk(b'LIST', info), [(b'LIST', 1 << 40)]),
    'bw64.wav': large(b'BW64', struct.pack('<HHIIHHH', 3, 1, 8000, 32000, 4, 32, 0), b'\0\0\x80\x3f' * 16,
                      chunk(b'fact', struct.pack('<I', 0xFFFFFFFF))),
    'wave64.w64': wave64(pcm16, bytes(range(256)) * 2),
    'wave64-float.w64': wave64(struct.pack('<HHIIHHH', 3, 1, 8000, 32000, 4, 32, 0), b'\0\0\x80\x3f' * 17, 16),
}
for name, data in seeds.items():
    open(os.path.join(waves, name), 'wb').write(data)
open(os.path.join(sheets, 'sheet.cue'), 'w').write(
    'FILE "x.wav" WAVE\n  TRACK 01 AUDIO\n    TITLE "One ""quoted"""\n    INDEX 01 00:01:37\n'
    '    REM OV two\\nlines\n  TRACK 02 AUDIO\n    INDEX 00 00:02:00\n    INDEX 01 01:02:74\n')
