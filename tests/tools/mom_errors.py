#!/usr/bin/env python3
"""Bad MOM text through corv-render and momc: each case of the table must
stop with exit 1, name the MOM file and the line ("FILE:LINE: ...") with the
words that say what is wrong, print none of the words a mended message
dropped, and write no WAV. momc --check
(the compiler and, with the built-in types, the build) must report the same
line and exit 1.

  mom_errors.py BIN_DIR

Exit 0 with a line per case, 1 with what differs.
"""
import os
import subprocess
import sys
import tempfile

HEAD = "module main(0 in, 0 out)(bad)\n{\n"
OUT = "    stereo_audio_out  speaker(1)(44100, 1024);\n"

# (case, body after HEAD (line 3 on), line, words the message holds, words it must not hold)
CASES = [
    ("type name as instance name",
     "    marimba marimba(1)(44100, 1024, 1, 261.62, 1, 11, 0.3, 0.3);\n" + OUT + "}\n", 3,
     ["parse error before `marimba'", "`marimba' names a module type: give the instance a name of its own"], []),
    ("argument count",
     "    vco osc(1)(44100, 1024, 5);\n" + OUT + "    wire(osc, 1, speaker, 1);\n}\n", 3,
     ["bad arguments number: 3 given, 2 taken"], []),
    ("argument outside its range",
     "    vco osc(1)(44100, 1024);\n    vlowpass2 filter(1)(44100, 1024, -5, 1);\n" + OUT +
     "    wire(osc, 1, filter, 1);\n    wire(filter, 1, speaker, 1);\n}\n", 4,
     ["filter vlowpass2: cannot be made with these arguments: argument 3, Cutoff Frequency (Hz), is -5, "
      "outside 1 .. 20000"], ["ax.value.module"]),
    ("unknown type, no cascade",
     "    vcoo osc(1)(44100, 1024);\n" + OUT + "    wire(osc, 1, speaker, 1);\n}\n", 3,
     ["parse error before `vcoo'", "`vcoo' is not a registered module type (did you mean `vco'?)"], [":4:", ":5:"]),
    ("empty instance name in a wire",
     "    vco osc(1)(44100, 1024);\n" + OUT + "    wire(, 1, speaker, 1);\n}\n", 5,
     [], [": bad function call", "::"]),
    ("instance name of 64 characters",
     "    vco " + "o" * 64 + "(1)(44100, 1024);\n" + OUT + "}\n", 3,
     ["has 64 characters: at most 63"], []),
    ("outlet the module does not have",
     "    vco osc(1)(44100, 1024);\n" + OUT + "    wire(osc, 3, speaker, 1);\n}\n", 5,
     ["osc"], []),
]


def main():
    bin_dir = sys.argv[1]
    faults = []
    with tempfile.TemporaryDirectory() as folder:
        for case, body, line, words, absent in CASES:
            mom = os.path.join(folder, "bad.mom")
            with open(mom, "w") as f:
                f.write(HEAD + body)
            out = os.path.join(folder, "bad.wav")
            where = "%s:%d: " % (mom, line)
            runs = [("corv-render", [os.path.join(bin_dir, "corv-render"), mom, "--dry", "--out", out]),
                    ("momc", [os.path.join(bin_dir, "momc"), "--check", mom])]
            for tool, cmd in runs:
                r = subprocess.run(cmd, capture_output=True, text=True)
                text = r.stdout + r.stderr
                if r.returncode != 1:
                    faults.append("%s, %s: exit %d: %s" % (case, tool, r.returncode, text))
                if where not in text or any(w not in text for w in words):
                    faults.append("%s, %s: expected %r and %r in: %s" % (case, tool, where, words, text))
                shown = [w for w in absent if w in text]
                if shown:
                    faults.append("%s, %s: %r in: %s" % (case, tool, shown, text))
                if os.path.exists(out):
                    faults.append("%s, %s: a WAV was written" % (case, tool))
                    os.remove(out)
                if tool == "corv-render":
                    first = next((l for l in text.splitlines() if where in l), "(nothing)")
                    print("%s: %s" % (case, first.replace(folder + os.sep, "")))
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
