#!/usr/bin/env python3
"""Writes modal_golden.inc: scenarios for the struck modal bank (block and
one-sample paths), the bowed bank and the mallet, with the samples they must
produce, computed here apart from the engine, step by step from the modules'
written laws, every operation rounded to float32 where the modules compute
in single precision (double where the law says double; cosf, sinf, log2f and
rand from the C library, as the modules call them).

Run: python3 modal_golden.py > modal_golden.inc
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../support"))
from float32 import Ramp, add, cosf, div, f32, fast_exp2, float_array, libc, libm, lit_hex_short as lit, mul, sinf, sqrtf, sub  # noqa: E402


def depth(v):
    return f32((math.exp(0.02166084939 * v) - 1.0) * 0.3333333333)


GUARD_SEED = 4711


def guard_table(seed):
    """The engine's denormal guard table after seeding with `seed`."""
    libc.srand(seed)
    table = []
    for _ in range(128):
        x = add(mul(f32(libc.rand()), f32(-4.65661273e-30)), f32(4.99999984e-21))
        table.append(add(x, f32(1e-30)) if x >= 0 else sub(x, f32(1e-30)))
    return table


class Guard:
    def __init__(self, table):
        self.table = table
        self.index = 0          # the test stores index 0 before running

    def next(self):
        self.index = (self.index + 1) & 127
        return self.table[self.index]


LIMIT = 2.8274333133294083
RATE = 48000.0


def emit(name, values):
    print(float_array(name, values, 4, lit, "constexpr float"))


def emit_int(name, value):
    print("constexpr int %s = %d;" % (name, value))


def decay_factor(theta, omega0, damp_freq):
    return fast_exp2(mul(sub(sqrtf(div(theta, omega0)), 1.0), damp_freq))


# The modes every bank scenario uses: frequencies (one above the limit once
# the pitch rises an octave), decays and couplings of both signs.
MODE_HZ = [220.0, 447.0, 1013.0, 2999.0, 15000.0]
MODE_DECAY = [4.0, 6.0, 9.0, 15.0, 30.0]
MODE_AMP = [0.31, -0.22, 0.17, -0.08, 0.05]


def modes():
    omega = [div(f32(2 * math.pi * hz), RATE) for hz in MODE_HZ]
    decay = [f32(d) for d in MODE_DECAY]
    return omega, decay, [div(d, RATE) for d in decay], [f32(a) for a in MODE_AMP]


# Struck bank, block path ----------------------------------------------------
def struck_inputs(n):
    gate = [1.0 if 40 <= k < 700 else 0.0 for k in range(n)]
    excitation = [0.0] * n
    excitation[10] = 1.0
    for k in range(100, 112):
        excitation[k] = f32(math.sin(k * 0.7) * 0.5)
    excitation[900] = -0.75
    pitch = [0.0 if k < 500 else (1.0 if k < 800 else 0.3) for k in range(n)]
    return gate, excitation, pitch


DAMP_FREQ_POSITION = 40       # message 4
AMPLITUDE_POSITION = 90       # message 1
HIGHPASS_POSITION = 64        # message 9: the high-pass branch at gain 1.0


