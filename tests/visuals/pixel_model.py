#!/usr/bin/env python3
"""Fade and dim of every 5-6-5 pixel, worked out per colour component.

Writes 65536 little-endian 16-bit pixels for the fade, then 65536 for the dim,
to standard output.
"""
import struct
import sys


def components(p):
    return (p >> 11) & 31, (p >> 5) & 63, p & 31


def pack(r, g, b):
    return (r << 11) | (g << 5) | b


def fade(p):
    r, g, b = components(p)
    return pack(r // 2, g // 2, b // 2)


def dim(p):
    r, g, b = components(p)
    return pack(max(r - 1, 0), max(g - 1, 0), max(b - 1, 0))


out = sys.stdout.buffer
out.write(struct.pack("<65536H", *(fade(p) for p in range(65536))))
out.write(struct.pack("<65536H", *(dim(p) for p in range(65536))))
