#!/usr/bin/env python3
"""The player view over a real instrument (corv-ui-demo --fixture player):
rows made on demand, panel labels and classes, and the seven master stages,
checked against lines written by hand from the view's rules."""
import os
import subprocess
import sys
import tempfile

bin_dir, source = sys.argv[1], sys.argv[2]
mom = os.path.join(source, "tests/corvane/player/rows.mom")

# Row i at y 125 + 160 i, rows 3 and 2 made in that order after row 1; a
# container "echo_0" shown as "echo"; a plain module keeps "_0" (blank-ed);
# a sequencer-kind layout gets the sequencer panel; the effect row is 682
# wide and holds the stages keyed 0x7FFF0000 + their bus index.
EXPECTED = [
    'dump 1 CorvEffectRow id 0 at 0,0 size 682,120 sprite 2 max - name "Output" shown 1',
    'dump 1 CorvRow id 0 at 0,125 size 400,160 sprite 0 max - name "Row 1" shown 1',
    'dump 2 CorvModule id 2 at 15,0 size 170,160 stretch 7 max - name "osc 0" shown 1',
    'dump 2 CorvModule id 4 at 185,0 size 200,160 stretch 5 max - name "echo" shown 1',
    'dump 1 CorvRow id 2 at 0,445 size 870,160 sprite 0 max - name "Row 3" shown 1',
    'dump 2 CorvModule id 3 at 15,0 size 100,160 stretch 7 max - name "Trem" shown 1',
    'dump 2 CorvSequencer id 6 at 115,0 size 740,160 stretch 7 max - name "Steps" shown 1',
    'dump 1 CorvRow id 1 at 0,285 size 30,160 sprite 0 max - name "Row 2" shown 1',
]
STAGES = [(0x7FFF0001, "Sync"), (0x7FFF0002, "Delay"), (0x7FFF0003, "Reverb"), (0x7FFF0005, "Output"),
          (0x7FFF0009, "Left"), (0x7FFF000A, "Right"), (0x7FFF000B, "Recorder")]

with tempfile.TemporaryDirectory() as work:
    script = os.path.join(work, "dump.script")
    log = os.path.join(work, "log.txt")
    with open(script, "w") as f:
        f.write("dump\n")
    run = subprocess.run([os.path.join(bin_dir, "corv-ui-demo"), "--fixture", "player", "--instrument", mom,
                          "--script", script, "--log", log], capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        sys.exit("corv-ui-demo failed: " + run.stderr)
    lines = open(log).read().splitlines()

failures = []
tops = [l for l in lines if l.startswith("dump 1 ") or
        (l.startswith("dump 2 ") and " id 21474" not in l and "Kyt" not in l)]
if tops != EXPECTED:
    failures.append("rows and panels:\n  " + "\n  ".join(tops))
stage_lines = [l for l in lines if l.startswith("dump 2 ") and " id 21474" in l]
got = [(int(l.split(" id ")[1].split()[0]), l.split('name "')[1].split('"')[0]) for l in stage_lines]
if got != STAGES:
    failures.append("stages: %r" % got)
if failures:
    sys.exit("\n".join(failures))
print("player view as expected")
