#!/usr/bin/env python3
"""Our VST 2 ABI header against independent binaries, through vst-test-host.

- --describe of Debian's VST 2 plug-ins matches what Ardour's own scanner
  (ardour-vst-scanner, a host written without our header) indexes for them;
- amsynth and Nekobi play note 69 (RMS above 0.01, by sox), and the loudest
  partial of amsynth's default sound sits at a harmonic of 440 Hz (numpy);
- MVerb on a WAV input gives finite samples that differ from the input;
- amsynth's program chunk saved, loaded and saved again is the same bytes;
- bad arguments and files that are no plug-in end with a clear message and
  status 2 or 1.

usage: vst_test_host_test.py VST-TEST-HOST
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_checks import check, finish, read_float_wav  # noqa: E402

HOST = sys.argv[1]
SCANNER = "/usr/lib/ardour7/ardour-vst-scanner"
AMSYNTH = "/usr/lib/vst/amsynth_vst.so"
PLUGINS = [
    AMSYNTH,
    "/usr/lib/vst/Nekobi-vst.so",
    "/usr/lib/vst/Kars-vst.so",
    "/usr/lib/vst/MVerb-vst.so",
    "/usr/lib/lxvst/DragonflyRoomReverb-vst.so",
    "/usr/lib/vst/lsp-plugins/compressor-stereo.so",
]
FIELDS = ["id", "name", "n_inputs", "n_outputs", "n_midi_inputs", "is_instrument", "can_process_replace",
          "has_editor"]
def run(args, env, timeout=60):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)


def describe(plugin, env):
    done = run([HOST, plugin, "--describe"], env)
    check(done.returncode == 0, f"--describe {plugin}: exit {done.returncode}: {done.stderr}")
    return dict(line.split("=", 1) for line in done.stdout.splitlines() if "=" in line)


def scanned(plugin, env, cache):
    """The fields Ardour's scanner stores for plugin."""
    scan_env = dict(env, XDG_CACHE_HOME=cache, LD_LIBRARY_PATH="/usr/lib/ardour7")
    done = run([SCANNER, "-f", plugin], scan_env)
    check(done.returncode == 0, f"ardour-vst-scanner {plugin}: exit {done.returncode}")
    folder = os.path.join(cache, "ardour7", "vst")
    for name in os.listdir(folder):
        root = ET.parse(os.path.join(folder, name)).getroot()
        if root.get("binary") == plugin:
            return root.find("VST2Info").attrib
    check(False, f"ardour-vst-scanner wrote no index for {plugin}")
    return {}


def sox_rms(path):
    done = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True)
    for line in done.stderr.splitlines():
        if line.startswith("RMS     amplitude:"):
            return float(line.split(":")[1])
    return 0.0


def describe_matches_scanner(work, env):
    for plugin in PLUGINS:
        ours = describe(plugin, env)
        theirs = scanned(plugin, env, os.path.join(work, "cache"))
        for field in FIELDS:
            check(ours.get(field) == theirs.get(field),
                  f"{plugin} {field}: ours {ours.get(field)!r}, Ardour's {theirs.get(field)!r}")
    amsynth = describe(AMSYNTH, env)
    check([amsynth.get(f) for f in FIELDS[:1] + FIELDS[2:]] == ["1634562937", "0", "2", "1", "1", "1", "1"],
          f"amsynth as described: {amsynth}")
    check(amsynth.get("vst_version") == "2400", f"amsynth's VST version: {amsynth.get('vst_version')}")


