#!/usr/bin/env python3
"""A knob drag on a vco panel "osc" in corv-ui-demo, headless: several value
changes of the Coarse knob make exactly one undo entry, the synth's value
follows the knob, the rendered pitch rises (zero crossings counted here) and
Undo brings value and pitch back; a drag of a second knob in between makes a
second entry.

Usage: panel_drag_e2e_test.py BIN_DIR
"""
import array
import os
import re
import subprocess
import sys
import tempfile

# The Coarse knob (BIG_BLACK_KNOB 5, 6 with its LED) of a framed panel at the
# window's origin: 60 x 66 at (17, 22), the LED strip 4 high; its centre.
KNOB_X, KNOB_Y = 17 + 30, 22 + 4 + 31
# The Fine knob (MEDIUM_BLUE_KNOB 71, 17): 36 x 38 at (83, 33).
FINE_X, FINE_Y = 83 + 18, 33 + 19


def pitch_script(name):
    """Renders to let the glides settle (the vco starts with one), then the one measured."""
    return "".join("do render %s\n" % name for _ in range(8))


SCRIPT = (pitch_script("before.raw") +
          "do value 2 1\n"
          "drag %d %d %d %d 10\n" % (KNOB_X, KNOB_Y, KNOB_X, KNOB_Y - 40) +
          "do value 2 1\n" + pitch_script("after.raw") +
          "do undo\n"
          "do value 2 1\n" + pitch_script("undone.raw") +
          "do redo\n"
          "drag %d %d %d %d 4\n" % (FINE_X, FINE_Y, FINE_X, FINE_Y - 8) +
          "drag %d %d %d %d 4\n" % (KNOB_X, KNOB_Y, KNOB_X, KNOB_Y - 8) +
          "do undo\ndo undo\ndo undo\ndo dirty\n")


def crossings(path):
    samples = array.array("f")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    return sum(1 for a, b in zip(samples, samples[1:]) if a < 0.0 <= b)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    bin_dir = os.path.abspath(sys.argv[1])
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "drag.script"), "w") as f:
            f.write(SCRIPT)
        env = dict(os.environ, CORVANE_RESOURCES=os.path.join(bin_dir, "resources"), HOME=tmp)
        run = subprocess.run([os.path.join(bin_dir, "corv-ui-demo"), "--fixture", "panels", "--types", "vco=osc",
                              "--script", "drag.script", "--log", "drag.log"],
                             cwd=tmp, env=env, capture_output=True, text=True, timeout=60)
        if run.returncode != 0:
            print("corv-ui-demo failed (%d): %s" % (run.returncode, run.stderr))
            return 1
        with open(os.path.join(tmp, "drag.log"), encoding="utf-8") as f:
            log = [l for l in f.read().splitlines() if not l.startswith(("menubar", "cursor", "tag", "exit"))]
        check("panel vco 2 at 0,0" in log, "the vco panel is module 2 at the origin")
        values = [float(m.group(1)) for m in (re.match(r"^value 2 1 (\S+)$", l) for l in log) if m]
        entries = [l for l in log if l.startswith("undo entry ")]
        sets = [l for l in log if l.startswith("set 2 1 ")]
        check(len(values) == 3, "three values read: %r" % values)
        if len(values) == 3:
            before, after, undone = values
            # 40 pixels up at two pixels a step.
            check(after == before + 20, "the knob moved the synth's value by 20: %r" % values)
            check(undone == before, "Undo restored the value: %r" % values)
        check(entries[:1] == ["undo entry \u201Cosc\u201D Coarse"], "the drag's entry: %r" % entries[:1])
        check(entries.count("undo entry \u201Cosc\u201D Coarse") == 2 and len(entries) == 3,
              "one entry per drag, three in all: %r" % entries)
        check(len(sets) >= 10, "every step reached the synth: %d" % len(sets))
        undos = [l for l in log if re.match(r"^(undo|redo) \d$", l)]
        check(undos == ["undo 1", "redo 1", "undo 1", "undo 1", "undo 1"],
              "the undos take the drags back, the last the redone first one: %r" % undos)
        check(log[-1] == "dirty preset 1 performance 0", "the preset is marked: %r" % log[-1:])
        pitch = [crossings(os.path.join(tmp, n)) for n in ("before.raw", "after.raw", "undone.raw")]
        check(pitch[0] > 10, "the vco sounds: %r" % pitch)
        check(pitch[1] > pitch[0] * 1.25, "the pitch rose: %r" % pitch)
        check(abs(pitch[2] - pitch[0]) <= 1, "Undo brought the pitch back: %r" % pitch)
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("the drag made one undo entry, moved the pitch and Undo brought it back")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
