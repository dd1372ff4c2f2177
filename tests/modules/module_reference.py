#!/usr/bin/env python3
"""Writes module_reference.inc: the first samples of the vco, lfo, noise, adsr
and adar modules for fixed scenarios, computed here apart from the modules'
code from the arithmetic their documentation fixes: single precision where it
says float (every operation rounded to float32 with F), double where it says
double, logf/expf from the C library and rand() from the C library seeded
with srand, as the modules use them.

Where the documentation leaves an evaluation order open (the terms of a
polynomial), this script evaluates left to right with powers built up as
p2 = p*p, p3 = p2*p, ...

Run: python3 module_reference.py > module_reference.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from float32 import Ramp, f32 as F, float_array, libc, libm, lit_hex, trunc  # noqa: E402


# ---------------------------------------------------------------- vco ----

SINC = []
for i in range(385):
    x = F(F(i) / 32.0 - 6.0)
    if x == 0.0:
        SINC.append(1.0)
    else:
        w = (math.cos(x * 0.48332194670612205) + 1.0) * 0.5
        SINC.append(F(w * (math.sin(math.pi * x) / (math.pi * x))))


def P2(x):
    f, n = math.modf(x)
    f = F(f)
    if f < 0:
        n -= 1
        f = F(f + 1.0)
    y = F(f * 0.6931471805599453)
    y2 = F(y * y)
    y3 = F(y2 * y)
    poly = F(F(F(1.0 + y) + F(0.5 * y2)) + F(F(0.200064) * y3))
    return F(math.ldexp(poly, int(n)))


class Edge:
    def __init__(self):
        self.amp = 0.0
        self.pos = 0.0
        self.frac = 0.0
        self.idx = 0
        self.gap = 0.0
        self.gap_index = 0
        self.next = None

    def arm(self, p):
        self.pos = p
        f, i = math.modf(32.0 * p)
        i = int(i)
        f = F(f)
        if f < 0:
            i -= 1
            f = F(f + 1.0)
        self.idx = i
        self.frac = f

    def read(self):
        i = self.idx
        if i < 0 or i > 383:
            return 0.0
        f = self.frac
        return F(self.amp * F(F(f * SINC[i + 1]) + F(F(1.0 - f) * SINC[i])))

    def advance(self):
        self.idx += 32
        self.pos = F(self.pos + 1.0)


class Vco:
    def __init__(self, fs):
        self.fs = F(fs)
        self.log2 = F(libm.logf(self.fs) * 1.4426950408889634)
        self.coarse = F(8.031329)
        self.fine = 0.0
        self.range = 0.0
        self.base = Ramp(P2(F(self.log2 - self.coarse)))
        self.pw = Ramp(F(0.2))
        self.fm1 = 0.0
        self.fm2 = 0.0
        self.pwm = 0.0
        self.y = 0.0
        self.P = F(self.fs * F(0.0038223378))
        self.edges = [Edge() for _ in range(4)]
        for k in range(4):
            self.edges[k].next = self.edges[(k + 1) % 4]
            self.edges[k].gap_index = k % 2
        self.current = self.edges[0]
        self.wave = 1
        self.install_pulse_edges([1.0, -1.0, 1.0, -1.0])
        self.gaps = [F(F(0.2) * self.P), F(F(1.0 - F(0.2)) * self.P)]
        self.countdown = 20
        self.phase = 0.0
        self.inc = 0.0
        self.d = 0.0
        self.offset = 0.0
        self.message(5, 64)

    def install_pulse_edges(self, amps):
        for e, a in zip(self.edges, amps):
            e.amp = a
            e.gap = 1.0
        # Edge 1 starts; the others wait for the scheduling to arm them
        # (a parked edge never sounds before it is armed again), and the
        # block scheduling starts from edge 1.
        self.edges[0].arm(-1.0)
        for e in self.edges[1:]:
            e.arm(-33554432.0)
        self.current = self.edges[0]
        self.y = 0.0

    def install(self, wave):
        self.wave = wave
        self.countdown = 0
        if wave == 0:
            self.phase = 0.0
            self.y = 0.0
        elif wave == 1:
            self.install_pulse_edges([1.0, -1.0, 1.0, -1.0])
        elif wave == 2:
            self.install_pulse_edges([1.0, 1.0, 1.0, 1.0])

    def retune(self):
        self.base.start(P2(F(F(F(self.log2 - self.coarse) - self.fine) - self.range)))

    def message(self, index, v):
        v = F(v)
        if index == 1:
            self.coarse = F(0.156984993 * v - 0.0004921093398 * v * v)
        elif index == 2:
            if v >= 64:
                d = F(F(v - 64.0) / 64.0)
                self.fine = F(F(d * d) * 0.25)
            else:
                d = F(F(64.0 - v) / 64.0)
                self.fine = -F(F(d * d) * 0.25)
        elif index == 3:
            self.range = F(min(max(v, 0.0), 4.0) - 2.0)
        elif index == 4:
            self.install(trunc(v))
        elif index == 5:
            self.fm1 = F(v / 64.0)
        elif index == 6:
            self.fm2 = F(v / 64.0)
        elif index == 7:
            self.pw.start(F(F(v + 10.0) * F(0.003649635)))
        elif index == 8:
            self.pwm = F(v * F(0.007874016))
        if index in (1, 2, 3):
            self.retune()

    def due(self):
        c = self.countdown
        self.countdown = c - 1
        if c <= 0:
            self.countdown = 20
            return True
        return False

    def common(self, in1, in2, width):
        self.base.advance()
        if width:
            self.pw.advance()
        m = P2(F(F(in1 * self.fm1) + F(in2 * self.fm2)))
        self.P = F(self.base.current / m)
        return m

    def g_raw(self, in3):
        return F(F(self.P * self.pw.current) * F(F(F(F(0.8) * self.pwm) * in3) + 1.0))

    def per_sample_gaps(self, in3):
        g = max(self.g_raw(in3), F(1.1))
        rest = F(self.P - g)
        for e, gap in zip(self.edges, (g, rest, g, rest)):
            e.gap = gap

    def sum_edges(self):
        s = self.edges[0].read()
        for e in self.edges[1:]:
            s = F(s + e.read())
        return s

    def read_then_advance(self):
        s = self.sum_edges()
        for e in self.edges:
            e.advance()
        return s

    def advance_then_read(self):
        for e in self.edges:
            e.advance()
        return self.sum_edges()

    def schedule_block(self, gap):
        c = self.current
        diff = F(c.pos - gap)
        if diff >= 0:
            c.next.arm(-1.0)
            self.current = c.next
        elif diff >= -1:
            c.next.arm(diff)
            self.current = c.next

    def schedule_per_sample(self):
        armed = False
        for e in self.edges:
            if 0 <= e.pos < 1:
                e.next.arm(F(e.pos - e.gap))
                armed = True
        return armed

    def sine_out(self):
        p = F(self.phase + self.inc)
        p = F(p - math.floor(p))
        self.phase = p
        p2 = F(p * p)
        p3 = F(p2 * p)
        p4 = F(p3 * p)
        p5 = F(p4 * p)
        a = F(F(F(121.88526) * p4) - F(F(85.31969) * p3))
        a = F(a - F(F(48.754105) * p5))
        return F(a + F(F(6.094263) * F(p + p2)))

    def tick(self, in1, in2, in3):
        w = self.wave
        if w == 3:
            return F(F(F(libc.rand()) * F(-8.381903e-10)) + F(0.9))
        if self.due():
            if w == 0:
                m = self.common(in1, in2, False)
                self.inc = F(m / self.base.current)
            elif w in (1, 4):
                self.common(in1, in2, True)
                self.per_sample_gaps(in3)
            elif w == 2:
                self.common(in1, in2, True)
                for e in self.edges:
                    e.gap = self.P
                self.d = F(1.107 / self.P)
        if w == 0:
            return self.sine_out()
        s = self.advance_then_read()
        if self.schedule_per_sample() and w == 2:
            self.offset = self.d
        if w == 1:
            self.y = F(s + 0.999995 * self.y)
            return self.y
        if w == 2:
            self.y = F((s - self.offset) + 0.9995 * self.y)
            return self.y
        return s

    def block_sample(self, in1, in2, in3):
        w = self.wave
        if w in (0, 3, 4):
            return self.tick(in1, in2, in3)   # the block form is the same sample by sample
        if self.due():
            if w == 1:
                self.common(in1, in2, True)
                P = self.P
                g = self.g_raw(in3)
                if g <= F(P - 4.0):
                    g = max(g, 4.0)
                else:
                    g = F(P - 4.0)
                self.gaps = [F(P - g), g]
            else:
                self.common(in1, in2, False)
                self.d = F(1.0 / self.P)
        gap = self.gaps[self.current.gap_index] if w == 1 else self.P
        self.schedule_block(gap)
        s = self.read_then_advance()
        if w == 1:
            self.y = F(s + F(F(0.99999499) * self.y))
        else:
            self.y = F(F(s - self.d) + F(F(0.9995) * self.y))
        return self.y


def vco_inputs(case, i):
    """The input values of sample i; kept in step with the C++ test."""
    if case == "modulated":
        return F(F(i % 64) / 64.0), F(-0.25), F(F(F(i % 48) / 48.0) - 0.5)
    return 0.0, 0.0, 0.0


def vco_render(case, messages, n, block):
    v = Vco(44100)
    for index, value in messages:
        v.message(index, value)
    out = []
    for i in range(n):
        ins = vco_inputs(case, i)
        out.append(v.block_sample(*ins) if block else v.tick(*ins))
    return out


# ---------------------------------------------------------------- lfo ----

class Lfo:
    def __init__(self, fs):
        self.fs = F(fs)
        self.freq = 1.0
        self.inc = F(1.0 / self.fs)
        self.phase = 0.0
        self.y = 1.0
        self.runs = 0   # a new lfo runs the triangle
        self.countdown = 2500
        self.flag = 0
        self.leds = []

    def message(self, index, v):
        v = F(v)
        if index == 1:
            self.freq = F(F(0.15) * libm.expf(F(v * F(0.03819241))))
            self.inc = F(self.freq / self.fs)
        elif index == 2:
            t = trunc(v)
            self.runs = t if t in (1, 2, 3) else 0

    def sample(self, i):
        p, a, y = self.phase, self.inc, self.y
        w = self.runs
        if w == 0:
            p = F(p + a)
            if p < 0.5:
                y = F(y - F(4.0 * a))
            elif p >= 1:
                y = 1.0
                p = F(p - 1.0)
            else:
                y = F(y + F(4.0 * a))
        elif w == 1:
            p = F(p + a)
            y = 1.0
            if p >= 0.5:
                if p >= 1:
                    p = F(p - 1.0)
                else:
                    y = -1.0
        elif w == 2:
            p = F(p + a)
            if p > 1:
                p = F(p - 1.0)
            p2 = F(p * p)
            p3 = F(p2 * p)
            y = F(F(F(F(20.785267) * p3) - F(F(31.177902) * p2)) + F(F(10.392633) * p))
        else:
            p = F(p + a)
            if p > 1:
                p = F(p - 1.0)
                y = F(1.0 + F(F(libc.rand()) * -(2.0 ** -30)))
        self.phase, self.y = p, y
        c = self.countdown
        self.countdown = c - 1
        if c < 0:
            self.countdown = 2500
            if p >= 0.5 and not self.flag:
                self.flag = 1
                self.leds.append((i, 3, 0))
                self.leds.append((i, 4, 1))
            elif p < 0.5 and self.flag:
                self.flag = 0
                self.leds.append((i, 3, 1))
                self.leds.append((i, 4, 0))
        return y


def lfo_render(messages, n, step=1):
    lfo = Lfo(44100)
    for index, value in messages:
        lfo.message(index, value)
    out = [lfo.sample(i) for i in range(n)]
    return out[::step], lfo.leds


# ----------------------------------------------------------- envelopes ----

TWO_PI = F(6.2831855)


class Segments:
    """Both segment kinds; `linear` chooses the one the operations run."""

    def __init__(self, linear):
        self.linear = linear
        self.level = self.ltarget = self.lstep = 0.0
        self.lleft = 0
        self.ey = self.etarget = self.a = self.am1 = 0.0
        self.eleft = 0

    def start(self, target, seconds, fs):
        length = F(F(seconds) * fs)
        n = trunc(length)
        if self.linear:
            self.ltarget = target
            if n > 0:
                self.lstep = F(F(target - self.level) / F(n))
                self.lleft = n
            else:
                self.level = target
                self.lleft = 0
        else:
            self.etarget = target
            if n > 0:
                self.a = F(TWO_PI / length)
                self.am1 = F(self.a - 1.0)
                self.eleft = n
            else:
                self.ey = target
                self.eleft = 0

    def step(self):
        """One step; False when the segment had no samples left."""
        if self.linear:
            if self.lleft <= 0:
                return False
            self.level = F(self.level + self.lstep)
            self.lleft -= 1
        else:
            if self.eleft <= 0:
                return False
            self.ey = F(F(self.etarget * self.a) - F(self.ey * self.am1))
            self.eleft -= 1
        return True

    def finish(self):
        """The visit after a segment's last step: both kinds land on the target."""
        if self.linear:
            self.level = self.ltarget
        else:
            self.ey = self.etarget

    def set(self, v):
        if self.linear:
            self.level = v
        else:
            self.ey = v

    def follow(self, v):
        if self.linear:
            self.level = self.ltarget = v
        else:
            self.ey = self.etarget = v

    def out(self):
        return self.level if self.linear else self.ey