def struck_block(n):
    omega, decay, dps, amp = modes()
    kept = len(omega)
    damp_freq = f32(DAMP_FREQ_POSITION * 0.03125 - 1.0)
    q = mul(float(AMPLITUDE_POSITION), f32(0.011111111))
    amplitude = mul(q, q)
    highpass_gain = 1.0
    modulation = 1.0
    guard = Guard(guard_table(GUARD_SEED))
    b = [0.0] * kept
    a1 = [0.0] * kept
    a2 = [0.0] * kept
    y1 = [0.0] * kept
    y2 = [0.0] * kept
    hp = {k: Ramp(0.1 if k == "a0" else 0.0, 30) for k in ("b0", "b1", "b2", "a0", "a1", "a2")}

    def hp_targets(j):
        phi = omega[j]
        phi = f32(2.8274333) if phi > LIMIT else max(phi, f32(0.0018849556816844624))
        cs, sn = cosf(phi), sinf(phi)
        hp["b0"].start(mul(add(1.0, cs), 0.5))
        hp["b1"].start(sub(-1.0, cs))
        hp["b2"].start(mul(add(1.0, cs), 0.5))
        hp["a0"].start(add(1.0, div(sn, 2.0)))
        hp["a1"].start(mul(-2.0, cs))
        hp["a2"].start(sub(1.0, div(sn, 2.0)))

    # The test puts these modes into a bank and restarts the ramps from
    # their initial values, so the first targets come with the first update.
    update = 1                 # the damp_freq message asks for one
    gate_state = 0
    countdown = 20
    last_mod = 0.0
    active = kept
    x1 = x2 = hy1 = hy2 = 0.0
    gate_in, exc, pitch = struck_inputs(n)
    out = []
    for k in range(n):
        g = gate_in[k]
        if g > 0.1 and gate_state == 0:
            gate_state, update = 1, 1
        elif g <= 0.1 and gate_state == 1:
            gate_state, update = 0, 1
        s_scale = 1.0 if gate_state else 500.0
        xmod = mul(pitch[k], modulation)
        c = countdown
        countdown = c - 1
        if (c < 0 and abs(sub(xmod, last_mod)) > 1e-5) or update:
            last_mod = xmod
            countdown = 20
            u = fast_exp2(xmod)
            active = kept
            update = 0
            for j in range(kept):
                theta = mul(u, omega[j])
                if theta > LIMIT:
                    active = j
                    break
                p = f32(2.0 * math.tan(theta / 2.0) / theta)
                d = decay_factor(theta, omega[0], damp_freq)
                cc = f32((d * p * p * p * p) * mul(dps[j], s_scale))
                w = mul(mul(p, theta), mul(p, theta))
                gg = div(1.0, add(mul(4.0, cc), add(4.0, w)))
                b[j] = mul(mul(mul(2.0, u), amp[j]), gg)
                a1[j] = mul(mul(sub(w, 4.0), 2.0), gg)
                a2[j] = mul(gg, sub(add(4.0, w), mul(4.0, cc)))
            if active > 0:
                hp_targets(active - 1)
        x = exc[k]
        total = 0.0
        for j in range(active):
            gv = guard.next()
            y = add(sub(gv, mul(y2[j], a2[j])), sub(mul(sub(x, x2), b[j]), mul(y1[j], a1[j])))
            y2[j] = y1[j]
            y1[j] = y
            total = add(total, y)
        h = div(sub(sub(add(add(mul(x1, hp["b1"].current), mul(x2, hp["b2"].current)), mul(hp["b0"].current, x)),
                        mul(hy2, hp["a2"].current)), mul(hy1, hp["a1"].current)), hp["a0"].current)
        for r in hp.values():
            r.advance()
        total = add(total, mul(highpass_gain, h))
        hy2, hy1 = hy1, h
        out.append(mul(total, amplitude))
        x2, x1 = x1, x
    return out


# Struck bank, one-sample path -------------------------------------------------
def struck_tick(n):
    omega, decay, dps, amp = modes()
    kept = len(omega)
    damp_freq = 0.0
    amplitude = 1.0
    modulation = 1.0
    bs = [0.0] * kept
    a1 = [0.0] * kept
    a2 = [0.0] * kept
    y1 = [0.0] * kept
    y2 = [0.0] * kept
    update = 0
    gate_state = 0
    countdown = 20
    factor = f32(1.1)
    active = kept
    gate_in, exc, pitch = struck_inputs(n)
    out = []
    for k in range(n):
        g = gate_in[k]
        if g > 0.1 and gate_state == 0:
            gate_state, update = 1, 1
        elif g <= 0.1 and gate_state == 1:
            gate_state, update = 0, 1
        s_scale = 1.0 if gate_state else 500.0
        c = countdown
        countdown = c - 1
        if c < 0 or update:
            countdown = 20
            u = fast_exp2(mul(pitch[k], modulation))
            if u != factor or update:
                factor = u
                active = kept
                for j in range(kept):
                    theta = mul(u, omega[j])
                    if theta > LIMIT:
                        active = j
                        break
                    d = decay_factor(theta, omega[0], damp_freq)
                    r = fast_exp2(-mul(mul(d, s_scale), dps[j]))
                    bs[j] = mul(mul(sinf(theta), r), amp[j])
                    a1[j] = mul(mul(cosf(theta), -2.0), r)
                    a2[j] = mul(r, r)
            update = 0
        x = exc[k]
        total = 0.0
        for j in range(active):
            y = sub(sub(mul(x, bs[j]), mul(y1[j], a1[j])), mul(y2[j], a2[j]))
            y2[j] = y1[j]
            y1[j] = y
            total = add(total, y)
        out.append(mul(total, amplitude))
    return out


