#!/usr/bin/python3
"""Seeds for the journal reader: records written field by field here, apart
from the program's own writer, so a change of layout shows as seeds the
reader refuses."""
import os
import struct
import sys

SILENCE, PART, CHANNEL, AS_STEREO, MONO_TO_STEREO, STEREO_TO_MONO, DOUBLE = 1, 2, 3, 4, 5, 6, 7


def text(value):
    data = value.encode()
    return struct.pack("<I", len(data)) + data


def record(channels, nodes, links, cues=(), stores=()):
    body = struct.pack("<q", 1765000000) + text("/music/take.wav") + text("Wave") + text("PCM 16 bit")
    body += struct.pack("<Biiiqqi", 1, 44100, channels, 1, 10, 20, -1)
    body += struct.pack("<I", len(cues))
    for position, name in cues:
        body += struct.pack("<d", position) + text(name) + text("")
    body += struct.pack("<I", len(stores))
    for kind, name, store_channels, length in stores:
        body += struct.pack("<B", kind) + text(name) + struct.pack("<qqiq", -1, 0, store_channels, length)
    body += struct.pack("<I", len(nodes))
    for kind, source, second, offset, second_offset, length, channel, node_channels in nodes:
        body += struct.pack("<BIIqqqbb", kind, source, second, offset, second_offset, length, channel, node_channels)
    body += struct.pack("<I", len(links)) + b"".join(struct.pack("<I", link) for link in links)
    body += b"OVJE"
    total = 16 + len(body)
    return b"OVJR" + struct.pack("<IQ", 1, total) + body


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "silence": record(2, [(SILENCE, 0, 0, 0, 0, 1000, 0, 2)], [0]),
        "views": record(2, [
            (SILENCE, 0, 0, 0, 0, 5000, 0, 2),
            (PART, 0, 0, 100, 0, 2000, 0, 2),
            (CHANNEL, 1, 0, 10, 0, 500, 1, 1),
            (MONO_TO_STEREO, 2, 0, 0, 0, 400, 0, 2),
            (SILENCE, 0, 0, 0, 0, 900, 0, 1),
            (DOUBLE, 2, 4, 5, 7, 300, 0, 2),
            (AS_STEREO, 0, 0, 0, 0, 50, 0, 2),
        ], [1, 3, 5, 6, 3], cues=[(0.5, "first"), (1.25, "second")]),
        "mono": record(1, [(SILENCE, 0, 0, 0, 0, 800, 0, 2), (STEREO_TO_MONO, 0, 0, 0, 0, 800, 0, 1)], [1, 1]),
        "stores": record(2, [(0, 0, 0, 0, 0, 100, 0, 2), (0, 1, 0, 0, 0, 50, 0, 1), (MONO_TO_STEREO, 1, 0, 0, 0, 50, 0, 2)],
                         [0, 2], stores=[(0, "ovtAAAAAA.tmp", 2, 100), (1, "/music/take.wav", 1, 50)]),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
