#!/usr/bin/env python3
"""corv-render --library: a library instrument whose sub-patches the library
holds plays as the program opens it, equal to the same instrument spliced by
hand; bad libraries and names fail with a clear message, write no WAV, keep
an earlier output and never change the library. --master-record writes what
--out writes while the signal stays within +-0.7.

usage: library_render_check.py BIN_DIR
"""
import hashlib
import os
import subprocess
import sys
import tempfile

BIN = sys.argv[1]
RENDER = os.path.join(BIN, "corv-render")
LIBTOOL = os.path.join(BIN, "corv-libtool")

SOFT_GAIN = """module soft_gain(1 in, 1 out)(int dummy)
{
    volume g(1)(44100, 1024, 0.5);
    wire(in, 1, g, 1);
    wire(g, 1, out, 1);
}
"""
SOFT_AMP = """#include "soft_gain"
module soft_amp(1 in, 1 out)(int dummy)
{
    soft_gain sg(1)(0);
    wire(in, 1, sg, 1);
    wire(sg, 1, out, 1);
}
"""
BODY = """module main(0 in, 0 out)(nested)
{
    keyboard kb(1)(44100, 1, 1.0, 1);
    vco osc(1)(44100, 1024);
    adsr env(1)(44100, 1024, 0.005, 0.1, 0.7, 0.2);
    vca amp(1)(44100, 1024);
    soft_amp a(1)(0);
    soft_gain g2(1)(0);
    stereo_audio_out speaker(1)(44100, 1024);
    wire(kb, 1, osc, 1);
    wire(kb, 2, env, 1);
    wire(osc, 1, amp, 1);
    wire(env, 1, amp, 2);
    wire(amp, 1, a, 1);
    wire(a, 1, g2, 1);
    wire(g2, 1, speaker, 1);
    wire(g2, 1, speaker, 2);
}
"""
NESTED = '#include "soft_gain"\n#include "soft_amp"\n' + BODY
# The same instrument spliced by hand: each sub-patch once, before its use.
REFERENCE = SOFT_GAIN + SOFT_AMP.replace('#include "soft_gain"\n', "") + BODY
NOTES = "0.0 60 100 0.5\n0.6 67 90 0.4\n"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=120)


def libtool(lib, *args):
    r = run(LIBTOOL, lib, *args)
    if r.returncode != 0:
        raise SystemExit("corv-libtool %s failed: %s" % (args, r.stderr))


def write(d, name, text):
    path = os.path.join(d, name)
    with open(path, "w" if isinstance(text, str) else "wb") as f:
        f.write(text)
    return path