# Bowed bank -------------------------------------------------------------------
BOW_SEED = 77
FORCE_POSITION = 20        # message 7
VELOCITY_POSITION = 90     # message 8
NOISE_POSITION = 5         # message 9
DAMPING_POSITION = 60      # message 3


def bowed_inputs(n):
    velocity = [1.0] * n
    force = [1.0 if k < 700 else 0.0 for k in range(n)]
    pitch = [0.0 if k < 400 else -0.5 for k in range(n)]
    return velocity, force, pitch


def bowed(n):
    omega, _, _, amp = modes()
    omega, amp = omega[:4], amp[:4]
    kept = len(omega)
    d = f32(math.exp(-DAMPING_POSITION * 0.07142857142857142) * 1024.0)
    dps = [div(d, RATE)] * kept
    force = mul(float(FORCE_POSITION), 4.6875)
    velocity = mul(float(VELOCITY_POSITION), f32(0.0055555557))
    noise = mul(float(NOISE_POSITION), 4.6875)
    guard = Guard(guard_table(GUARD_SEED))
    libc.srand(BOW_SEED)
    b = [0.0] * kept
    a1 = [0.0] * kept
    a2 = [0.0] * kept
    y1 = [0.0] * kept
    y2 = [0.0] * kept
    update = 1             # the damping message asks for one
    countdown = 20
    last_mod = 0.0
    active = kept
    feedback = f1 = f2 = 0.0
    vel_in, force_in, pitch = bowed_inputs(n)
    out = []
    for k in range(n):
        xmod = mul(pitch[k], 1.0)
        c = countdown
        countdown = c - 1
        if (c < 0 and abs(sub(xmod, last_mod)) > 1e-5) or update:
            last_mod = xmod
            countdown = 20
            u = fast_exp2(xmod)
            active = kept
            for j in range(kept):
                theta = mul(u, omega[j])
                if theta > LIMIT:
                    active = j
                    break
                p = f32(2.0 * math.tan(theta / 2.0) / theta)
                dd = decay_factor(theta, omega[0], 0.0)
                cc = f32((dd * p * p * p * p) * dps[j])
                w = mul(mul(p, theta), mul(p, theta))
                den = add(mul(4.0, cc), add(4.0, w))
                b[j] = div(mul(mul(2.0, u), amp[j]), mul(den, RATE))
                a1[j] = div(mul(sub(w, 4.0), 2.0), den)
                a2[j] = div(sub(add(4.0, w), mul(4.0, cc)), den)
            update = 0
        w = sub(mul(velocity, vel_in[k]), feedback)
        F = force_in[k]
        r = libc.rand()
        friction = div(mul(mul(F, force), f32(0.08)), add(mul(w, w), f32(0.0016)))
        f = mul(add(mul(mul(mul(noise, F), f32(4.656612873077393e-10)), f32(r)), friction), w)
        total = 0.0
        if active > 0:
            e = sub(f, f2)
            for j in range(active):
                gv = guard.next()
                y = add(sub(sub(mul(e, b[j]), mul(y1[j], a1[j])), mul(y2[j], a2[j])), gv)
                y2[j] = y1[j]
                y1[j] = y
                total = add(total, y)
        out.append(mul(total, 1.0))
        feedback = total
        f2, f1 = f1, f
    return out


# Mallet -----------------------------------------------------------------------
MALLET_CUTOFF = 500.0
MALLET_STRENGTH = 0.75
MALLET_MOD = (64, 32, 48)     # positions of messages 4, 5, 6


