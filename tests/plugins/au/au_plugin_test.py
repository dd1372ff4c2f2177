#!/usr/bin/env python3
"""Our Audio Unit shared object as au-test-host drives it, in throw-away
homes with fixture libraries (tests/plugins/vst/fixture_libraries.py):

- it exports the three entries and nothing else (nm);
- the synth entry opens; property 100000 read twice before Initialize gives
  one non-null address (pointer-sized), property 1000 reads 1 (size 4, not
  writable) in every scope; version, latency, tail, view and channels;
- a table of refused stream formats answers -10868, the canonical one 0;
- Initialize at 48 kHz, note 69 at offset 100, 2 s in 512-frame renders: the
  first 100 frames are silent, sox's RMS is above 0.01, numpy finds 440 Hz;
- the state saved as an XML property list: plistlib finds "KYTZ" under
  "KYT _z_xml_state", zlib unpacks XML that xmllint takes; another process
  restores it and saves the same XML; restored over a state with a filled
  program slot in the same unit, it gives back its own empty bank;
- the effect entry over the "Through" instrument: a 2-buffer input list
  reaches the instrument's audio input, a 1-buffer list renders silence in.

usage: au_plugin_test.py BIN-DIR SOURCE-DIR
"""
import os
import plistlib
import subprocess
import sys
import tempfile
import zlib

import numpy as np

BIN, SOURCE = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SOURCE, "tests", "plugins", "vst"))
from fixture_libraries import home_env, peak_hz, sine_library, through_library, tone_shares  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from script_checks import check, finish, read_float_wav  # noqa: E402

HOST = os.path.join(BIN, "au-test-host")
LIBTOOL = os.path.join(BIN, "corv-libtool")
PLUGIN = os.path.join(BIN, "Corvane 4 AU.so")


def run(args, env, timeout=120):
    return subprocess.run([HOST, PLUGIN] + args, env=env, capture_output=True, text=True, timeout=timeout)


def lines(done):
    return dict(line.split("=", 1) for line in done.stdout.splitlines() if "=" in line and not line.startswith("event="))


def exports():
    done = subprocess.run(["nm", "-D", "--defined-only", PLUGIN], capture_output=True, text=True)
    names = sorted(line.split()[-1] for line in done.stdout.splitlines() if line.strip())
    check(names == ["CorvaneAuEffectEntry", "CorvaneAuSynthEntry", "CorvaneAuViewEntry"], f"exports {names}")


def describe(env):
    done = run(["--describe"], env)
    check(done.returncode == 0, f"--describe: exit {done.returncode}: {done.stderr}")
    got = lines(done)
    expected = {
        "core_info": "0 8 0", "core_reads": "0 0 1 1",
        "mark_0": "0 4 0 0 1", "mark_1": "0 4 0 0 1", "mark_2": "0 4 0 0 1",
        "version": "65541", "latency": "0", "tail": "20", "view": "auvw CRV4 KYT  0 0", "channels": "0:2",
    }
    for key, value in expected.items():
        check(got.get(key) == value, f"synth {key}: {got.get(key)!r}, want {value!r}")
    effect = lines(run(["--effect", "--describe"], env))
    check(effect.get("channels") == "0:2 2:2", f"effect channels {effect.get('channels')!r}")


def formats(env):
    got = lines(run(["--formats"], env))
    refused = ["interleaved", "unpacked", "mono", "three_channels", "16_bit", "not_lpcm", "two_frames_per_packet"]
    check(got.get("format_canonical") == "0", f"the canonical format: {got.get('format_canonical')}")
    # The float flag is not examined.
    check(got.get("format_integer") == "0", f"the format without the float flag: {got.get('format_integer')}")
    for name in refused:
        check(got.get("format_" + name) == "-10868", f"format {name}: {got.get('format_' + name)}")


