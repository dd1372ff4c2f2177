#!/usr/bin/python3
"""Checks plotter figures in a window picture against the plotter's rules,
computed here apart from the code.

usage: plotter_pixels.py PICTURE.png < CASES
Each case line: LEFT TOP WIDTH HEIGHT PROGRAM...   (view rectangle in the picture, pen black, width 1)

The program is read like formatted stream input: one-character commands, the
numbers after them; a command whose operands run into the end of the text does
nothing, reading stops at "e". The axis command maps the box (x0, y0)-(x1, y1)
onto the view keeping the aspect ratio and centring it; a point lands at
trunc((v - origin) * scale + offset) in single precision. Before any axis
command plot units are pixels.

A case passes when every drawn segment is inked along its length in its pen's
colour, a 2-pixel pen inks two full rows or columns, and no ink lies away from
the segments. Prints one line per failure; exits 1 when there is any.
"""
import re
import sys

import numpy as np
from PIL import Image

f32 = np.float32


def tokens(program):
    # numbers as stream input reads them; any other non-blank character alone
    return re.findall(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|\S", program)


def segments(program, width, height):
    toks = tokens(program)
    ends_at_text_end = not program[-1:].isspace()
    mapping = None  # pixels until an axis command
    pen_colour, pen_width = (0, 0, 0), 1
    at = None
    out = []
    arity = {"a": 4, "m": 2, "l": 2, "p": 4}
    i = 0
    while i < len(toks):
        op = toks[i]
        i += 1
        if op == "e":
            break
        if op not in arity:
            continue
        args = toks[i:i + arity[op]]
        i += len(args)
        try:
            vals = [float(a) for a in args]
        except ValueError:
            break
        if len(vals) < arity[op] or (i == len(toks) and ends_at_text_end):
            break
        if op == "a":
            x0, y0, x1, y1 = (f32(v) for v in vals)
            dx, dy = abs(x1 - x0), abs(y1 - y0)
            if dx == 0 or dy == 0:
                continue
            sx, sy = f32(width - 1) / dx, f32(height - 1) / dy
            if sx >= sy:
                s, ox, oy = sy, (f32(width - 1) - dx * sy) * f32(0.5), f32(0)
            else:
                s, ox, oy = sx, f32(0), (f32(height - 1) - dy * sx) * f32(0.5)
            mapping = (min(x0, x1), max(y0, y1), -s if x1 < x0 else s, -s if y1 < y0 else s, ox, oy)
        elif op in "ml":
            x, y = f32(vals[0]), f32(vals[1])
            if mapping:
                gx, gy, sx, sy, ox, oy = mapping
                p = (int((x - gx) * sx + ox), int((y - gy) * sy + oy))
            else:
                p = (int(x), int(y))
            if op == "l" and at is not None:
                out.append((at, p, pen_colour, pen_width))
            at = p
        else:
            pen_colour = tuple((int(v) & 0xFFFF) / 65535 * 255 for v in vals[:3])
            pen_width = int(vals[3])
    return out


def distance(p, a, b):
    a, b, p = np.array(a, float), np.array(b, float), np.array(p, float)
    d = b - a
    t = 0 if not d.any() else max(0, min(1, np.dot(p - a, d) / np.dot(d, d)))
    return np.linalg.norm(p - (a + t * d))


def check(picture, left, top, width, height, program):
    failures = []
    view = picture[top:top + height, left:left + width].astype(float)
    colours, counts = np.unique(view.reshape(-1, 3), axis=0, return_counts=True)
    background = colours[counts.argmax()]
    segs = segments(program, width, height)

    def ink(x, y, colour):  # 0 background .. 1 the pen's colour
        if not (0 <= x < width and 0 <= y < height):
            return 0.0
        d = np.array(colour, float) - background
        return float(np.dot(view[y, x] - background, d) / np.dot(d, d))

    for a, b, colour, pen in segs:
        steps = max(1, int(2 * max(abs(b[0] - a[0]), abs(b[1] - a[1]))))
        for k in range(steps + 1):
            px = a[0] + (b[0] - a[0]) * k / steps
            py = a[1] + (b[1] - a[1]) * k / steps
            near = [ink(int(px) + u, int(py) + v, colour) for u in (-1, 0, 1) for v in (-1, 0, 1)]
            if max(near) < 0.4:
                failures.append("segment %s-%s not inked near (%.1f, %.1f)" % (a, b, px, py))
                break
        if pen == 2 and a[1] == b[1] and abs(b[0] - a[0]) > 2:
            mx = (a[0] + b[0]) // 2
            full = sum(ink(mx, y, colour) > 0.9 for y in range(height))
            if full < 2:
                failures.append("segment %s-%s: %d full rows, 2 wanted" % (a, b, full))
    for y in range(height):
        for x in range(width):
            if np.abs(view[y, x] - background).max() < 40:
                continue
            if not any(distance((x + 0.5, y + 0.5), s[0], s[1]) <= s[3] / 2 + 1.5 for s in segs):
                failures.append("ink at (%d, %d) away from every segment" % (x, y))
                break
    return failures


def main():
    picture = np.asarray(Image.open(sys.argv[1]).convert("RGB"))
    failed = False
    for line in sys.stdin:
        parts = line.split(None, 4)
        if len(parts) < 5:
            continue
        left, top, width, height = (int(v) for v in parts[:4])
        program = parts[4].rstrip("\n")
        for f in check(picture, left, top, width, height, program):
            print("%s: %s" % (program, f))
            failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