def mallet_inputs(n):
    gate = [1.0 if (20 <= k < 30 or 400 <= k < 405) else 0.0 for k in range(n)]
    stiffness = [0.25 if k < 300 else -0.5 for k in range(n)]
    softness = [0.5] * n
    strength = [1.0 if k < 300 else 0.2 for k in range(n)]
    return gate, stiffness, softness, strength


def mallet(n):
    rate = RATE
    cutoff = f32(MALLET_CUTOFF)
    strength = f32(MALLET_STRENGTH)
    mod1, mod2, mod3 = (depth(p) for p in MALLET_MOD)
    log2rate = f32(libm.log2f(rate))
    x = div(mul(f32(2 * math.pi), cutoff), rate)
    a1, b1 = div(x, add(x, 1.0)), div(-1.0, add(x, 1.0))
    x7 = mul(7.0, x)
    a2, b2 = div(x7, add(x7, 1.0)), div(-1.0, add(x7, 1.0))
    s1 = s2 = s3 = s4 = 0.0
    gate_state = counting = 0
    counter = 111
    guard = Guard(guard_table(GUARD_SEED))
    gate, stiff, soft, stren = mallet_inputs(n)
    out = []
    for i in range(n):
        g = gate[i]
        if gate_state:
            if g < f32(0.1):
                gate_state = 0
        elif g > f32(0.1):
            counter = int(div(111.0, fast_exp2(stiff[i])))
            gate_state = counting = 1
        strike = False
        if counting:
            c = counter
            counter -= 1
            strike = c <= 0
        if strike:
            octaves = sub(sub(mul(stiff[i], mod1), mul(soft[i], mod2)), log2rate)
            h = f32(2.0 * math.pi * cutoff * fast_exp2(octaves))
            a1, b1 = div(sqrtf(h), add(1.0, h)), div(-1.0, add(1.0, h))
            h27 = mul(27.0, h)
            a2, b2 = div(h27, add(1.0, h27)), div(-1.0, add(1.0, h27))
            p = mul(fast_exp2(mul(mod3, stren[i])), strength)
            s1 = sub(mul(p, a1), mul(b1, s1))
            counting = 0
        else:
            s1 = add(mul(-b1, s1), guard.next())
        s2 = sub(mul(a1, s1), mul(b1, s2))
        s3 = sub(mul(a2, s2), mul(b2, s3))
        s4 = sub(mul(a2, s3), mul(b2, s4))
        out.append(s4)
    return out


# Answers of get_parameter_message after a message with each position ------
POSITIONS = (0, 1, 37, 64, 100, 127)


def clamp(v):
    return min(max(v, 0), 127)


def trunc(x):
    return clamp(int(x)) if x == x and abs(x) != math.inf else (127 if x == math.inf else 0)


def amplitude_answer(p):
    q = mul(float(p), f32(0.011111111))
    return trunc(math.sqrt(mul(q, q)) * 90.0 + 0.5)


def damping_answer(p):
    d = f32(math.exp(-p * 0.07142857142857142) * 1024.0)
    return trunc(math.log(d * 0.0009765625) * -14.0 + 0.5)


def damp_freq_answer(p):
    return trunc((1.0 + f32(p * 0.03125 - 1.0)) * 32.0 + 0.5)


def depth_answer(p):
    return trunc(math.log(depth(p) * 3.0000000003 + 1.0) * 46.16624131377149)


def amp_freq_answer(p):
    return trunc((1.0 + f32(p * 0.015625 - 1.0)) * 64.0 + 0.5)


def force_answer(p):
    return trunc(add(mul(f32(0.21333334), mul(float(p), 4.6875)), 0.5))


def velocity_answer(p):
    return trunc(add(mul(180.0, mul(float(p), f32(0.0055555557))), 0.5))


def mallet_cutoff_answer(p):
    octaves = f32(math.log(800.0) * 1.442695036924675)
    cutoff = mul(10.0, fast_exp2(mul(div(float(p), 128.0), octaves)))
    return trunc(128.0 * math.log(0.1 * cutoff) / math.log(800.0) + 0.5)


