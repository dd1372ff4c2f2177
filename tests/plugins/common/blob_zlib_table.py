#!/usr/bin/env python3
"""Prints blob_zlib_table.inc: for each input the header a packed blob must
carry and the length and CRC-32 of the stream zlib.compress makes of it, so
the blob tests compare our packing with Python's zlib.

Inputs are made the same way in the test: "abc" with its NUL, one byte,
1,234,567 bytes of the linear congruential sequence below, 10 MB of zeros.
"""
import zlib


def lcg_bytes(n, seed=12345):
    out = bytearray(n)
    x = seed
    for i in range(n):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = x >> 24
    return bytes(out)


CASES = [
    ("abc_nul", 0, b"abc\0"),
    ("one_byte", 1, b"\x2a"),
    ("random", 2, lcg_bytes(1234567)),
    ("zeros", 3, bytes(10_000_000)),
]

print("// Made by blob_zlib_table.py from Python's zlib; do not edit.")
print("// {name, input kind, input size, header, stream length, stream CRC-32}")
for name, kind, data in CASES:
    stream = zlib.compress(data)
    assert zlib.decompress(stream) == data
    header = ("KYTZ %d" % len(data)).ljust(16)
    print('{"%s", %d, %du, "%s", %du, 0x%08xu},' % (name, kind, len(data), header, len(stream), zlib.crc32(stream)))