def sine_and_state(work, env):
    wav, plist = os.path.join(work, "sine.wav"), os.path.join(work, "a.plist")
    done = run(["--rate", "48000", "--block", "512", "--notes", "69@100", "--secs", "2", "--out", wav,
                "--save-state", plist], env)
    check(done.returncode == 0 and "initialize=0" in done.stdout, f"synth render: {done.returncode}: {done.stderr}")
    _, frames = read_float_wav(wav)
    check(len(frames) == 96000 and np.all(np.isfinite(frames)), f"synth: {len(frames)} frames, finite")
    check(float(np.max(np.abs(frames[:100]))) == 0.0, "sound before the note's offset")
    check(float(np.max(np.abs(frames[100:612]))) > 0.0, "no sound in the block of the note's offset")
    stat = subprocess.run(["sox", wav, "-n", "stat"], capture_output=True, text=True).stderr
    rms = float(next(line for line in stat.splitlines() if line.startswith("RMS     amplitude")).split()[-1])
    check(rms > 0.01, f"sox RMS {rms}")
    peak = peak_hz(frames[4800:72000, 0].astype(np.float64), 48000)
    check(abs(peak - 440.0) <= 2.0, f"note 69 at {peak:.2f} Hz")

    state = plistlib.load(open(plist, "rb"))
    blob = state.get("KYT _z_xml_state", b"")
    check(isinstance(blob, bytes) and blob[:4] == b"KYTZ", f"the state blob {blob[:16]!r}")
    text = zlib.decompress(blob[16:])
    check(len(text) == int(blob[5:16].decode().strip()) and text.endswith(b"\0"), "the blob's size or final NUL")
    xml = os.path.join(work, "a.xml")
    with open(xml, "wb") as f:
        f.write(text[:-1])
    lint = subprocess.run(["xmllint", "--noout", xml], capture_output=True, text=True)
    check(lint.returncode == 0 and b"<plx-state" in text, f"the state's XML: {lint.stderr}")

    again = os.path.join(work, "b.plist")
    done = run(["--load-state", plist, "--save-state", again], env)
    check(done.returncode == 0 and "restore=0" in done.stdout, f"restore: {done.returncode}: {done.stderr}")
    second = plistlib.load(open(again, "rb"))["KYT _z_xml_state"]
    check(zlib.decompress(second[16:]) == text, "the state restored and saved again differs")


def bank_restore(work, env):
    """A state saved with an empty bank, restored over one with a filled slot
    in the same unit, gives back the empty bank: the saved state again."""
    empty = os.path.join(work, "a.plist")
    state = plistlib.load(open(empty, "rb"))
    text = zlib.decompress(state["KYT _z_xml_state"][16:])
    check(b"<plx-midi-bank" not in text, "the first state has a bank")
    filled_text = text[:-1].replace(
        b"</plx-state>", b'<plx-midi-bank current-program="1">\n<plx-midi-program number="1" name="Lead One" '
        b'database-key="0" database-date="2026-01-01T00:00:00Z" dirty="false" initialized="true" '
        b'session-id="s-1"></plx-midi-program>\n</plx-midi-bank>\n</plx-state>') + b"\0"
    blob = b"KYTZ " + str(len(filled_text)).encode().ljust(11) + zlib.compress(filled_text)
    filled = os.path.join(work, "filled.plist")
    with open(filled, "wb") as f:
        plistlib.dump(dict(state, **{"KYT _z_xml_state": blob}), f, fmt=plistlib.FMT_XML)
    shown = os.path.join(work, "filled-back.plist")
    done = run(["--load-state", filled, "--save-state", shown], env)
    check(done.returncode == 0, f"the filled state: {done.returncode}: {done.stderr}")
    back = zlib.decompress(plistlib.load(open(shown, "rb"))["KYT _z_xml_state"][16:])
    check(b'name="Lead One"' in back, "the filled slot did not take")
    again = os.path.join(work, "c.plist")
    done = run(["--load-state", filled, "--then-load-state", empty, "--save-state", again], env)
    check(done.returncode == 0 and done.stdout.count("restore=0") == 2, f"two restores: {done.returncode}: {done.stderr}")
    restored = zlib.decompress(plistlib.load(open(again, "rb"))["KYT _z_xml_state"][16:])
    check(restored == text, "the empty bank restored over a filled one is not the saved state")


def effect(work, env):
    source = os.path.join(work, "in.wav")
    subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", "-b", "16", source, "synth", "2", "sine", "440", "sine",
                    "660", "vol", "0.5"], check=True)
    for buffers in ["2", "1"]:
        out = os.path.join(work, f"through{buffers}.wav")
        done = run(["--effect", "--in", source, "--in-buffers", buffers, "--rate", "48000", "--out", out], env)
        check(done.returncode == 0, f"effect render ({buffers} buffers): {done.returncode}: {done.stderr}")
        frames = read_float_wav(out)[1].astype(np.float64)
        check(len(frames) == 96000 and np.all(np.isfinite(frames)), f"effect: {len(frames)} frames, finite")
        held = frames[9600:]
        if buffers == "1":
            peak = float(np.max(np.abs(frames)))
            check(peak < 1e-4, f"a 1-buffer input list is not silence in: peak {peak}")
            continue
        for channel, (share, rms) in enumerate(tone_shares(held, 48000, (440.0, 660.0))):
            check(share > 0.99 and rms > 0.02, f"effect channel {channel}: {share:.4f} at the input's tones, RMS {rms:.4f}")


def main():
    with tempfile.TemporaryDirectory() as work:
        exports()
        env = home_env(os.environ, work, "sine-home", sine_library(work, SOURCE, LIBTOOL))
        env.pop("DISPLAY", None)
        describe(env)
        formats(env)
        sine_and_state(work, env)
        bank_restore(work, env)
        through = home_env(os.environ, work, "through-home", through_library(work, SOURCE, LIBTOOL))
        through.pop("DISPLAY", None)
        effect(work, through)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
