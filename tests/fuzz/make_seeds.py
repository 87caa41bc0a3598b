#!/usr/bin/python3
"""Writes seed files for the fuzzers into the folders given: WAVE files with
format, fact, data, cue, adtl and INFO chunks, their RF64, BW64 and Wave64
forms, and a cue sheet. With a third argument, a folder prefix, it also
writes seeds of the other file types into <prefix>aiff, <prefix>au and so
on."""
import os
import shutil
import struct
import subprocess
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


def iff_chunk(cid, body):
    return cid + struct.pack('>I', len(body)) + body + (b'\0' if len(body) % 2 else b'')


def iff(form, chunks):
    body = form + b''.join(chunks)
    return b'FORM' + struct.pack('>I', len(body)) + body


RATE_8000 = struct.pack('>HII', 0x400B, 0xFA000000, 0)


def voc(blocks, version=0x0114):
    body = b''.join(bytes([t]) + struct.pack('<I', len(b))[:3] + b for t, b in blocks) + b'\0'
    return b'Creative Voice File\x1a' + struct.pack('<HHH', 26, version, (0x1233 - version) & 0xFFFF) + body


def sds(bits, samples):
    groups = (bits + 6) // 7
    per = 120 // groups
    header = bytes([0xF0, 0x7E, 0, 1, 0, 0, bits, 0x7D, 0x3A, 0x01, len(samples) & 0x7F, len(samples) >> 7 & 0x7F, 0,
                    0, 0, 0, 0, 0, 0, 0x7F, 0xF7])
    packets = b''
    for n in range(0, len(samples), per):
        data = bytearray(120)
        for i, value in enumerate(samples[n:n + per]):
            left = value << (7 * groups - bits)
            for g in range(groups):
                data[i * groups + g] = left >> (7 * (groups - 1 - g)) & 0x7F
        body = bytes([0x7E, 0, 2, n // per & 0x7F]) + bytes(data)
        check = 0
        for b in body:
            check ^= b
        packets += b'\xF0' + body + bytes([check & 0x7F, 0xF7])
    return header + packets


def smp(samples, rate=22050):
    header = b'SOUND SAMPLE DATA 2.1 ' + b' ' * 60 + b'Untitled'.ljust(30) + struct.pack('<I', len(samples))
    trailer = bytearray(215)
    struct.pack_into('<I', trailer, 203, rate)
    return header + struct.pack('<%dh' % len(samples), *samples) + bytes(trailer)


def xac_chunk(tag, body):
    return tag + struct.pack('<Q', len(body)) + body + bytes(-len(body) % 8)


def xac(chunks, encoding=b'PCM     ', channels=2, bits=16, rate=44100):
    header = (b'FORMAT  ' + struct.pack('<Q', 40) + encoding + b'NONE    '
              + struct.pack('<IQIIHH', channels * bits // 8, 1, rate, 0, channels, bits))
    body = header + b''.join(chunks)
    return b'XACFF100' + struct.pack('<Q', len(body)) + body


def xac_marker(frame, name, text=b''):
    return xac_chunk(b'MARKER  ', struct.pack('<QI', frame, len(name) + 1) + name + b'\0'
                     + struct.pack('<I', len(text) + 1 if text else 0) + (text + b'\0' if text else b''))


def mat(name, rows, columns, values, order='<', kind=0):
    code = {0: 'd', 1: 'f', 2: 'i', 3: 'h', 4: 'H'}[kind]
    header = struct.pack(order + '5I', kind * 10 + (1000 if order == '>' else 0), rows, columns, 0, len(name) + 1)
    return header + name + b'\0' + struct.pack(order + '%d%s' % (len(values), code), *values)


if len(sys.argv) > 3:
    prefix = sys.argv[3]
    marks = struct.pack('>H', 2) + struct.pack('>HIB', 1, 10, 3) + b'One' + struct.pack('>HIB', 2, 20, 2) + b'Tw\0'
    comments = struct.pack('>H', 1) + struct.pack('>IHH', 0, 1, 4) + b'Note'
    others = {
        'aiff': {
            'pcm16.aif': iff(b'AIFF', [iff_chunk(b'COMM', struct.pack('>hIh', 2, 32, 16) + RATE_8000),
                                       iff_chunk(b'SSND', bytes(8) + bytes(range(128))),
                                       iff_chunk(b'MARK', marks), iff_chunk(b'COMT', comments),
                                       iff_chunk(b'NAME', b'Title'), iff_chunk(b'AUTH', b'Someone')]),
            'aifc24.aifc': iff(b'AIFC', [iff_chunk(b'FVER', bytes([0xA2, 0x80, 0x51, 0x40])),
                                         iff_chunk(b'COMM', struct.pack('>hIh', 1, 10, 24) + RATE_8000 + b'NONE'
                                                   + b'\x0enot compressed\0'),
                                         iff_chunk(b'SSND', bytes(8) + bytes(range(30)))]),
            'sowt.aifc': iff(b'AIFC', [iff_chunk(b'COMM', struct.pack('>hIh', 2, 16, 16) + RATE_8000 + b'sowt'
                                                 + b'\0\0'),
                                       iff_chunk(b'SSND', bytes(8) + bytes(range(64)))]),
            'fl64.aifc': iff(b'AIFC', [iff_chunk(b'COMM', struct.pack('>hIh', 1, 4, 64) + RATE_8000 + b'FL64'
                                                 + b'\0\0'),
                                       iff_chunk(b'SSND', bytes(8) + struct.pack('>4d', 0.5, -0.5, 1e300, -0.0))]),
            'ulaw.aifc': iff(b'AIFC', [iff_chunk(b'COMM', struct.pack('>hIh', 2, 20, 16) + RATE_8000 + b'ulaw'
                                                 + b'\0\0'),
                                       iff_chunk(b'SSND', bytes(8) + bytes(range(40)))]),
            'stereo.8svx': iff(b'8SVX', [iff_chunk(b'VHDR', struct.pack('>IIIHBBI', 16, 0, 0, 8000, 1, 0, 65536)),
                                         iff_chunk(b'CHAN', struct.pack('>I', 6)),
                                         iff_chunk(b'BODY', bytes(range(32)))]),
        },
        'au': {
            'pcm16.au': b'.snd' + struct.pack('>5I', 24, 64, 3, 8000, 2) + bytes(range(64)),
            'mulaw-le.au': b'dns.' + struct.pack('<5I', 32, 0xFFFFFFFF, 1, 8000, 1) + bytes(8) + bytes(range(40)),
        },
        'voc': {
            'block1.voc': voc([(1, bytes([131, 0]) + bytes(range(64)))], 0x010A),
            'block8.voc': voc([(8, struct.pack('<HBB', 65536 - 5805, 0, 1)), (1, bytes([0, 0]) + bytes(range(64))),
                               (2, bytes(range(16)))], 0x010A),
            'block9.voc': voc([(9, struct.pack('<IBBHI', 11025, 16, 2, 4, 0) + bytes(range(64))), (5, b'text\0')]),
        },
        'vox': {'adpcm.vox': bytes([0, 0]) + bytes(range(256)), 'mulaw.vox': bytes([1, 4]) + bytes(range(64))},
        'sds': {'sds16.sds': sds(16, list(range(0, 65536, 997))), 'sds8.sds': sds(8, list(range(256)))},
        'smp': {'smp.smp': smp(list(range(-500, 500, 7)))},
        'xac': {
            'pcm16.xac': xac([xac_chunk(b'DETAILS ', xac_chunk(b'TITLE   ', b'Title\0') + xac_chunk(b'ARTIST  ', b'Who\0')),
                              xac_chunk(b'MARKERS ', struct.pack('<Q', 2) + xac_marker(10, b'One', b'Note')
                                        + xac_marker(20, b'Two')),
                              xac_chunk(b'WAVEFORM', struct.pack('<Q', 16) + bytes(range(64)))]),
            'float-mono.xac': xac([xac_chunk(b'WAVEFORM', struct.pack('<Q', 8) + struct.pack('<8f', *[0.25] * 8))],
                                  b'FLOAT   ', 1, 32, 8000),
            'pcm24.xac': xac([xac_chunk(b'PAD     ', bytes(5)),
                              xac_chunk(b'WAVEFORM', struct.pack('<Q', 10) + bytes(range(60)))], bits=24),
        },
        'mat': {
            'wavedata.mat': mat(b'samplingrate', 1, 1, [22050.0]) + mat(b'wavedata', 2, 16, [0.5] * 32),
            'columns.mat': mat(b'samplerate', 1, 1, [8000.0], '>') + mat(b'x', 10, 2, list(range(20)), '>', 3),
            'int32.mat': mat(b'wavedata', 1, 12, list(range(12)), '<', 2),
        },
    }
    # FLAC streams as the flac program writes them, when it is there.
    others['flac'] = {}
    if shutil.which('flac'):
        for name, options, samples in (('stereo16.flac', ['--channels=2', '--bps=16'], bytes(range(256)) * 8),
                                       ('mono8.flac', ['--channels=1', '--bps=8', '--blocksize=192'],
                                        bytes(range(256)) * 3),
                                       ('tagged24.flac', ['--channels=2', '--bps=24', '-T', 'TITLE=Seed'],
                                        bytes(range(240)) * 6)):
            others['flac'][name] = subprocess.run(
                ['flac', '-s', '--no-padding', '--force-raw-format', '--endian=little', '--sign=signed', '--sample-rate=8000']
                + options + ['-c', '-'], input=samples, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                check=True).stdout
    for kind, files in others.items():
        folder = prefix + kind
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            open(os.path.join(folder, name), 'wb').write(data)
