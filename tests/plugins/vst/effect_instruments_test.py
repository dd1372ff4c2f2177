#!/usr/bin/env python3
"""Every factory instrument that takes a track's audio in, played by our
Effect in vst-test-host as the Effect's default (a library of Simple Lead and
that instrument, so it is performance 1154): two tones at 220 and 660 Hz go
in, and on each channel what comes out is finite, within 6 dB of the input's
RMS, and still mostly those two tones (within 30 Hz: a chorus sweeps them a
little; numpy). An effect that silenced its track or lost the input would
fail here.

usage: effect_instruments_test.py BIN-DIR SOURCE-DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

BIN, SOURCE = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_libraries import home_env, tone_shares  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from script_checks import check, finish, read_float_wav  # noqa: E402

FACTORY = os.path.join(SOURCE, "resources", "factory")
HOST, EFFECT = os.path.join(BIN, "vst-test-host"), os.path.join(BIN, "Corvane 4 VST Effect.so")


def effects():
    with open(os.path.join(FACTORY, "instruments.txt")) as f:
        names = [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]
    return [n for n in names if "audio_in" in open(os.path.join(FACTORY, "instruments", n, "patch.mom")).read()]


def library(work, name):
    factory = os.path.join(work, "factory")
    os.makedirs(os.path.join(factory, "instruments"))
    for instrument in (names := ["Simple Lead", name]):
        shutil.copytree(os.path.join(FACTORY, "instruments", instrument), os.path.join(factory, "instruments", instrument))
    with open(os.path.join(factory, "instruments.txt"), "w") as f:
        f.write("\n".join(names) + "\n")
    resources = os.path.join(work, "resources")
    os.makedirs(resources)
    subprocess.run([os.path.join(BIN, "corv-libtool"), os.path.join(resources, "OriginalDatabase.cvl"),
                    "build-factory", factory], check=True, capture_output=True)
    return resources


def main():
    found = effects()
    check(len(found) >= 6, f"the factory's effect instruments: {found}")
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "in.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", "-b", "16", source, "synth", "2", "sine", "220",
                        "sine", "660", "vol", "0.3"], check=True)
        raw = subprocess.run(["sox", source, "-t", "f32", "-"], capture_output=True, check=True).stdout
        given = np.frombuffer(raw, dtype="<f4").astype(np.float64).reshape(-1, 2)[9600:]
        rms_in = np.sqrt(np.mean(given ** 2, axis=0))
        for i, name in enumerate(found):
            folder = os.path.join(work, str(i))
            env = home_env(os.environ, folder, "home", library(folder, name))
            out = os.path.join(folder, "out.wav")
            done = subprocess.run([HOST, EFFECT, "--in", source, "--rate", "48000", "--out", out], env=env,
                                  capture_output=True, text=True, timeout=120)
            if not check(done.returncode == 0, f"{name}: exit {done.returncode}: {done.stderr}"):
                continue
            frames = read_float_wav(out)[1].astype(np.float64)
            if not check(np.all(np.isfinite(frames)), f"{name}: not finite"):
                continue
            for channel, (share, rms) in enumerate(tone_shares(frames[9600:], 48000, (220.0, 660.0), width=30.0)):
                check(abs(20 * np.log10(max(rms, 1e-9) / rms_in[channel])) <= 6.0,
                      f"{name} channel {channel}: RMS {rms:.4f} for the input's {rms_in[channel]:.4f}")
                check(share > 0.8, f"{name} channel {channel}: {share:.3f} of the energy at the input's tones")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
