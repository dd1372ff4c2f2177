#!/usr/bin/python3
"""A MOM text without a builder layout gets one that plays the same sound.

For every examples/*.mom and the hand-written texts of fixtures/no_layout:
`corv-builder lay-out` writes the layout comment; the modules and wires it
places are counted against the text's own lines (voice copies fold into
their first voice's module); `corv-builder mom` writes the laid-out text back
as the bench would (the sub-patches the text declares in place of their
include lines); both texts rendered by
`corv-render` with the example's notes and state must give the same samples.
A text the bench cannot show is refused with its line and nothing on stdout.

usage: layout_maker_check.py BIN_DIR SOURCE_DIR
"""
import array
import glob
import os
import re
import subprocess
import sys
import tempfile
import wave

# Modules and wires on the bench where voice copies fold (counted by hand
# from the texts: 4 voices of poly-synth, 3 of three_voices).
FOLDED = {"poly-synth.mom": (5, 6), "three_voices.mom": (6, 7)}
# The bench names voice copies NAME_0, NAME_1...: a state text of the first
# voice's hand-written name follows the rename.
RENAMED = {"poly-synth.mom": {"v1": "v_0"}}
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what)


def text_counts(text):
    body = text[text.index("module main"):]
    body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
    wires = len(re.findall(r"^\s*wire\s*\(", body, flags=re.M))
    modules = len(re.findall(r"^\s*[A-Za-z_]\w*\s+[A-Za-z_]\w*\s*\(\s*\d+\s*\)\s*\(", body, flags=re.M))
    return modules, wires


def peak(path):
    if not os.path.exists(path):
        return 0
    with wave.open(path) as w:
        samples = array.array("h", w.readframes(w.getnframes()))
    return max((abs(x) for x in samples), default=0)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def render(bin_dir, mom, notes, state, out):
    args = [os.path.join(bin_dir, "corv-render"), mom, "--out", out, "--seconds", "2"]
    if notes:
        args += ["--notes", notes]
    if state:
        args += ["--state", state]
    r = run(args)
    check(r.returncode == 0, f"{mom}: corv-render: {r.stderr.strip()}")
    if r.returncode:
        return b""
    with open(out, "rb") as f:
        return f.read()


def main():
    bin_dir, source = sys.argv[1], sys.argv[2]
    builder = os.path.join(bin_dir, "corv-builder")
    texts = sorted(glob.glob(os.path.join(source, "examples", "*.mom")))
    texts += sorted(glob.glob(os.path.join(source, "tests", "builder", "fixtures", "no_layout", "*.mom")))
    check(len(texts) >= 8, "the examples and the three hand-written texts are there")
    with tempfile.TemporaryDirectory() as tmp:
        for path in texts:
            name = os.path.basename(path)
            stem = name[:-4]
            original = open(path).read()
            r = run([builder, "lay-out", path])
            check(r.returncode == 0, f"{name}: lay-out: {r.stderr.strip()}")
            if r.returncode:
                continue
            comment = r.stdout
            nodes = comment.count("[Node]\n")
            wires = comment.count("[Connection]\n")
            expected = FOLDED.get(name, text_counts(original))
            check((nodes, wires) == expected, f"{name}: {nodes} modules, {wires} wires on the bench, {expected} expected")
            check(comment.count("path=") == wires, f"{name}: every wire has a drawn path")
            positions = re.findall(r"pos=\((\d+), (\d+)\)", comment)
            check(len(set(positions)) == len(positions), f"{name}: no two modules at one place")
            laid = os.path.join(tmp, name)
            with open(laid, "w") as f:
                f.write(original + comment)
            r = run([builder, "mom", laid, "--name", stem])
            check(r.returncode == 0, f"{name}: mom: {r.stderr.strip()}")
            written = os.path.join(tmp, stem + "-written.mom")
            with open(written, "w") as f:
                f.write(r.stdout)
            notes = os.path.join(source, "examples", stem + "-notes.txt")
            if not os.path.exists(notes) or os.path.getsize(notes) == 0:
                notes = os.path.join(source, "examples", "flute-notes.txt")
            if stem == "sequencer":
                notes = None
            state = os.path.join(source, "examples", stem + "-state.txt")
            state = state if os.path.exists(state) else None
            a = render(bin_dir, path, notes, state, os.path.join(tmp, stem + "-text.wav"))
            if state and name in RENAMED:
                renamed = open(state).read()
                for old, new in RENAMED[name].items():
                    renamed = re.sub(r"\b%s\b" % old, new, renamed)
                state = os.path.join(tmp, stem + "-state.txt")
                with open(state, "w") as f:
                    f.write(renamed)
            b = render(bin_dir, written, notes, state, os.path.join(tmp, stem + "-bench.wav"))
            check(len(a) > 44 + 44100 and a == b, f"{name}: the bench's text renders the same samples")
            check(peak(os.path.join(tmp, stem + "-text.wav")) > 300, f"{name}: not silent")

        # Refusals: the line, nothing written.
        for body, line, words in [
            ("    float f = 2.0;\n    vco osc(1)(44100, 1024);\n", 4, "not a module line"),
            ("    vco osc(1)(44100, 1024);\n    wire(osc, 1, nowhere, 1);\n", 5, "does not make"),
            ("    nosuchtype osc(1)(44100, 1024);\n", 4, "neither a module type"),
        ]:
            bad = os.path.join(tmp, "bad.mom")
            with open(bad, "w") as f:
                f.write("/* x */\nmodule main(0 in, 0 out)(bad)\n{\n" + body + "}\n")
            r = run([builder, "lay-out", bad])
            check(r.returncode == 1 and r.stdout == "" and f"bad.mom:{line}:" in r.stderr and words in r.stderr,
                  f"refusal '{words}': {r.returncode} {r.stderr.strip()}")
    if FAILURES:
        return 1
    print(f"{len(texts)} texts laid out and rendered alike")
    return 0


if __name__ == "__main__":
    sys.exit(main())
