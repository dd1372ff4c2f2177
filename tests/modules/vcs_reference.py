#!/usr/bin/env python3
"""Writes vcs_reference.inc: the "vcs" sine oscillator worked out in float32
from its documented arithmetic, apart from the C++ code.

  table[i] = sinf(i * 0.0015339808f), 4096 entries;
  coarse(v) = v*0.156984993 - v*v*0.0004921093398 in double, then float;
  pitch = coarse + fine + logf(range) * 1.442695f, at most 14 (messages);
  scale = 4096 / rate; on samples 0, 201, 402 ... of each block
  increment = fast_exp2(pitch_mod1 * in1 + pitch) * scale;
  every sample phase = pitch_mod2*in2*0.001*scale + phase + increment,
  wrapped into [0, 4096) by whole turns; out = table[int(phase)].

It prints the first samples of a few scenes (golden samples) and, for the
crossing tests, the tone's frequency increment * rate / 4096 in Hz.

Run: python3 vcs_reference.py > vcs_reference.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from float32 import emit, f32 as F, fast_exp2, logf, sinf  # noqa: E402

RATE = 44100.0
TABLE = [sinf(F(float(i) * F(0.0015339808))) for i in range(4096)]


class Vcs:
    def __init__(self, rate=RATE):
        self.rate = F(rate)
        self.coarse = F(64 * 0.156984993 - 64 * 64 * 0.0004921093398)
        self.fine = 0.0
        self.range = 1.0
        self.pm1 = 1.0
        self.pm2 = 0.0
        self.phase = 0.0
        self.inc = 0.0
        self.update()

    def update(self):
        p = F(F(self.coarse + self.fine) + F(logf(self.range) * F(1.442695)))
        self.pitch = min(p, 14.0)

    def set_range(self, v):
        r = math.floor(F(v * F(0.2)))
        self.range = 0.5 if r == 0 else float(r)
        self.update()

    def set_pm2(self, v):
        d = F(v * F(0.007874016))
        self.pm2 = F(F(d * d) * 1000000.0)

    def increment(self, in1):
        scale = F(4096.0 / self.rate)
        return F(fast_exp2(F(F(self.pm1 * in1) + self.pitch)) * scale)

    def block(self, in1, in2):
        scale = F(4096.0 / self.rate)
        out = []
        for i in range(len(in1)):
            if i % 201 == 0:
                self.inc = self.increment(in1[i])
            dev = F(F(F(self.pm2 * in2[i]) * F(0.001)) * scale)
            ph = F(F(dev + self.phase) + self.inc)
            while ph >= 4096.0:
                ph = F(ph - 4096.0)
            while ph < 0.0:
                ph = F(ph + 4096.0)
            self.phase = ph
            out.append(TABLE[int(ph)])
        return out


def run(v, n, block, in1, in2):
    out = []
    for start in range(0, n, block):
        end = min(n, start + block)
        out += v.block([in1(i) for i in range(start, end)], [in2(i) for i in range(start, end)])
    return out


def main():
    print("// Written by vcs_reference.py: the vcs oscillator in float32.")
    n = 1200
    emit("kVcsFresh", run(Vcs(), n, 512, lambda i: 0.0, lambda i: 0.0))
    # Input 1 rises to +1 at sample 300 of a 1024-sample block: heard from
    # the step at 402, then from the next block's first sample.
    emit("kVcsInputStep", run(Vcs(), n, 1024, lambda i: 1.0 if i >= 300 else 0.0, lambda i: 0.0))
    # pitch_mod2 at 127 and input 2 at -1: about 1000 Hz down, so the phase
    # runs backwards through the wrap; input 1 wanders.
    v = Vcs()
    v.set_pm2(127)
    emit("kVcsBackwards", run(v, n, 256, lambda i: (i % 50) / 100.0, lambda i: -1.0))
    # Range position 0 (a half) with a deviation that goes up and down.
    v = Vcs()
    v.set_range(0)
    v.set_pm2(40)
    emit("kVcsHalfDeviation", run(v, n, 333, lambda i: 0.0, lambda i: ((i % 37) - 18) / 9.0))

    # The frequency in Hz each scene of the ten-second crossing tests plays.
    hz = []
    for in1, rng in ((0.0, None), (1.0, None), (-1.0, None), (0.0, 0)):
        v = Vcs()
        if rng is not None:
            v.set_range(rng)
        hz.append(v.increment(in1) * RATE / 4096.0)
    print("// Hz: fresh, input 1 at +1, input 1 at -1, range position 0.")
    print("static const double kVcsHz[4] = {%s};" % ", ".join("%.9g" % h for h in hz))


if __name__ == "__main__":
    main()
