#!/usr/bin/env python3
"""A sound file dropped on a player's panel in corv-ui-demo, headless: the
drag of one 'furl' item is taken by the panel whose layout accepts file drops
and refused by a vco's; the panel sends the path as the file message, the
player shows the file's name, and once its play button is clicked the render
holds the file: a 441 Hz sine at 16000 / 32768, written here with Python's
wave module (amplitude and zero crossings computed here, not read from the
program). The render before the drop is silent.

Usage: panel_file_drop_e2e_test.py BIN_DIR
"""
import array
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

RATE, HZ, AMPLITUDE = 44100, 441, 16000
FRAMES = 4096
# The player's On/Off button (PLAY_ROUNDED_BUTTON 43, 60 in a framed panel at
# the origin: x + 12, y + 16), its centre.
PLAY_X, PLAY_Y = 43 + 12 + 11, 60 + 16 + 8


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        tone = os.path.join(tmp, "tone.wav")
        with wave.open(tone, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(b"".join(struct.pack("<h", int(AMPLITUDE * math.sin(2 * math.pi * HZ * i / RATE)))
                                   for i in range(RATE)))
        script = ("do render before.raw\n"
                  "do drop 2 %s\n"
                  "do render loaded.raw\n"  # the file message reaches the player, which loads on this thread
                  "do wait 300\n"
                  "click %d %d\n"
                  "do render warm.raw\n" +
                  # The file's reader runs on its own thread: on a loaded
                  # machine the samples may come a few renders late.
                  "".join("do wait 300\ndo render after%d.raw\n" % i for i in range(5)) +
                  "dump\n") % (tone, PLAY_X, PLAY_Y)
        with open(os.path.join(tmp, "drop.script"), "w") as f:
            f.write(script)
        with open(os.path.join(tmp, "refused.script"), "w") as f:
            f.write("do drop 2 %s\n" % tone)
        env = dict(os.environ, CORVANE_RESOURCES=os.path.join(bin_dir, "resources"), HOME=tmp)
        log = []
        for types, name in (("player=deck", "drop"), ("vco=osc", "refused")):
            run = subprocess.run([os.path.join(bin_dir, "corv-ui-demo"), "--fixture", "panels", "--types", types,
                                  "--script", name + ".script", "--log", name + ".log"],
                                 cwd=tmp, env=env, capture_output=True, text=True, timeout=60)
            if run.returncode != 0:
                print("corv-ui-demo failed (%d): %s" % (run.returncode, run.stderr))
                return 1
            with open(os.path.join(tmp, name + ".log"), encoding="utf-8") as f:
                log += [name + ": " + l for l in f.read().splitlines()]

        def samples(name):
            a = array.array("f")
            with open(os.path.join(tmp, name), "rb") as f:
                a.frombytes(f.read())
            if sys.byteorder != "little":
                a.byteswap()
            return a

        before = samples("before.raw")
        renders = [samples("after%d.raw" % i) for i in range(5)]
        after = next((r for r in renders if max(abs(x) for x in r) > 0.1), renders[-1])

    def check(ok, what):
        if not ok:
            failures.append(what)

    check("drop: panel player 2 at 0,0" in log and "refused: panel vco 2 at 0,0" in log,
          "the player, and the vco, are module 2")
    check("refused: drop 2 entered 1 received 0" in log, "the vco's panel took the file")
    check("drop: drop 2 entered 2 received 1" in log, "the player's panel did not take the file")
    check(any(l.startswith("drop: dump 2 KytText id 5 ") and 'name "tone.wav"' in l for l in log),
          "the player does not show the file's name")
    check(len(before) == FRAMES and max(abs(x) for x in before) == 0.0, "the render before the drop is not silent")
    check(len(after) == FRAMES, "the render after has %d frames" % len(after))
    peak = max(abs(x) for x in after)
    check(abs(peak - AMPLITUDE / 32768.0) < 1e-3, "peak %g, expected %g" % (peak, AMPLITUDE / 32768.0))
    rising = sum(1 for a, b in zip(after, after[1:]) if a < 0.0 <= b)
    expected = FRAMES * HZ / RATE  # 40.96 periods
    check(abs(rising - expected) <= 1.5, "%d rising zero crossings, expected about %.2f" % (rising, expected))
    if failures:
        print("\n".join(failures))
        return 1
    print("the dropped file plays: peak %.4f, %d crossings" % (peak, rising))
    return 0


if __name__ == "__main__":
    sys.exit(main())
