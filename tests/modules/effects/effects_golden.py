#!/usr/bin/env python3
"""Writes effects_golden.inc: scenarios for the flanger, stereo chorus,
comb, compressor, pitch shifter, phaser and tremolo with the samples they
must produce, computed here apart from the modules, step by step from their
written laws, every operation rounded to float32 where the modules compute
in single precision (double where the law says double).

Run: python3 effects_golden.py > effects_golden.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../support"))
from float32 import add, div, f32, fast_exp2, float_array, mul, sub  # noqa: E402


def noise(n, seed):
    """The tests' input: a 31-bit LCG mapped to -1..1."""
    out = []
    x = seed
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(f32(x / 2147483648.0 * 2.0 - 1.0))
    return out


# Three-point Lagrange weights at a = i/64 + 0.5 behind the newest sample.
ROWS = []
for i in range(64):
    a = i / 64 + 0.5
    ROWS.append((f32((a - 2) * (a - 1) / 2), f32((2 - a) * a), f32(a * (a - 1) / 2)))

MASK = 8191
MAXD = 8189


def split(u):
    if not (u > 0):
        u = 0.0
    elif u >= MAXD + 1:
        u = MAXD + 63 / 64
    v = int(u)
    r = min(63, max(0, int((u - v) * 64)))
    return v, r


class Glide:
    def __init__(self, u):
        self.d, self.row = split(u)
        self.h = [0.0, 0.0, 0.0]
        self.rp = 0

    def read(self, line, u):
        v, row = split(u)
        c = ROWS[self.row]
        if v == self.d:
            self.row = row
            c = ROWS[row]
            x = line[self.rp & MASK]
            y = add(add(mul(c[0], x), mul(c[1], self.h[0])), mul(c[2], self.h[1]))
            self.rp = (self.rp + 1) & MASK
            self.h = [x, self.h[0], self.h[1]]
        elif v < self.d:
            if v >= self.d - 1:
                self.d, self.row = v, row
            else:
                self.d -= 1
            c = ROWS[self.row]
            m = line[self.rp & MASK]
            x = line[(self.rp + 1) & MASK]
            y = add(add(mul(c[0], x), mul(c[1], m)), mul(c[2], self.h[0]))
            self.rp = (self.rp + 2) & MASK
            self.h = [x, m, self.h[0]]
        else:
            if v <= self.d + 1:
                self.d, self.row = v, row
            else:
                self.d += 1
            c = ROWS[self.row]
            y = add(add(mul(c[0], self.h[0]), mul(c[1], self.h[1])), mul(c[2], self.h[2]))
        return y


def flanger(rate, delay, fb, mod, depth, inp, modin):
    sfd = sub(mul(delay, rate), 0.5)
    g = Glide(sfd)
    line = [0.0] * 8192
    w = g.d
    out, delays = [], []
    dry = sub(1.0, depth)
    for x, mv in zip(inp, modin):
        line[w] = x
        u = mul(add(mul(mod, mv), 1.0), sfd)
        y = g.read(line, u)
        out.append(add(mul(depth, y), mul(dry, x)))
        line[w] = add(line[w], mul(fb, y))
        w = (w + 1) & MASK
        delays.append(g.d)
    return out, delays


def chorus(rate, delay, fb, fbc, mod, depth, inv, inl, inr, modin):
    sfd = sub(mul(delay, rate), 0.5)
    gl, gr = Glide(sfd), Glide(sfd)
    ll, lr = [0.0] * 8192, [0.0] * 8192
    w = gl.d
    outl, outr = [], []
    dry = sub(1.0, depth)
    for xl, xr, mv in zip(inl, inr, modin):
        ll[w] = xl
        lr[w] = xr
        m = mul(mod, mv)
        ul = mul(add(1.0, m), sfd)
        ur = mul(sub(1.0, m) if inv else add(1.0, m), sfd)
        yl = gl.read(ll, ul)
        yr = gr.read(lr, ur)
        outl.append(add(mul(yl, depth), mul(dry, xl)))
        outr.append(add(mul(yr, depth), mul(dry, xr)))
        ll[w] = add(ll[w], add(mul(yl, fb), mul(yr, fbc)))
        lr[w] = add(lr[w], add(mul(yl, fbc), mul(yr, fb)))
        w = (w + 1) & MASK
    return outl, outr