def mallet_strength_answer(p):
    strength = add(div(float(p), 128.0), 0.015625)
    return trunc(math.floor((strength - 0.015625) * 128.0 + 0.5))


ANSWERS = {
    "kMultiAnswers": {1: amplitude_answer, 3: damping_answer, 4: damp_freq_answer, 6: depth_answer,
                      7: depth_answer, 8: amp_freq_answer, 9: lambda p: p},
    "kBowedAnswers": {1: amplitude_answer, 3: damping_answer, 4: damp_freq_answer, 6: depth_answer,
                      7: force_answer, 8: velocity_answer, 9: force_answer, 10: amp_freq_answer,
                      32: depth_answer},
    "kMalletAnswers": {1: mallet_cutoff_answer, 2: mallet_strength_answer, 4: depth_answer, 5: depth_answer,
                       6: depth_answer},
}


def emit_answers():
    print("struct Answer {")
    print("    int index;")
    print("    int position;")
    print("    int answer;")
    print("};")
    for name, laws in ANSWERS.items():
        rows = [(i, p, law(p)) for i, law in laws.items() for p in POSITIONS]
        print("constexpr Answer %s[%d] = {" % (name, len(rows)))
        for row in rows:
            print("    {%d, %d, %d}," % row)
        print("};")


def main():
    print("// Generated by modal_golden.py; do not edit.")
    print("#pragma once")
    print()
    print("namespace modal_golden {")
    print()
    print("// The denormal guard table every scenario starts from at index 0.")
    emit("kGuardTable", guard_table(GUARD_SEED))
    print("constexpr float kRate = %s;" % lit(RATE))
    omega, decay, dps, amp = modes()
    emit("kOmega", omega)
    emit("kDecay", decay)
    emit("kAmplitude", amp)
    print()
    print("// Struck bank: damp_freq, amplitude and amp_highpass positions, then")
    print("// the inputs and the output of the block path and of the one-sample path.")
    emit_int("kDampFreqPosition", DAMP_FREQ_POSITION)
    emit_int("kAmplitudePosition", AMPLITUDE_POSITION)
    emit_int("kHighpassPosition", HIGHPASS_POSITION)
    n = 1200
    gate, exc, pitch = struck_inputs(n)
    emit_int("kStruckLength", n)
    emit("kStruckGate", gate)
    emit("kStruckExcitation", exc)
    emit("kStruckPitch", pitch)
    emit("kStruckBlock", struck_block(n))
    emit("kStruckTick", struck_tick(n))
    print()
    print("// Bowed bank (the first four modes), random generator seeded with kBowSeed.")
    emit_int("kBowSeed", BOW_SEED)
    emit_int("kForcePosition", FORCE_POSITION)
    emit_int("kVelocityPosition", VELOCITY_POSITION)
    emit_int("kNoisePosition", NOISE_POSITION)
    emit_int("kDampingPosition", DAMPING_POSITION)
    n = 1000
    vel, force, bpitch = bowed_inputs(n)
    emit_int("kBowedLength", n)
    emit("kBowedVelocity", vel)
    emit("kBowedForce", force)
    emit("kBowedPitch", bpitch)
    emit("kBowed", bowed(n))
    print()
    print("// Mallet: cutoff, strength, the positions of messages 4 to 6, inputs, output.")
    print("constexpr float kMalletCutoff = %s;" % lit(MALLET_CUTOFF))
    print("constexpr float kMalletStrength = %s;" % lit(MALLET_STRENGTH))
    print("constexpr int kMalletMod[3] = {%d, %d, %d};" % MALLET_MOD)
    n = 700
    g, st, so, sr = mallet_inputs(n)
    emit_int("kMalletLength", n)
    emit("kMalletGate", g)
    emit("kMalletStiffness", st)
    emit("kMalletSoftness", so)
    emit("kMalletStrengthIn", sr)
    emit("kMallet", mallet(n))
    print()
    print("// Positions answered after a message of each position, index by index.")
    emit_answers()
    print()
    print("}  // namespace modal_golden")


if __name__ == "__main__":
    main()