with tempfile.TemporaryDirectory() as d:
    lib = os.path.join(d, "n.cvl")
    libtool(lib, "init")
    # Tree nodes of a fresh library: 2 Instruments, 4 Sub-patches, 5 Imports.
    libtool(lib, "patch-create", "4", "Soft Gain", "--subpatch", "--source=@" + write(d, "g.mom", SOFT_GAIN), "--links")
    libtool(lib, "patch-create", "4", "Soft Amp", "--subpatch", "--source=@" + write(d, "a.mom", SOFT_AMP), "--links")
    libtool(lib, "patch-create", "2", "Nested Test", "--source=@" + write(d, "n.mom", NESTED), "--links")
    notes = write(d, "n.txt", NOTES)
    before = sha(lib)

    # As a new user finds it: the stored text alone cannot be rendered.
    plain = run(RENDER, write(d, "stored.mom", NESTED), "--notes", notes, "--out", os.path.join(d, "stored.wav"))
    check(plain.returncode == 1 and "parse error before `soft_amp'" in plain.stderr, "stored text: " + plain.stderr)

    out = os.path.join(d, "lib.wav")
    rec = os.path.join(d, "master.wav")
    r = run(RENDER, "--library", lib, "--instrument", "Nested Test", "--notes", notes, "--out", out,
            "--master-record", rec)
    check(r.returncode == 0, "library render: " + r.stderr)
    ref = os.path.join(d, "ref.wav")
    r = run(RENDER, write(d, "ref.mom", REFERENCE), "--notes", notes, "--out", ref)
    check(r.returncode == 0, "reference render: " + r.stderr)
    check(sha(out) == sha(ref), "the library render differs from the hand-spliced one")
    check(sha(rec) == sha(out), "the master recording differs from --out")
    check(sha(lib) == before, "the library changed")
    # soxi on the recording: stereo, 16 bits, the render's rate and length.
    info = run("soxi", rec).stdout
    check("Channels       : 2" in info and "Sample Rate    : 44100" in info and "16-bit" in info, info)
    aiff = os.path.join(d, "master.aiff")
    r = run(RENDER, os.path.join(d, "ref.mom"), "--notes", notes, "--out", os.path.join(d, "ref2.wav"),
            "--master-record", aiff)
    check(r.returncode == 0, "aiff recording: " + r.stderr)
    back = os.path.join(d, "back.wav")
    check(run("sox", aiff, back).returncode == 0, "sox cannot read the AIFF recording")
    check(run("sox", back, "-n", "stat").returncode == 0 and run("cmp", "-s", back, ref).returncode == 0,
          "the AIFF recording differs from the render")

    # Bad inputs: exit 1, a message, no WAV, the earlier output kept, the library unchanged.
    bad = os.path.join(d, "bad.cvl")
    with open(lib, "rb") as f, open(bad, "wb") as g:
        g.write(f.read())
    libtool(bad, "patch-create", "4", "Loop A", "--subpatch", '--source=#include "loop_b"\n')
    libtool(bad, "patch-create", "4", "Loop B", "--subpatch", '--source=#include "loop_a"\n')
    libtool(bad, "patch-create", "4", "Selfish", "--subpatch", '--source=#include "selfish"\n')
    libtool(bad, "patch-create", "4", "Holey", "--subpatch", '--source=#include "nothing_here"\n')
    for name in ("loop_a", "selfish", "holey"):
        libtool(bad, "patch-create", "2", "Uses " + name,
                '--source=#include "%s"\nmodule main(0 in, 0 out)(x)\n{\n}\n' % name)
    libtool(bad, "patch-create", "5", "Nested Test", "--source=@" + os.path.join(d, "n.mom"))
    libtool(bad, "preset-create", "2", "Other Preset", "5", "--source=x")
    bad_sum = sha(bad)
    text_file = write(d, "text.cvl", "just some text\n")
    old_file = write(d, "old.cvl", b"** This file contains an SQLite 2.1 database **\x00" + b"\x00" * 64)
    cases = [
        ([bad, "Uses holey"], 'The sub-patch named "nothing here" used in patch "holey" was not found.'),
        ([bad, "Uses loop_a"], 'The sub-patch named "loop a" includes itself indirectly.\n\nTo correct the problem, '
                               'remove all instances of "loop a" from "loop b".'),
        ([bad, "Uses selfish"], 'The sub-patch named "selfish" includes itself.\n\nYou will need to open it'),
        ([bad, "Nobody"], 'no instrument is named "Nobody"'),
        ([bad, "Nested Test"], '2 instruments are named "Nested Test":\n  Instruments/Nested Test\n  Imports/Nested Test'),
        ([bad, "Soft Gain"], '"Soft Gain" is a sub-patch, not an instrument'),
        ([bad, "Uses selfish", "--preset", "Other Preset"], 'the preset "Other Preset" is not a preset of "Uses selfish"'),
        ([text_file, "x"], "not a library"),
        ([old_file, "x"], "an SQLite 2 file"),
    ]
    kept = write(d, "kept.wav", b"an earlier render")
    for args, message in cases:
        extra = args[2:]
        r = run(RENDER, "--library", args[0], "--instrument", args[1], *extra, "--notes", notes, "--out", kept)
        check(r.returncode == 1, "%s: exit %d" % (args, r.returncode))
        check(message in r.stderr, "%s: %r lacks %r" % (args, r.stderr, message))
        with open(kept, "rb") as f:
            check(f.read() == b"an earlier render", "%s: the earlier output changed" % (args,))
    check(sha(bad) == bad_sum, "a bad render changed the library")
    check(not [n for n in os.listdir(d) if n.startswith(".kept.wav")], "a temporary output was left behind")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
