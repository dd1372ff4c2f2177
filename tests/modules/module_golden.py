#!/usr/bin/env python3
"""Writes module_golden.inc: inputs and the expected first samples of the
filter, gain, vca, volume and level modules, computed here apart from the
engine from the modules' difference equations and laws, every operation
rounded to float32 as the modules compute in single precision (double where
the law says double; expf, cosf, sinf from the C library, as the modules call
them). Also the analytic magnitude responses of the filters' difference
equations for the frequency-response spot checks, and the level meter's posts.

Run: python3 module_golden.py > module_golden.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from float32 import Ramp, add, cosf, div, emit, expf, f32, lit_decimal as lit, mul, sinf, sqrtf, sub  # noqa: E402

TWO_PI = f32(6.2831855)
LN2 = f32(0.69314718)


def emit_int(name, value):
    print("static const int %s = %d;" % (name, value))


def noise(n, seed):
    """Deterministic test signal in [-1, 1), rounded to float32."""
    out = []
    s = seed
    for _ in range(n):
        s = (s * 1103515245 + 12345) % (1 << 31)
        out.append(f32(s / float(1 << 30) - 1.0))
    return out


# Ramps (filters: 100 steps; gains: 4000) ----------------------------------
# Cutoff and resonance laws -------------------------------------------------
def pow2(x):
    """1 + e + e^2/2 + 0.200064 e^3 with e = frac(x) ln 2, scaled by 2^floor(x)."""
    whole = math.floor(x)
    f = sub(x, whole)
    e = mul(f, LN2)
    p = add(add(add(1.0, e), mul(mul(e, e), 0.5)), mul(mul(mul(f32(0.200064), e), e), e))
    return f32(math.ldexp(p, int(whole)))


def damping_from_position(v):
    t = sub(1.0, mul(v, f32(0.007874016)))
    return clamp_d(add(mul(mul(t, t), f32(0.99)), f32(0.0001)))


def damping_from_rho(rho):
    return clamp_d(add(mul(add(mul(sub(rho, f32(0.001)), f32(-0.02)), 1.0), f32(0.99)), f32(0.0001)))


def clamp_d(d):
    return min(max(d, f32(0.0001)), 1.0)


def poles(w, d):
    r = expf(mul(-d, w))
    theta = mul(sqrtf(sub(1.0, mul(d, d))), w)
    b1 = mul(mul(-2.0, r), cosf(theta))
    b2 = expf(mul(mul(-2.0, d), w))
    return r, theta, b1, b2


# First-order filters ---------------------------------------------------------
def lowpass1(fs, fc, xs):
    a = div(mul(TWO_PI, fc), fs)
    if not a <= 1.0:
        a = 1.0
    b = sub(a, 1.0)
    y, out = 0.0, []
    for x in xs:
        y = sub(mul(a, x), mul(b, y))
        out.append(y)
    return out


def highpass1_coefficients(fs, fc):
    u = mul(f32(2.0 * math.pi * fc / fs), 0.5)
    return div(1.0, add(1.0, u)), sub(u, 1.0)


def highpass1(fs, fc, xs):
    g, k = highpass1_coefficients(fs, fc)
    x1 = y1 = 0.0
    out = []
    for x in xs:
        y = mul(sub(sub(x, x1), mul(k, y1)), g)
        x1, y1 = x, y
        out.append(y)
    return out


# Second-order filters ------------------------------------------------------
class Lowpass2:
    def __init__(self, fs, fc, rho):
        self.fs, self.fc = f32(fs), f32(fc)
        self.w = Ramp(div(mul(TWO_PI, self.fc), self.fs), 100)
        self.d = Ramp(damping_from_rho(f32(rho)), 100)
        self.coefficients()
        self.x1 = self.y1 = self.y2 = 0.0
        self.countdown = 10

    def coefficients(self):
        _, _, self.b1, self.b2 = poles(self.w.current, self.d.current)
        self.c0 = add(add(1.0, self.b1), self.b2)

    def cutoff_message(self, v):
        self.fc = mul(16.0, pow2(mul(v, f32(0.07874016))))
        self.w.start(div(mul(TWO_PI, self.fc), self.fs))

    def resonance_message(self, v):
        self.d.start(damping_from_position(f32(v)))

    def run(self, xs):
        out = []
        for x in xs:
            c = self.countdown
            self.countdown -= 1
            if c < 0:
                self.countdown = 10
                moved_w = self.w.advance()
                moved_d = self.d.advance()
                if moved_w or moved_d:
                    self.coefficients()
            y = sub(sub(mul(self.c0, self.x1), mul(self.b1, self.y1)), mul(self.b2, self.y2))
            self.x1, self.y2, self.y1 = x, self.y1, y
            out.append(y)
        return out


MAX_BP_W = mul(f32(0.9), f32(3.1415927))


class Bandpass2:
    def __init__(self, fs, fc, rho):
        self.fs = f32(fs)
        self.w = Ramp(div(mul(TWO_PI, f32(fc)), self.fs), 100)
        self.d = Ramp(damping_from_rho(f32(rho)), 100)
        self.coefficients(False)
        self.s1 = self.s2 = self.t1 = self.t2 = self.x1 = 0.0
        self.countdown = 10

    def coefficients(self, limited):
        w = self.w.current
        if limited and w > MAX_BP_W:
            w = MAX_BP_W
        r, theta, self.b1, self.b2 = poles(w, self.d.current)
        self.a = mul(r, sinf(theta))

    def cutoff_message(self, v):
        self.w.start(div(mul(mul(pow2(mul(v, f32(0.07874016))), TWO_PI), 16.0), self.fs))

    def resonance_message(self, v):
        self.d.start(damping_from_position(f32(v)))

    def process(self, xs, table, index):
        """Two stages with guard values; returns outputs and the final guard index."""
        out = []
        for x in xs:
            c = self.countdown
            self.countdown -= 1
            if c < 0:
                self.countdown = 10
                self.w.advance()
                self.d.advance()
                self.coefficients(True)
            index = (index + 1) & 127
            m1 = table[index]
            index = (index + 1) & 127
            m2 = table[index]
            a, b1, b2 = self.a, self.b1, self.b2
            v = add(sub(sub(mul(a, sub(x, self.x1)), mul(b1, self.s1)), mul(b2, self.s2)), m1)
            u = add(sub(sub(mul(a, sub(v, self.s1)), mul(b1, self.t1)), mul(b2, self.t2)), m2)
            self.x1, self.s2, self.s1, self.t2, self.t1 = x, self.s1, v, self.t1, u
            out.append(u)
        return out, index

    def tick(self, xs):
        """One stage, no guard values."""
        out = []
        y1 = y2 = 0.0
        for x in xs:
            c = self.countdown
            self.countdown -= 1
            if c < 0:
                self.countdown = 10
                moved_w = self.w.advance()
                moved_d = self.d.advance()
                if moved_w or moved_d:
                    self.coefficients(True)
            y = sub(sub(mul(self.a, sub(x, self.x1)), mul(self.b1, y1)), mul(self.b2, y2))
            y2, y1 = y1, y
            self.x1 = x
            out.append(y)
        return out


# Gains ---------------------------------------------------------------------
SQUARE_LAW = f32(0.00012400025)


def gains_process(inputs, targets, table, index):
    """inputs: one list per channel; targets: the square-law targets each
    channel ramps to from 0. Guard entry index + s N + k + 1 for channel k."""
    n = len(inputs)
    ramps = [Ramp(0.0, 4000) for _ in range(n)]
    for r, t in zip(ramps, targets):
        r.start(t)
    outs = [[] for _ in range(n)]
    for s in range(len(inputs[0])):
        for k in range(n):
            ramps[k].advance()
            index = (index + 1) & 127
            outs[k].append(add(mul(inputs[k][s], ramps[k].current), table[index]))
    return outs, index


def volume_target(position):
    s = mul(f32(position), f32(0.007874016))
    return add(mul(mul(s, s), 2.0), 0.0)


# Level meter -------------------------------------------------------------------
def meter_position(x):
    db4 = 80.0 * math.log10(x + 1e-10)
    if db4 >= 0.0:
        return 127
    if db4 <= -127.0:
        return 0
    return int(math.trunc(db4 + 127.0))


def light_step(x):
    return int(math.trunc(math.log10(x + 1e-10) * 6.666666666666666 + 14.0))


class Level:
    def __init__(self, fs):
        self.a = min(div(TWO_PI, f32(fs)), 1.0)
        self.b = sub(self.a, 1.0)
        self.e = self.p = 0.0
        self.lights = [0] * 15
        self.last_meter = self.last_peak = self.last_over = 0
        self.countdown = 1057
        self.posts = []

    def lights_update(self, e, p, block):
        pending = [0] * 15
        n = min(max(light_step(e), 0), 14)
        for k in range(n):
            pending[k] = 1
        if p > e:
            k = light_step(p)
            if block:
                if k > 14:
                    pending[14] = 1
                elif k > 0:
                    pending[k] = 1
            else:
                pending[min(max(k, 0), 14)] = 1
        for k in range(15):
            if pending[k] != self.lights[k]:
                self.posts.append((k + 1, pending[k]))
                self.lights[k] = pending[k]
        over = 1 if p > 1.0 else 0
        if over != self.last_over:
            self.posts.append((21, over))
            self.last_over = over
        if not block:
            m = meter_position(e)
            if m != self.last_meter:
                self.posts.append((20, m))
                self.last_meter = m
            q = meter_position(p)
            if q != self.last_peak:
                self.posts.append((22, q))
                self.last_peak = q

    def countdown_step(self, block):
        c = self.countdown
        self.countdown -= 1
        if c < 0:
            self.countdown = 1057
            self.lights_update(self.e, self.p, block)

    def process(self, xs):
        e, p = self.e, self.p
        for x in xs:
            e = sub(mul(self.a, abs(mul(2.0, x))), mul(self.b, e))
            p = mul(mul(p, sub(6.0, self.b)), f32(0.14285715)) if p > e else e
            self.e, self.p = e, p   # the light update sees the running values
            self.countdown_step(True)
        m = meter_position(e)
        if m != self.last_meter:
            self.posts.append((20, m))
        q = 0
        if p != self.stored_p:
            p = min(p, 1.0)
            q = meter_position(p)
            if q != self.last_peak:
                self.posts.append((22, q))
        self.e, self.p, self.stored_p = e, p, p
        self.last_meter, self.last_peak = m, q

    def tick(self, x):
        e = sub(mul(self.a, abs(x)), mul(self.b, self.e))
        p = self.p
        p = mul(mul(p, sub(2.0, self.b)), f32(0.33333334)) if p > e else e
        self.e, self.p = e, p
        self.countdown_step(False)


def level_input():
    return [f32(1.5)] * 20000 + [f32(0.05)] * 12768


def level_posts_block(block):
    lv = Level(44100.0)
    lv.stored_p = 0.0
    xs = level_input()
    for i in range(0, len(xs), block):
        lv.process(xs[i:i + block])
    return lv.posts


def level_posts_tick():
    lv = Level(44100.0)
    for x in level_input():
        lv.tick(x)
    return lv.posts


def emit_posts(name, posts):
    print("static const int %s[%d][2] = {" % (name, len(posts)))
    for i in range(0, len(posts), 6):
        print("    " + ", ".join("{%d, %d}" % p for p in posts[i:i + 6]) + ",")
    print("};")


# Analytic magnitude responses of the difference equations ----------------------
def response(num, den, w):
    """|sum num_k z^-k / sum den_k z^-k| at z = e^(jw), in double."""
    z = complex(math.cos(w), -math.sin(w))  # z^-1
    n = sum(c * z ** k for k, c in enumerate(num))
    d = sum(c * z ** k for k, c in enumerate(den))
    return abs(n / d)


def main():
    print("// Generated by module_golden.py: inputs, expected outputs and analytic")
    print("// responses of the filter, gain, vca, volume and level modules.")
    print("// Do not edit by hand.")
    print("#pragma once")
    print()

    # Guard table used by the golden cases: visible in float32 at signal level.
    table = [f32(((k * 37) % 128 - 64) * 1e-7) for k in range(128)]
    emit("kGuardTable", table)
    emit_int("kGuardStart", 5)

    xs = noise(64, 1)
    emit("kNoise64", xs)
    # lowpass1: 44100 Hz, cutoff 1000 Hz.
    emit("kLowpass1Out", lowpass1(f32(44100), f32(1000), xs))
    # highpass1: 48000 Hz, cutoff 200 Hz.
    emit("kHighpass1Out", highpass1(f32(48000), f32(200), xs))

    long_in = noise(400, 7)
    emit("kNoise400", long_in)
    # lowpass2: "44100 1024 1000 2 lp"; then cutoff position 90 and resonance
    # position 100 before the first sample.
    lp = Lowpass2(44100, 1000, 2)
    lp.cutoff_message(90.0)
    lp.resonance_message(100.0)
    emit("kLowpass2Out", lp.run(long_in))
    # The impulse response of "44100 1024 1000 1": 0, then c0.
    lp = Lowpass2(44100, 1000, 1)
    emit("kLowpass2Impulse", lp.run([1.0] + [0.0] * 15))

    # bandpass2: "44100 1024 2000 5 bp"; cutoff position 100, resonance 80.
    bp = Bandpass2(44100, 2000, 5)
    bp.cutoff_message(100.0)
    bp.resonance_message(80.0)
    out, end = bp.process(long_in, table, 5)
    emit("kBandpass2Out", out)
    emit_int("kBandpass2GuardEnd", end)
    bp = Bandpass2(44100, 2000, 5)
    bp.cutoff_message(100.0)
    bp.resonance_message(80.0)
    emit("kBandpass2TickOut", bp.tick(long_in))
    # Centre above 0.45 fs: unlimited at first, 0.9 pi from the first update.
    bp = Bandpass2(44100, 21000, 1)
    out, _ = bp.process(xs, table, 5)
    emit("kBandpass2HighOut", out)

    # gain2: channel 1 to position 100, channel 2 to position 127.
    a, b = noise(64, 3), noise(64, 4)
    emit("kGainIn1", a)
    emit("kGainIn2", b)
    outs, end = gains_process([a, b], [mul(mul(100.0, 100.0), SQUARE_LAW), mul(mul(127.0, 127.0), SQUARE_LAW)],
                              table, 5)
    emit("kGain2Out1", outs[0])
    emit("kGain2Out2", outs[1])
    emit_int("kGain2GuardEnd", end)

    # gain: one channel to position 64.
    outs, end = gains_process([b], [mul(mul(64.0, 64.0), SQUARE_LAW)], table, 5)
    emit("kGainOut", outs[0])
    emit_int("kGainGuardEnd", end)

    # lin_gain "44100 1024 -1 3": position 127, no guard.
    lo, hi = f32(-1), f32(3)
    scale = mul(sub(hi, lo), 0.0078125)
    r = Ramp(0.0, 4000)
    r.start(add(mul(127.0, scale), lo))
    lin = []
    for x in a:
        r.advance()
        lin.append(mul(x, r.current))
    emit("kLinGainOut", lin)

    # vca: block process adds guard values, the per-sample step does not.
    index = 5
    vca = []
    for x, y in zip(a, b):
        index = (index + 1) & 127
        vca.append(add(mul(x, y), table[index]))
    emit("kVcaOut", vca)
    emit("kVcaTickOut", [mul(x, y) for x, y in zip(a, b)])

    # volume "44100 1024 0.5": position 100 ramps from 0.5.
    r = Ramp(0.5, 4000)
    r.start(volume_target(100))
    index = 5
    vol = []
    for x in a:
        r.advance()
        index = (index + 1) & 127
        vol.append(add(mul(x, r.current), table[index]))
    emit("kVolumeOut", vol)

    # level "44100 1024": 20000 samples of 1.5, then 12768 of 0.05.
    emit_posts("kLevelPostsBlock512", level_posts_block(512))
    emit_posts("kLevelPostsTick", level_posts_tick())

    # Frequency response spot checks at 44100 Hz with a 1000 Hz cutoff: gains
    # at the cutoff and an octave away, from the coefficients the modules
    # compute at creation.
    fs = 44100.0
    fc = 1000.0
    rows = []
    w0 = div(mul(TWO_PI, f32(fc)), f32(fs))
    for rho in (1.0, 10.0):
        r_, th, b1, b2 = poles(w0, damping_from_rho(f32(rho)))
        c0 = add(add(1.0, b1), b2)
        for f in (1000.0, 2000.0):
            rows.append(("lowpass2", rho, f, response([0.0, c0], [1.0, b1, b2], 2 * math.pi * f / fs)))
    for rho in (1.0, 20.0):
        r_, th, b1, b2 = poles(w0, damping_from_rho(f32(rho)))
        a_ = mul(r_, sinf(th))
        for f in (1000.0, 2000.0):
            stage = response([a_, -a_], [1.0, b1, b2], 2 * math.pi * f / fs)
            rows.append(("bandpass2", rho, f, stage * stage))
    a1 = div(mul(TWO_PI, f32(fc)), f32(fs))
    for f in (1000.0, 2000.0):
        rows.append(("lowpass1", 0.0, f, response([a1], [1.0, -sub(1.0, a1)], 2 * math.pi * f / fs)))
    g, k = highpass1_coefficients(f32(fs), f32(fc))
    for f in (500.0, 1000.0):
        rows.append(("highpass1", 0.0, f, response([g, -g], [1.0, mul(k, g)], 2 * math.pi * f / fs)))
    print("struct ResponseRow {")
    print("    const char* type;")
    print("    double resonance;   // second-order filters only")
    print("    double frequency;   // Hz, of the test sine")
    print("    double gain;        // |H| of the difference equation")
    print("};")
    print("static const ResponseRow kResponses[] = {")
    for t, rho, f, gain in rows:
        print('    {"%s", %.1f, %.1f, %.12g},' % (t, rho, f, gain))
    print("};")


main()
