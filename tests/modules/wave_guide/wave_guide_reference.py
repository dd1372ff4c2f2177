#!/usr/bin/env python3
"""Writes wave_guide_reference.inc: expected values for the wave-guide tests,
computed here apart from the engine, from the rules of the element library,
the junctions and the damping_coef law: ring sizes, the damping positions
and their answers, and the first samples of tube, tube4 and reverb networks
for a fixed input. Every single-precision operation is rounded to float32;
rings are plain lists indexed by (position - time) mod N, where the engine
follows cell links.

Run: python3 wave_guide_reference.py > wave_guide_reference.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../support"))
from float32 import add, div, emit, f32, lit_decimal as lit, mul, sub  # noqa: E402


C = f32(343.54)
ADM = f32(0.0024257242)
PI = 3.141592653589793


def cells(length, rate):
    d = div(C, f32(rate))
    a = int(div(f32(length), d))
    return 2 * a + 2


def area(r):
    r = f32(r)
    return f32(PI * (r * r))


def radiation(r, rate):
    w = div(C, f32(r))
    t = div(1.0, f32(rate))
    wt = mul(w, t)
    return div(-wt, add(wt, 2.0)), div(sub(wt, 2.0), add(wt, 2.0))


def damping(p):
    c = f32(math.cos(p * 0.024736950028266088))
    return f32(math.sqrt(mul(sub(1.0, c), f32(0.4999))))


def damping_answer(d):
    s = max(-1.0, 1.0 - 2.0 * (d * d))
    v = int(f32(math.acos(s)) * 40.42535554534142)
    return min(127, max(0, v))


class Ring:
    """A delay line of N cells; position p at time t is cell (p - t) mod N."""

    def __init__(self, n):
        self.n = n
        self.v = [0.0] * n
        self.first, self.last, self.middle, self.bm = 0, n - 1, n // 2, (n // 2 + n - 1) % n

    def at(self, p, t):
        return (p - t) % self.n


class Ending:
    def __init__(self, ring, side, kind, radius, rate):
        self.ring, self.kind = ring, kind
        self.read, self.write = (ring.last, ring.first) if side == 0 else (ring.bm, ring.middle)
        self.A, self.B = radiation(radius, rate)
        self.x1 = self.y1 = 0.0

    def step(self, t):
        v = self.ring.v
        x = v[self.ring.at(self.read, t)]
        w = self.ring.at(self.write, t)
        if self.kind == 1:
            v[w] = f32(x * 0.99)
            return
        y = sub(mul(add(add(x, self.x1), f32(1e-7)), self.A), mul(self.y1, self.B))
        v[w] = y
        self.y1, self.x1 = y, x


def noise(n, seed=12345):
    out = []
    s = seed
    for _ in range(n):
        s = (s * 1103515245 + 12345) % 2147483648
        out.append(((s >> 8) % 65536 - 32768) / 65536.0)
    return out


def run_tube(rate, radius, length, closed, d, signal):
    ring = Ring(cells(length, rate))
    end = Ending(ring, 1, 1 if closed else 0, radius, rate)
    out = []
    for t, s in enumerate(signal):
        li = ring.at(ring.last, t)
        ring.v[li] = mul(ring.v[li], d)                       # cylinder
        ring.v[ring.at(ring.first, t)] = sub(s, ring.v[li])   # pressure source
        end.step(t)
        out.append(ring.v[ring.at(ring.middle, t)])           # wave leaving the end
    return out


def run_tube4(rate, radii, lengths, closed, d, signal):
    rings = [Ring(cells(l, rate)) for l in lengths]
    ks = []
    for j in range(3):
        sl, sr = area(radii[j]), area(radii[j + 1])
        ks.append(div(sub(sl, sr), add(sl, sr)))
    end = Ending(rings[3], 1, 1 if closed else 0, radii[3], rate)
    out = []
    for t, s in enumerate(signal):
        for r in rings:
            li = r.at(r.last, t)
            r.v[li] = mul(r.v[li], d)
        r0 = rings[0]
        r0.v[r0.at(r0.first, t)] = sub(s, r0.v[r0.at(r0.last, t)])
        for j in range(3):
            left, right = rings[j], rings[j + 1]
            a = left.v[left.at(left.bm, t)]
            b = right.v[right.at(right.last, t)]
            c = mul(sub(a, b), ks[j])
            left.v[left.at(left.middle, t)] = add(b, c)
            right.v[right.at(right.first, t)] = add(a, c)
        end.step(t)
        r3 = rings[3]
        out.append(mul(3.0, r3.v[r3.at(r3.middle, t)]))
    return out


def run_reverb(rate, radii, lengths, d, signal):
    rings = [Ring(cells(l, rate)) for l in lengths]
    ys = [mul(area(r), ADM) for r in radii]
    total = add(add(ys[0], ys[1]), ys[2])
    inv = div(1.0, total)
    sc = [mul(mul(2.0, y), inv) for y in ys]
    ends = [Ending(rings[0], 0, 0, radii[0], rate),
            Ending(rings[1], 1, 0, radii[1], rate),
            Ending(rings[2], 1, 0, radii[2], rate)]
    # Branch cells at the junction: tube 1 by its right end, 2 and 3 by their left ends.
    cellsof = [(rings[0], rings[0].bm, rings[0].middle),
               (rings[1], rings[1].last, rings[1].first),
               (rings[2], rings[2].last, rings[2].first)]
    out = []
    for t, s in enumerate(signal):
        for r in rings:
            li = r.at(r.last, t)
            r.v[li] = mul(r.v[li], d)
        p = 0.0
        for j, (r, rd, wr) in enumerate(cellsof):
            p = add(p, mul(r.v[r.at(rd, t)], sc[j]))
        for j, (r, rd, wr) in enumerate(cellsof):
            r.v[r.at(wr, t)] = sub(sub(p, s), r.v[r.at(rd, t)])
        for e in ends:
            e.step(t)
        r0 = rings[0]
        pressure = add(r0.v[r0.at(r0.bm, t)], r0.v[r0.at(r0.middle, t)])
        out.append(-pressure)
    return out, sc


def main():
    print("// Generated by wave_guide_reference.py; do not edit.")
    print("// clang-format off")
    n = 600
    sig = noise(n)
    emit("kNoise", sig)

    print("static const int kCells03At44100 = %d;" % cells(0.3, 44100))
    print("static const int kCells03At48000 = %d;" % cells(0.3, 48000))

    emit("kDamping", [damping(p) for p in range(128)])
    print("static const int kDampingAnswer[128] = {")
    answers = [damping_answer(damping(p)) for p in range(128)]
    for i in range(0, 128, 16):
        print("    " + ", ".join(str(a) for a in answers[i:i + 16]) + ",")
    print("};")

    d = damping(120)
    print("static const float kDamping120 = %s;" % lit(d))
    emit("kTubeClosed", run_tube(44100, 0.02, 0.05, True, d, sig))
    emit("kTubeOpen", run_tube(48000, 0.015, 0.04, False, d, sig))
    emit("kTube4", run_tube4(44100, [0.02, 0.012, 0.03, 0.01], [0.02, 0.03, 0.015, 0.025], False, d, sig))
    rv, sc = run_reverb(44100, [0.03, 0.02, 0.025], [0.03, 0.05, 0.04], d, sig)
    emit("kReverb", rv)
    rv0, _ = run_reverb(44100, [0.03, 0.02, 0.025], [0.03, 0.05, 0.04], 0.0, sig)
    emit("kReverbUndamped", rv0)
    _, sc_equal = run_reverb(44100, [0.02, 0.02, 0.02], [0.1, 0.1, 0.1], 0.0, [0.0])
    emit("kReverbEqualScattering", sc_equal)

    # Resonances of a 0.3 m tube: a = trunc(0.3 / (343.54 / rate)); closed at
    # odd multiples of rate / (4a), open at multiples of rate / (2a).
    for rate in (44100, 48000):
        a = (cells(0.3, rate) - 2) // 2
        print("static const int kA03At%d = %d;" % (rate, a))
        print("static const double kClosedFundamental%d = %.6f;" % (rate, rate / (4.0 * a)))
        print("static const double kOpenFundamental%d = %.6f;" % (rate, rate / (2.0 * a)))
    a4 = sum((cells(l, 44100) - 2) // 2 for l in (0.1, 0.07, 0.08, 0.05))
    print("static const double kTube4ClosedFundamental = %.6f;" % (44100 / (4.0 * a4)))


main()
