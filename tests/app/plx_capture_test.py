#!/usr/bin/env python3
"""A program change in the middle of a note, heard through plx-session's
capture port (its own thread calls the render callback with 256-frame blocks
at 44100 Hz into a preallocated buffer, written as a float WAV).

The program map of bank 0 is written with corv-libtool. Reopening documents
ends every note, so plx-session strikes the held key again before the audio
resumes, and holds the suspension for two blocks at least. The capture must show,
block by block: the block the change arrives in, ramping from the previous
block's last sample to exactly 0.0; all-zero blocks while the new performance
loads with the audio suspended; then a fade-in over 2756 frames (a sixteenth
of a second): frame k after the silence within (k / 2756) x the capture's
later peak, frame 0 exactly 0.0. The same bound fails for the first block
with its fade taken out, so the bound is the fade's. sox reads the file.

usage: plx_capture_test.py PLX-SESSION CORV-LIBTOOL RESOURCES
"""
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_checks import check, failures  # noqa: E402

SESSION, LIBTOOL, RESOURCES = sys.argv[1:4]
BLOCK, FADE, RATE = 256, 2756, 44100


def read_float_wav(path):
    data = open(path, "rb").read()
    fmt = data.index(b"fmt ")
    tag, channels, rate = struct.unpack("<HHI", data[fmt + 8:fmt + 16])
    bits = struct.unpack("<H", data[fmt + 22:fmt + 24])[0]
    at = data.index(b"data")
    size = struct.unpack("<I", data[at + 4:at + 8])[0]
    samples = struct.unpack(f"<{size // 4}f", data[at + 8:at + 8 + size])
    return (tag, channels, rate, bits), samples[0::2], samples[1::2]


def main():
    root = tempfile.mkdtemp(prefix="plx-capture-")
    env = dict(os.environ)
    for name, sub in (("HOME", ""), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                      ("XDG_STATE_HOME", "state"), ("XDG_CACHE_HOME", "cache")):
        env[name] = os.path.join(root, sub)
    env["CORVANE_RESOURCES"] = RESOURCES
    env.pop("XDG_RUNTIME_DIR", None)
    library = os.path.join(root, "data", "Kytmark Systems", "Corvane 4", "Corvane Instruments.cvl")

    def session(*args, script):
        return subprocess.run([SESSION, *args, "-"], input=script, capture_output=True, text=True, env=env,
                              timeout=60)

    try:
        first = session("--skip-default", script="exit\n")
        if not check(first.returncode == 0, f"first start: {first.stderr}"):
            return
        db = sqlite3.connect(library)
        bank = db.execute("SELECT id_banquemidi FROM BanqueMidi WHERE num_banque = 0").fetchone()[0]
        performances = dict(db.execute("SELECT nom, item FROM Arbre WHERE type = 16"))
        db.close()
        check({"Simple Lead", "Pluck Chord"} <= set(performances), f"the factory performances: {performances}")
        add = subprocess.run([LIBTOOL, library, "program-add", str(bank), str(performances["Simple Lead"]), "5"],
                             capture_output=True, text=True)
        check(add.returncode == 0, f"program-add: {add.stderr}")

        wav = os.path.join(root, "out.wav")
        script = ("open-performance Performances/Pluck Chord\nwait 200\nnote-on 69 110\nwait 400\n"
                  "program 1 5\nwait 700\nnote-off 69\nwait 100\nexit\n")
        r = session("--skip-default", "--capture", wav, script=script)
        check(r.returncode == 0, f"the capture run exits 0: {r.stderr}")
        check("program-changes 1" in r.stdout.splitlines(), f"the tick ran the change:\n{r.stdout}")
        check(r.stdout.splitlines().count("Performance Simple Lead") == 1, f"the change opened Simple Lead:\n{r.stdout}")
        stat = subprocess.run(["sox", wav, "-n", "stat"], capture_output=True, text=True)
        check(stat.returncode == 0 and "Maximum amplitude" in stat.stderr, f"sox stat: {stat.stderr}")
        (tag, channels, rate, bits), left, right = read_float_wav(wav)
        check((tag, channels, rate, bits) == (3, 2, RATE, 32), f"a float stereo WAV at 44100: {tag, channels, rate, bits}")
        check(len(left) % BLOCK == 0, f"whole blocks: {len(left)} frames")
        blocks = len(left) // BLOCK

        def block(b, channel=left):
            return channel[b * BLOCK:(b + 1) * BLOCK]

        def silent(b):
            return all(x == 0.0 for x in block(b)) and all(x == 0.0 for x in block(b, right))

        # The note sounds, then the change: the first block ending at exactly
        # 0.0 after sound, and not silent itself, is the ramp.
        sounding = next((b for b in range(blocks) if max(abs(x) for x in block(b)) > 0.01), None)
        if not check(sounding is not None, "the note sounds"):
            return
        # The ramp: a block that sounds and ends at exactly 0.0, then silence
        # (plx-session holds the suspension for two blocks at least).
        ramp = next((b for b in range(sounding, blocks - 1)
                     if not silent(b) and block(b)[-1] == 0.0 and block(b, right)[-1] == 0.0 and silent(b + 1)),
                    None)
        if not check(ramp is not None, "a block ramps to 0.0"):
            return
        for channel, name in ((left, "left"), (right, "right")):
            samples = block(ramp, channel)
            last = block(ramp - 1, channel)[-1]
            check(samples[0] == last, f"{name}: the ramp starts at the last sample {last}: {samples[0]}")
            check(samples[-1] == 0.0, f"{name}: the ramp ends at exactly 0.0")
            steps = [samples[i + 1] - samples[i] for i in range(BLOCK - 1)]
            step = -last / (BLOCK - 1)
            check(all(abs(s - step) <= 1e-6 for s in steps), f"{name}: equal steps of {step}")
        resumed = next((b for b in range(ramp + 1, blocks) if not silent(b)), None)
        if not check(resumed is not None and resumed > ramp + 1, "silent blocks, then sound again"):
            return
        start = resumed * BLOCK
        later = left[start + FADE:start + FADE + RATE // 4]
        peak = max(abs(x) for x in later)
        check(peak > 0.01, f"the new performance sounds after the fade: peak {peak}")
        check(left[start] == 0.0 and right[start] == 0.0, "frame 0 after the silence is exactly 0.0")
        over = [k for k in range(FADE) if abs(left[start + k]) > k / FADE * peak * (1 + 1e-6)]
        check(not over, f"the fade bounds frames {over[:5]} (peak {peak})")
        # The first block with its gain (k steps of 1/2756 in float) divided out.
        raw = [left[start + k] * FADE / k for k in range(1, BLOCK)]
        check(any(abs(raw[k - 1]) > k / FADE * peak for k in range(1, BLOCK)),
              "without the fade the first block breaks the bound")
        print(f"sounding at block {sounding}, ramp at {ramp}, {resumed - ramp - 1} silent blocks, "
              f"resumed at {resumed}, later peak {peak:.4f}")
    finally:
        shutil.rmtree(root, ignore_errors=True)


main()
if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("all checks passed")
