#!/usr/bin/env python3
"""Runs a golden generator and compares what it prints with the table the
tests include: a table edited by hand, or a generator changed without
regenerating its table, fails here with the difference.

Usage: check_golden.py GENERATOR.py TABLE.inc
"""
import difflib
import subprocess
import sys


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    generator, table = sys.argv[1], sys.argv[2]
    made = subprocess.run([sys.executable, generator], capture_output=True, text=True)
    if made.returncode != 0:
        print("%s failed (exit %d):\n%s" % (generator, made.returncode, made.stderr), file=sys.stderr)
        return 1
    with open(table, encoding="utf-8") as f:
        kept = f.read()
    if made.stdout == kept:
        print("%s: the same as %s" % (generator, table))
        return 0
    diff = difflib.unified_diff(kept.splitlines(True), made.stdout.splitlines(True), table, generator + " (now)")
    sys.stdout.writelines(list(diff)[:200])
    print("\n%s differs from what %s prints now: regenerate it with\n  python3 %s > %s"
          % (table, generator, generator, table))
    return 1


sys.exit(main())
