#!/usr/bin/env python3
"""Draws the about box's banner (380 x 72 PNG, drawn at 2x and reduced): a
night-blue band shading to violet, three patch modules joined by cables, and
a decaying wave running out of the last one.
Usage: make_about_banner.py OUTPUT_FOLDER"""
import math
import os
import sys

from PIL import Image, ImageDraw

WIDTH, HEIGHT, SCALE = 380, 72, 2


def main():
    w, h = WIDTH * SCALE, HEIGHT * SCALE
    image = Image.new("RGBA", (w, h))
    d = ImageDraw.Draw(image)
    for x in range(w):
        t = x / (w - 1)
        d.line([(x, 0), (x, h)], fill=(int(18 + 50 * t), int(30 + 10 * t), int(70 + 60 * t), 255))
    boxes = [(24, 20), (84, 36), (144, 16)]
    size = (40, 26)
    for (x0, y0), (x1, y1) in zip(boxes, boxes[1:]):
        a = ((x0 + size[0]) * SCALE, (y0 + size[1] // 2) * SCALE)
        b = (x1 * SCALE, (y1 + size[1] // 2) * SCALE)
        mid = ((a[0] + b[0]) / 2, max(a[1], b[1]) + 10 * SCALE)
        points = [((1 - t) ** 2 * a[0] + 2 * (1 - t) * t * mid[0] + t * t * b[0],
                   (1 - t) ** 2 * a[1] + 2 * (1 - t) * t * mid[1] + t * t * b[1]) for t in [i / 24 for i in range(25)]]
        d.line(points, fill=(240, 180, 60, 255), width=2 * SCALE)
    for x, y in boxes:
        d.rounded_rectangle([x * SCALE, y * SCALE, (x + size[0]) * SCALE, (y + size[1]) * SCALE], radius=4 * SCALE,
                            fill=(225, 230, 240, 255), outline=(120, 130, 160, 255), width=SCALE)
        d.ellipse([(x + 15) * SCALE, (y + 8) * SCALE, (x + 25) * SCALE, (y + 18) * SCALE], fill=(60, 70, 100, 255))
    x0, y0 = (boxes[-1][0] + size[0] + 10) * SCALE, (boxes[-1][1] + size[1] // 2 + 6) * SCALE
    wave = [(x0 + i, y0 - 20 * SCALE * math.exp(-i / (90 * SCALE)) * math.sin(i / (6.0 * SCALE)))
            for i in range(w - x0 - 12 * SCALE)]
    d.line(wave, fill=(150, 220, 255, 255), width=2 * SCALE)
    image = image.resize((WIDTH, HEIGHT), Image.LANCZOS)
    os.makedirs(sys.argv[1], exist_ok=True)
    image.save(os.path.join(sys.argv[1], "about_banner.png"))


if __name__ == "__main__":
    main()