def renders(work, env):
    for plugin in [AMSYNTH, "/usr/lib/vst/Nekobi-vst.so"]:
        out = os.path.join(work, os.path.basename(plugin) + ".wav")
        done = run([HOST, plugin, "--notes", "69", "--secs", "2", "--rate", "48000", "--out", out], env)
        check(done.returncode == 0, f"render {plugin}: exit {done.returncode}: {done.stderr}")
        rms = sox_rms(out)
        check(rms > 0.01, f"{plugin} note 69: RMS {rms}")
        rate, frames = read_float_wav(out)
        check(rate == 48000 and len(frames) == 96000, f"{plugin}: {rate} Hz, {len(frames)} frames")
        if plugin == AMSYNTH:
            # The note sounds for the first 1.5 s; its strongest partial is a
            # harmonic of 440 Hz.
            left = frames[4800:72000, 0].astype(np.float64)
            spectrum = np.abs(np.fft.rfft(left * np.hanning(len(left))))
            peak = np.argmax(spectrum) * rate / len(left)
            harmonic = round(peak / 440.0)
            check(harmonic >= 1 and abs(peak - 440.0 * harmonic) < 2.0 * harmonic,
                  f"amsynth note 69: strongest partial at {peak:.1f} Hz")

    source = os.path.join(work, "input.wav")
    subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", "-b", "16", source, "synth", "1", "sine", "440",
                    "gain", "-6"], check=True)
    out = os.path.join(work, "mverb.wav")
    done = run([HOST, "/usr/lib/vst/MVerb-vst.so", "--in", source, "--secs", "1", "--out", out], env)
    check(done.returncode == 0, f"MVerb: exit {done.returncode}: {done.stderr}")
    _, wet = read_float_wav(out)
    dry = np.sin(2 * np.pi * 440.0 * np.arange(48000) / 48000.0) * 10 ** (-6 / 20)
    check(np.all(np.isfinite(wet)), "MVerb's output has non-finite samples")
    check(np.max(np.abs(wet[:, 0] - dry)) > 0.01 and sox_rms(out) > 0.01, "MVerb left its input unchanged or silent")


def chunks(work, env):
    """amsynth's preset text, edited (a name and another oscillator wave),
    loaded and saved again, comes back as edited."""
    first, edited, second = (os.path.join(work, name) for name in ["a.chunk", "edited.chunk", "b.chunk"])
    done = run([HOST, AMSYNTH, "--secs", "0.01", "--save-chunk", first], env)
    check(done.returncode == 0, f"save chunk: exit {done.returncode}: {done.stderr}")
    with open(first, "rb") as f:
        original = f.read()
    check(original.startswith(b"amSynth") and b"osc1_waveform 2" in original, f"amsynth's chunk: {original[:40]!r}")
    change = original.replace(b"<name> ", b"<name> Probe").replace(b"osc1_waveform 2", b"osc1_waveform 1")
    with open(edited, "wb") as f:
        f.write(change)
    done = run([HOST, AMSYNTH, "--secs", "0.01", "--load-chunk", edited, "--save-chunk", second], env)
    check(done.returncode == 0, f"load and save chunk: exit {done.returncode}: {done.stderr}")
    with open(second, "rb") as f:
        back = f.read()
    check(back == change, f"amsynth's chunk changed on the way: {back[:60]!r}")


def bad_input(work, env):
    not_a_plugin = os.path.join(work, "empty.so")
    open(not_a_plugin, "wb").close()
    cases = [
        ([HOST], 2, "no plug-in named"),
        ([HOST, AMSYNTH, "--rate", "0"], 2, "--rate"),
        ([HOST, AMSYNTH, "--notes", "69,300"], 2, "--notes"),
        ([HOST, AMSYNTH, "--block"], 2, "--block wants a value"),
        ([HOST, AMSYNTH, "--frobnicate", "1"], 2, "unknown option --frobnicate"),
        ([HOST, os.path.join(work, "missing.so"), "--describe"], 1, "no such file or folder"),
        ([HOST, not_a_plugin, "--describe"], 1, "empty.so"),
        ([HOST, "/usr/lib/x86_64-linux-gnu/libz.so.1", "--describe"], 1, "no VSTPluginMain entry"),
        ([HOST, os.path.join(work, "no-plugin"), "--describe"], 1, "holds no single shared object"),
        ([HOST, AMSYNTH, "--in", not_a_plugin], 1, "not a WAV or AIFF file"),
    ]
    for args, status, message in cases:
        done = run(args, env)
        check(done.returncode == status and message in done.stderr,
              f"{args[1:]}: exit {done.returncode}, wanted {status} with {message!r}: {done.stderr.strip()}")


def main():
    work = tempfile.mkdtemp(prefix="vst-host-")
    # amsynth keeps its banks under the user's data folder.
    env = dict(os.environ, HOME=work, XDG_DATA_HOME=os.path.join(work, "data"),
               XDG_CONFIG_HOME=os.path.join(work, "config"))
    env.pop("DISPLAY", None)
    os.makedirs(os.path.join(work, "no-plugin"))
    try:
        describe_matches_scanner(work, env)
        renders(work, env)
        chunks(work, env)
        bad_input(work, env)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
