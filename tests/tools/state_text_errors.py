#!/usr/bin/env python3
"""corv-render --state with state lines the instrument cannot use (a module,
keyword or word it does not have, or a value its module does not take, so
that it keeps another): each case
of the table below must stop the render with exit 1, name the state file and
the line ("FILE:LINE: ..." with the words expected) and write no WAV; with
--lenient the same render exits 0, writes the WAV and still reports the line.

The instrument is examples/flute.mom (a keyboard, an envelope "breath", the
flute "pipe", a lin_gain "trim"), one note.

  state_text_errors.py EXAMPLES_DIR BIN_DIR

Exit 0 with a line per case, 1 with what differs.
"""
import os
import subprocess
import sys
import tempfile

# (case, state text, line, words the message holds)
CASES = [
    ("misspelled keyword", "patch root\n{\n  lin_gain trim\n  {\n     gian 0.3\n  }\n}\n", 5,
     ['trim (lin_gain) has no state keyword "gian"', "gain"]),
    ("unknown module", "patch root\n{\n  lin_gain trimm\n  {\n     gain 0.3\n  }\n}\n", 3,
     ['holds no lin_gain named "trimm"']),
    ("module of another type", "patch root\n{\n  vca trim\n  {\n  }\n}\n", 3,
     ["trim is a lin_gain, not a vca"]),
    ("word for a number", "patch root\n{\n  adsr breath\n  {\n     attack 0.1\n     decay fast\n  }\n}\n", 6,
     ['"decay" takes a number, not "fast"']),
    ("value it does not take", "patch root\n{\n  adsr breath\n  {\n     linear 7\n  }\n}\n", 5,
     ['breath (adsr): "linear" 7 is not a value it takes (it keeps 1)']),
]


def main():
    examples, bin_dir = sys.argv[1], sys.argv[2]
    render = os.path.join(bin_dir, "corv-render")
    faults = []
    with tempfile.TemporaryDirectory() as folder:
        notes = os.path.join(folder, "notes.txt")
        with open(notes, "w") as f:
            f.write("0.0 69 100 0.2\n")
        for case, text, line, words in CASES:
            state = os.path.join(folder, "state.txt")
            with open(state, "w") as f:
                f.write(text)
            out = os.path.join(folder, "out.wav")
            base = [render, os.path.join(examples, "flute.mom"), "--state", state, "--notes", notes,
                    "--seconds", "0.3", "--dry", "--out", out]
            strict = subprocess.run(base, capture_output=True, text=True)
            where = "%s:%d: " % (state, line)
            if strict.returncode != 1 or os.path.exists(out):
                faults.append("%s: exit %d, WAV written: %s" % (case, strict.returncode, os.path.exists(out)))
            if where not in strict.stderr or any(w not in strict.stderr for w in words):
                faults.append("%s: expected %r and %r in: %s" % (case, where, words, strict.stderr))
            lenient = subprocess.run(base + ["--lenient"], capture_output=True, text=True)
            if lenient.returncode != 0 or not os.path.exists(out) or where not in lenient.stderr:
                faults.append("%s --lenient: exit %d, WAV %s: %s" % (case, lenient.returncode, os.path.exists(out),
                                                                     lenient.stderr))
            if os.path.exists(out):
                os.remove(out)
            print("%s: %s" % (case, strict.stderr.strip().splitlines()[0] if strict.stderr.strip() else "(nothing)"))
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
