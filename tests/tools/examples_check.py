#!/usr/bin/env python3
"""Plays every instrument of examples/ with corv-render, as examples/README.md
says to, and checks what each promises against a computation of its own.

Each example NAME is NAME.mom with NAME-notes.txt and NAME-state.txt beside
it. It is rendered twice: through the master chain, as the README's command
line reads (the WAV must exist and not be silence), and with --dry, where the
instrument's own output is measured:

  pitch    the note list's notes, each in the middle of its note: the
           frequency by counting rising zero crossings (the examples' tones
           are dominated by their fundamental) within 40 cents of
           440 * 2^((note - 69)/12); a semitone off is 100 cents
  chord    each note of a chord sounding at once: the DFT amplitude at its
           frequency above 0.02 and within a factor of 2 of the others'; the
           semitones between them that are not played below a quarter of the
           weakest played one (so N notes need N voices)
  partial  a struck note: the DFT amplitude at its frequency above 0.02 and
           three times that a semitone above and below (its overtones are
           not harmonic, so no zero crossings)
  level    the dry output peaks below 0.9: no clipping, and above 0.05

  examples_check.py EXAMPLES_DIR BIN_DIR [NAME ...]

Exit 0 with a line of what was measured per example, 1 with what differs.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

# What each example promises: (check, start, end, notes).
PROMISES = {
    "poly-synth": [("chord", 0.2, 0.7, [60, 64, 67, 71])],
    "flute": [("pitch", 0.3, 0.7, [69]), ("pitch", 1.3, 1.7, [74])],
    "marimba": [("partial", 0.05, 0.25, [69]), ("partial", 1.05, 1.25, [72])],
}


def hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def read_left(path):
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        data = w.readframes(w.getnframes())
    if width != 2 or channels != 2:
        raise ValueError("%s: not 16-bit stereo" % path)
    return rate, [v / 32768.0 for v in struct.unpack("<%dh" % (len(data) // 2), data)[0::2]]


def crossings_hz(x, rate):
    ups = [i - 1 + (-x[i - 1]) / (x[i] - x[i - 1]) for i in range(1, len(x)) if x[i - 1] < 0.0 <= x[i]]
    if len(ups) < 3:
        return 0.0
    return (len(ups) - 1) * rate / (ups[-1] - ups[0])


def amplitude(x, rate, f):
    k = 2.0 * math.pi * f / rate
    c = sum(v * math.cos(k * i) for i, v in enumerate(x))
    s = sum(v * math.sin(k * i) for i, v in enumerate(x))
    return 2.0 * math.hypot(c, s) / len(x)


def cents(f, g):
    return 1200.0 * math.log2(f / g) if f > 0 else float("inf")


def render(bin_dir, examples, name, out, extra):
    base = os.path.join(examples, name)
    cmd = [os.path.join(bin_dir, "corv-render"), base + ".mom", "--state", base + "-state.txt",
           "--notes", base + "-notes.txt", "--out", out] + extra
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        raise ValueError("%s exit %d: %s" % (" ".join(cmd), run.returncode, run.stderr.strip()))
    return read_left(out)


def check(bin_dir, examples, name, folder):
    rate, full = render(bin_dir, examples, name, os.path.join(folder, name + ".wav"), [])
    if max(abs(v) for v in full) < 0.01:
        return ["through the master chain the render is silent"]
    rate, x = render(bin_dir, examples, name, os.path.join(folder, name + "-dry.wav"), ["--dry"])
    faults, seen = [], []
    peak = max(abs(v) for v in x)
    if not 0.05 < peak < 0.9:
        faults.append("dry peak %.3f, expected between 0.05 and 0.9" % peak)
    for kind, start, end, notes in PROMISES[name]:
        window = x[int(start * rate):int(end * rate)]
        if kind == "pitch":
            f = crossings_hz(window, rate)
            seen.append("%d: %.1f Hz" % (notes[0], f))
            if abs(cents(f, hz(notes[0]))) > 40.0:
                faults.append("note %d at %.2f-%.2f s: %.1f Hz, expected %.1f" % (notes[0], start, end, f, hz(notes[0])))
        elif kind == "partial":
            a, below, above = (amplitude(window, rate, hz(notes[0]) * 2.0 ** (k / 12.0)) for k in (0, -1, 1))
            seen.append("%d: %.3f (%.3f, %.3f a semitone off)" % (notes[0], a, below, above))
            if a < 0.02 or a < 3.0 * max(below, above):
                faults.append("note %d at %.2f-%.2f s: %.4f at %.1f Hz, %.4f and %.4f a semitone below and above" %
                              (notes[0], start, end, a, hz(notes[0]), below, above))
        else:
            played = {n: amplitude(window, rate, hz(n)) for n in notes}
            absent = {n: amplitude(window, rate, hz(n)) for n in range(notes[0], notes[-1]) if n not in notes}
            seen.append("chord " + " ".join("%d:%.3f" % kv for kv in played.items()))
            low, high = min(played.values()), max(played.values())
            if low < 0.02 or high > 2.0 * low:
                faults.append("chord amplitudes %s, expected each above 0.02 and within 2x" % played)
            for n, a in absent.items():
                if a > 0.25 * low:
                    faults.append("note %d, not played, at %.4f (weakest played %.4f)" % (n, a, low))
    print("%s: peak %.3f, %s" % (name, peak, ", ".join(seen)))
    return faults


def main():
    examples, bin_dir = sys.argv[1], sys.argv[2]
    names = sys.argv[3:] or sorted(PROMISES)
    listed = sorted(f[:-4] for f in os.listdir(examples) if f.endswith(".mom"))
    faults = ["%s.mom: no check of what it promises" % n for n in listed if n not in PROMISES]
    with tempfile.TemporaryDirectory() as folder:
        for name in names:
            try:
                faults += ["%s: %s" % (name, f) for f in check(bin_dir, examples, name, folder)]
            except ValueError as e:
                faults.append("%s: %s" % (name, e))
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