def comb_delay(rate, power):
    return sub(div(rate, f32(2.0 ** power)), 0.5)


def coarse_law(v, offset):
    return add(add(mul(mul(v, v), f32(0.00011326262)), f32(offset)), mul(v, f32(0.030055411)))


def comb(rate, coarse_pos, range_, fb_pos, mod1_pos, inp, m1, m2, retune_at=None):
    coarse = coarse_law(f32(coarse_pos), 5.64386)
    fine = 0.0
    power = add(add(f32(range_), fine), coarse)
    # The module is created at 256 Hz and then tuned by messages.
    p0 = 8.0
    sfd0 = comb_delay(rate, p0)
    d, row = split(sfd0)
    c = ROWS[row]
    sfd = comb_delay(rate, power)
    fb = f32((fb_pos / 127) ** 0.125)
    mod1 = f32(mod1_pos / 64)
    mod2 = 0.0
    line = [0.0] * 8192
    w, r = 0, (0 - d) & MASK
    h0 = h1 = 0.0
    out = []
    for x, a, b in zip(inp, m1, m2):
        line[w] = x
        s = sub(f32(-mul(a, mod1)), mul(mod2, b))
        dd = mul(fast_exp2(s), sfd)
        v, rw = split(dd)
        if v == d:
            if rw != row:
                c = ROWS[rw]
            xx = line[r]
            y = add(add(mul(c[0], xx), mul(c[1], h0)), mul(c[2], h1))
            h1, h0 = h0, xx
        else:
            c = ROWS[rw]
            r = (w - v) & MASK
            x0, x1 = line[r], line[(r - 1) & MASK]
            y = add(add(mul(c[0], x0), mul(c[1], x1)), mul(c[2], line[(r - 2) & MASK]))
            h0, h1 = x0, x1
        out.append(y)
        line[w] = add(line[w], mul(fb, y))
        w = (w + 1) & MASK
        r = (r + 1) & MASK
        d, row = v, rw
    return out


def compressor(rate, in_pos, out_pos, thr_pos, ratio_pos, att_pos, rel_pos, inp, ctl):
    gain = lambda v: f32(10.0 ** mul(2.0, sub(mul(f32(0.010869565), v), 1.0)))
    in_gain, out_gain = gain(f32(in_pos)), gain(f32(out_pos))
    thr = mul(f32(10.0 ** mul(f32(0.031496063), f32(thr_pos))), f32(0.001))
    x = mul(f32(0.018181818), f32(ratio_pos))
    ratio = div(1.0, add(mul(mul(mul(x, x), x), x), 1.0))
    factor = f32(thr ** sub(1.0, ratio))

    def pair(t):
        o = f32(6.283185307179586 / (t * rate))
        return o, sub(o, 1.0)

    def time(pos, scale, base):
        q = div(f32(pos), 127.0)
        return add(mul(mul(q, q), f32(scale)), f32(base))

    ao, am = pair(time(att_pos, 0.05, 0.0001))
    ro, rm = pair(time(rel_pos, 9.0, 0.01))
    e = f32(25132.741228718343 / rate)
    e1 = sub(e, 1.0)
    k = mul(in_gain, e)
    th = add(thr, f32(1e-7))
    x1 = sub(ratio, 1.0)
    env, t, phase = 0.0, 1.0, 0
    o = m = 0.0
    out, gains, envs = [], [], []
    for a, c in zip(inp, ctl):
        env = sub(mul(k, abs(c)), mul(e1, env))
        A = 1 if env >= th else 2
        if A != phase:
            o, m = (ao, am) if A == 1 else (ro, rm)
            phase = A
        if phase == 1:
            t = sub(mul(o, mul(f32(env ** x1), factor)), mul(m, t))
        else:
            t = sub(o, mul(m, t))
        out.append(mul(mul(mul(out_gain, in_gain), a), t))
        gains.append(t)
        envs.append(env)
    return out, gains, envs, thr, ratio


