#!/usr/bin/env python3
"""Our two VST 2 shared objects as independent hosts see them.

- each exports VSTPluginMain and nothing else (nm);
- Ardour's scanner (a host written without our header) indexes them with
  our identifiers, name, pins and MIDI input, and exits 0; vst-test-host
  --describe agrees with it field by field;
- the Synth over a library whose default instrument is a sine plays note 69
  at 440 +- 2 Hz (numpy);
- the Effect over a library whose default instrument passes its input through
  a gain gives finite samples whose energy sits at the input WAV's two tones
  (sox made it), and exact silence for a silent input: the host's input
  reaches the engine and the engine's output the host.

- the Synth's chunk saved by one process is "KYTZ <size>" and a zlib stream
  of state XML and its NUL (xmllint takes it); another process loads it and
  saves the same text;
- the AAX builds (aax-test-host) load ours from the build folder: the
  description names our identifiers and products, and the Synth plays the
  sine at 440 Hz through the AAX render.

usage: vst_plugin_test.py BIN-DIR SOURCE-DIR
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_libraries import home_env as make_env, peak_hz, sine_library, through_library, tone_shares  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from script_checks import check, finish, read_float_wav  # noqa: E402

BIN, SOURCE = sys.argv[1], sys.argv[2]
HOST = os.path.join(BIN, "vst-test-host")
LIBTOOL = os.path.join(BIN, "corv-libtool")
SYNTH = os.path.join(BIN, "Corvane 4 VST Synth.so")
EFFECT = os.path.join(BIN, "Corvane 4 VST Effect.so")
AAX_HOST = os.path.join(BIN, "aax-test-host")
SCANNER = "/usr/lib/ardour7/ardour-vst-scanner"
FIELDS = ["id", "name", "n_inputs", "n_outputs", "n_midi_inputs", "is_instrument", "can_process_replace",
          "has_editor"]


def run(args, env, timeout=120):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)


def exports():
    for plugin in [SYNTH, EFFECT]:
        done = subprocess.run(["nm", "-D", "--defined-only", plugin], capture_output=True, text=True)
        names = [line.split()[-1] for line in done.stdout.splitlines() if line.strip()]
        check(names == ["VSTPluginMain"], f"{plugin} exports {names}")


def home_env(work, name, resources=None):
    return make_env(os.environ, work, name, resources)


def scanner(work):
    env = home_env(work, "scan")
    cache = env["XDG_CACHE_HOME"]
    # Each build with a name and a category of its own.
    expected = {SYNTH: ("1131574836", "1", "Corvane 4.1 Synth", "Instrument"),
                EFFECT: ("1131557957", "0", "Corvane 4.1 Effect", "Effect")}
    for plugin, (ident, instrument, listed, category) in expected.items():
        # Ardour trusts a scan only when it is newer than the file.
        stamp = os.stat(plugin)
        os.utime(plugin, (stamp.st_atime, stamp.st_mtime - 60))
        done = run([SCANNER, "-f", plugin], dict(env, LD_LIBRARY_PATH="/usr/lib/ardour7"))
        check(done.returncode == 0, f"ardour-vst-scanner {plugin}: exit {done.returncode}: {done.stderr}")
        theirs = {}
        folder = os.path.join(cache, "ardour7", "vst")
        for name in os.listdir(folder) if os.path.isdir(folder) else []:
            root = ET.parse(os.path.join(folder, name)).getroot()
            if root.get("binary") == plugin:
                theirs = root.find("VST2Info").attrib
        check([theirs.get(f) for f in FIELDS] == [ident, listed, "2", "2", "1", instrument, "1", "1"],
              f"Ardour's index of {plugin}: {theirs}")
        check(theirs.get("category") == category, f"{plugin}: category {theirs.get('category')!r}")
        check(theirs.get("creator") == "Kytmark Systems", f"creator {theirs.get('creator')!r}")
        described = run([HOST, plugin, "--describe"], env)
        check(described.returncode == 0, f"--describe {plugin}: {described.stderr}")
        ours = dict(line.split("=", 1) for line in described.stdout.splitlines() if "=" in line)
        for field in FIELDS:
            check(ours.get(field) == theirs.get(field),
                  f"{plugin} {field}: ours {ours.get(field)!r}, Ardour's {theirs.get(field)!r}")


def sine(work):
    env = home_env(work, "sine-home", sine_library(work, SOURCE, LIBTOOL))
    out = os.path.join(work, "sine.wav")
    done = run([HOST, SYNTH, "--notes", "69", "--secs", "2", "--rate", "48000", "--out", out], env)
    check(done.returncode == 0, f"Synth render: exit {done.returncode}: {done.stderr}")
    frames = read_float_wav(out)[1]
    check(len(frames) == 96000 and np.all(np.isfinite(frames)), f"Synth: {len(frames)} frames, finite")
    held = frames[4800:72000, 0].astype(np.float64)
    check(np.sqrt(np.mean(held ** 2)) > 0.01, "Synth note 69 is silent")
    peak = peak_hz(held, 48000)
    check(abs(peak - 440.0) <= 2.0, f"Synth note 69 at {peak:.2f} Hz")


def effect(work):
    env = home_env(work, "through-home", through_library(work, SOURCE, LIBTOOL))
    for tones in [("440", "660"), None]:
        source, out = os.path.join(work, "in.wav"), os.path.join(work, "through.wav")
        synth = ["sine", tones[0], "sine", tones[1], "vol", "0.5"] if tones else ["sine", "0", "vol", "0"]
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", "-b", "16", source, "synth", "2"] + synth,
                       check=True)
        done = run([HOST, EFFECT, "--in", source, "--rate", "48000", "--out", out], env)
        check(done.returncode == 0, f"Effect render: exit {done.returncode}: {done.stderr}")
        frames = read_float_wav(out)[1].astype(np.float64)
        check(len(frames) == 96000 and np.all(np.isfinite(frames)), f"Effect: {len(frames)} frames, finite")
        if not tones:
            peak = float(np.max(np.abs(frames)))
            check(peak < 1e-4, f"Effect on a silent input: peak {peak}")
            continue
        # The chain after the instrument (delay, reverb) is linear: what comes
        # out is the input's two tones, in both channels.
        held = frames[9600:]
        for channel, (share, rms) in enumerate(tone_shares(held, 48000, (440.0, 660.0))):
            check(share > 0.99 and rms > 0.02,
                  f"Effect channel {channel}: {share:.4f} of the energy at the input's tones, RMS {rms:.4f}")


def chunks(work):
    """The state across processes: saved, unpacked by zlib, loaded and saved again."""
    env = home_env(work, "chunk-home", sine_library(os.path.join(work, "chunk"), SOURCE, LIBTOOL))
    first, second = os.path.join(work, "a.bin"), os.path.join(work, "b.bin")
    done = run([HOST, SYNTH, "--notes", "69", "--secs", "0.5", "--out", os.path.join(work, "c.wav"),
                "--save-chunk", first], env)
    check(done.returncode == 0, f"--save-chunk: exit {done.returncode}: {done.stderr}")
    data = open(first, "rb").read()
    header = data[:16].decode("ascii", "replace")
    check(header.startswith("KYTZ ") and header[5:].rstrip(" ").isdigit() and len(header) == 16,
          f"chunk header {header!r}")
    text = zlib.decompress(data[16:])
    check(len(text) == int(header[5:]) and text.endswith(b"\0"), "the chunk's size or its final NUL")
    with open(os.path.join(work, "a.xml"), "wb") as f:
        f.write(text[:-1])
    lint = subprocess.run(["xmllint", "--noout", os.path.join(work, "a.xml")], capture_output=True, text=True)
    check(lint.returncode == 0 and b"<plx-state" in text, f"the chunk's XML: {lint.stderr}")
    done = run([HOST, SYNTH, "--secs", "0.1", "--out", os.path.join(work, "d.wav"), "--load-chunk", first,
                "--save-chunk", second], env)
    check(done.returncode == 0, f"--load-chunk: exit {done.returncode}: {done.stderr}")
    again = open(second, "rb").read()
    check(zlib.decompress(again[16:]) == text, "the state saved again differs")


def aax(work):
    """The AAX builds load our VST builds from the build folder."""
    env = dict(home_env(work, "aax-home", sine_library(os.path.join(work, "aax"), SOURCE, LIBTOOL)),
               KYT_LOAD_FROM_BUILD_DIRECTORY="1")
    env.pop("VST_PATH", None)
    env.pop("DISPLAY", None)
    synth = os.path.join(BIN, "Corvbridge Synth AAX.so")
    done = run([AAX_HOST, synth], env)
    check(done.stdout.splitlines() == [
        "result=0", "manufacturer=Kytmark Systems", "package=Corvane 4.1", "package=Corvane 4.1",
        "package_version=1", "effect=com.kytmark.Corvbridge Synth AAX", "name=Corvane 4.1", "category=2048",
        "midi_in=Corvane 4.1 MIDI In mask 1", "transport=Transport", "stems=2 2", "meters=0", "host_gui=0",
        "can_bypass=1", "ids=KYT  Crv4 KYTN", "factories=2"], f"the Synth AAX build over ours: {done.stdout}")
    lines = run([AAX_HOST, os.path.join(BIN, "Corvbridge Effect AAX.so")], env).stdout.splitlines()
    check("category=8192" in lines and "effect=com.kytmark.Corvbridge Effect AAX" in lines and
          "ids=KYT  Cr4E KYTN" in lines, f"the Effect AAX build over ours: {lines}")
    out = os.path.join(work, "aax.wav")
    done = run([AAX_HOST, synth, "--render", out, "--rate", "48000", "--block", "512", "--note", "69",
                "--secs", "2"], env)
    check(done.returncode == 0, f"AAX render: exit {done.returncode}: {done.stderr}")
    held = read_float_wav(out)[1][4800:72000, 0].astype(np.float64)
    check(np.sqrt(np.mean(held ** 2)) > 0.01, "our Synth through the AAX build is silent")
    peak = peak_hz(held, 48000)
    check(abs(peak - 440.0) <= 2.0, f"our Synth through the AAX build: note 69 at {peak:.2f} Hz")
    # Our state through GetChunk into a second instance's SetChunk and out
    # again: the header's name is "VST data" and zeros, the data our blob,
    # and the two unpack to the same state text.
    prefix = os.path.join(work, "aax-chunk")
    done = run([AAX_HOST, synth, "--chunks", prefix], env)
    check(done.returncode == 0, f"AAX chunks: exit {done.returncode}: {done.stderr}")
    if done.returncode == 0:
        a, b = open(prefix + ".a.bin", "rb").read(), open(prefix + ".b.bin", "rb").read()
        for chunk in (a, b):
            size, version = struct.unpack("<ii", chunk[:8])
            check(size == len(chunk) - 56 and version == 1, f"AAX chunk header: size {size}, version {version}")
            ids = [struct.pack(">I", v) for v in struct.unpack("<4I", chunk[8:24])]
            check(ids == [b"KYT ", b"Crv4", b"KYTN", b"VST "], f"AAX chunk ids {ids}")
            check(chunk[24:32] == b"VST data" and chunk[32:56] == bytes(24), f"AAX chunk name {chunk[24:56]!r}")
            check(chunk[56:60] == b"KYTZ", f"AAX chunk data {chunk[56:72]!r}")
        check(zlib.decompress(a[72:]) == zlib.decompress(b[72:]), "the state through the AAX chunk changed")


def main():
    with tempfile.TemporaryDirectory() as work:
        exports()
        scanner(work)
        sine(work)
        effect(work)
        chunks(work)
        aax(work)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
