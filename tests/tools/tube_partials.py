#!/usr/bin/env python3
"""Prints the resonances a wave-guide tube should have, computed apart from
the engine from the element library's rule: a section of length L at rate
fs carries a wave from end to end in a = trunc(L / (343.54 / fs)) samples
(343.54 and the quotient in float32). A tube driven by a pressure source at
one end and closed at the other rings at odd multiples of fs / (4a); open at
the other end, at multiples of fs / (2a); sections in series add their a.

Usage: tube_partials.py closed|open RATE LENGTH [LENGTH ...] COUNT
Output: the summed a, then COUNT partial frequencies in Hz.
"""
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def samples(length, rate):
    d = f32(f32(343.54) / f32(rate))
    return int(f32(f32(length) / d))


def main():
    ending, rate = sys.argv[1], int(sys.argv[2])
    lengths = [float(x) for x in sys.argv[3:-1]]
    count = int(sys.argv[-1])
    a = sum(samples(length, rate) for length in lengths)
    if ending == "closed":
        partials = [(2 * k + 1) * rate / (4.0 * a) for k in range(count)]
    else:
        partials = [(k + 1) * rate / (2.0 * a) for k in range(count)]
    print(a, " ".join("%.6f" % f for f in partials))


main()
