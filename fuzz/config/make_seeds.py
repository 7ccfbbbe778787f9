#!/usr/bin/env python3
"""Writes the seed inputs of the config fuzzers into corpus/ (beside this
script) from the test fixtures. Inputs that the fuzzers find later are added
to corpus/ by hand; re-running this script only rewrites the seed-* files."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "tests", "config", "data")

# Operation bytes (see settings_file_fuzzer.cpp); name bytes index its stock
# names: 0 Communications, 1 QXComPort, 2 Logs, 3 LOGS, 4 Basename,
# 5 basename, 6 LogPath, 7 $test, 8 $TEST, 9/10 accented, 11 empty, 12 35
# characters, 13 36 characters.
READ, READ_INT, WRITE_STR, WRITE_INT, DELETE, LIST = range(6)


def read(s, k): return bytes([READ, s, k])
def read_int(s, k): return bytes([READ_INT, s, k])
def write_str(s, k, v: bytes): return bytes([WRITE_STR, s, k, len(v)]) + v
def write_int(s, k, v: int): return bytes([WRITE_INT, s, k]) + struct.pack("<i", v)
def delete(s, k): return bytes([DELETE, s, k])
def listing(): return bytes([LIST, 0, 0])


def settings_input(contents: bytes, ops: bytes) -> bytes:
    return struct.pack("<H", len(contents)) + contents + ops


MIXED = (read_int(0, 1) + read(3, 5) + write_str(2, 4, b"abc") + write_int(0, 1, 12) +
         read(2, 7) + delete(2, 7) + listing() + write_str(9, 12, b"") + read(10, 12) +
         write_str(2, 13, b"refused") + delete(0, 1) + read(2, 8))

seeds = {}
for name in sorted(os.listdir(DATA)):
    if name.endswith(".ini"):
        with open(os.path.join(DATA, name), "rb") as f:
            seeds["settings_file/seed-" + name[:-4]] = settings_input(f.read(), MIXED)
# A name taken from the input (byte 200 -> 200 % 41 = 36 bytes) and a value with a NUL.
seeds["settings_file/seed-input-names"] = settings_input(
    b"", write_str(2, 200, b"x" * 36) + bytes([WRITE_STR, 60]) + b"S" * (60 % 41) +
    bytes([4, 5]) + b"a\0b\0c" + read(2, 4))

for name in ("shapes.txt", "adsorbents.txt"):
    with open(os.path.join(DATA, name), "rb") as f:
        text = f.read()
    for chunk in (0, 3, 255):
        seeds["list_file/seed-%s-%d" % (name[:-4], chunk)] = bytes([chunk]) + text

for path, data in seeds.items():
    full = os.path.join(HERE, "corpus", path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)
