#!/usr/bin/env python3
"""The player view over a real instrument (corv-ui-demo --fixture player):
rows made on demand, panel labels and classes, and the seven master stages,
checked against lines written by hand from the view's rules; then a knob
drag reaching the synth and undone, an engine record for a module without a
panel, the scroll clamp after a resize, and a state file read first.

Usage: player_fixture_test.py BIN_DIR SOURCE_DIR [KEEP_DIR for player.png]"""
import os
import subprocess
import sys
import tempfile

bin_dir, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
mom = os.path.join(source, "tests/player_view/rows.mom")

# Row i at y 125 + 160 i. The first module is on row 3, so rows 3, 2 and 1
# are made in that order (the dump lists children in creation order). A
# row's first panel stands at x 15, each next at the row's width - 15 (the
# row's own 30 pixels plus its panels). A container "echo_0" is shown as
# "echo"; the container "_0" keeps its name (two characters), blanked to
# " 0"; a plain module "osc_0" keeps its suffix ("osc 0"); a container is 32
# + its panels - 2 wide; "Gap", a sub-patch without modules (a type the
# repository does not hold), is 32 wide; a sequencer-kind layout gets the
# sequencer panel. The effect row is 682 wide and holds the stages keyed
# 0x7FFF0000 + their bus index.
EXPECTED = [
    'dump 1 CorvEffectRow id 0 at 0,0 size 682,120 sprite 2 max - name "Output" shown 1',
    'dump 1 CorvRow id 2 at 0,445 size 902,160 sprite 0 max - name "Row 3" shown 1',
    'dump 2 CorvModule id 2 at 15,0 size 100,160 stretch 7 max - name "Trem" shown 1',
    'dump 2 CorvModule id 8 at 115,0 size 32,160 stretch 5 max - name "Gap" shown 1',
    'dump 2 CorvSequencer id 9 at 147,0 size 740,160 stretch 7 max - name "Steps" shown 1',
    'dump 1 CorvRow id 1 at 0,285 size 30,160 sprite 0 max - name "Row 2" shown 1',
    'dump 1 CorvRow id 0 at 0,125 size 600,160 sprite 0 max - name "Row 1" shown 1',
    'dump 2 CorvModule id 3 at 15,0 size 170,160 stretch 7 max - name "osc 0" shown 1',
    'dump 2 CorvModule id 4 at 185,0 size 200,160 stretch 5 max - name "echo" shown 1',
    'dump 2 CorvModule id 6 at 385,0 size 200,160 stretch 5 max - name " 0" shown 1',
]
STAGES = [(0x7FFF0001, "Sync"), (0x7FFF0002, "Delay"), (0x7FFF0003, "Reverb"), (0x7FFF0005, "Output"),
          (0x7FFF0009, "Left"), (0x7FFF000A, "Right"), (0x7FFF000B, "Recorder")]

# The Coarse knob of "osc 0" (module 3): the panel at (15, 125) in the view,
# the knob's centre 47, 57 into a framed panel; dragged 40 pixels up. Then
# Undo, an engine record for a module without a panel, and a 600-pixel
# client scrolled to x 2200: 2561 - 600 = 1961 after the resize.
KNOB_X, KNOB_Y = 15 + 47, 125 + 57
SCRIPT = """dump
shot player.png
do value 3 1
drag %d %d %d %d 10
do value 3 1
do undo
do value 3 1
do engine 999 1 5
dump
do scroll 2200 0
do client 600 400
""" % (KNOB_X, KNOB_Y, KNOB_X, KNOB_Y - 40)


def dumps(lines):
    """The view trees dumped, one list of lines each."""
    out, current = [], None
    for line in lines:
        if line.startswith("dump 0 PlayerFixtureView "):
            current = []
            out.append(current)
        if line.startswith("dump ") and current is not None:
            current.append(line)
    return out


# A state text read before the panels show the synth's values: coarse
# 10.77741 is position 100 (coarse = 0.156984993 v - 0.0004921093398 v^2,
# solved here for v), so the knob starts there and the drag's first step
# sends 102.
STATE = "patch root\n{\n  vco osc_0\n  {\n     coarse 10.77741\n  }\n}\n"
STATE_SCRIPT = "do value 3 1\ndrag %d %d %d %d 10\n" % (KNOB_X, KNOB_Y, KNOB_X, KNOB_Y - 40)
a, b, c = -0.0004921093398, 0.156984993, -10.77741
STATE_POSITION = round((-b + (b * b - 4 * a * c) ** 0.5) / (2 * a))
assert STATE_POSITION == 100

