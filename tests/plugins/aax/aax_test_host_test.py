#!/usr/bin/env python3
"""The two AAX builds through aax-test-host, each hosting a Debian VST 2
plug-in linked under the name of our VST build in a folder of VST_PATH:

- amsynth behind the Synth build: its product with " AAX" in the identifier,
  category 2048, its MIDI node with mask 1, the transport, 'KYT ', its own
  unique id and 'KYTN', two factories, vendor and package names; MVerb
  behind the Effect build: 8192 and no MIDI node (it answers canDo "no");
  Kars (no editor): the host's GUI and one factory;
- no bundle anywhere, or a library that is no VST: -20004 and nothing added;
- amsynth rendered through the Synth build: RMS above 0.01 (sox) and its
  strongest partial a harmonic of 440 Hz (numpy); bypassed: exact zeros.

usage: aax_test_host_test.py AAX-TEST-HOST BIN-DIR FIXTURE.so
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from script_checks import check, finish, read_float_wav  # noqa: E402

HOST, BIN = sys.argv[1], sys.argv[2]
SYNTH = os.path.join(BIN, "Corvbridge Synth AAX.so")
EFFECT = os.path.join(BIN, "Corvbridge Effect AAX.so")


def hosted(work, name, target):
    """A VST folder holding target under name; its path."""
    folder = os.path.join(work, name.replace(" ", "_") + "_" + os.path.basename(target))
    link = os.path.join(folder, name + ".so")
    if not os.path.islink(link):
        os.makedirs(folder, exist_ok=True)
        os.symlink(target, link)
    return folder


def describe(plugin, env):
    done = subprocess.run([HOST, plugin], env=env, capture_output=True, text=True, timeout=60)
    check(done.returncode == 0, f"describe {plugin}: exit {done.returncode}: {done.stderr}")
    return done.stdout.splitlines()


def descriptions(work, env):
    amsynth = dict(env, VST_PATH=hosted(work, "Corvane 4 VST Synth", "/usr/lib/vst/amsynth_vst.so"))
    check(describe(SYNTH, amsynth) == [
        "result=0", "manufacturer=Nick Dowell", "package=amsynth", "package=amsynth", "package_version=1",
        "effect=com.kytmark.amsynth AAX", "name=amsynth", "category=2048", "midi_in=amsynth MIDI In mask 1",
        "transport=Transport", "stems=2 2", "meters=0", "host_gui=0", "can_bypass=1", "ids=KYT  amsy KYTN",
        "factories=2"], f"amsynth behind the Synth build: {describe(SYNTH, amsynth)}")
    # The Effect build looks for its own bundle name only.
    check(describe(EFFECT, amsynth)[0] == "result=-20004", "the Effect build found the Synth build's bundle")

    mverb = dict(env, VST_PATH=hosted(work, "Corvane 4 VST Effect", "/usr/lib/vst/MVerb-vst.so"))
    lines = describe(EFFECT, mverb)
    check("category=8192" in lines and "effect=com.kytmark.MVerb AAX" in lines and
          not any(line.startswith("midi_in=") for line in lines) and "factories=2" in lines,
          f"MVerb behind the Effect build: {lines}")
    kars = dict(env, VST_PATH=hosted(work, "Corvane 4 VST Synth", "/usr/lib/vst/Kars-vst.so"))
    lines = describe(SYNTH, kars)
    check("host_gui=1" in lines and "factories=1" in lines and "category=2048" in lines,
          f"Kars (no editor) behind the Synth build: {lines}")

    empty = os.path.join(work, "empty")
    os.makedirs(empty)
    for what, path in [("an empty VST folder", empty),
                       ("a library that is no VST", hosted(work, "Corvane 4 VST Synth",
                                                          "/usr/lib/x86_64-linux-gnu/libz.so.1"))]:
        check(describe(SYNTH, dict(env, VST_PATH=path)) == ["result=-20004", "manufacturer=", "package_version=0"],
              f"{what}: {describe(SYNTH, dict(env, VST_PATH=path))}")


def renders(work, env):
    amsynth = dict(env, VST_PATH=hosted(work, "Corvane 4 VST Synth", "/usr/lib/vst/amsynth_vst.so"))
    out = os.path.join(work, "aax.wav")
    done = subprocess.run([HOST, SYNTH, "--render", out, "--rate", "48000", "--note", "69", "--secs", "2"],
                          env=amsynth, capture_output=True, text=True, timeout=60)
    check(done.returncode == 0, f"render: exit {done.returncode}: {done.stderr}")
    stat = subprocess.run(["sox", out, "-n", "stat"], capture_output=True, text=True).stderr
    rms = float(next((l.split(":")[1] for l in stat.splitlines() if l.startswith("RMS     amplitude")), "0"))
    check(rms > 0.01, f"amsynth through the Synth build: RMS {rms}")
    _, frames = read_float_wav(out)
    left = frames[4800:72000, 0].astype(np.float64)
    peak = np.argmax(np.abs(np.fft.rfft(left * np.hanning(len(left))))) * 48000 / len(left)
    harmonic = round(peak / 440.0)
    check(harmonic >= 1 and abs(peak - 440.0 * harmonic) < 2.0 * harmonic, f"strongest partial at {peak:.1f} Hz")

    bypassed = os.path.join(work, "bypassed.wav")
    done = subprocess.run([HOST, SYNTH, "--render", bypassed, "--secs", "0.5", "--bypass"], env=amsynth,
                          capture_output=True, text=True, timeout=60)
    _, frames = read_float_wav(bypassed)
    check(done.returncode == 0 and len(frames) == 24000 and not frames.any(), "bypass gave no exact zeros")


def main():
    work = tempfile.mkdtemp(prefix="aax-")
    env = dict(os.environ, HOME=work, XDG_DATA_HOME=os.path.join(work, "data"))
    env.pop("KYT_LOAD_FROM_BUILD_DIRECTORY", None)
    env.pop("DISPLAY", None)
    try:
        descriptions(work, env)
        renders(work, env)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
