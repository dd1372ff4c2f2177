#!/usr/bin/python3
"""The contrast of text in a picture, from its pixels: in each box the
background is the most common colour and the text the pixel that differs
most from it; their contrast ratio is (L1 + 0.05) / (L2 + 0.05) of the
relative luminances (sRGB, as for web content).
usage: check_contrast.py PNG NAME=X,Y,W,H...; prints "NAME RATIO" per box
and exits 1 when any ratio is under 4.5."""
import sys
from collections import Counter

from PIL import Image


def luminance(rgb):
    def channel(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def ratio(a, b):
    hi, lo = max(a, b), min(a, b)
    return (hi + 0.05) / (lo + 0.05)


def main():
    image = Image.open(sys.argv[1]).convert("RGB")
    low = False
    for box in sys.argv[2:]:
        name, numbers = box.split("=")
        x, y, w, h = (int(v) for v in numbers.split(","))
        pixels = [image.getpixel((i, j)) for i in range(x, x + w) for j in range(y, y + h)]
        background = luminance(Counter(pixels).most_common(1)[0][0])
        best = max(ratio(background, luminance(p)) for p in pixels)
        print(f"{name} {best:.2f}")
        low = low or best < 4.5
    return 1 if low else 0


if __name__ == "__main__":
    sys.exit(main())