keep = len(sys.argv) > 3 and sys.argv[3] or None
with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, "state.txt"), "w") as f:
        f.write(STATE)
    with open(os.path.join(work, "state.script"), "w") as f:
        f.write(STATE_SCRIPT)
    run = subprocess.run([os.path.join(bin_dir, "corv-ui-demo"), "--fixture", "player", "--instrument", mom,
                          "--state", "state.txt", "--script", "state.script", "--log", "state.log"],
                         capture_output=True, text=True, timeout=60, cwd=work,
                         env=dict(os.environ, CORVANE_RESOURCES=os.path.join(bin_dir, "resources"), HOME=work))
    if run.returncode != 0:
        sys.exit("corv-ui-demo --state failed: " + run.stderr)
    state_lines = open(os.path.join(work, "state.log")).read().splitlines()

    script = os.path.join(work, "dump.script")
    log = os.path.join(work, "log.txt")
    with open(script, "w") as f:
        f.write(SCRIPT)
    run = subprocess.run([os.path.join(bin_dir, "corv-ui-demo"), "--fixture", "player", "--instrument", mom,
                          "--script", script, "--log", log], capture_output=True, text=True, timeout=60, cwd=work,
                         env=dict(os.environ, CORVANE_RESOURCES=os.path.join(bin_dir, "resources"), HOME=work))
    if run.returncode != 0:
        sys.exit("corv-ui-demo failed: " + run.stderr)
    lines = open(log).read().splitlines()
    shot = os.path.join(work, "player.png")
    if not os.path.exists(shot) or os.path.getsize(shot) == 0:
        sys.exit("no player.png")
    if keep:
        os.makedirs(keep, exist_ok=True)
        with open(shot, "rb") as src, open(os.path.join(keep, "player.png"), "wb") as dst:
            dst.write(src.read())

failures = []
state_values = [l for l in state_lines if l.startswith("value 3 1 ")]
state_sets = [l for l in state_lines if l.startswith("set 3 1 ")]
if state_values != ["value 3 1 %d" % STATE_POSITION] or not state_sets or state_sets[0] != "set 3 1 102":
    failures.append("the state's value: %r, first positions %r" % (state_values, state_sets[:2]))
trees = dumps(lines)
if len(trees) != 2:
    sys.exit("expected two dumps, got %d" % len(trees))
first = trees[0]
tops = [l for l in first if l.startswith("dump 1 ") or
        (l.startswith("dump 2 ") and " id 21474" not in l and "Kyt" not in l)]
if tops != EXPECTED:
    failures.append("rows and panels:\n  " + "\n  ".join(tops))
stage_lines = [l for l in first if l.startswith("dump 2 ") and " id 21474" in l]
got = [(int(l.split(" id ")[1].split()[0]), l.split('name "')[1].split('"')[0]) for l in stage_lines]
if got != STAGES:
    failures.append("stages: %r" % got)
if trees[1] != first:
    failures.append("the engine record for a module without a panel changed the view")

values = [l for l in lines if l.startswith("value 3 1 ")]
sets = [l for l in lines if l.startswith("set 3 1 ")]
entries = [l for l in lines if l.startswith("undo entry ")]
if len(values) != 3:
    failures.append("values read: %r" % values)
else:
    before, after, undone = (float(v.split()[3]) for v in values)
    # Two positions a pixel: 40 pixels up move the knob 20 steps of 2 at most.
    if not after > before:
        failures.append("the drag did not raise the synth's value: %r" % values)
    if undone != before:
        failures.append("Undo did not restore the value: %r" % values)
    if not sets or float(sets[-2].split()[3]) != after:
        failures.append("the last position sent is not the synth's: %r %r" % (sets[-2:], after))
if entries != ["undo entry \u201cosc 0\u201d Coarse"]:
    failures.append("undo entries: %r" % entries)
if "undo 1" not in lines:
    failures.append("nothing undone")
if "engine 999 routed 0" not in lines:
    failures.append("an engine record without a panel was routed")
if lines.count("scroll 2200 0") != 1 or "scroll 1961 0" not in lines:
    failures.append("scroll: %r" % [l for l in lines if l.startswith("scroll ")])
if failures:
    sys.exit("\n".join(failures))
print("player view as expected")
