#!/usr/bin/python3
"""A second transcription of the builder's meta-type rules (pin steps, the
shift of the shorter column, picture names, MOM names, role flags), checked
against what corv-builder prints for the real catalogue.

usage:
  meta_types_reference.py --compare CORV_CATALOGUE CORV_BUILDER
      every type of `corv-catalogue --dump`, as these rules see it, against
      `corv-builder types`, type by type
  meta_types_reference.py --golden GOLDEN CORV_BUILDER [--update]
      `corv-builder types` against the checked-in text (--update rewrites it)
  meta_types_reference.py --bitmaps FOLDER CORV_CATALOGUE CORV_BUILDER
      every bench picture exists, 48 wide, with a pin stub at each pin's row
"""
import difflib
import math
import os
import re
import subprocess
import sys

QUOTED = r'(null|"(?:[^"\\]|\\.)*")'


def steps(n):
    """Pin steps of one side: each from the previous pin, the first from the top."""
    table = {1: [24], 2: [13, 22], 3: [10, 14, 14], 4: [7, 11, 12, 11]}
    if n in table:
        return list(table[n])
    return [6] + [9] * (n - 1) if n > 4 else []


def layout(i, o):
    ins, outs = steps(i), steps(o)
    m, s = max(i, o), min(i, o)
    if m >= 6 and i != o and s >= 1:
        shift = math.floor(min(m - 5, m - s) * 4.5)
        (ins if i < o else outs)[0] += shift
    return ins, outs


def mom_name(name):
    if not name:
        return "_"
    out = ""
    for k, c in enumerate(name):
        ok = c.isascii() and (c.isalpha() or c == "_" or (c.isdigit() and k > 0))
        out += c if ok else "_"
    return out.lower()


def unquote(text):
    if text == "null":
        return ""
    body = text[1:-1]
    return body.replace("\\n", "\\x0A")


def run(*command):
    return subprocess.run(list(command), check=True, capture_output=True, text=True).stdout


def catalogue_types(catalogue):
    """The types of the dump, in its order, with what the builder reads of them."""
    types, cur = [], None
    for line in run(catalogue, "--dump").splitlines():
        s = line.strip()
        m = re.match(r'type "(.*)"$', s)
        if m and line.startswith("  type"):
            cur = {"name": m.group(1), "inlets": 0, "outlets": 0, "params": [], "flags": {}}
            types.append(cur)
            continue
        if cur is None or not line.startswith("    ") or line.startswith("      "):
            continue
        if s.startswith("names "):
            a, b = re.findall(QUOTED, s[6:])
            cur["names"] = (unquote(a), unquote(b))
        elif s.startswith("inlet "):
            cur["inlets"] += 1
        elif s.startswith("outlet "):
            cur["outlets"] += 1
        elif s.startswith("parameter "):
            m = re.match(r'parameter ' + QUOTED + r' (int|float) (\S+) (\S+) (\S+) flag (\d)$', s)
            cur["params"].append((unquote(m.group(1)), m.group(2), m.group(3), m.group(4), m.group(5),
                                  "yes" if m.group(6) == "1" else "no"))
        elif s.startswith("flags "):
            words = s.split()[1:]
            cur["flags"] = dict(zip(words[0::2], words[1::2]))
        elif s.startswith("layout "):
            cur["panel"] = "no" if s == "layout none" else "yes"
    return types


def expected_text(t):
    i, o = t["inlets"], t["outlets"]
    ins, outs = layout(i, o)
    f = t["flags"]
    if f["inlet"] == "yes":
        picture = "%din" % o
    elif f["outlet"] == "yes":
        picture = "%dout" % i
    else:
        picture = t["name"].lower()
    lines = [
        'type "%s" mom %s' % (t["name"], mom_name(t["name"])),
        '  names "%s" "%s"' % t["names"],
        "  inputs %d steps %s" % (i, " ".join(map(str, ins))),
        "  outputs %d steps %s" % (o, " ".join(map(str, outs))),
        '  picture "%s" icon "%s"' % (picture, picture),
        "  flags panel %s inlet %s outlet %s polyphonic_source %s voice_mixer %s audio_output %s" % (
            t["panel"], f["inlet"], f["outlet"], f["polyphonic_keyboard"], f["voice_mixer"], f["audio_output"]),
    ]
    for name, kind, default, low, high, shown in t["params"]:
        lines.append('  parameter "%s" %s %s range %s %s shown %s' % (name, kind, default, low, high, shown))
    return lines


