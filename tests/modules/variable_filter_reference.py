#!/usr/bin/env python3
"""Writes variable_filter_reference.inc: 3000 samples of vlowpass2,
vhighpass2, vlowpass4 and vbandpass2 for impulses at 0, 700, 1300 and 2100,
with a cutoff message at sample 500, a resonance message at 1100 (half way
through the cutoff's ramp), modulation input 2 at 0.5 from sample 1500 on
(depth 1) and input 3 at 0.25 from 2500 on (depth 0.5, inverted). Worked out
here apart from the modules' code, from what their documentation fixes:

- creation: w = 2 pi cutoff / rate (double, kept as float), damping
  ((r - 0.001) (-0.02) + 1) 0.99 + 0.0001, coefficients from w and d;
- a coefficient step when the countdown (from 10) is below 0, then every
  12th sample: the omega and damping ramps (100 steps) advance,
  x = in3 mod2 + in2 mod1, w = omega 2^x (fast_exp2) held at 2.8274333,
  theta = w sqrt(1 - d^2), A = e^(-d w), a1 = -2 A cos theta,
  a2 = e^(-2 d w), b0 = 1 + a1 + a2 or A cos(pi/2 - theta);
- the sections as the members' table gives them (low-pass on x1);
- the denormal guard's values are taken as 0 (the test empties the table).

Single precision throughout (F rounds each operation); expf, cosf from the
C library.

Run: python3 variable_filter_reference.py > variable_filter_reference.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from fast_math_reference import fast_exp2  # noqa: E402
from float32 import Ramp, cosf, expf, f32 as F, float_array  # noqa: E402

RATE = 44100
LENGTH = 3000
IMPULSES = (0, 700, 1300, 2100)
CUTOFF_AT, CUTOFF_POSITION = 500, 90
RESONANCE_AT, RESONANCE_POSITION = 1100, 110


class VFilter:
    def __init__(self, member, rate, cutoff, r):
        self.member = member
        self.fs = F(rate)
        w = F(2 * math.pi * F(cutoff) / self.fs)
        r = F(r)
        d = F(F(F(F(F(r - F(0.001)) * F(-0.02)) + 1.0) * F(0.99)) + F(0.0001))
        self.omega = Ramp(w)
        self.damping = Ramp(d)
        self.coefficients(w, d)
        self.x1 = self.u1 = self.u2 = self.y1 = self.y2 = 0.0
        self.mod1 = self.mod2 = 0.0
        self.inv = 1.0
        self.countdown = 10

    def coefficients(self, w, d):
        theta = F(w * F(math.sqrt(F(1.0 - F(d * d)))))
        a = expf(F(-d * w))
        self.a1 = F(F(-2.0 * a) * cosf(theta))
        self.a2 = expf(F(F(-2.0 * d) * w))
        if self.member == "vbandpass2":
            self.b0 = F(a * cosf(F(F(1.5707964) - theta)))
        else:
            self.b0 = F(F(1.0 + self.a1) + self.a2)

    # Messages.
    def cutoff(self, v):
        octaves = fast_exp2(F(F(v) * F(0.07874016)))
        if self.member == "vbandpass2":
            self.omega.start(F(octaves * 100.53096491487338 / self.fs))
        else:
            hz = F(16.0 * octaves)
            self.omega.start(F(2 * math.pi * hz / self.fs))

    def resonance(self, v):
        t = F(1.0 - F(F(v) * F(0.007874016)))
        self.damping.start(F(F(F(t * t) * F(0.99)) + F(0.0001)))

    def depth(self, v):
        return F((math.exp(0.02166084939 * v) - 1.0) * 0.3333333333)

    def invert(self, on):
        self.inv = -1.0 if on else 1.0
        if (on and self.mod2 > 0) or (not on and self.mod2 < 0):
            self.mod2 = -self.mod2

    def sample(self, x, in2, in3):
        if self.countdown < 0:
            self.countdown = 10
            self.omega.advance()
            self.damping.advance()
            m = F(F(in3 * self.mod2) + F(in2 * self.mod1))
            w = self.omega.current
            if m != 0.0:
                w = F(w * fast_exp2(m))
            if w > F(2.8274333):
                w = F(2.8274333)
            self.coefficients(w, self.damping.current)
        else:
            self.countdown -= 1
        b0, a1, a2 = self.b0, self.a1, self.a2
        if self.member == "vlowpass2":
            y = F(F(F(b0 * self.x1) - F(a1 * self.y1)) - F(a2 * self.y2))
            self.x1, self.y2, self.y1 = x, self.y1, y
            return y
        if self.member == "vhighpass2":
            low = F(F(F(b0 * self.x1) - F(a1 * self.y1)) - F(a2 * self.y2))
            self.x1, self.y2, self.y1 = x, self.y1, low
            return F(x - low)
        if self.member == "vlowpass4":
            y = F(F(F(b0 * self.u1) - F(a1 * self.y1)) - F(a2 * self.y2))
            u = F(F(F(b0 * self.x1) - F(a1 * self.u1)) - F(a2 * self.u2))
            self.x1, self.u2, self.u1, self.y2, self.y1 = x, self.u1, u, self.y1, y
            return y
        y = F(F(F(F(b0 * F(x - self.x1)) - F(a1 * self.y1)) - F(a2 * self.y2)) + 0.0)
        self.x1, self.y2, self.y1 = x, self.y1, y
        return y


def inputs(i):
    x = 1.0 if i in IMPULSES else 0.0
    return x, (0.5 if i >= 1500 else 0.0), (0.25 if i >= 2500 else 0.0)


def render(member):
    f = VFilter(member, RATE, 1000.0, 40.0)
    f.mod1 = f.depth(64)          # position 64: one octave per unit
    f.mod2 = F(f.depth(32) * f.inv)
    f.invert(True)
    out = []
    for i in range(LENGTH):
        if i == CUTOFF_AT:
            f.cutoff(CUTOFF_POSITION)
        if i == RESONANCE_AT:
            f.resonance(RESONANCE_POSITION)
        out.append(f.sample(*inputs(i)))
    return out


MEMBERS = ("vlowpass2", "vhighpass2", "vlowpass4", "vbandpass2")


def main():
    print("// Written by variable_filter_reference.py: the four variable filters over %d samples" % LENGTH)
    print("// at %d Hz from \"%d 64 1000 40\"; mod1 at position 64, mod2 at 32, inv on." % (RATE, RATE))
    print("static const int kVfilterLength = %d;" % LENGTH)
    print("static const int kVfilterImpulses[] = {%s};" % ", ".join(str(i) for i in IMPULSES))
    print("static const int kVfilterCutoffAt = %d, kVfilterCutoffPosition = %d;" % (CUTOFF_AT, CUTOFF_POSITION))
    print("static const int kVfilterResonanceAt = %d, kVfilterResonancePosition = %d;"
          % (RESONANCE_AT, RESONANCE_POSITION))
    for member in MEMBERS:
        print(float_array("k_" + member, render(member)))


if __name__ == "__main__":
    main()
