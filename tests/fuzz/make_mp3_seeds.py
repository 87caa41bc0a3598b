#!/usr/bin/env python3
"""Seeds for the MP3 fuzz target: frame chains of each version behind ID3v2.3
and v2.4 tags, a wave wrapper, and an ID3v1 tag, written into FOLDER."""
import os
import struct
import sys


def frame(b1, b2, b3, length):
    return bytes((0xFF, b1, b2, b3)) + bytes(length - 4)


def syncsafe(n):
    return bytes(((n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F))


def tag(version, frames):
    body = b''.join(frames)
    return b'ID3' + bytes((version, 0, 0)) + syncsafe(len(body)) + body


def text_frame(fid, data, version=3):
    size = syncsafe(len(data)) if version == 4 else struct.pack('>I', len(data))
    return fid + size + b'\0\0' + data


def main(folder):
    os.makedirs(folder, exist_ok=True)
    mpeg1 = b''.join(frame(0xFB, 0x90 | (i % 2) * 0x10, 0x40, 417 if i % 2 == 0 else 522) for i in range(8))
    mpeg2 = b''.join(frame(0xF3, 0x82, 0x00, 209) for _ in range(6))
    mpeg25 = b''.join(frame(0xE3, 0x18, 0xC0, 72) for _ in range(6))
    v23 = tag(3, [text_frame(b'TIT2', b'\0Title'), text_frame(b'WOAR', b'http://a'),
                  text_frame(b'COMM', b'\x01eng\xff\xfe\0\0\xff\xfeA\0'), text_frame(b'TLEN', b'\x00000000001000')])
    v24 = tag(4, [text_frame(b'TIT2', b'\x03' + 'Песня'.encode(), 4), text_frame(b'TDRC', b'\x002024', 4)])
    v1 = b'TAG' + b'Title'.ljust(30, b'\0') + b'Artist'.ljust(30, b'\0') + bytes(30) + b'1999' + bytes(28) + b'\0\x07\x11'
    riff = b'RIFF' + struct.pack('<I', 0) + b'WAVEfmt ' + struct.pack('<I', 16) + bytes(16) + b'data' + bytes(4)
    seeds = {'plain.mp3': mpeg1, 'v23.mp3': v23 + mpeg1, 'v24.mp3': v24 + mpeg2, 'mpeg25.mp3': mpeg25 + v1,
             'riff.mp3': riff + mpeg1}
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main(sys.argv[1])
