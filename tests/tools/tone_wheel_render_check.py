#!/usr/bin/env python3
"""Checks corv-render's WAV files of the tone-wheel instruments against the
float32 model of tests/modules/tone_wheel_reference.py, written from the
wheel's documented arithmetic, not from its code.

  single WAV
      one wheel (range_id 12) on the left channel, its key gate on the right
      (pressed once and held): the render thread's random numbers start as srand(1);
      the first wheel's creation fills the tables from them (envelope pairs
      0..3, attack before release), the keyboard draws one number for the
      note, then the wheel its contact delay. Every sample must be the
      model's, converted as the sound-file writer converts (clamped, times
      32767, truncated), within one step.
  drawbars WAV
      three wheels, range_id 10, 12 and 13, mixed on the left, their key
      gate on the right: a DFT finds each at
      2^8.03133 times its ratio (130.8, 261.6 and 523.3 Hz) within 0.2 %,
      and from the key press + 1023 + 512 on the level is full: every window of
      0.2 s has the RMS of three equal-level waves, sqrt(3)/(4 sqrt 2).

Exit 0 with a line of what was measured, 1 with what differs.
"""
import cmath
import math
import os
import struct
import sys
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "modules"))
import tone_wheel_reference as tw  # noqa: E402
from float32 import f32 as F, libc  # noqa: E402

PAIRS = [(60, 83, 153, 60, 48, 83, 153, 60), (314, 113, 113, 500, 164, 113, 113, 200),
         (511, 133, 93, 1000, 300, 133, 93, 300), (511, 153, 73, 1700, 350, 153, 73, 400)]


def read_channel(path, channel):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 2:
            raise SystemExit(f"{path}: not 16-bit stereo")
        data = w.readframes(w.getnframes())
    return list(struct.unpack("<%dh" % (len(data) // 2), data)[channel::2])


def read_left(path):
    return read_channel(path, 0)


def to_int16(y):
    y = max(-1.0, min(1.0, y))
    return int(y * 32767.0)


def key_press(path):
    onset = next((i for i, v in enumerate(read_channel(path, 1)) if v > 16384), None)
    if onset is None:
        raise SystemExit("no key gate on the right channel")
    return onset


def single(path):
    left = read_left(path)
    onset = key_press(path)
    libc.srand(1)
    attack, release = [], []
    for p in PAIRS:
        attack.append(tw.make_envelope(True, *p[:4]))
        release.append(tw.make_envelope(False, *p[4:]))
    wave0 = tw.make_wave(2, F(0.02))
    libc.rand()   # the keyboard's note
    wheel = tw.Wheel()
    codes = wheel.block([1.0 if i >= onset else 0.0 for i in range(len(left))], [0.0] * len(left))
    worst, at = 0, -1
    for i, (kind, e, w) in enumerate(codes):
        y = 0.0 if kind == 0 else wave0[w] if kind == 1 else F(wave0[w] * (attack[0] if kind == 2 else release[0])[e])
        d = abs(to_int16(y) - left[i])
        if d > worst:
            worst, at = d, i
    if worst > 1:
        raise SystemExit(f"sample {at}: {left[at]}, more than one step from the model's sample "
                         f"(key at {onset}, contact delay {wheel.delays})")
    print(f"key at {onset}, contact delay {wheel.delays[0]} samples reproduced, every sample within {worst} step")


def dft_peak(x, rate, hz):
    """The frequency within +-0.4 % of hz (steps of 0.01 %) where the DFT magnitude is largest."""
    best, best_f = -1.0, hz
    n = len(x)
    for k in range(-40, 41):
        f = hz * (1.0 + k * 0.0001)
        w = cmath.exp(-2j * math.pi * f / rate)
        z, s = 1.0, 0.0
        for v in x:
            s += v * z
            z *= w
        if abs(s) > best:
            best, best_f = abs(s), f
    return best_f


def drawbars(path):
    left = read_left(path)
    onset = key_press(path)
    rate = 44100
    start = onset + 1023 + 512
    window = [v / 32767.0 for v in left[start:start + 8192]]
    found = []
    for ratio in (0.5, 1.0, 2.0):
        want = 2.0 ** 8.03133 * ratio
        got = dft_peak(window, rate, want)
        if abs(got - want) > 0.002 * want:
            raise SystemExit(f"a wheel at {got:.2f} Hz, expected {want:.2f} Hz within 0.2 %")
        found.append(got)
    level = math.sqrt(3.0) / (4.0 * math.sqrt(2.0))
    # Windows of 0.2 s: over 26 periods of the lowest wheel, so that a part
    # period changes the mean square by well under 1 %.
    size = rate // 5
    for s in range(start, len(left) - size + 1, size):
        rms = math.sqrt(sum((v / 32767.0) ** 2 for v in left[s:s + size]) / size)
        if abs(rms - level) > 0.02 * level:
            raise SystemExit(f"RMS {rms:.4f} in the window from {s}, expected {level:.4f}")
    print("wheels at " + ", ".join(f"{f:.2f}" for f in found) + f" Hz, full level {level:.4f} from {start}")


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("single", "drawbars"):
        raise SystemExit(__doc__)
    (single if sys.argv[1] == "single" else drawbars)(sys.argv[2])


if __name__ == "__main__":
    main()
