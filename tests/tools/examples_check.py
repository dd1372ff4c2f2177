#!/usr/bin/env python3
"""Plays every instrument of examples/ with corv-render, as examples/README.md
says to, and checks what each promises against a computation of its own.

Each example NAME is NAME.mom with NAME-state.txt and what it plays beside it:
a MIDI file NAME.mid or a note list NAME-notes.txt (empty for an instrument
that plays itself, as the sequencer does). It is rendered twice: through the master chain, as the README's command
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
  drawbars an organ note held: the DFT amplitude at each footage's multiple
           of the note's frequency within 25 % of the wheel's level (0.25)
           times its drawbar gain, and below 0.01 at the footages with no
           drawbar
  echo     a sequenced note and its ping-pong echoes at the tempo: the
           note's onset in the left channel (the first sample above a third
           of its peak), its first echo's onset on the left one delay later
           and its second on the right two delays later, each within 2 ms of
           the note's onset plus 1 or 2 times the delay (one eighth note at
           128 BPM, 0.234375 s); each echo at least 0.1 of the note's peak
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
    "poly-synth": [("chord", 0.2, 0.7, [60, 64, 67, 71]), ("chord", 1.4, 1.9, [62, 65, 69, 72])],
    "flute": [("pitch", 0.3, 0.7, [69]), ("pitch", 1.3, 1.7, [74])],
    "marimba": [("partial", 0.05, 0.25, [69]), ("partial", 1.05, 1.25, [72])],
    # The drawbars: (footage as a multiple of the note, gain); the gains are
    # the state text's, the footages those of its range_id lines.
    "organ": [("drawbars", 0.3, 0.8, [57]), ("drawbars", 1.4, 1.9, [64])],
    # The second note, half a bar (8 sixteenths at 128 BPM) after the first:
    # by then the delay has measured the clock (its first measurement, during
    # the first note, starts mid-period).
    "sequencer": [("echo", 0.9375, 1.1875, [64])],
}

DRAWBARS = [(0.5, 1.0), (1.0, 1.0), (2.0, 0.75), (4.0, 0.5)]
SILENT_FOOTAGES = [1.5, 3.0, 5.0, 6.0, 8.0]
WHEEL_LEVEL = 0.25
ECHO_SECONDS = 60.0 / 128.0 / 2.0


def hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def read_stereo(path):
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        data = w.readframes(w.getnframes())
    if width != 2 or channels != 2:
        raise ValueError("%s: not 16-bit stereo" % path)
    samples = [v / 32768.0 for v in struct.unpack("<%dh" % (len(data) // 2), data)]
    return rate, samples[0::2], samples[1::2]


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


def onset(x, rate, start, end):
    """The first sample of x[start s, end s) above a third of that window's peak."""
    a, b = int(start * rate), int(end * rate)
    peak = max(abs(v) for v in x[a:b])
    return next(i for i in range(a, b) if abs(x[i]) > peak / 3.0) / rate, peak


def render(bin_dir, examples, name, out, extra):
    base = os.path.join(examples, name)
    played = ["--midi", base + ".mid"] if os.path.exists(base + ".mid") else ["--notes", base + "-notes.txt"]
    cmd = [os.path.join(bin_dir, "corv-render"), base + ".mom", "--state", base + "-state.txt"] + played + \
        ["--out", out] + extra
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        raise ValueError("%s exit %d: %s" % (" ".join(cmd), run.returncode, run.stderr.strip()))
    return read_stereo(out)


def check(bin_dir, examples, name, folder):
    rate, full, _ = render(bin_dir, examples, name, os.path.join(folder, name + ".wav"), [])
    if max(abs(v) for v in full) < 0.01:
        return ["through the master chain the render is silent"]
    rate, x, right = render(bin_dir, examples, name, os.path.join(folder, name + "-dry.wav"), ["--dry"])
    faults, seen = [], []
    peak = max(abs(v) for v in x + right)
    if not 0.05 < peak < 0.9:
        faults.append("dry peak %.3f, expected between 0.05 and 0.9" % peak)
    for kind, start, end, notes in PROMISES[name]:
        window = x[int(start * rate):int(end * rate)]
        if kind == "pitch":
            f = crossings_hz(window, rate)
            seen.append("%d: %.1f Hz" % (notes[0], f))
            if abs(cents(f, hz(notes[0]))) > 40.0:
                faults.append("note %d at %.2f-%.2f s: %.1f Hz, expected %.1f" % (notes[0], start, end, f, hz(notes[0])))
        elif kind == "drawbars":
            f0 = hz(notes[0])
            levels = []
            for multiple, gain in DRAWBARS:
                a = amplitude(window, rate, f0 * multiple)
                levels.append("%g:%.3f" % (multiple, a))
                if abs(a - WHEEL_LEVEL * gain) > 0.25 * WHEEL_LEVEL * gain:
                    faults.append("note %d at %.2f-%.2f s: %.4f at %g x %.1f Hz, expected %.4f" %
                                  (notes[0], start, end, a, multiple, f0, WHEEL_LEVEL * gain))
            for multiple in SILENT_FOOTAGES:
                a = amplitude(window, rate, f0 * multiple)
                if a > 0.01:
                    faults.append("note %d at %.2f-%.2f s: %.4f at %g x %.1f Hz, where no drawbar is pulled" %
                                  (notes[0], start, end, a, multiple, f0))
            seen.append("%d: %s" % (notes[0], " ".join(levels)))
        elif kind == "echo":
            t0, p0 = onset(x, rate, start, start + 0.1)
            echoes = []
            for k, channel in ((1, x), (2, right)):
                expected = t0 + k * ECHO_SECONDS
                t, p = onset(channel, rate, expected - 0.05, expected + 0.1)
                echoes.append("%+.1f ms" % (1000.0 * (t - expected)))
                if abs(t - expected) > 0.002 or p < 0.1 * p0:
                    faults.append("note %d at %.3f s: echo %d at %.4f s (peak %.3f), expected %.4f s" %
                                  (notes[0], t0, k, t, p, expected))
            seen.append("%d at %.3f s: echoes %s" % (notes[0], t0, ", ".join(echoes)))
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
