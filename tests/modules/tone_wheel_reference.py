#!/usr/bin/env python3
"""Writes tone_wheel_reference.inc: the "tone_wheel" worked out in float32
from its documented arithmetic, apart from the C++ code, with the C
library's rand/srand (the engine's audio_rand gives the same sequence).

  make_wheel_wave(N, a): s = 1 + sum (a/j)^2, d = 1/(4 sqrt s);
      entry i = d sin(theta) + sum_j (a/j) d sin(j theta), theta = 0.0015339808 i.
  make_attack/release_envelope(L, A, B, F): contact runs (1 - 0.005 u) and
      bounce runs (a random value between the ramp and full), then full
      (attack) or open (release), smoothed by a one-pole with g = F * 0.00014247574.
  The key-state machine (silent / transition / sounding) with its random
      contact delays trunc(rand() * 2^-21), and the phase and the 201-sample
      frequency counter advancing only on running samples.

Run: python3 tone_wheel_reference.py > tone_wheel_reference.inc
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from float32 import emit, f32 as F, fast_exp2, libc, sinf, sqrtf  # noqa: E402

SILENT, TRANSITION, SOUNDING = 1, 2, 0


def uniform():
    return F(libc.rand() * 2.0 ** -31)


def make_wave(n, a):
    s = 1.0
    for j in range(2, n + 1):
        h = F(a / j)
        s = F(s + F(h * h))
    d = F(1.0 / F(4.0 * sqrtf(s)))
    out = []
    for i in range(4096):
        theta = F(F(0.0015339808) * i)
        y = F(d * sinf(theta))
        for j in range(2, n + 1):
            y = F(y + F(F(F(a / j) * d) * sinf(F(j * theta))))
        out.append(y)
    return out


def make_envelope(attack, length, bounce, contact, freq):
    t = [0.0] * 512
    k = int(F(F(uniform() * contact) + 1.0))
    in_contact = True
    for i in range(length):
        if in_contact:
            t[i] = F(1.0 - F(F(0.005) * uniform()))
            if k == 0:
                k = int(F(F(uniform() * bounce) + 1.0))
                in_contact = False
            else:
                k -= 1
        else:
            f = F(i / length)
            if attack:
                t[i] = F(f + F(F(1.0 - f) * uniform()))
            else:
                t[i] = F(F(1.0 - f) + F(f * uniform()))
            if k == 0:
                k = int(F(F(uniform() * contact) + 1.0))
                in_contact = True
            else:
                k -= 1
    for i in range(length, 512):
        t[i] = 1.0 if attack else 0.0
    g = F(freq * F(0.00014247574))
    y = 0.0 if attack else 1.0
    for i in range(512):
        y = F(y + F(g * F(t[i] - y)))
        t[i] = y
    return t


class Wheel:
    """One wheel at 44100 Hz; out() codes each sample as (kind, envelope
    index, wave index): kind 0 silence, 1 the wave, 2 wave * attack[e],
    3 wave * release[e]."""

    def __init__(self, pitch=F(8.03133)):
        self.state, self.phase, self.inc = SILENT, 0.0, 0.0
        self.env = self.attack_delay = self.release_delay = 0
        self.pitch, self.pm, self.rate = pitch, 1.0, F(44100.0)
        self.delays = []

    def block(self, gate, pitch_in):
        codes = []
        count = 0
        for i in range(len(gate)):
            def run():
                nonlocal count
                if count % 201 == 0:
                    x = F(F(self.pm * pitch_in[i]) + self.pitch)
                    self.inc = F(F(fast_exp2(x) * 4096.0) / self.rate)
                count += 1
                ph = F(self.phase + self.inc)
                while ph >= 4096.0:
                    ph = F(ph - 4096.0)
                self.phase = ph
                return int(ph)

            def delay():
                d = libc.rand() >> 21
                self.delays.append(d)
                return d

            if float(gate[i]) > 0.1:
                w = run()
                if self.state == SILENT:
                    self.attack_delay = delay()
                    code = (0, 0, 0)
                    self.state, self.env = TRANSITION, 0
                elif self.state == TRANSITION:
                    if self.attack_delay > 0:
                        code = (0, 0, 0)
                        self.attack_delay -= 1
                    elif self.env <= 511:
                        code = (2, self.env, w)
                        self.env += 1
                    else:
                        code = (1, 0, w)
                        self.state = SOUNDING
                else:
                    code = (1, 0, w)
            elif self.state == SILENT:
                code = (0, 0, 0)
            elif self.state == SOUNDING:
                self.release_delay = delay()
                code = (1, 0, run())
                self.state, self.env = TRANSITION, 0
            elif self.release_delay > 0:
                code = (1, 0, run())
                self.release_delay -= 1
            elif self.env > 511 or self.attack_delay > 0:
                code = (0, 0, 0)
                self.state = SILENT
            else:
                code = (3, self.env, run())
                self.env += 1
            codes.append(code)
        return codes


# The scene's key: pressed at 100, released at 2500 and pressed again 10
# samples later (inside the release delay: the attack restarts, the delay
# stays), released at 2700 during that attack, a press at 5000 released at
# 5005 (inside its contact delay: no sound), and a press from 6000 with the
# pitch input at 0.5 from 7000.
SCENE_LENGTH = 8500
SCENE_BLOCK = 256


def scene_gate(i):
    return 1.0 if (100 <= i < 2500 or 2510 <= i < 2700 or 5000 <= i < 5005 or i >= 6000) else 0.0


def scene_pitch(i):
    return 0.5 if i >= 7000 else 0.0


def scene(seed):
    libc.srand(seed)
    w = Wheel()
    codes = []
    for start in range(0, SCENE_LENGTH, SCENE_BLOCK):
        end = min(SCENE_LENGTH, start + SCENE_BLOCK)
        codes += w.block([scene_gate(i) for i in range(start, end)], [scene_pitch(i) for i in range(start, end)])
    return codes, w.delays


def main():
    print("// Written by tone_wheel_reference.py: the tone wheel in float32.")
    waves = [make_wave(2, F(0.02)), make_wave(2, F(0.3)), make_wave(4, F(0.8)), make_wave(5, F(1.0))]
    for k, wave in enumerate(waves):
        emit("kToneWheelWave%d" % k, wave[::16])
    libc.srand(11)
    emit("kToneWheelAttack1", make_envelope(True, 314, 113, 113, 500))
    libc.srand(12)
    emit("kToneWheelRelease3", make_envelope(False, 350, 153, 73, 400))
    # A seed whose release delay at 2500 outlasts the 10 samples before the
    # re-press and whose contact delay at 5000 outlasts the 5-sample press.
    seed = 1
    while True:
        codes, delays = scene(seed)
        if len(delays) == 4 and delays[1] > 10 and delays[2] > 5:
            break
        seed += 1
    print("// Delays drawn: %s." % ", ".join(str(d) for d in delays))
    print("static const unsigned kToneWheelSceneSeed = %d;" % seed)
    print("static const int kToneWheelScene[%d][3] = {" % len(codes))
    for i in range(0, len(codes), 8):
        print("    " + " ".join("{%d, %d, %d}," % c for c in codes[i:i + 8]))
    print("};")


if __name__ == "__main__":
    main()
