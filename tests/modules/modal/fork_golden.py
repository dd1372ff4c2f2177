#!/usr/bin/env python3
"""Writes fork_golden.inc: what the tuning fork must play and sound, worked
out here from the fork's description apart from the engine.

The frequencies: each of the three one-mode strings (tension 100, density
0.01) sounds at sqrt(T/rho) / (2 L) = 50 / L Hz; the second tine partial at
2.8169 times the first; after state text with old_new 0 the tine turns at
12081.970703125 radians per second.

The samples: a float32 model of the four two-pole resonators and their
update rules (gate changes at once, pitch changes at the countdown of 0,
the release after a pitch move at the previous pitch with 586.70361328125
/ rate), driven by a fixed gate, force and pitch sequence with damp_freq of
the tines and the noise at 0 (position 32), so that the tine and noise
amplitudes follow the pitch.

Run: python3 fork_golden.py > fork_golden.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../support"))
from float32 import f32, fast_exp2, add, sub, mul, div, sqrtf, sinf, cosf, expf, libm, emit  # noqa: E402
import ctypes  # noqa: E402

libm.powf.restype = ctypes.c_float
libm.powf.argtypes = [ctypes.c_float, ctypes.c_float]


RATE = f32(48000.0)
LENGTHS = (f32(0.1911169), f32(0.0269266), f32(0.13612479))   # tone, tine, noise
TINE2 = f32(2.8169)
LN2 = f32(0.6931472)
TONE_LIMIT, TINE_LIMIT = 2.8274333133294083, 2.9845129834596005
LAWS = {"tone": (LN2, f32(52.80332946777344)), "tine1": (LN2, f32(38.33797073364258)),
        "tine2": (f32(0.48520303), f32(26.836580276489258))}
LENGTH = 3000


def hz(length):
    return math.sqrt(100.0 / 0.01) / (2.0 * length)


def omega_per_sample(length):
    return div(f32(2.0 * math.pi * hz(length)), RATE)


def inputs():
    gate, force, pitch = [], [], []
    for i in range(LENGTH):
        gate.append(1.0 if 5 <= i < 1800 or 2400 <= i else 0.0)
        force.append(0.5 if 10 <= i < 30 or 2410 <= i < 2420 else 0.0)
        # moves just before the gate falls (a release at the previous
        # pitch), then while the gate is high again
        pitch.append(0.0 if i < 1799 else (0.5 if i < 2700 else -0.25))
    return gate, force, pitch


class Resonator:
    def __init__(self):
        self.on, self.b, self.a1, self.a2, self.y1, self.y2 = 1, 0.0, 0.0, 0.0, 0.0, 0.0

    def design(self, theta, t, limit, gain):
        if theta > limit:
            self.on = 0
            return
        s = div(sinf(theta), theta)
        q = mul(t, s)
        den = add(1.0, q)
        self.b = gain(s, den)
        self.a1 = div(mul(-2.0, cosf(theta)), den)
        self.a2 = div(sub(1.0, q), den)
        self.on = 1

    def step(self, drive):
        if not self.on:
            return 0.0
        y = sub(sub(mul(drive, self.b), mul(self.a1, self.y1)), mul(self.a2, self.y2))
        self.y2, self.y1 = self.y1, y
        return y


def run():
    gate_in, force, pitch = inputs()
    decay = div(40.0, RATE)
    tone_omega, tine_omega, noise_omega = (omega_per_sample(L) for L in LENGTHS)
    scale = div(22050.0, RATE)
    amp, tine_amp = 1.0, 1.0
    damp_freq_tine = damp_freq_noise = 0.0
    release_time = 1.0
    r = {k: Resonator() for k in ("tone", "tine1", "tine2", "noise")}
    st = {"gate": 0, "countdown": 20, "x1": 0.0, "x2": 0.0, "last_pitch": 0.0, "last_noise": 0.0,
          "pc": 0, "nc": 0, "release": 0}
    N = 0.0
    releases = 0
    out = []

    def term(u, release, theta, law):
        g, rr = law
        if st["gate"]:
            return mul(mul(decay, g), u), theta
        if release:
            t = div(f32(586.70361328125), RATE)
        else:
            t = div(mul(u, rr), mul(RATE, release_time))
        return t, sqrtf(add(mul(t, t), mul(theta, theta)))

    def update(Z, release):
        u = fast_exp2(st["last_pitch"] if release else Z)
        v = fast_exp2(st["last_noise"] if release else N)
        A = fast_exp2(mul(sub(damp_freq_tine, 1.0), Z))
        t, ang = term(u, release, mul(u, tone_omega), LAWS["tone"])
        r["tone"].design(ang, t, TONE_LIMIT, lambda s, den: div(mul(s, mul(scale, mul(0.333, amp))), den))
        for name, theta in (("tine1", mul(u, tine_omega)), ("tine2", mul(mul(TINE2, tine_omega), u))):
            t, ang = term(u, release, theta, LAWS[name])
            r[name].design(ang, t, TINE_LIMIT,
                           lambda s, den: div(mul(mul(scale, mul(mul(0.333, tine_amp), A)), s), den))
        power = f32(math.pow(u, damp_freq_noise - 1.0))
        r["noise"].design(mul(v, noise_omega), mul(decay, LN2), TONE_LIMIT,
                          lambda s, den: div(mul(mul(mul(0.333, 1.0), power), div(mul(s, 22050.0), RATE)), den))

    for k in range(LENGTH):
        Z = f32(pitch[k])
        if Z != st["last_pitch"]:
            st["pc"] = 1
        if st["last_noise"] != N:
            st["nc"] = 1
        now = False
        if gate_in[k] > 0.1:
            if not st["gate"]:
                st["gate"], st["release"], now = 1, 0, True
        elif st["gate"]:
            st["gate"], st["release"], now = 0, st["pc"], True
            releases += st["release"]
        if now or (st["countdown"] == 0 and (st["pc"] or st["nc"])):
            update(Z, st["release"])
            st["pc"] = st["nc"] = 0
        st["countdown"] = 20 if st["countdown"] == 0 else st["countdown"] - 1
        drive = sub(f32(force[k]), st["x2"])
        total = 0.0
        for name in ("tone", "tine1", "tine2", "noise"):
            total = add(total, r[name].step(drive))
        out.append(total)
        st["x2"], st["x1"] = st["x1"], f32(force[k])
        st["last_pitch"], st["last_noise"] = Z, N
    assert releases == 1, "the scenario must release after a pitch move"
    return out


POSITIONS = (0, 1, 33, 64, 101, 127)


def answers():
    """Rows (index, position, answer) of the laws and their inverses, the
    products inside the exponents in float32."""
    def pow10f(x):
        return f32(libm.powf(10.0, x))

    def amp_steps(a):
        return math.trunc((20.0 * math.log10(a) + 50.0) * 2.2857143878936768 + 0.5)

    def damp_steps(d):
        return math.trunc(math.log(d * 0.0009765625) * -14.0 + 0.5)

    def damping(e):
        return mul(1024.0, expf(mul(e, f32(0.07142857142857142))))

    laws = {
        1: lambda p: 2 * amp_steps(pow10f(mul(sub(mul(add(mul(0.5, p), 64.0), 0.4375), 50.0), f32(0.05)))) - 128,
        3: lambda p: 2 * damp_steps(damping(sub(mul(-0.5, p), 64.0))) - 128,
        11: lambda p: amp_steps(pow10f(mul(sub(mul(0.4375, p), 50.0), f32(0.05)))),
        13: lambda p: 2 * damp_steps(damping(sub(mul(-0.5, p), 32.0))) - 64,
        14: lambda p: math.trunc((1.0 + sub(mul(p, 0.03125), 1.0)) * 32.0 + 0.5),
        21: lambda p: amp_steps(pow10f(mul(sub(mul(0.4375, p), 50.0), f32(0.05)))),
        23: lambda p: 2 * damp_steps(damping(mul(-0.5, p))),
        24: lambda p: math.trunc((1.0 + sub(mul(p, 0.03125), 1.0)) * 32.0 + 0.5),
        37: lambda p: math.trunc((math.log10(0.5 * mul(2.0, pow10f(mul(sub(mul(0.234375, p), 20.0), f32(0.05))))) + 1.0)
                                 * 85.33333778381348 + 0.5),
    }
    rows = []
    for index, law in laws.items():
        for p in POSITIONS:
            rows.append((index, p, max(0, min(127, law(f32(p))))))
    return rows


def main():
    print("// Generated by fork_golden.py; do not edit.")
    print("#pragma once")
    print("namespace fork_golden {")
    print("// Hz: tone, tine, noise (50 / L), the second tine partial, the tine after old_new 0.")
    freqs = [hz(L) for L in LENGTHS] + [2.8169 * hz(LENGTHS[1]), 12081.970703125 / (2.0 * math.pi)]
    print("static const double kHz[] = {" + ", ".join("%.6f" % f for f in freqs) + "};")
    print("constexpr int kLength = %d;" % LENGTH)
    emit("kSamples", run())
    rows = answers()
    print("// index, position, answer")
    print("static const int kAnswers[%d][3] = {" % len(rows))
    for r in rows:
        print("    {%d, %d, %d}," % r)
    print("};")
    print("}  // namespace fork_golden")


main()