def builder_types(builder):
    """corv-builder types, cut into one block of lines per type."""
    blocks, cur = {}, None
    for line in run(builder, "types").splitlines():
        if line.startswith("type "):
            cur = re.match(r'type "(.*)" mom', line).group(1)
            blocks[cur] = []
        blocks[cur].append(line.replace("\\x0A", "\\x0A"))
    return blocks


def compare(catalogue, builder):
    types = catalogue_types(catalogue)
    blocks = builder_types(builder)
    failures = 0
    if len(types) != len(blocks):
        print("catalogue has %d types, corv-builder lists %d" % (len(types), len(blocks)))
        failures += 1
    for t in types:
        want = expected_text(t)
        got = blocks.get(t["name"])
        if got != want:
            failures += 1
            print("type %s differs:" % t["name"])
            for d in difflib.unified_diff(want, got or [], "reference", "corv-builder", lineterm=""):
                print("  " + d)
    print("%d types compared, %d differ" % (len(types), failures))
    return 1 if failures else 0


def golden(path, builder, update):
    text = run(builder, "types")
    if update:
        with open(path, "w") as f:
            f.write(text)
        return 0
    with open(path) as f:
        want = f.read()
    if text == want:
        return 0
    sys.stdout.writelines(difflib.unified_diff(want.splitlines(True), text.splitlines(True), path, "corv-builder types"))
    return 1


def pictures(catalogue):
    """Every picture a meta-type table over the catalogue can ask for, with its pin rows."""
    wanted = {}
    for t in catalogue_types(catalogue):
        i, o = t["inlets"], t["outlets"]
        if t["flags"]["inlet"] == "yes":
            name = "%din" % o
        elif t["flags"]["outlet"] == "yes":
            name = "%dout" % i
        else:
            name = t["name"].lower()
        wanted.setdefault(name, layout(i, o))
    for n in range(1, 13):
        wanted.setdefault("%din" % n, layout(0, n))
        wanted.setdefault("%dout" % n, layout(n, 0))
    for i in range(13):
        for o in range(13):
            wanted.setdefault("%dinput.%doutput" % (i, o), layout(i, o))
    wanted.setdefault("mover", ([], []))
    return wanted


def rows(step_list):
    out, y = [], 0
    for s in step_list:
        y += s
        out.append(y)
    return out


def bitmaps(folder, catalogue, builder):
    from PIL import Image
    failures = []
    named = set(re.findall(r'picture "([^"]*)"', run(builder, "types")))
    wanted = pictures(catalogue)
    missing = named - set(wanted)
    if missing:
        failures.append("corv-builder names pictures the rules do not: %s" % sorted(missing))
    if not os.path.exists(os.path.join(folder, "ModuleError.png")):
        failures.append("ModuleError.png is missing")
    for name, (ins, outs) in sorted(wanted.items()):
        path = os.path.join(folder, name + ".png")
        if not os.path.exists(path):
            failures.append("%s is missing" % path)
            continue
        img = Image.open(path).convert("RGBA")
        r_in, r_out = rows(ins), rows(outs)
        height = max([48] + [r + 6 for r in r_in + r_out])
        if img.size != (48, height):
            failures.append("%s is %dx%d, not 48x%d" % (name, img.width, img.height, height))
            continue
        stub = (20, 40, 150, 255)
        for side, x, pin_rows in (("input", 2, r_in), ("output", 45, r_out)):
            for y in pin_rows:
                if img.getpixel((x, y)) != stub or img.getpixel((x, y + 3)) == stub:
                    failures.append("%s: no %s stub at row %d" % (name, side, y))
            # No stub where no pin is.
            stub_rows = [y for y in range(1, height - 1) if img.getpixel((x, y)) == stub]
            expected_rows = sorted({r + d for r in pin_rows for d in (-1, 0, 1)})
            if stub_rows != expected_rows:
                failures.append("%s: %s stubs on rows %s, expected %s" % (name, side, stub_rows, expected_rows))
    for f in failures:
        print(f)
    print("%d pictures checked, %d failures" % (len(wanted), len(failures)))
    return 1 if failures else 0


def main(argv):
    if len(argv) == 4 and argv[1] == "--compare":
        return compare(argv[2], argv[3])
    if len(argv) in (4, 5) and argv[1] == "--golden":
        return golden(argv[2], argv[3], argv[4:] == ["--update"])
    if len(argv) == 5 and argv[1] == "--bitmaps":
        return bitmaps(argv[2], argv[3], argv[4])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
