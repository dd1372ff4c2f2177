#!/usr/bin/env python3
"""Draws the three alert icons of dialogs and alerts (32 x 32 PNG, drawn at
4x and reduced): stop (a red octagon with a white bar), note (a blue disc
with a white "i") and caut (a yellow triangle with a black "!").
Usage: make_alert_icons.py OUTPUT_FOLDER"""
import math
import os
import sys

from PIL import Image, ImageDraw

SIZE = 32
SCALE = 4


def canvas():
    image = Image.new("RGBA", (SIZE * SCALE, SIZE * SCALE), (0, 0, 0, 0))
    return image, ImageDraw.Draw(image)


def s(*values):
    return [v * SCALE for v in values]


def stop():
    image, d = canvas()
    c, r = 16 * SCALE, 15 * SCALE
    points = [(c + r * math.cos(math.radians(22.5 + 45 * k)), c + r * math.sin(math.radians(22.5 + 45 * k)))
              for k in range(8)]
    d.polygon(points, fill=(150, 20, 20, 255))
    inner = [(c + (r - 2 * SCALE) * math.cos(math.radians(22.5 + 45 * k)),
              c + (r - 2 * SCALE) * math.sin(math.radians(22.5 + 45 * k))) for k in range(8)]
    d.polygon(inner, fill=(215, 40, 35, 255))
    d.rectangle(s(8, 14, 24, 18), fill=(255, 255, 255, 255))
    return image


def note():
    image, d = canvas()
    d.ellipse(s(1, 1, 31, 31), fill=(30, 70, 160, 255))
    d.ellipse(s(3, 3, 29, 29), fill=(60, 120, 215, 255))
    d.ellipse(s(14, 7, 18, 11), fill=(255, 255, 255, 255))
    d.rectangle(s(14, 13, 18, 25), fill=(255, 255, 255, 255))
    d.rectangle(s(12, 13, 18, 15), fill=(255, 255, 255, 255))
    d.rectangle(s(12, 23, 20, 25), fill=(255, 255, 255, 255))
    return image


def caution():
    image, d = canvas()
    d.polygon(s(16, 1, 31, 29, 1, 29), fill=(120, 90, 0, 255))
    d.polygon(s(16, 4.5, 28.5, 27.5, 3.5, 27.5), fill=(250, 205, 40, 255))
    d.rectangle(s(14.5, 10, 17.5, 20), fill=(0, 0, 0, 255))
    d.rectangle(s(14.5, 22, 17.5, 25), fill=(0, 0, 0, 255))
    return image


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, draw in (("stop", stop), ("note", note), ("caut", caution)):
        draw().resize((SIZE, SIZE), Image.LANCZOS).save(os.path.join(folder, name + ".png"))


if __name__ == "__main__":
    main()
