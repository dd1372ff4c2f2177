#!/usr/bin/env python3
"""The tree stays one a newcomer can read.

Fails (exit 1, one line per finding) when:
- a folder is named by a class prefix (plx, corvane, player, plugin_common)
  rather than by what it holds;
- a room of CORVANE_SUBSYSTEMS (or tests/, bench/, fuzz/) has no README.md;
- docs/ARCHITECTURE.md grows past a map (600 lines) or holds the differences
  from the design again, or docs/DIFFERENCES.md is missing or holds no table;
- one of the map's paths (a MIDI note, a knob turn, a wire on the bench, a
  VST chunk) is missing, names fewer than three files, or names a file that
  does not exist.

  scripts/house_check.py [ROOT]
"""
import os
import re
import sys

PREFIX_NAMES = {"plx", "corvane", "player", "plugin_common"}
SKIP = {"build", "third_party", ".git"}
MAP_LINES = 600
PATHS = ["The path of a MIDI note", "The path of a knob turn", "The path of a wire drawn on the bench",
         "The path of a VST chunk"]
FILE = re.compile(r"`([\w./-]+/[\w.-]+\.(?:cpp|h|inc|y|sql|py|sh))`")


def rooms(root):
    text = open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8").read()
    m = re.search(r"set\(CORVANE_SUBSYSTEMS\s+([^)]*)\)", text)
    return (m.group(1).split() if m else []) + ["tests", "bench", "fuzz"]


def sections(text):
    """Level-3 sections of the map: title -> body."""
    out, title = {}, None
    for line in text.split("\n"):
        if line.startswith("### "):
            title = line[4:]
            out[title] = []
        elif line.startswith("## "):
            title = None
        elif title:
            out[title].append(line)
    return {k: "\n".join(v) for k, v in out.items()}


def main(argv):
    root = argv[0] if argv else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = []
    for folder, dirs, _ in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIP and not d.startswith((".", "build"))]
        for d in dirs:
            if d in PREFIX_NAMES:
                found.append("%s/: a folder named by a class prefix" % os.path.relpath(os.path.join(folder, d), root))
    if not rooms(root)[:-3]:
        found.append("CMakeLists.txt: no CORVANE_SUBSYSTEMS list")
    for room in rooms(root):
        if not os.path.isfile(os.path.join(root, room, "README.md")):
            found.append("%s/: no README.md" % room)
    arch = os.path.join(root, "docs", "ARCHITECTURE.md")
    text = open(arch, encoding="utf-8").read() if os.path.isfile(arch) else ""
    if not text:
        found.append("docs/ARCHITECTURE.md: missing")
    if text.count("\n") > MAP_LINES:
        found.append("docs/ARCHITECTURE.md: %d lines, more than a map's %d" % (text.count("\n"), MAP_LINES))
    if re.search(r"^#+ Differences from the design", text, re.M):
        found.append("docs/ARCHITECTURE.md: holds differences from the design (they belong in docs/DIFFERENCES.md)")
    diffs = os.path.join(root, "docs", "DIFFERENCES.md")
    if not os.path.isfile(diffs) or "| What | Why | Where tested |" not in open(diffs, encoding="utf-8").read():
        found.append("docs/DIFFERENCES.md: missing, or without its tables")
    map_sections = sections(text)
    for name in PATHS:
        title = next((t for t in map_sections if t.startswith(name)), None)
        if title is None:
            found.append("docs/ARCHITECTURE.md: no section \"%s…\"" % name)
            continue
        files = sorted(set(FILE.findall(map_sections[title])))
        if len(files) < 3:
            found.append("docs/ARCHITECTURE.md: \"%s\" names %d files, fewer than three" % (title, len(files)))
        for f in files:
            if not os.path.isfile(os.path.join(root, f)):
                found.append("docs/ARCHITECTURE.md: \"%s\" names %s, which does not exist" % (title, f))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