GATE = F(0.1)


def adsr_render(linear, fs, a, d, s, r, gate):
    seg = Segments(linear)
    fs = F(fs)
    s = F(s)
    state = 4
    out, states = [], []
    for g in gate:
        if state == 1:
            if g <= GATE:
                seg.start(0.0, r, fs)
                state = 4
            elif not seg.step():
                seg.finish()
                seg.start(s, d, fs)
                state = 2
        elif state == 2:
            if g <= GATE:
                seg.start(0.0, r, fs)
                state = 4
            elif not seg.step():
                seg.set(s)
                state = 3
        elif state == 3:
            if g < GATE:
                seg.start(0.0, r, fs)
                state = 4
            else:
                seg.follow(s)
        else:
            if not g < GATE:
                seg.start(1.0, a, fs)
                state = 1
            elif not seg.step():
                seg.finish()
        out.append(seg.out())
        states.append(state)
    return out, states


def adar_render(linear, block, hold, fs, a, r, gate):
    seg = Segments(linear)
    fs = F(fs)
    state = 4
    out, states = [], []
    for g in gate:
        if state == 1:
            if g <= GATE:
                seg.start(0.0, r, fs)
                state = 4
            elif not seg.step():
                seg.finish()
                if hold:
                    state = 3
                else:
                    seg.start(0.0, r, fs)
                    state = 4
        elif state == 3:
            if g < GATE:
                seg.start(0.0, r, fs)
                state = 4
        elif not block:
            if not g < GATE:
                seg.start(1.0, a, fs)
                state = 1
            elif not seg.step():
                seg.finish()
        elif state == 4:
            if not seg.step():
                seg.finish()
            if g < GATE:
                state = 5
        else:
            if g < GATE:
                if not seg.step():
                    seg.finish()
            else:
                seg.start(1.0, a, fs)
                state = 1
        out.append(seg.out())
        states.append(state)
    return out, states


