#!/usr/bin/env python3
"""corv-render with state texts the modules apply, measured in the WAV: each
case of the table must exit 0 without a note, and its sound must follow the
state.

The instrument: a keyboard playing a sine (vco wave 0) through a vca under an
adsr "env" (attack 0.01 s, decay 0.1 s, sustain 0.8, release 1.5 s), then a
gain "g". One note from 0 to 1 s, 3 s rendered --dry at 44.1 kHz, so the
sustained tone peaks at 0.8 times the gain and the release ends at 2.5 s:
a linear release is at half its level at 1.75 s, an exponential one at
e^-pi of it (a = 2 pi / n, after n / 2 steps), and both are silent from
2.5 s on (the renderer's block is 256 samples).

The gain's state is given in the keyword form ("amplitude 0.5") or in the
older positional form (a bare "0.5"), which the module reads as well; the
sequencer case reads a cv sequencer's positional block (its transport line,
32 patterns, the songs) and checks what --write-state then holds.

  state_render_table.py BIN_DIR

Exit 0 with a line per case, 1 with what differs.
"""
import math
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
BLOCK = 256

TONE = """module main(0 in, 0 out)(release_table)
{
    keyboard          kb(1)(44100, 1, 1.0, 1);
    vco               osc(1)(44100, 1024);
    adsr              env(1)(44100, 1024, 0.01, 0.1, 0.8, 1.5);
    vca               amp(1)(44100, 1024);
    gain              g(1)(44100, 1024, 0);
    stereo_audio_out  speaker(1)(44100, 1024);
    wire(kb, 1, env, 1);
    wire(kb, 2, osc, 1);
    wire(osc, 1, amp, 1);
    wire(env, 1, amp, 2);
    wire(amp, 1, g, 1);
    wire(g, 1, speaker, 1);
    wire(g, 1, speaker, 2);
}
"""

SEQUENCER = """module main(0 in, 0 out)(positional_sequencer)
{
    sequencer_cv_s    seq(1)(44100, 1024);
    stereo_audio_out  speaker(1)(44100, 1024);
    wire(seq, 1, speaker, 1);
}
"""


def tone_state(linear, gain_lines):
    return ("patch root\n{\n  vco osc\n  {\n     wave_type 0\n  }\n"
            "  adsr env\n  {\n     linear %d\n  }\n"
            "  gain g\n  {\n%s  }\n}\n" % (linear, "".join("     %s\n" % line for line in gain_lines)))


def sequencer_state():
    # Transport: run, clock source, tempo 100 + 5/10, swing, play mode,
    # playing, edited pattern, song, once; then per pattern its pending and
    # last step, end marker, random length, smooth and 16 steps; the songs.
    lines = ["1 1 100 5 0.25 2 3 4 1 1"]
    lines.append("3 5 115 3 1 " + " ".join(str(3 * d) for d in range(16)))
    lines += ["15 15 127 15 0 " + " ".join(["64"] * 16)] * 31
    lines.append("0 0 0 0 0 0 0 0")
    lines += ["0 -1 0"] * 8
    return "patch root\n{\n  sequencer_cv_s seq\n  {\n" + "".join("     %s\n" % l for l in lines) + "  }\n}\n"


# (case, instrument, state text, gain, linear release; None: a sequencer
# case whose --write-state must hold the given lines)
CASES = [
    ("keyword gain, linear release", TONE, tone_state(1, ["amplitude 0.5"]), 0.5, True),
    ("positional gain, linear release", TONE, tone_state(1, ["0.5"]), 0.5, True),
    ("positional gain, exponential release", TONE, tone_state(0, ["1"]), 1.0, False),
    ("positional cv sequencer", SEQUENCER, sequencer_state(), None,
     ["tempo_coarse      100", "tempo_fine        5", "swing             0.25", "current_pattern   3"]),
]


def read_left(path):
    with wave.open(path) as w:
        frames = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).reshape(-1, 2)
    return frames[:, 0].astype(float) / 32768.0


def peak(x, t0, t1):
    return float(np.abs(x[int(t0 * RATE):int(t1 * RATE)]).max())


def tone_faults(x, gain, linear):
    faults = []
    sustain = peak(x, 0.5, 0.9)
    if abs(sustain - 0.8 * gain) > 2e-3:
        faults.append("sustained peak %.5f, expected %.5f" % (sustain, 0.8 * gain))
    # Five milliseconds around the release's midpoint.
    middle = peak(x, 1.7475, 1.7525)
    expected = 0.8 * gain * (0.5 if linear else math.exp(-math.pi))
    if abs(middle - expected) > 0.01 * 0.8 * gain:
        faults.append("peak at 1.75 s %.5f, expected %.5f" % (middle, expected))
    nonzero = np.nonzero(x)[0]
    last = nonzero[-1] / RATE if len(nonzero) else 0.0
    if not 2.5 - 0.005 <= last <= 2.5 + BLOCK / RATE:
        faults.append("last sound at %.5f s, the release ends at 2.5 s" % last)
    return faults


def main():
    render = os.path.join(sys.argv[1], "corv-render")
    faults = []
    with tempfile.TemporaryDirectory() as folder:
        notes = os.path.join(folder, "notes.txt")
        with open(notes, "w") as f:
            f.write("0.0 69 100 1.0\n")
        for case, instrument, state_text, gain, expect in CASES:
            mom = os.path.join(folder, "instrument.mom")
            state = os.path.join(folder, "state.txt")
            out = os.path.join(folder, "out.wav")
            written = os.path.join(folder, "written.txt")
            with open(mom, "w") as f:
                f.write(instrument)
            with open(state, "w") as f:
                f.write(state_text)
            run = subprocess.run([render, mom, "--state", state, "--notes", notes, "--seconds", "3",
                                  "--block", str(BLOCK), "--dry", "--write-state", written, "--out", out],
                                 capture_output=True, text=True)
            found = []
            if run.returncode != 0 or run.stderr.strip():
                found.append("exit %d: %s" % (run.returncode, (run.stderr.strip().splitlines() or [""])[0]))
            elif gain is not None:
                found += tone_faults(read_left(out), gain, expect)
            else:
                with open(written) as f:
                    lines = [line.strip() for line in f]
                found += ["--write-state lacks %r" % line for line in expect if line not in lines]
            faults += ["%s: %s" % (case, fault) for fault in found]
            print("%s: %s" % (case, "; ".join(found) if found else "applied"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
