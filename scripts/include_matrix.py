#!/usr/bin/env python3
"""Which folder includes which.

Reads every C and C++ file of the source tree (build trees and third_party/
aside), takes each `#include "folder/..."` as an edge from the file's room to
the included file's room, and prints the matrix: one row per room, the rooms
it includes with the number of #include lines.

A room is a top-level folder, except where a sub-folder is a room of its own
(platform/ui/, the toolkit's back ends). Relative includes stay in their room.

With --check the script also holds the tree to the layering below and exits
1, naming each offending file and line, when
  - a room includes a room it does not stand on (an upward or sideways include),
  - the rooms' includes form a cycle,
  - a pair of rooms declared beside each other include one another.

  scripts/include_matrix.py [--check] [ROOT]
"""
import os
import re
import sys

# The rooms each room stands on directly; what they stand on is allowed too.
STANDS_ON = {
    "platform": [],
    "framework": ["platform"],
    "platform/ui": ["platform"],
    "toolkit": ["framework", "platform/ui"],
    "modular": ["framework"],
    "mom": ["modular"],
    "synth": ["mom"],
    "port_manager": ["modular"],
    "modules": ["synth", "port_manager"],
    "catalogue": ["modules"],
    "database": ["framework"],
    # The stored preference keys, which the exchange files read too.
    "preferences": ["toolkit"],
    # The program's master chain: engine only, it draws nothing.
    "output_bus": ["modules"],
    "exchange": ["preferences", "database"],
    "app": ["exchange", "output_bus", "catalogue"],
    "builder": ["app"],
    "player_view": ["app"],
    "document": ["builder", "player_view"],
    "standalone": ["document"],
    "plugins/common": ["app"],
    # The VST 2 and Audio Unit builds wrap the whole instrument document.
    "plugins/vst": ["document", "plugins/common"],
    "plugins/au": ["document", "plugins/common"],
    # The AAX builds and the bridge load a VST 2 build through our own
    # interface to it (the bridge shows its editor through the toolkit's
    # back ends), and the RTAS configuration is data: none of them takes
    # anything from the rooms of the application.
    "plugins/aax": ["platform"],
    "plugins/rtas": ["platform"],
    "bridge": ["platform/ui"],
    "tools": ["document", "plugins/common"],
}
# Tests, benchmarks and fuzzers drive every room.
STANDS_ON["tests"] = list(STANDS_ON)
STANDS_ON["bench"] = ["tests"]
STANDS_ON["fuzz"] = ["tests"]

# Rooms that must not include one another either way: the toolkit is used by
# the applications above the catalogue, and the engine never draws.
ENGINE = ["modular", "mom", "synth", "port_manager", "modules", "catalogue", "database"]
BESIDE = [("toolkit", e) for e in ENGINE] + [("platform/ui", e) for e in ENGINE]

SUB_ROOMS = ["platform/ui", "plugins/common", "plugins/vst", "plugins/au", "plugins/aax", "plugins/rtas"]
SKIP_DIRS = {"build", "third_party", ".git"}
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp|inc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def room_of(path):
    for sub in SUB_ROOMS:
        if path.startswith(sub + "/"):
            return sub
    return path.split("/", 1)[0] if "/" in path else None


def closure(room):
    seen, todo = set(), list(STANDS_ON.get(room, []))
    while todo:
        r = todo.pop()
        if r not in seen:
            seen.add(r)
            todo.extend(STANDS_ON.get(r, []))
    return seen


def scan(root):
    """(from room, to room) -> list of (file, line) of the #include lines."""
    edges = {}
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        # Build trees are "build" or "build-<name>"; "builder" is a room.
        dirnames[:] = sorted(d for d in dirnames
                             if d not in SKIP_DIRS and not d.startswith(("build-", "build_")))
        if rel_dir == ".":
            continue
        for name in sorted(filenames):
            if not SOURCE.search(name):
                continue
            rel = os.path.join(rel_dir, name).replace(os.sep, "/")
            src = room_of(rel)
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                for n, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or "/" not in m.group(1):
                        continue
                    dst = room_of(m.group(1))
                    if dst and dst in STANDS_ON and dst != src:
                        edges.setdefault((src, dst), []).append((rel, n))
    return edges


def cycles(edges):
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
    found, state = [], {}

    def visit(node, path):
        state[node] = 1
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                found.append(path[path.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt, path + [nxt])
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])
    return found


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    edges = scan(root)

    rooms = list(STANDS_ON)
    print("# room: the rooms it includes (number of #include lines)")
    for a in rooms:
        row = ["%s (%d)" % (b, len(edges[(a, b)])) for b in rooms if (a, b) in edges]
        print("%-13s %s" % (a + ":", ", ".join(row) if row else "-"))
    if not check:
        return 0

    faults = []
    for (a, b), where in sorted(edges.items()):
        if a not in STANDS_ON:
            faults.append("%s is in no room: it includes %s" % (where[0][0], b))
        elif b not in closure(a):
            for f, n in where:
                faults.append("%s:%d: %s includes %s, which it does not stand on" % (f, n, a, b))
    for c in cycles(edges):
        faults.append("cycle: " + " -> ".join(c))
    for a, b in BESIDE:
        for x, y in ((a, b), (b, a)):
            for f, n in edges.get((x, y), []):
                faults.append("%s:%d: %s and %s stand beside each other" % (f, n, x, y))
    for line in dict.fromkeys(faults):
        print(line, file=sys.stderr)
    if faults:
        return 1
    print("# layering holds: nothing upward, no cycle; toolkit beside the engine")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