def envelope_gate(i):
    """The gate the C++ test feeds: high from sample 10 to 139, exactly 0.1 at 140..149, then low."""
    if 10 <= i < 140:
        return 1.0
    if 140 <= i < 150:
        return F(0.1)
    return 0.0


# -------------------------------------------------------------- output ----

def array(name, values):
    return float_array(name, values, 4, lit_hex)


def int_array(name, values):
    lines = ["static const int %s[%d] = {" % (name, len(values))]
    for k in range(0, len(values), 16):
        lines.append("    " + ", ".join(str(v) for v in values[k:k + 16]) + ",")
    lines.append("};")
    return "\n".join(lines)


def main():
    print("// Generated by module_reference.py; do not edit.")
    print("// vco at 44100 Hz, first %d samples; messages as (index, position)." % 256)
    N = 256
    cases = [
        ("Pulse", "still", []),
        ("Sine", "still", [(4, 0)]),
        ("Sawtooth", "still", [(4, 2)]),
        ("ImpulsesAfterSawtooth", "still", [(4, 2), (4, 4)]),
        ("ImpulsesAfterPulse", "still", [(4, 1), (4, 4)]),
        # coarse 100, fine 80, range 3, pulse width 100, pwm 127, freq_mod2 32
        ("PulseModulated", "modulated", [(1, 100), (2, 80), (3, 3), (7, 100), (8, 127), (6, 32)]),
        ("SawtoothModulated", "modulated", [(4, 2), (1, 100), (2, 40), (3, 3), (6, 32)]),
    ]
    for name, case, messages in cases:
        print("// %s: %s" % (name, messages))
        print(array("kVco%sTick" % name, vco_render(case, messages, N, False)))
        print(array("kVco%sBlock" % name, vco_render(case, messages, N, True)))
    libc.srand(7)
    print("// vco noise after srand(7)")
    print(array("kVcoNoise", vco_render("still", [(4, 3)], 64, False)))
    libc.srand(7)
    noise = [F(F(F(libc.rand()) * F(-8.381903e-10)) + F(0.9)) for _ in range(64)]
    print("// noise module after srand(7)")
    print(array("kNoise", noise))

    print("// lfo at 44100 Hz: every 100th of the first 20000 samples")
    for name, messages in (("New", []), ("Triangle", [(2, 0), (1, 90)]), ("Square", [(2, 1), (1, 90)]),
                           ("Sine", [(2, 2), (1, 90)])):
        out, leds = lfo_render(messages, 20000, 100)
        print("// %s: %s" % (name, messages))
        print(array("kLfo%s" % name, out))
        flat = [x for led in leds for x in led]
        print(int_array("kLfo%sLeds" % name, flat or [-1]))
    print("// lfo frequency reports for positions 0..127: parameter 1 and parameter 5")
    p1, p5 = [], []
    for v in range(128):
        f = F(F(0.15) * libm.expf(F(F(v) * F(0.03819241))))
        p1.append(trunc(F(F(math.log2(F(F(6.6666665) * f))) * F(18.148819))))
        p5.append(trunc(F(15.0 * f)))
    print(int_array("kLfoFrequencyPosition", p1))
    print(int_array("kLfoFrequencyDigits", p5))
    libc.srand(11)
    out, _ = lfo_render([(2, 3), (1, 127)], 20000, 100)
    print("// lfo random at position 127 after srand(11)")
    print(array("kLfoRandom", out))

    gate = [envelope_gate(i) for i in range(200)]
    print("// adsr at 1000 Hz: attack 0.02 s, decay 0.03 s, sustain 0.5, release 0.025 s; gate from 10 to 149")
    for kind, linear in (("Linear", True), ("Exponential", False)):
        out, states = adsr_render(linear, 1000, 0.02, 0.03, 0.5, 0.025, gate)
        print(array("kAdsr%s" % kind, out))
        print(int_array("kAdsr%sStates" % kind, states))
    print("// adar at 1000 Hz: attack 0.02 s, release 0.025 s; same gate")
    for kind, linear in (("Linear", True), ("Exponential", False)):
        for form, block in (("Tick", False), ("Block", True)):
            for mode, hold in (("Ad", 0), ("Ar", 1)):
                out, states = adar_render(linear, block, hold, 1000, 0.02, 0.025, gate)
                print(array("kAdar%s%s%s" % (kind, form, mode), out))
                print(int_array("kAdar%s%s%sStates" % (kind, form, mode), states))


if __name__ == "__main__":
    main()
