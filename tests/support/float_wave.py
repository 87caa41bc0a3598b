"""Float WAVE files for the command-line tests, written and read with
struct and numpy, independently of the editor; and sox's own decode."""
import struct
import subprocess

import numpy as np


def write_float_wave(path, samples, rate):
    """Interleaved float32 frames (an array of frames × channels) as a
    WAVE_FORMAT_IEEE_FLOAT file."""
    channels = samples.shape[1]
    data = samples.astype("<f4").tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    with open(path, "wb") as file:
        file.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        file.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        file.write(b"data" + struct.pack("<I", len(data)) + data)


def read_float_wave(path):
    """The frames of a 32-bit float WAVE file, plain or extensible."""
    with open(path, "rb") as file:
        whole = file.read()
    assert whole[:4] == b"RIFF" and whole[8:12] == b"WAVE"
    at, channels, data = 12, None, None
    while at + 8 <= len(whole):
        kind, size = whole[at:at + 4], struct.unpack("<I", whole[at + 4:at + 8])[0]
        body = whole[at + 8:at + 8 + size]
        if kind == b"fmt ":
            tag, channels, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            assert (tag, bits) in ((3, 32), (0xFFFE, 32)), (tag, bits)
        elif kind == b"data":
            data = body
        at += 8 + size + (size & 1)
    return np.frombuffer(data, dtype="<f4").reshape(-1, channels)


def sox_samples(path, channels):
    """sox's own decode of a file, as frames × channels float32."""
    raw = subprocess.run(["sox", "-D", path, "-t", "f32", "-"], check=True, stdout=subprocess.PIPE).stdout
    return np.frombuffer(raw, dtype="<f4").reshape(-1, channels)
