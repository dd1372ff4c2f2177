#!/usr/bin/env python3
"""Every factory instrument played from the built library as the program
opens it (corv-render --library LIB --instrument NAME): with eight notes held
at velocity 127 it is finite, not silent, does not clip, carries no DC offset,
and its peak lies within 6 dB of the others'; a keyboard note sounds at its
pitch within 1 %; the self-playing ones sound without notes and say so in
their info. The effect instruments, which need a track's audio, are left to
the plug-in tests. Expected values are computed here (numpy), not taken from
the engine.

usage: factory_render_test.py CORV-RENDER LIB FACTORY-DIR"""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RENDER, LIB, FACTORY = sys.argv[1:4]
RATE = 44100
# Struck membranes are tuned an octave below the key and their partials are
# not harmonic: left out of the pitch check.
UNPITCHED = {"Membrane Drum Kit"}


def names():
    with open(os.path.join(FACTORY, "instruments.txt")) as f:
        return [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]


def info(name):
    path = os.path.join(FACTORY, "instruments", name, "comment.txt")
    return open(path).read() if os.path.exists(path) else ""


def controlled(path, controller, value):
    """A standard MIDI file: controller CONTROLLER at VALUE, then middle C
    from 0.1 s to 1.0 s (480 ticks a quarter at 120 BPM: 960 ticks a second)."""
    def var(n):
        out = [n & 0x7F]
        while n > 0x7F:
            n >>= 7
            out.insert(0, (n & 0x7F) | 0x80)
        return bytes(out)
    events = (var(0) + bytes([0xB0, controller, value]) + var(96) + bytes([0x90, 60, 100]) + var(864) +
              bytes([0x80, 60, 0]) + var(0) + bytes([0xFF, 0x2F, 0]))
    with open(path, "wb") as f:
        f.write(b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big") +
                (480).to_bytes(2, "big") + b"MTrk" + len(events).to_bytes(4, "big") + events)


def links(name):
    with open(os.path.join(FACTORY, "instruments", name, "midilink.links")) as f:
        return {int(line.split()[3]) for line in f if len(line.split()) >= 6}


def render(tmp, name, notes, seconds, midi=None):
    args = [RENDER, "--library", LIB, "--instrument", name, "--seconds", str(seconds), "--out",
            os.path.join(tmp, "o.wav")]
    if midi:
        args += ["--midi", midi]
    if notes:
        with open(os.path.join(tmp, "n.txt"), "w") as f:
            f.write(notes)
        args += ["--notes", os.path.join(tmp, "n.txt")]
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0:
        raise AssertionError(f"{name}: {r.stderr}")
    with wave.open(os.path.join(tmp, "o.wav")) as w:
        return np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).reshape(-1, 2) / 32768.0


def pitches(x):
    """The strongest partial, the lowest strong partial (above a fifth of the
    strongest) and the fundamental of the partials above a twentieth (the
    window's side lobes stay below): the
    largest frequency of which each is a whole multiple within 1 % (a bowed
    string's 440 Hz from its upper partials), 0 when none is above 40 Hz."""
    s = np.abs(np.fft.rfft(x * np.hanning(len(x)), 1 << 19))
    f = np.fft.rfftfreq(1 << 19, 1 / RATE)
    s[f < 40] = 0
    top = (s[1:-1] >= s[:-2]) & (s[1:-1] >= s[2:])
    found = lambda share: f[1:-1][top & (s[1:-1] > share * s.max())]
    strong, partials = found(0.2), found(0.05)
    for k in range(1, 33):
        f0 = partials.min() / k
        if f0 < 40:
            break
        n = np.round(partials / f0)
        if np.all(np.abs(partials / f0 - n) <= 0.01 * n):
            return f[np.argmax(s)], strong.min(), f0
    return f[np.argmax(s)], strong.min(), 0.0


def main():
    failures, levels = [], {}
    chord = "".join(f"0.2 {n} 127 1.3\n" for n in (48, 52, 55, 60, 64, 67, 72, 76))
    with tempfile.TemporaryDirectory() as tmp:
        for name in names():
            if name.startswith("FX "):
                continue
            selfplaying = "plays by itself" in info(name).lower()
            d = render(tmp, name, "" if selfplaying else chord, 1.6)
            held = d[int(0.7 * RATE):int(1.5 * RATE)]
            peak, dc, rms = np.abs(d).max(), np.abs(held.mean(axis=0)).max(), np.sqrt((held ** 2).mean())
            levels[name] = peak
            if not np.all(np.isfinite(d)) or rms < 0.005:
                failures.append(f"{name}: silent (rms {rms:.4f})")
            if peak > 0.98:
                failures.append(f"{name}: clips (peak {peak:.3f})")
            if dc >= 0.005:
                failures.append(f"{name}: DC offset {dc:.4f}")
            # Controller 74, where the default links name it, changes the sound.
            if 74 in links(name):
                heard = []
                for value in (0, 127):
                    controlled(os.path.join(tmp, "c.mid"), 74, value)
                    heard.append(render(tmp, name, "", 1.2, os.path.join(tmp, "c.mid"))[int(0.2 * RATE):])
                change = np.sqrt(np.mean((heard[1] - heard[0]) ** 2)) / max(np.sqrt(np.mean(heard[0] ** 2)), 1e-9)
                if change < 0.02:  # renders are deterministic: an unlinked control changes 0
                    failures.append(f"{name}: controller 74 changes nothing ({change:.3f} of the level)")
            if selfplaying or name in UNPITCHED:
                continue
            if "Pluck Chord" == name:
                failures.append("Pluck Chord plays by itself but its info does not say so")
                continue
            x = render(tmp, name, "0.1 69 100 1.2\n", 1.4)[int(0.4 * RATE):int(1.2 * RATE), 0]
            found = pitches(x)
            if min(abs(p / 440 - 1) for p in found) > 0.01:
                failures.append(f"{name}: A 440 Hz sounds at {found[0]:.1f} Hz (lowest strong partial "
                                f"{found[1]:.1f} Hz, fundamental {found[2]:.1f} Hz)")
    top, bottom = max(levels.values()), min(levels.values())
    if 20 * np.log10(top / bottom) > 6:
        failures.append(f"peaks differ by more than 6 dB: {levels}")
    print(f"{len(levels)} instruments rendered, peaks {bottom:.3f} to {top:.3f}")
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