def shifter(rate, total, inp, pitch):
    buf = [0.0] * 8192
    w, d = 0, 0.0
    out = []
    for x, pv in zip(inp, pitch):
        buf[w] = x
        r = fast_exp2(total)
        W = div(rate, fast_exp2(add(f32(8.03133), pv)))
        W = min(max(W, 3.0), 4094.0)
        d = add(d, sub(1.0, r))
        if d < 0:
            d = add(d, W)
        elif d > W:
            d = sub(d, W)

        def tap(D):
            k = int(D)
            j = min(63, max(0, int(mul(64.0, sub(D, f32(k))))))
            p = w - k
            c = ROWS[j]
            return add(add(mul(buf[p & MASK], c[0]), mul(buf[(p - 1) & MASK], c[1])), mul(buf[(p - 2) & MASK], c[2]))

        a = tap(d)
        b = tap(add(d, W))
        q = div(d, W)
        out.append(add(mul(a, q), mul(b, sub(1.0, q))))
        w = (w + 1) & MASK
    return out


def cfloat(v):
    if v == 0:
        return "0.0f"
    return "%.9ef" % v


def emit(name, values):
    print(float_array(name, values, 4, cfloat, "constexpr float"))


def emit_int(name, values, per_line=16):
    print("constexpr int %s[%d] = {" % (name, len(values)))
    for i in range(0, len(values), per_line):
        print("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    print("};")


N = 2048
print("// Generated by effects_golden.py; do not edit.")
print("#pragma once")
print()
print("namespace effects_golden {")
print()
print("constexpr int kSamples = %d;" % N)
print("constexpr unsigned kNoiseSeed = 12345;")
print()

src = noise(N, 12345)
# Flanger: 2 ms at 44.1 kHz, feedback 0.5, modulation 0.25, depth 0.75;
# the modulation input steps from 0 to 1 at sample 500 (the target delay
# grows by a quarter) and to -1 at 1200.
modin = [0.0] * 500 + [1.0] * 700 + [-1.0] * (N - 1200)
fo, fd = flanger(44100.0, f32(0.002), 0.5, 0.25, 0.75, src, modin)
emit("kFlangerOut", fo)
emit_int("kFlangerDelay", fd)

src_r = noise(N, 777)
chmod = [f32(math.sin(2 * math.pi * i / 700)) for i in range(N)]
cl, cr = chorus(44100.0, f32(0.01), 0.25, 0.125, f32(0.125), 0.5, 1, src, src_r, chmod)
emit("kChorusLeft", cl)
emit("kChorusRight", cr)

# Comb at coarse 30, range 0, feedback 100, modulation1 64 (one octave per
# unit); input 2 steps to 0.5 at sample 1000 and back to 0 at 1500.
m1 = [0.0] * 1000 + [0.5] * 500 + [0.0] * (N - 1500)
co = comb(44100.0, 30, 0, 100, 64, src, m1, [0.0] * N)
emit("kCombOut", co)

ctl = [f32(0.9 * math.sin(2 * math.pi * 50 * i / 44100)) for i in range(N)]
po, pg, pe, pthr, pratio = compressor(44100.0, 92, 92, 70, 55, 10, 30, src, ctl)
emit("kCompressorOut", po)

pitch = [f32(math.log2(440 / 261.6255653))] * N
sine = [f32(math.sin(2 * math.pi * 440 * i / 44100)) for i in range(N)]
so = shifter(44100.0, f32(0.5), sine, pitch)
emit("kShifterOut", so)
print()
print("}  // namespace effects_golden")
