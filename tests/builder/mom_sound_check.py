#!/usr/bin/python3
"""The builder's MOM text plays polyphonically: the chain polyvkey → vco →
polymixer → audio_out (fixtures/poly_chain.layout) is written with
`corv-builder mom` at 3 voices and rendered with `corv-render` while C4, E4
and G4 are held. The power at each note's frequency (a single-bin DFT of
0.2–1.2 s, Hann window, mean removed) is computed here with numpy.

Checks: the three fundamentals lie within 10 dB of each other and each at
least 25 dB above D4 and F4 (the master chain's soft output curve mixes the
three saw waves into small products near them); at 8 voices eight held notes
lie within 10 dB of each other and 15 dB above the keys between them; without the mixer the writer
reports the polyphony message, writes monophonic text that still renders, and
one pitch sounds.

usage: mom_sound_check.py BIN_DIR FIXTURE
"""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

NOTES = {"C": 60, "D": 62, "E": 64, "F": 65, "G": 67}
SCALE = [60, 62, 64, 65, 67, 69, 71, 72]  # eight notes held at 8 voices
BETWEEN = [61, 63, 66, 68, 70]            # keys none of them plays


def freq(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def powers(path, notes=NOTES):
    with wave.open(path) as w:
        rate = w.getframerate()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).reshape(-1, w.getnchannels())
    seg = data[int(0.2 * rate):int(1.2 * rate), 0] / 32768.0
    seg = (seg - seg.mean()) * np.hanning(len(seg))
    t = np.arange(len(seg)) / rate
    out = {}
    for name, note in notes.items():
        p = abs(np.sum(seg * np.exp(-2j * np.pi * freq(note) * t))) ** 2 / len(seg) ** 2
        out[name] = 10 * np.log10(p + 1e-30)
    return out


def main(bin_dir, fixture):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        notes = os.path.join(tmp, "chord.txt")
        with open(notes, "w") as f:
            f.write("0.0 60 100 1.5\n0.0 64 100 1.5\n0.0 67 100 1.5\n")
        mom = os.path.join(tmp, "chord.mom")
        with open(mom, "w") as f:
            r = subprocess.run([os.path.join(bin_dir, "corv-builder"), "mom", fixture, "--voices", "3"],
                               stdout=f, stderr=subprocess.PIPE, text=True)
        if r.returncode != 0:
            failures.append("corv-builder mom failed: " + r.stderr)
        wav = os.path.join(tmp, "chord.wav")
        subprocess.run([os.path.join(bin_dir, "corv-render"), mom, "--notes", notes, "--seconds", "1.6",
                        "--out", wav], check=True)
        p = powers(wav)
        chord = [p["C"], p["E"], p["G"]]
        print("chord dB:", {k: round(v, 1) for k, v in p.items()})
        if max(chord) - min(chord) > 10:
            failures.append("the three notes differ by more than 10 dB")
        if min(chord) - max(p["D"], p["F"]) < 25:
            failures.append("D or F less than 25 dB below the chord")

        # At 8 voices, eight held notes all sound, well above the keys between them.
        with open(notes, "w") as f:
            f.writelines("0.0 %d 100 1.5\n" % n for n in SCALE)
        with open(mom, "w") as f:
            subprocess.run([os.path.join(bin_dir, "corv-builder"), "mom", fixture, "--voices", "8"], stdout=f,
                           check=True)
        subprocess.run([os.path.join(bin_dir, "corv-render"), mom, "--notes", notes, "--seconds", "1.6",
                        "--out", wav], check=True)
        p = powers(wav, {n: n for n in SCALE + BETWEEN})
        on = [p[n] for n in SCALE]
        off = [p[n] for n in BETWEEN]
        print("eight dB:", [round(v, 1) for v in on], "between:", [round(v, 1) for v in off])
        if max(on) - min(on) > 10 or min(on) - max(off) < 15:
            failures.append("the eight notes do not all sound above the keys between them")
        with open(notes, "w") as f:
            f.write("0.0 60 100 1.5\n0.0 64 100 1.5\n0.0 67 100 1.5\n")

        # Without the mixer: the message, monophonic text, one pitch.
        with open(fixture) as f:
            text = f.read().replace("type=polymixer", "type=lin_gain_dummy_never")
        # The mixer's node gone: rewire the oscillator straight to the output.
        text = text.replace("in_node=2\nin_slot=0\nout_node=3", "in_node=1\nin_slot=0\nout_node=3")
        mono_layout = os.path.join(tmp, "mono.layout")
        with open(mono_layout, "w") as f:
            f.write("\n\n".join(s for s in text.split("\n\n") if "lin_gain_dummy_never" not in s
                                and "in_node=1\nin_slot=0\nout_node=2" not in s))
        mono = os.path.join(tmp, "mono.mom")
        with open(mono, "w") as f:
            r = subprocess.run([os.path.join(bin_dir, "corv-builder"), "mom", mono_layout], stdout=f,
                               stderr=subprocess.PIPE, text=True)
        if r.returncode != 1 or "Polyphony will be disabled in the player." not in r.stderr:
            failures.append("no polyphony message without the mixer: " + r.stderr)
        wav = os.path.join(tmp, "mono.wav")
        subprocess.run([os.path.join(bin_dir, "corv-render"), mono, "--notes", notes, "--seconds", "1.6",
                        "--out", wav], check=True)
        p = powers(wav)
        print("mono dB:", {k: round(v, 1) for k, v in p.items()})
        loud = sorted([p["C"], p["E"], p["G"]])
        if loud[2] - loud[1] < 20:
            failures.append("more than one pitch sounds in the monophonic text")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
