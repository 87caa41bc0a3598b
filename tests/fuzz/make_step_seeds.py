#!/usr/bin/python3
"""Seeds for stored_steps_fuzz: an effect step's field lines for each of the
editor's effects, and one record of each edit, formula and crossfade form."""
import os
import struct
import sys

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)


def write(name, data):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


for index in range(32):
    write(f"effect-{index}", bytes([0, index]) + b"delay=0.25\nechoes=3\nstereo=1\n")


def position(unit, value, origin):
    return struct.pack("<BdI", unit, value, origin)


edit = b"\x01"
write("selection", edit + struct.pack("<ii", 0, 26) + position(0, 1.5, 0) + position(2, 100, 2))
write("percent", edit + struct.pack("<ii", 0, 26) + position(1, 10, 1) + position(1, 90, 0))
write("silence", edit + struct.pack("<iid", 9, 8, 0.25))
write("mix", edit + struct.pack("<iid", 8, 8, 0.5))
write("delete", edit + struct.pack("<i", 5))
text = b"sin(2*pi*f*t)*x"
write("formula", edit + struct.pack("<ii5dBi", 11, 45 + len(text), 0, 0, 440, 0.5, 0, 1, -1) + text)
write("crossfade", edit + struct.pack("<iidiiB", 12, 17, 0.5, 1, 2, 1))
