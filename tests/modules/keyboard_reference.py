#!/usr/bin/env python3
"""Writes keyboard_reference.inc: what a polyphonic keyboard's pitch output
holds, computed here from the keyboard's definition alone, apart from the
C++ code, in float32 (F rounds one IEEE operation's exact result once).

Pitch of a note (error 0): stretch * (1/12) * (note - 60), the products left
to right; stretch = (position - 64) * 0.0003125 + 1, all in float32.

The wheel offset: at each block whose wheel is not at rest (or whose offset
has not settled at 0), t = (bend - 8192) / 8192 * range; when t differs from
the current offset a ramp of 800 equal steps (t - current) / 800 starts from
the current offset, else the ramp stops where it stands with target t. Every
sample of the block adds the current offset to the pitch, then the ramp
advances (the last step lands on the target exactly).

Scenario (one render call per 1024 samples, rendered in blocks of 64 or
1024): note 64 held; the wheel full down (0) for the first call, full up
(16383) for the second, at rest (8192) for the third and fourth; range 1 V.

Run: python3 keyboard_reference.py > keyboard_reference.inc
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from float32 import bits, f32 as F  # noqa: E402


SEMITONE = F(1.0 / 12.0)


def stretch_at(position):
    return F(F(F(position - 64.0) * F(0.0003125)) + 1.0)


def pitch(note, stretch):
    return F(F(stretch * SEMITONE) * float(note - 60))


def bend_run(block, wheels, range_v, note_pitch):
    current, target, step, count = 0.0, 0.0, 0.0, 0
    out = []
    for wheel in wheels:              # one render call of 1024 samples each
        for _ in range(1024 // block):
            if wheel == 8192 and -1e-10 < current < 1e-10 and target == 0.0:
                out += [note_pitch] * block
                continue
            t = F(F(F(wheel - 8192) / 8192.0) * range_v)
            if t != current:
                step = F(F(t - current) / 800.0)
                count = 800
            else:
                count = 0
            target = t
            for _ in range(block):
                out.append(F(note_pitch + current))
                if count == 1:
                    current, count = target, 0
                elif count > 1:
                    current, count = F(current + step), count - 1
    return out


def table(name, values):
    print(f"const uint32_t {name}[] = {{")
    for i in range(0, len(values), 8):
        print("    " + ", ".join(f"0x{bits(v):08x}u" for v in values[i:i + 8]) + ",")
    print("};")


def main():
    print("// Written by keyboard_reference.py.")
    print("// Pitch of notes 72 and 48 at stretch positions 0, 64, 127 (error 0).")
    cases = [(n, p) for p in (0, 64, 127) for n in (72, 48, 61, 0, 127)]
    print("const KeyPitchCase kPitchCases[] = {")
    for n, p in cases:
        v = pitch(n, stretch_at(p))
        print(f"    {{{n}, {p}, 0x{bits(v):08x}u}},  // {v:.9g}")
    print("};")
    note = pitch(64, stretch_at(64))
    wheels = [0, 16383, 8192, 8192]
    table("kBend64", bend_run(64, wheels, 1.0, note))
    table("kBend1024", bend_run(1024, wheels, 1.0, note))


main()
