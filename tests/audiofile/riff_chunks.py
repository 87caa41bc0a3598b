#!/usr/bin/python3
"""Lists the chunks of a RIFF WAVE file, independently of the C++ reader.

Prints one line per item:
  riff <size> <file size>
  chunk <id> <size> <offset>
  cue <identifier> <position> <sample offset>
  labl|note <identifier> <text>
  info <tag> <text>
Sub-chunks are walked with the RIFF rule: pad to even after odd sizes.
"""
import struct
import sys


def sub_chunks(body):
    at = 4
    while at + 8 <= len(body):
        cid, size = struct.unpack_from('<4sI', body, at)
        yield cid.decode('latin-1'), body[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)


def main(path):
    data = open(path, 'rb').read()
    riff, size, wave = struct.unpack_from('<4sI4s', data, 0)
    assert riff == b'RIFF' and wave == b'WAVE'
    print('riff', size, len(data))
    at = 12
    while at + 8 <= len(data):
        cid, size = struct.unpack_from('<4sI', data, at)
        body = data[at + 8:at + 8 + size]
        name = cid.decode('latin-1')
        print('chunk', name.replace(' ', '_'), size, at)
        if name == 'cue ':
            count = struct.unpack_from('<I', body, 0)[0]
            for i in range(count):
                ident, pos, _, _, _, offset = struct.unpack_from('<II4sIII', body, 4 + 24 * i)
                print('cue', ident, pos, offset)
        elif name == 'LIST' and body[:4] == b'adtl':
            for sid, sbody in sub_chunks(body):
                ident = struct.unpack_from('<I', sbody, 0)[0]
                print(sid, ident, sbody[4:].split(b'\0')[0].decode('utf-8'))
        elif name == 'LIST' and body[:4] == b'INFO':
            for sid, sbody in sub_chunks(body):
                print('info', sid, sbody.split(b'\0')[0].decode('utf-8'))
        at += 8 + size + (size & 1)


main(sys.argv[1])
