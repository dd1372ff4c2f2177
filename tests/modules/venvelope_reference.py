#!/usr/bin/env python3
"""Writes venvelope_reference.inc: the outputs and panel LED posts of the
voltage-controlled envelopes "vadsr" and "vadar" for one gate script each,
worked out here apart from the modules' code from what their documentation
fixes, in single precision (every operation rounded to float32 with F):

- modulation taken only when an attack starts: a time T becomes
  T / fast_exp2((m - 0.5) depth), the sustain level and the attack's target
  (vadsr) are multiplied by fast_exp2((m4 - 0.5) sustain_depth);
- a segment toward a target over T seconds: N = trunc(T * rate);
  exponential k = 6.2831855 / (T * rate), value = target k - value (k - 1)
  while N steps remain, then the value lands on the target; linear step =
  (target - value) / N, then the value lands on the target as well (the
  float steps alone stop short of it or pass it);
- a segment does not step in the sample that starts it;
- vadsr LEDs: after each block, on a change, (old + 10) -> 0, (new + 10) -> 1;
  vadar: one post of 11, 1 in states 1, 3 and 4, else 0.

Both laws, vadar in both modes; the modulation inputs are 0.5 before sample
150 and 1.5 from it on (depth 1 per unit for the times, 0.5 for the sustain
level).

Run: python3 venvelope_reference.py > venvelope_reference.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from fast_math_reference import fast_exp2  # noqa: E402
from float32 import f32 as F, float_array  # noqa: E402

RATE = F(1000.0)
LENGTH = 400
BLOCK = 16
GATE_LOW = F(0.1)


def modulation(i):
    return 0.5 if i < 150 else 1.5


class Exponential:
    def __init__(self):
        self.value = 0.0
        self.target = 0.0
        self.k = 0.0
        self.km1 = 0.0
        self.left = 0

    def start(self, target, seconds):
        self.target = target
        length = F(seconds * RATE)
        n = int(math.trunc(length))
        if n > 0:
            self.k = F(F(6.2831855) / length)
            self.km1 = F(self.k - 1.0)
            self.left = n
        else:
            self.value = target
            self.left = 0

    def step(self):
        """One step, or the landing on the target when no step is left."""
        if self.left > 0:
            self.value = F(F(self.target * self.k) - F(self.value * self.km1))
            self.left -= 1
            return True
        return False

    def finish(self):
        self.value = self.target


class Linear:
    def __init__(self):
        self.value = 0.0
        self.target = 0.0
        self.inc = 0.0
        self.left = 0

    def start(self, target, seconds):
        self.target = target
        n = int(math.trunc(F(seconds * RATE)))
        if n > 0:
            self.inc = F(F(target - self.value) / F(n))
            self.left = n
        else:
            self.value = target
            self.left = 0

    def step(self):
        if self.left > 0:
            self.value = F(self.value + self.inc)
            self.left -= 1
            return True
        return False

    def finish(self):
        self.value = self.target


def vadsr(law, gates):
    attack, decay, sustain, release = F(0.02), F(0.03), F(0.5), F(0.025)
    attack_mod, decay_mod, release_mod = F(16 * 0.0625), F(16 * 0.0625), F(16 * 0.0625)
    sustain_mod = F(16 * 0.03125)
    g = law()
    state, reported = 4, 4
    eff = {"release": 0.0, "decay": 0.0, "sustain": 0.0}
    out, posts = [], []

    def start_release():
        g.start(0.0, eff["release"])
        return 4

    for i, gate in enumerate(gates):
        m = modulation(i)
        if state == 1:
            if gate <= GATE_LOW:
                state = start_release()
            elif not g.step():
                g.finish()
                g.start(eff["sustain"], eff["decay"])
                state = 2
        elif state == 2:
            if gate <= GATE_LOW:
                state = start_release()
            elif not g.step():
                g.value = g.target = eff["sustain"]
                state = 3
        elif state == 3:
            if gate < GATE_LOW:
                state = start_release()
        else:
            if not (gate < GATE_LOW):
                level = fast_exp2(F(F(m - 0.5) * sustain_mod))
                eff_attack = F(attack / fast_exp2(F(F(m - 0.5) * attack_mod)))
                eff["decay"] = F(decay / fast_exp2(F(F(m - 0.5) * decay_mod)))
                eff["sustain"] = F(level * sustain)
                eff["release"] = F(release / fast_exp2(F(F(m - 0.5) * release_mod)))
                g.start(level, eff_attack)
                state = 1
            elif not g.step():
                g.finish()
        out.append(g.value)
        if (i + 1) % BLOCK == 0 or i + 1 == len(gates):
            if state != reported:
                posts += [(reported + 10, 0), (state + 10, 1)]
                reported = state
    return out, posts


def vadar(law, hold, gates):
    attack, release = F(0.02), F(0.025)
    attack_mod = release_mod = F(16 * 0.0625)
    g = law()
    state, reported = 4, 4
    eff_release = 0.0
    out, posts = [], []
    for i, gate in enumerate(gates):
        m = modulation(i)
        if state == 1:
            if gate <= GATE_LOW:
                g.start(0.0, eff_release)
                state = 4
            elif not g.step():
                g.finish()
                if hold:
                    state = 3
                else:
                    g.start(0.0, eff_release)
                    state = 4
        elif state == 3:
            if gate < GATE_LOW:
                g.start(0.0, eff_release)
                state = 4
        elif state == 4:
            if not g.step():
                g.finish()
            if gate < GATE_LOW:
                state = 5
        else:
            if not (gate < GATE_LOW):
                eff_attack = F(attack / fast_exp2(F(F(m - 0.5) * attack_mod)))
                eff_release = F(release / fast_exp2(F(F(m - 0.5) * release_mod)))
                g.start(1.0, eff_attack)
                state = 1
            elif not g.step():
                g.finish()
        out.append(g.value)
        if (i + 1) % BLOCK == 0 or i + 1 == len(gates):
            if state != reported:
                posts.append((11, 1 if state in (1, 3, 4) else 0))
                reported = state
    return out, posts


def script(spans):
    gates = [0.0] * LENGTH
    for first, last, value in spans:
        for i in range(first, last + 1):
            gates[i] = F(value)
    return gates


# Rest, attack, decay, sustain; 0.1 holds the sustain; release; 0.1 starts an
# attack and ends it; a gate falling in the attack, in the decay; the
# modulated note; a new attack during the release.
VADSR_GATES = script([(10, 79, 1.0), (80, 84, 0.1), (100, 101, 0.1), (110, 125, 1.0), (140, 174, 1.0),
                      (200, 299, 1.0), (306, 330, 1.0)])
# High at creation (no attack); rest; attack and hold (or fall with the gate
# on); 0.1 holds; 0.1 from rest starts and ends an attack; a gate falling in
# the attack; the modulated note; a new attack during the fall.
VADAR_GATES = script([(0, 9, 1.0), (20, 69, 1.0), (70, 79, 0.1), (90, 99, 0.1), (130, 140, 1.0),
                      (160, 249, 1.0), (260, 300, 1.0)])


def posts_array(name, posts):
    flat = ", ".join("{%d, %d}" % p for p in posts)
    return "static const int %s[][2] = {%s};" % (name, flat)


def main():
    print("// Written by venvelope_reference.py: vadsr and vadar over %d samples at %g Hz," % (LENGTH, RATE))
    print("// LED posts after blocks of %d." % BLOCK)
    print("static const int kVenvelopeLength = %d;" % LENGTH)
    print("static const int kVenvelopeBlock = %d;" % BLOCK)
    print(float_array("kVadsrGates", VADSR_GATES))
    print(float_array("kVadarGates", VADAR_GATES))
    cases = [
        ("kVadsrExp", vadsr(Exponential, VADSR_GATES)),
        ("kVadsrLin", vadsr(Linear, VADSR_GATES)),
        ("kVadarExpHold", vadar(Exponential, True, VADAR_GATES)),
        ("kVadarLinHold", vadar(Linear, True, VADAR_GATES)),
        ("kVadarExpFall", vadar(Exponential, False, VADAR_GATES)),
        ("kVadarLinFall", vadar(Linear, False, VADAR_GATES)),
    ]
    for name, (out, posts) in cases:
        print(float_array(name, out))
        print(posts_array(name + "Posts", posts))


if __name__ == "__main__":
    main()
