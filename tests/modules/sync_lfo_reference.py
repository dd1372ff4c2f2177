#!/usr/bin/env python3
"""Writes sync_lfo_reference.inc: the "sync_lfo" worked out in float32 from
its documented arithmetic, apart from the C++ code (the C library's rand
for the random wave).

Per sample: the reset (request or a rising input 2 through its latch); the
own clock (counter += 1, a level change when it exceeds the half period
30 * rate / (tempo * 240), which is then subtracted) or input 1; at a rising
edge (through the edge latch) increment = (1 - phase) / ((S - count) *
samples since edge), or at count S a new cycle (phase 0, increment
1 / (S * samples since edge), a new random value rand() * 2^-30 - 1); a
negative or NaN increment gives phase 1 and increment 0; then the wave from
the phase while it is below 1, and phase += increment.

Run: python3 sync_lfo_reference.py > sync_lfo_reference.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from float32 import emit, f32 as F, libc  # noqa: E402

DIVISIONS = [0.25, 0.5, 1, 4 / 3, 2, 8 / 3, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 20, 24, 28, 32, 48, 64]


class SyncLfo:
    def __init__(self, rate=44100.0, coarse=120, fine=0, steps=7, wave=0, polarity=0, width=64, source=0):
        self.rate = F(rate)
        self.source, self.wave = source, wave
        tempo = F(F(coarse) + F(F(fine) * F(0.1)))
        self.half = F(F(30.0 * self.rate) / F(tempo * 240.0))
        self.ticks = int(F(60.0 * F(DIVISIONS[steps])))
        self.amp = -1.0 if polarity == 1 else 1.0
        w = F(width)
        self.threshold = F(F(w * F(0.00708661415)) + F(0.05))
        self.fraction = F(w * F(0.00787401572))
        self.fall = F(-2.0 / self.fraction) if self.fraction else -math.inf
        self.rise = F(2.0 / F(1.0 - self.fraction)) if self.fraction != 1.0 else math.inf
        self.offset = F(-1.0 - F(self.rise * self.fraction))
        self.phase = self.inc = 0.0
        self.since = self.count = 0
        self.random = 0.0
        self.latch_in = self.request = 0
        self.level = 0.0
        self.edge_latch = 0
        self.counter = 0.0
        self.last = 0.0
        self.cycle_starts = []
        self.t = 0

    def value(self, p):
        a = self.amp
        if self.wave == 1:
            return a if p <= self.threshold else -a
        if self.wave == 2:
            x = F(p - 0.25)
            w = F(x - math.floor(x))
            c = F(F(F(F(F(20.785267) * w) * w) * w) - F(F(F(31.177902) * w) * w))
            return F(F(c + F(F(10.392633) * w)) * a)
        if self.wave == 3:
            return self.random
        if p < self.fraction:
            return F(F(F(self.fall * p) + 1.0) * a)
        return F(F(F(self.rise * p) + self.offset) * a)

    def step(self, in1=0.0, in2=0.0):
        out2 = 0.0
        if self.request:
            out2, self.request, self.phase, self.count = 1.0, 0, 0.0, 0
        elif in2 >= F(0.1):
            if not self.latch_in:
                out2, self.latch_in, self.phase, self.count = 1.0, 1, 0.0, 0
        else:
            self.latch_in = 0
        if self.source == 0:
            self.counter = F(self.counter + 1.0)
            if self.counter > self.half:
                self.level = 0.0 if self.level > 0.5 else 1.0
                self.counter = F(self.counter - self.half)
        else:
            self.level = in1
        low = self.level < F(0.1)
        if self.edge_latch and low:
            self.edge_latch = 0
            self.since += 1
        elif not low and not self.edge_latch:
            since = F(self.since)
            if self.count < self.ticks:
                d = F(F(self.ticks - self.count) * since)
                self.inc = F(F(1.0 - self.phase) / d) if d else (math.inf if self.phase < 1 else math.nan)
                self.count += 1
            else:
                self.phase = 0.0
                d = F(self.ticks * since)
                self.inc = F(1.0 / d) if d else math.inf
                self.count = 1
                self.random = F(F(libc.rand() * F(9.31322575e-10)) - 1.0)
                self.cycle_starts.append(self.t)
            if self.inc < 0 or math.isnan(self.inc):
                self.phase, self.inc = 1.0, 0.0
            self.edge_latch, self.since = 1, 1
        else:
            self.since += 1
        if self.phase < 1.0:
            self.last = self.value(self.phase)
            self.phase = F(self.phase + self.inc)
        self.t += 1
        return self.level, out2, self.last


def main():
    print("// Written by sync_lfo_reference.py: the sync_lfo in float32.")
    # 120 BPM at 44.1 kHz, the default division (a beat): the samples where
    # a new cycle begins, over five seconds.
    lfo = SyncLfo()
    for _ in range(5 * 44100):
        lfo.step()
    starts = lfo.cycle_starts
    print("static const int kSyncLfoCycleStarts[%d] = {%s};" % (len(starts), ", ".join(map(str, starts))))
    # The four waves on a fast cycle (999.9 BPM, 15 ticks), reset by input 2
    # at 700 and by a request at 1300 (the test sends the message before
    # that sample's block).
    scenes = [("Triangle", dict(wave=0, width=30)), ("Square", dict(wave=1, width=100)),
              ("Sine", dict(wave=2, polarity=1)), ("Random", dict(wave=3, polarity=1))]
    for name, kw in scenes:
        libc.srand(5)
        lfo = SyncLfo(coarse=999, fine=9, steps=0, **kw)
        out = []
        for t in range(1600):
            if t == 1300:
                lfo.request = 1
            out.append(lfo.step(0.0, 1.0 if 700 <= t < 720 else 0.0)[2])
        emit("kSyncLfo" + name, out)


if __name__ == "__main__":
    main()
