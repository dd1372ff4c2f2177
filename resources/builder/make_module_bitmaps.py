#!/usr/bin/python3
"""Draws the bench's module boxes: Bitmaps/<picture>.png for every picture
that the builder's meta types can ask for, and Bitmaps/ModuleError.png, the
mark the bench draws over a module that breaks the polyphony rules.

usage: make_module_bitmaps.py CORV_BUILDER OUTPUT_FOLDER

The pictures, their labels and pin steps come from `CORV_BUILDER pictures`
(one line each: name, label, input steps, output steps, tab-separated). A box
is 48 wide and 48 high, taller only when its pins need it; it shows the label
in DejaVu Sans and a pin stub at each pin: inputs on the left edge, outputs on
the right one, each stub three pixels high centred on the pin's row.
"""
import os
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont

WIDTH = 48
MIN_HEIGHT = 48
STUB = 5            # stub length from the edge
BODY = (214, 214, 206, 255)
BORDER = (70, 70, 70, 255)
STUB_COLOUR = (20, 40, 150, 255)
TEXT = (0, 0, 0, 255)
MARK = (220, 0, 0, 255)


def font_file():
    try:
        path = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans"], check=True,
                              capture_output=True, text=True).stdout.strip()
        if "DejaVuSans" in os.path.basename(path):
            return path
    except (OSError, subprocess.CalledProcessError):
        pass
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


FONT = font_file()


def positions(steps):
    """Pin rows from their steps: the first from the top, each next from the previous."""
    rows, y = [], 0
    for step in steps:
        y += step
        rows.append(y)
    return rows


def fit_label(draw, label, width):
    """The largest size (10 down to 6) at which the label fits in lines of width."""
    for size in range(10, 5, -1):
        font = ImageFont.truetype(FONT, size)
        lines, line = [], ""
        for word in label.split():
            trial = (line + " " + word).strip()
            if draw.textlength(trial, font=font) <= width or not line:
                line = trial
            else:
                lines.append(line)
                line = word
        if line:
            lines.append(line)
        if all(draw.textlength(l, font=font) <= width for l in lines) and len(lines) <= 3:
            return font, lines
    # A word wider than the box: cut into pieces that fit.
    font = ImageFont.truetype(FONT, 6)
    lines, line = [], ""
    for c in label:
        if draw.textlength(line + c, font=font) > width and line:
            lines.append(line.strip())
            line = ""
        line += c
    return font, lines + [line.strip()]


def box(label, inputs, outputs):
    rows_in, rows_out = positions(inputs), positions(outputs)
    height = max([MIN_HEIGHT] + [r + 6 for r in rows_in + rows_out])
    img = Image.new("RGBA", (WIDTH, height), BODY)
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, WIDTH - 1, height - 1], outline=BORDER)
    inner = WIDTH - 2 * (STUB + 1)
    font, lines = fit_label(d, label, inner)
    line_height = font.size + 1
    top = (height - line_height * len(lines)) // 2
    for i, line in enumerate(lines):
        w = d.textlength(line, font=font)
        d.text(((WIDTH - w) / 2, top + i * line_height), line, font=font, fill=TEXT)
    for y in rows_in:
        d.rectangle([0, y - 1, STUB - 1, y + 1], fill=STUB_COLOUR)
    for y in rows_out:
        d.rectangle([WIDTH - STUB, y - 1, WIDTH - 1, y + 1], fill=STUB_COLOUR)
    return img


def error_mark():
    img = Image.new("RGBA", (14, 14), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.ellipse([0, 0, 13, 13], fill=MARK)
    d.rectangle([6, 3, 7, 8], fill=(255, 255, 255, 255))
    d.rectangle([6, 10, 7, 11], fill=(255, 255, 255, 255))
    return img


def steps(text):
    return [int(s) for s in text.split(",")] if text else []


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    builder, folder = sys.argv[1], sys.argv[2]
    listing = subprocess.run([builder, "pictures"], check=True, capture_output=True, text=True).stdout
    os.makedirs(folder, exist_ok=True)
    written = 0
    for line in listing.splitlines():
        name, label, ins, outs = line.split("\t")
        box(label, steps(ins), steps(outs)).save(os.path.join(folder, name + ".png"), optimize=False)
        written += 1
    if written == 0:
        sys.exit("make_module_bitmaps: no pictures listed")
    error_mark().save(os.path.join(folder, "ModuleError.png"))
    # A stamp for the build: every picture is drawn.
    with open(os.path.join(folder, "module_bitmaps.stamp"), "w") as stamp:
        stamp.write("%d\n" % written)


if __name__ == "__main__":
    main()
