#!/usr/bin/env python3
"""Draws the tree views' item icons (16 x 16 PNG, drawn at 4x and reduced):
fldr and ofld (a closed and an open folder), instrument (a keyboard),
module (a panel with a knob), preset (a card with a dot), subpatch (three
linked boxes), midilink (a five-pin socket), performance (a star) and
alt_preset (a card with a ring).
Usage: make_item_icons.py OUTPUT_FOLDER"""
import os
import sys

from PIL import Image, ImageDraw

SIZE = 16
SCALE = 4
INK = (40, 40, 48, 255)


def canvas():
    image = Image.new("RGBA", (SIZE * SCALE, SIZE * SCALE), (0, 0, 0, 0))
    return image, ImageDraw.Draw(image)


def s(*values):
    return [v * SCALE for v in values]


def folder():
    image, d = canvas()
    d.rectangle(s(1, 3, 7, 5), fill=(200, 160, 60, 255))
    d.rectangle(s(1, 4.5, 15, 14), fill=(235, 190, 80, 255), outline=(160, 120, 30, 255), width=SCALE)
    return image


def open_folder():
    image, d = canvas()
    d.rectangle(s(1, 3, 7, 5), fill=(200, 160, 60, 255))
    d.rectangle(s(1, 4.5, 13, 14), fill=(200, 160, 60, 255), outline=(160, 120, 30, 255), width=SCALE)
    d.polygon(s(3, 8, 16, 8, 13, 14, 1, 14), fill=(250, 215, 120, 255), outline=(160, 120, 30, 255))
    return image


def instrument():
    image, d = canvas()
    d.rectangle(s(0.5, 4, 15.5, 13), fill=(255, 255, 255, 255), outline=INK, width=SCALE)
    for x in (3.5, 6.5, 9.5, 12.5):
        d.line(s(x, 5, x, 12.5), fill=INK, width=SCALE // 2)
    for x in (2.5, 5.5, 11.5):
        d.rectangle(s(x, 5, x + 1.5, 9.5), fill=INK)
    return image


def module():
    image, d = canvas()
    d.rectangle(s(2, 1, 14, 15), fill=(120, 140, 170, 255), outline=INK, width=SCALE)
    d.ellipse(s(5, 4, 11, 10), fill=(230, 230, 235, 255), outline=INK, width=SCALE)
    d.line(s(8, 7, 8, 4.5), fill=INK, width=SCALE)
    d.rectangle(s(5, 12, 11, 13), fill=(230, 230, 235, 255))
    return image


def card(mark):
    image, d = canvas()
    d.rectangle(s(2, 1, 13, 15), fill=(250, 250, 240, 255), outline=INK, width=SCALE)
    for y in (4, 7, 10):
        d.line(s(4, y, 11, y), fill=(150, 150, 150, 255), width=SCALE // 2)
    mark(d)
    return image


def preset():
    return card(lambda d: d.ellipse(s(9, 10, 14, 15), fill=(60, 140, 70, 255)))


def alt_preset():
    return card(lambda d: d.ellipse(s(9, 10, 14, 15), outline=(170, 70, 40, 255), width=SCALE))


def subpatch():
    image, d = canvas()
    d.line(s(4, 4, 12, 4), fill=INK, width=SCALE)
    d.line(s(4, 4, 8, 12), fill=INK, width=SCALE)
    for box, colour in (((1, 1, 7, 7), (230, 120, 60, 255)), ((9, 1, 15, 7), (90, 150, 210, 255)),
                        ((5, 9, 11, 15), (120, 180, 90, 255))):
        d.rectangle(s(*box), fill=colour, outline=INK, width=SCALE)
    return image


def midilink():
    image, d = canvas()
    d.ellipse(s(1, 1, 15, 15), fill=(60, 60, 70, 255))
    d.ellipse(s(2.5, 2.5, 13.5, 13.5), fill=(200, 200, 205, 255))
    for x, y in ((4, 8), (5.2, 5.2), (8, 4), (10.8, 5.2), (12, 8)):
        d.ellipse(s(x - 1, y - 1, x + 1, y + 1), fill=INK)
    d.rectangle(s(7, 11, 9, 13), fill=INK)
    return image


def performance():
    image, d = canvas()
    d.polygon(s(8, 0.5, 10.2, 5.6, 15.5, 6, 11.4, 9.6, 12.7, 15, 8, 12.1, 3.3, 15, 4.6, 9.6, 0.5, 6, 5.8, 5.6),
              fill=(240, 190, 40, 255), outline=(150, 100, 0, 255))
    return image


ICONS = (("fldr", folder), ("ofld", open_folder), ("instrument", instrument), ("module", module),
         ("preset", preset), ("subpatch", subpatch), ("midilink", midilink), ("performance", performance),
         ("alt_preset", alt_preset))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, draw in ICONS:
        draw().resize((SIZE, SIZE), Image.LANCZOS).save(os.path.join(out, name + ".png"))


if __name__ == "__main__":
    main()
