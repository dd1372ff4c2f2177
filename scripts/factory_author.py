#!/usr/bin/env python3
"""Writes the patch.mom of factory instruments from their bench graphs, as the
builder would save them: the graph's layout text (every module placed, every
wire with a drawn path) goes through `corv-builder mom`, so the MOM text is the
one the bench compiles, and the layout follows in its trailing comment.

usage: scripts/factory_author.py [BUILD-DIR] [NAME ...]

The graphs are in scripts/factory_graphs.py. Run scripts/factory-texts.sh
afterwards: it writes each instrument's preset and MIDI-link texts."""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import factory_graphs  # noqa: E402

WIDTH = 46           # every bench picture's width, the x of its outlets
COLUMN, ROW = 130, 75
LEFT, TOP = 20, 20
DATE = "2026-12-17"

_steps = {}


def pin_steps(builder, type_name):
    """(inlet y offsets, outlet y offsets) of a module type's picture."""
    if type_name not in _steps:
        text = subprocess.run([builder, "types", type_name], capture_output=True, text=True, check=True).stdout
        found = {}
        for kind in ("inputs", "outputs"):
            m = re.search(rf"^\s+{kind} (\d+) steps ?([\d ]*)$", text, re.M)
            if not m:
                raise SystemExit(f"corv-builder does not know {type_name}")
            offsets, y = [], 0
            for s in m.group(2).split():
                y += int(s)
                offsets.append(y)
            found[kind] = offsets
        _steps[type_name] = (found["inputs"], found["outputs"])
    return _steps[type_name]


def layout(builder, graph):
    nodes = graph["nodes"]
    ids = {n[0]: i for i, n in enumerate(nodes)}
    types = {n[0]: n[1] for n in nodes}
    pos = {n[0]: (LEFT + n[4] * COLUMN, TOP + n[5] * ROW) for n in nodes}
    out = ["[UserType]", "changed_state=0", "nb_in_slot=0", "nb_out_slot=0", ""]
    for i, (name, type_name, args, commit, _, _) in enumerate(nodes):
        x, y = pos[name]
        out += ["[Node]", f"name={name}", f"id_number={i}", f"pos=({x}, {y})", f"type={type_name}",
                f"commit={commit}", "args=" + ",".join(str(a) for a in args), ""]
    for src, outlet, dst, inlet in graph["wires"]:
        _, outs = pin_steps(builder, types[src])
        ins, _ = pin_steps(builder, types[dst])
        ox, oy = pos[src][0] + WIDTH, pos[src][1] + outs[outlet - 1]
        ex, ey = pos[dst][0] + 1, pos[dst][1] + ins[inlet - 1]
        half = (ex - ox) // 2
        out += ["[Connection]", f"origin=({ox}, {oy})", f"end=({ex}, {ey})", f"path={half},{ey - oy},{ex - ox - half}",
                f"in_node={ids[src]}", f"in_slot={outlet - 1}", f"out_node={ids[dst]}", f"out_slot={inlet - 1}", ""]
    return "\n".join(out)


def write(builder, graph):
    folder = os.path.join(ROOT, "resources", "factory", "instruments", graph["name"])
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "graph.layout")
        with open(path, "w") as f:
            f.write(layout(builder, graph))
        r = subprocess.run([builder, "mom", path, "--date", DATE, "--name", graph["ident"]], capture_output=True,
                           text=True)
        if r.returncode != 0:
            raise SystemExit(f"{graph['name']}: {r.stderr}")
    text = r.stdout
    body = text[text.index("module main"):text.index("/* Corvbuilder information")].rstrip() + "\n\n"
    body += "/* Corvbuilder information \n" + layout(builder, graph) + "\nEnd of Corvbuilder */\n"
    body = re.sub(r"^module main\(0 in, 0 out\) \([^)]*\)", f"module main(0 in, 0 out) ({graph['ident']})", body,
                  count=1, flags=re.M)
    if graph.get("links"):
        head, tail = body.split("\n}\n", 1)
        lines = "".join(f"  link_module_ctrl({m},{p},{row},{cc},{lo},{hi});\n" for m, p, row, cc, lo, hi in
                        graph["links"])
        body = head + "\n" + lines + "}\n" + tail
    comment = "/* " + graph["name"] + ": " + graph["about"].strip().replace("*/", "* /") + " */\n\n"
    with open(os.path.join(folder, "patch.mom"), "w") as f:
        f.write(comment + body)
    with open(os.path.join(folder, "comment.txt"), "w") as f:
        f.write(graph["info"].strip() + "\n")
    state = os.path.join(folder, "state.txt")
    if graph.get("state"):
        with open(state, "w") as f:
            f.write(graph["state"].lstrip("\n"))
    elif os.path.exists(state):
        os.remove(state)
    presets = os.path.join(folder, "presets")
    if graph.get("presets"):
        os.makedirs(presets, exist_ok=True)
        for old in os.listdir(presets):
            os.remove(os.path.join(presets, old))
        for name, text in graph["presets"].items():
            with open(os.path.join(presets, name + ".txt"), "w") as f:
                f.write(text.lstrip("\n"))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    builder = os.path.join(build, "bin", "corv-builder")
    wanted = set(sys.argv[2:])
    for graph in factory_graphs.GRAPHS:
        if not wanted or graph["name"] in wanted:
            write(builder, graph)
            print(graph["name"])


if __name__ == "__main__":
    main()
