#!/usr/bin/python3
"""Checks a generated skin on its own terms: every sprite's cells, every
stretch sprite's cell and every alphabet's strip lie inside the PNG.
usage: check_skin.py SKIN.spritedef SKIN.png; prints one line per problem and
exits 1 when there is any, else prints the number of definitions and exits 0."""
import re
import sys

from PIL import Image

def main():
    spritedef, png = sys.argv[1], sys.argv[2]
    width, height = Image.open(png).size
    problems, count = [], 0
    alphabet = None
    for number, line in enumerate(open(spritedef, encoding="ascii").read().split("\n"), 1):
        nums = lambda text: [int(v) for v in re.split(r"\s*,\s*", text.strip())]
        m = re.match(r"sprite\s+(\S+)\s+(.*)$", line)
        s = re.match(r"sprite_stretch\s+(\S+)\s+(.*)$", line)
        if s:
            name, (x, y, w, h, first, last, vertical) = s.group(1), nums(s.group(2))
            boxes = [(x, y, x + w, y + h)]
            if first + last > (h if vertical == 1 else w):
                problems.append("line %d: %s: ends longer than the cell" % (number, name))
        elif m:
            name, (x, y, w, h, frames, per_row) = m.group(1), nums(m.group(2))
            boxes = [(x + (f % per_row) * w, y + (f // per_row) * h, x + (f % per_row + 1) * w,
                      y + (f // per_row + 1) * h) for f in range(frames)]
        elif line.startswith("begin alphabet"):
            name, rest = line.split()[2], line.split(None, 3)[3]
            x, y, h = nums(rest)
            alphabet = [name, x, y, h, 0]
            continue
        elif alphabet and line.startswith("'"):
            alphabet[4] += sum(nums(line[4:]))
            continue
        elif line == "end alphabet":
            name, x, y, h, strip = alphabet
            boxes = [(x, y, x + strip, y + h)]
            alphabet = None
        else:
            continue
        count += 1
        for l, t, r, b in boxes:
            if l < 0 or t < 0 or r > width or b > height or r <= l or b <= t:
                problems.append("line %d: %s: (%d, %d, %d, %d) outside %d x %d" % (number, name, l, t, r, b, width, height))
    for p in problems:
        print(p)
    if not problems:
        print(count)
    return 1 if problems else 0

if __name__ == "__main__":
    sys.exit(main())
