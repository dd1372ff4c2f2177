#!/usr/bin/env python3
"""Draws the Audio Unit view's placeholder "plug_pane" (300 x 225 PNG, drawn
at 2x and reduced): a dark panel with a row of patch jacks, the product's
name and a hint that a click opens the editor.
Usage: make_plug_pane.py OUTPUT_FOLDER"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT, SCALE = 300, 225, 2


def font(size):
    for name in ["DejaVuSans-Bold.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"]:
        try:
            return ImageFont.truetype(name, size)
        except OSError:
            continue
    return ImageFont.load_default()


def main():
    w, h = WIDTH * SCALE, HEIGHT * SCALE
    image = Image.new("RGBA", (w, h))
    d = ImageDraw.Draw(image)
    for y in range(h):
        t = y / (h - 1)
        d.line([(0, y), (w, y)], fill=(int(34 - 12 * t), int(38 - 12 * t), int(52 - 10 * t), 255))
    d.rounded_rectangle([8 * SCALE, 8 * SCALE, w - 8 * SCALE, h - 8 * SCALE], radius=10 * SCALE,
                        outline=(110, 120, 150, 255), width=SCALE)
    for i in range(6):
        cx, cy = (48 + i * 41) * SCALE, 52 * SCALE
        d.ellipse([cx - 11 * SCALE, cy - 11 * SCALE, cx + 11 * SCALE, cy + 11 * SCALE], fill=(200, 205, 220, 255))
        d.ellipse([cx - 5 * SCALE, cy - 5 * SCALE, cx + 5 * SCALE, cy + 5 * SCALE], fill=(30, 32, 44, 255))
    # A cable hanging between the first and third jacks, and one from the fourth to the sixth.
    for a, b in [(48, 130), (171, 253)]:
        d.arc([a * SCALE, 22 * SCALE, b * SCALE, 82 * SCALE], 0, 180, fill=(240, 180, 60, 255), width=3 * SCALE)
    title = font(30 * SCALE)
    d.text((w // 2, 120 * SCALE), "Corvane", font=title, fill=(235, 238, 245, 255), anchor="mm")
    hint = font(12 * SCALE)
    d.text((w // 2, 170 * SCALE), "Click to open the editor", font=hint, fill=(160, 200, 240, 255), anchor="mm")
    image = image.resize((WIDTH, HEIGHT), Image.LANCZOS)
    os.makedirs(sys.argv[1], exist_ok=True)
    image.save(os.path.join(sys.argv[1], "plug_pane.png"))


if __name__ == "__main__":
    main()
