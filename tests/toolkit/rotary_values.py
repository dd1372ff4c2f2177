#!/usr/bin/python3
"""Expected values of a knob at points of its view, written from the knob's
rules (not from the code): reads lines "mode W H LED MAX DEAD INVERTED X Y"
on standard input and prints one value per line.

rotary (mode 0): d = (W div 2 - x, (H + LED) div 2 - y); angle = atan2(dx, -dy),
plus 2 pi (6.28318530718) when negative; value = trunc(MAX * (angle - DEAD) /
(2 pi - 2 DEAD)) in double precision. Vertical (1) and horizontal (2): the
truncation of (H - y) / H * MAX or (W - x) / W * MAX in single precision.
Inverted: MAX - value when the value is not negative."""
import math
import sys

import numpy as np

TWO_PI = 6.28318530718

def value(mode, w, h, led, mx, dead, inverted, x, y):
    if mode == 0:
        dx = float(w // 2 - x)
        dy = float((h + led) // 2 - y)
        a = math.atan2(dx, -dy)
        if a < 0:
            a += TWO_PI
        v = int(mx * (a - dead) / (TWO_PI - 2 * dead))
    elif mode == 1:
        v = int(np.float32(np.float32(h - y) / np.float32(h)) * np.float32(mx))
    elif mode == 2:
        v = int(np.float32(np.float32(w - x) / np.float32(w)) * np.float32(mx))
    else:
        return -1
    if inverted and v >= 0:
        v = mx - v
    return v

for line in sys.stdin:
    f = line.split()
    if f:
        print(value(int(f[0]), int(f[1]), int(f[2]), int(f[3]), int(f[4]), float(f[5]), f[6] == "1",
                    int(f[7]), int(f[8])))
