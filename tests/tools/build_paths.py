#!/usr/bin/env python3
"""The programs we ship hold no absolute path of the source or build tree,
as `strings` would find it (debug line tables included).

  build_paths.py BIN_DIR SOURCE_DIR BUILD_DIR PROGRAM...

Exit 0 when none holds one, 1 naming each program and path found.
"""
import os
import re
import sys


def strings(path, least=4):
    data = open(path, "rb").read()
    return [m.group().decode("ascii") for m in re.finditer(rb"[\x20-\x7e]{%d,}" % least, data)]


def main():
    bindir, roots, programs = sys.argv[1], [os.path.realpath(p) for p in sys.argv[2:4]], sys.argv[4:]
    roots += [p for p in sys.argv[2:4] if p not in roots]
    found = []
    for name in programs:
        path = os.path.join(bindir, name)
        if not os.path.exists(path):
            found.append("%s: not built" % name)
            continue
        for text in strings(path):
            if any(root in text for root in roots):
                found.append("%s: %s" % (name, text))
    for line in found[:40]:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
