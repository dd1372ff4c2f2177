#!/usr/bin/env python3
"""Writes module_goldens.inc: the first samples of the keyboard, portamento,
MIDI controller, switch, pan, sample-and-hold and transport modules for fixed
scenarios, computed here from the modules' arithmetic apart from the engine.
Every single-precision step is rounded to float32 (struct), double-precision
steps stay Python floats. The scenarios must match the tests that include the
file (module_golden_test.cpp).

Run: python3 module_goldens.py > module_goldens.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from float32 import Ramp, bits, f32 as f  # noqa: E402


def emit(name, values):
    print(f"// {name}: {len(values)} samples")
    print(f"static const uint32_t {name}[{len(values)}] = {{")
    for i in range(0, len(values), 8):
        print("    " + ", ".join(f"0x{bits(v):08x}u" for v in values[i:i + 8]) + ",")
    print("};")


# Keyboard ------------------------------------------------------------------
# Blocks of 256 samples, channel 2 (slot 1), bend range 2 V, stretch position
# 100, error 0. Per block: the notes (time, note, velocity), the pitch bend in
# force, and the all-notes-off time or None.
KB_BLOCK = 256
KB_BLOCKS = [
    dict(notes=[(10, 60, 100), (50, 64, 90)], bend=8192, off=None),
    dict(notes=[(20, 64, 0), (100, 67, 80)], bend=12288, off=None),
    dict(notes=[(30, 67, 0), (30, 60, 0), (40, 72, 70), (41, 62, 70)], bend=12288, off=None),
    dict(notes=[(100, 65, 60), (128, None, None), (200, 69, 60)], bend=4096, off=128),
]


def keyboard():
    stretch = f((100 - 64) * 0.0003125 + 1.0)
    bend_range = f(2.0)
    held = [0, 0, 0, 0]
    gate = 0.0
    gap = 0
    last = 0
    pitch = 0.0
    cur, tgt, step, steps = 0.0, 0.0, 0.0, 0
    gates, pitches = [], []
    for block in KB_BLOCKS:
        notes = [n for n in block["notes"] if n[1] is not None]
        idx = 0
        off_done = False
        for clock in range(KB_BLOCK):
            # bend: sampled when no glide runs, then glides over 500 samples
            if steps > 0:
                if steps == 1:
                    cur, steps = tgt, 0
                else:
                    cur, steps = f(cur + step), steps - 1
            else:
                c = f((block["bend"] - 8192) / 8192.0 * bend_range)
                if c != cur:
                    tgt, step, steps = c, f(f(c - cur) / 500.0), 500
            # all notes off once, at its time
            if block["off"] is not None and not off_done and block["off"] <= clock:
                held = [0, 0, 0, 0]
                gate, gap, off_done = 0.0, 0, True
            taken = False
            pressed = []
            while idx < len(notes) and notes[idx][0] <= clock:
                _, note, vel = notes[idx]
                if vel:
                    if 0 in held:
                        held[held.index(0)] = note
                        pressed.append(note)
                elif note in held:
                    held[held.index(note)] = 0
                idx += 1
                taken = True
            if taken:
                top = max(held)
                if top == 0:
                    gate, gap = 0.0, 0
                elif top == last:
                    gate = 1.0
                else:
                    pitch = f((top - 60) * 0.083333336 * stretch)
                    gate = 1.0
                    if top in pressed:
                        gap = 16
                    last = top
            if gap > 0:
                gates.append(0.0)
                gap -= 1
            else:
                gates.append(gate)
            pitches.append(f(cur + pitch))
    return gates, pitches


# Portamento ----------------------------------------------------------------
# fs 1000 Hz, time 0.01 s. Inputs over 400 samples: the signal steps between
# levels, the gate and the legato gate follow fixed patterns.
PORT_N = 400


def port_inputs():
    x, g, l = [], [], []
    for i in range(PORT_N):
        x.append(f([0.0, 1.0, 0.25, 2.0, -0.5][(i // 80) % 5]))
        g.append(1.0 if (i // 40) % 3 != 2 else 0.0)
        l.append(1.0 if i < 50 or 260 <= i < 270 else 0.0)
    return x, g, l


def portamento(prop_cst, legato, on_off):
    fs, time = f(1000.0), f(0.01)
    two_pi = f(6.2831855)

    def coef(t):
        a = f(two_pi / f(t * fs))
        a = min(a, 1.0)
        return a, f(a - 1.0)

    a, b = coef(time)
    jump = 1.0
    y, prev, counter = 0.0, 0.0, 0
    x, g, l = port_inputs()
    out = []
    for i in range(PORT_N):
        xi = x[i]
        if prop_cst:
            if legato and on_off:
                counter = 0 if l[i] >= f(0.1) else counter + 1
                y = xi if counter >= 150 else f(f(a * xi) - f(b * y))
            elif legato:
                y = xi if (g[i] < f(0.1) or counter >= 100) else f(f(a * xi) - f(b * y))
                counter = 0 if l[i] >= f(0.1) else counter + 1
            elif on_off:
                y = f(f(a * xi) - f(b * y))
            else:
                y = xi if g[i] < f(0.1) else f(f(a * xi) - f(b * y))
        else:
            def follow():
                nonlocal a, b, jump
                d = abs(f(prev - xi))
                if d > f(1e-4):
                    jump = d
                    a, b = coef(f(time * f(math.sqrt(jump))))
            if legato and on_off:
                follow()
                y = xi if counter >= 100 else f(f(xi * a) - f(b * y))
                counter = 0 if l[i] >= f(0.1) else counter + 1
            elif legato:
                if g[i] < f(0.1):
                    y = xi
                else:
                    follow()
                    y = xi if counter >= 100 else f(f(a * xi) - f(b * y))
                counter = 0 if l[i] >= f(0.1) else counter + 1
            elif on_off:
                follow()
                y = f(f(a * xi) - f(b * y))
            elif g[i] < f(0.1):
                y = xi
            else:
                follow()
                y = f(f(a * xi) - f(b * y))
        out.append(y)
        prev = xi
    return out


# MIDI controllers ------------------------------------------------------------
# Blocks of 500 samples; the slot value in force per block.
CTRL_BLOCK = 500


def controller(values, law):
    cur, tgt, step, steps, last = 0.0, 0.0, 0.0, 0, 0
    out = []
    for v in values:
        for _ in range(CTRL_BLOCK):
            if v == last:
                if steps == 1:
                    cur, steps = tgt, 0
                elif steps > 1:
                    cur, steps = f(cur + step), steps - 1
            else:
                t = law(v)
                if t != cur:
                    step, steps = f(f(t - cur) / 1000.0), 1000
                else:
                    steps = 0
                tgt, last = t, v
            out.append(cur)
    return out


def seven_bit(v):
    return f(v * f(0.007874016))


def bend_law(v):
    return f((v - 8192) * 2.0 ** -13)


# Switch ------------------------------------------------------------------------
# "on_off" switched on before the first sample; input x[i] = 0.25 + i / 8192.
SW_N = 4100


def switch_on():
    ramp = Ramp(0.0, 4000)
    ramp.start(1.0)
    out = []
    for i in range(SW_N):
        x = f(0.25 + i / 8192.0)
        if ramp.advance():
            out.append(f(x * ramp.current))
        else:
            out.append(0.0 if ramp.current < f(0.1) else x)
    return out


# Panpot ------------------------------------------------------------------------
# Angle 0.25 from the creation text, depth position 127, signal 1.0,
# modulation 0.5 for 320 samples.
PAN_N = 320


def gain_law(x):
    return f(f(f(f(f(f(20.785267) * x) * x) * x) - f(f(f(31.177902) * x) * x)) + f(f(10.392633) * x))


def panpot():
    theta = f(0.25)
    d = f(127 * f(0.007874016))
    m = f(0.5)
    left = [0.0, 0.0, 0.0, 0]   # current, target, step, count
    right = [0.0, 0.0, 0.0, 0]
    countdown = 100
    ls, rs = [], []

    def start(r, t):
        r[1] = t
        if t != r[0]:
            r[2], r[3] = f(f(t - r[0]) / 100.0), 100
        else:
            r[3] = 0

    def advance(r):
        if r[3] == 1:
            r[0], r[3] = r[1], 0
        elif r[3] > 1:
            r[0], r[3] = f(r[0] + r[2]), r[3] - 1

    for _ in range(PAN_N):
        c = countdown
        countdown = c - 1
        if c <= 0:
            countdown = 100
            if theta >= 0.5:
                e = f(f(f(f(d * m) * f(1.0 - theta)) + theta) * 0.25)
            else:
                e = f(f(theta * 0.25) * f(f(d * m) + 1.0))
            start(right, gain_law(e))
            start(left, gain_law(f(0.25 - e)))
        advance(left)
        advance(right)
        ls.append(f(1.0 * left[0]))
        rs.append(f(1.0 * right[0]))
    return ls, rs


# Sample and hold -----------------------------------------------------------------
# Trigger pulses; signal x[i] = i. The manual flag is set before sample 30.
HOLD_N = 48


def hold_inputs():
    trig = [1.0 if (5 <= i < 9 or 12 <= i < 13 or 20 <= i < 26) else 0.0 for i in range(HOLD_N)]
    trig[14] = 0.1   # exactly the threshold: neither rises nor falls
    return trig, [float(i) for i in range(HOLD_N)]


def hold():
    trig, x = hold_inputs()
    state, held, manual = 0, 0.0, 0
    out = []
    for i in range(HOLD_N):
        if i == 30:
            manual, state = 1, 1
        t = trig[i]
        if state == 0:
            if t > f(0.1):
                held, state = x[i], 2
        elif state == 1:
            held, state = x[i], 2
        elif manual == 0 and t < f(0.1):
            state = 0
        out.append(held)
    return out


# Transport -----------------------------------------------------------------------
# 48000 Hz at 120 BPM for 300 samples, then tempo message 2 with position 132
# (133 BPM) and 300 samples more.
def transport_clock():
    fs = f(48000.0)
    half = f(fs * f(0.0010416667))
    counter, level = 0.0, 0.0
    out = []
    for block in range(2):
        if block == 1:
            tempo = f(f(132.0 + 1.0) + f(0 * f(0.1)))
            half = f(f(30.0 * fs) / f(240.0 * tempo))
        for _ in range(300):
            counter = f(counter + 1.0)
            if counter > half:
                counter = f(counter - half)
                level = 1.0 if level != 1.0 else 0.0
            out.append(level)
    return out


def main():
    print("// Generated by module_goldens.py: the first samples of each scenario as")
    print("// float bit patterns. Do not edit by hand.")
    gates, pitches = keyboard()
    emit("kKeyboardGate", gates)
    emit("kKeyboardPitch", pitches)
    emit("kPortamentoConstGate", portamento(1, 0, 0))
    emit("kPortamentoConstAlways", portamento(1, 0, 1))
    emit("kPortamentoConstLegatoAlways", portamento(1, 1, 1))
    emit("kPortamentoConstLegatoGated", portamento(1, 1, 0))
    emit("kPortamentoPropAlways", portamento(0, 0, 1))
    emit("kPortamentoPropGate", portamento(0, 0, 0))
    emit("kPortamentoPropLegatoAlways", portamento(0, 1, 1))
    emit("kPortamentoPropLegatoGated", portamento(0, 1, 0))
    emit("kModWheel", controller([127, 64, 64, 64], seven_bit))
    emit("kPitchWheel", controller([8192, 0, 0, 16383, 16383, 8192, 8192], bend_law))
    emit("kSwitchOn", switch_on())
    left, right = panpot()
    emit("kPanLeft", left)
    emit("kPanRight", right)
    emit("kHold", hold())
    emit("kTransportClock", transport_clock())


if __name__ == "__main__":
    main()
