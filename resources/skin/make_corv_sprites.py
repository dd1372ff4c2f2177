#!/usr/bin/python3
"""Draws the player's four skin images and the constant tables that cut them
into numbered sprites: Bitmaps/controls.png, frames.png, backgrounds.png,
words.png and corv_sprite_tables.inc (compiled into player_view/corv_sprites.cpp).
Every position in the tables comes from where this script pasted the picture,
so the images and the tables never disagree.

usage: make_corv_sprites.py BITMAP_FOLDER TABLES_FILE [--move-out KIND:N | --break sprite:N]

Two faults for the tests that prove they are caught:
--move-out sprite:N (or stretch:N, alphabet:N) writes the record N with its
origin pushed past the right edge of its image (the skin-sheet tool names it);
--break sprite:N writes sprite N with no frames, which the sprite refuses, so
the sets fail to load.

The numbering, surfaces, cell sizes, frame counts, frames per row and angles
of the records the player names are fixed (module panels, rows, the toolbar
and the plug-in windows use them); the pictures and the positions are ours.
Words 134..361 draw resources/skin/label_words.txt in its order.
The drawing is deterministic, like make_skin.py's, whose painters it reuses.
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_skin as sk  # noqa: E402  (the toolkit skin's painters)
from make_skin import S, SS, canvas, reduce  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SURFACES = ["controls", "frames", "backgrounds", "words"]
CONTROLS, FRAMES, BACKGROUNDS, WORDS = range(4)
SPRITE_COUNT, STRETCH_COUNT, ALPHABET_COUNT = 392, 18, 8
KNOB_ANGLE = 0.8975979008571      # half the dead zone of the rotary knobs 3..8
CHICKEN_ANGLE = 1.8326            # of the chicken heads 18 and 71
SHEET_WIDTH = {CONTROLS: 1024, FRAMES: 512, BACKGROUNDS: 1024, WORDS: 256}

# Glyph orders of the four character tables, strip order: a character's
# place is its glyph. A and B fold lower case onto the capitals.
ORDER_A = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789#+-()[]_\\/ .,;:"
ORDER_B = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890-.()_"
ORDER_C = " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890.,!*/$~&#^()"
ORDER_D = "/ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890-+.,_ "
CHAR_TABLES = [(ORDER_A, True), (ORDER_B, True), (ORDER_C, False), (ORDER_D, False)]

def font(name, size):
    return ImageFont.truetype("/usr/share/fonts/truetype/dejavu/" + name, int(size * SS))

# ---------------------------------------------------------------- painters

def fit(cell, w, h):
    """A cell drawn square, centred on a w x h canvas."""
    out = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    out.paste(cell, ((w - cell.width) // 2, (h - cell.height) // 2), cell)
    return out

def knob(w, h, frames, body, cap, pointer, dead):
    return [fit(c, w, h) for c in sk.rotary_knob(min(w, h), frames, body, cap, pointer, dead)]

def chicken(w, h, frames, dead):
    cells = []
    for i in range(frames):
        a = -math.pi + dead + (2 * math.pi - 2 * dead) * i / (frames - 1)
        img = canvas(w, h)
        d = ImageDraw.Draw(img)
        c, cy = w * SS / 2, h * SS / 2
        r = min(w, h) * SS / 2 - S(1)
        d.ellipse([c - r * .55, cy - r * .55, c + r * .55, cy + r * .55], fill=(30, 30, 30, 255))
        tip = (c + math.sin(a) * r, cy - math.cos(a) * r)
        tail = (c - math.sin(a) * r * .55, cy + math.cos(a) * r * .55)
        side = (math.cos(a) * r * .22, math.sin(a) * r * .22)
        d.polygon([tip, (tail[0] + side[0], tail[1] + side[1]), (tail[0] - side[0], tail[1] - side[1])],
                  fill=(45, 45, 45, 255), outline=(10, 10, 10, 255))
        d.line([c, cy, tip[0], tip[1]], fill=(235, 235, 225, 255), width=S(1.5))
        cells.append(reduce(img))
    return cells

def box(w, h, fill, outline=(15, 15, 15, 255), radius=2):
    return sk.plain(w, h, lambda d, W, H: d.rounded_rectangle(
        [0, 0, W - 1, H - 1], radius=S(radius), fill=fill, outline=outline, width=S(1)))[0]

def buttons(w, h, colour, frames, label=None, round_=False, lamp=None):
    """frames 2: up, down; 3: up, down, lit."""
    cells = []
    for f in range(frames):
        img = canvas(w, h)
        d = ImageDraw.Draw(img)
        pressed = f == 1
        lit = f == 2 or (frames == 2 and pressed)
        k = 1.0 if lit else 0.7
        base = tuple(int(v * k) for v in colour) + (255,)
        inset = S(1.5 if pressed else 0.5)
        rect = [inset, inset, w * SS - inset - 1, h * SS - inset - 1]
        if round_:
            d.ellipse(rect, fill=base, outline=(15, 15, 15, 255), width=S(1))
        else:
            d.rounded_rectangle(rect, radius=S(2), fill=base, outline=(15, 15, 15, 255), width=S(1))
        if lamp and lit:
            d.ellipse([w * SS / 2 - S(2), S(2), w * SS / 2 + S(2), S(6)], fill=lamp + (255,))
        if label:
            ink = (15, 15, 15, 255) if sum(colour) > 380 else (240, 240, 235, 255)
            if label in ("play", "stop", "rec", "loop", "eject", "plus", "minus", "up", "down", "slide"):
                icon(d, label, w * SS / 2, h * SS / 2, min(w, h) * SS * .28, ink)
            else:
                f_ = font("DejaVuSans-Bold.ttf", min(h - 6, 10))
                d.text((w * SS / 2, h * SS / 2 + (S(.5) if pressed else 0)), label, font=f_, fill=ink, anchor="mm")
        cells.append(reduce(img))
    return cells

def icon(d, kind, cx, cy, r, ink):
    if kind == "play":
        d.polygon([(cx - r * .7, cy - r), (cx - r * .7, cy + r), (cx + r, cy)], fill=ink)
    elif kind == "stop":
        d.rectangle([cx - r * .8, cy - r * .8, cx + r * .8, cy + r * .8], fill=ink)
    elif kind == "rec":
        d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(220, 40, 30, 255))
    elif kind == "loop":
        d.arc([cx - r, cy - r * .8, cx + r, cy + r * .8], 30, 330, fill=ink, width=S(1.2))
        d.polygon([(cx + r * .6, cy - r * .9), (cx + r * 1.1, cy - r * .2), (cx + r * .2, cy - r * .3)], fill=ink)
    elif kind == "eject":
        d.polygon([(cx - r, cy + r * .2), (cx + r, cy + r * .2), (cx, cy - r)], fill=ink)
        d.rectangle([cx - r, cy + r * .5, cx + r, cy + r * .85], fill=ink)
    elif kind in ("plus", "minus"):
        d.line([cx - r, cy, cx + r, cy], fill=ink, width=S(1.5))
        if kind == "plus":
            d.line([cx, cy - r, cx, cy + r], fill=ink, width=S(1.5))
    elif kind in ("up", "down"):
        s = -1 if kind == "up" else 1
        d.polygon([(cx - r, cy - s * r * .6), (cx + r, cy - s * r * .6), (cx, cy + s * r * .8)], fill=ink)
    elif kind == "slide":
        d.line([cx - r, cy + r * .6, cx + r, cy - r * .6], fill=ink, width=S(1.5))

def leds(size, colour, frames=2, w=None, h=None):
    cells = sk.led(size, colour, frames)
    return [fit(c, w or size, h or size) for c in cells]

def bar_led(w, h, colour):
    out = []
    for lit in (False, True):
        out.append(box(w, h, tuple(int(v * (1 if lit else .3)) for v in colour) + (255,), radius=1))
    return out

def lcd(w, h, frames, text_of, colour=(30, 40, 30, 255), back=(160, 190, 120, 255), size=None):
    cells = []
    f_ = font("DejaVuSansMono-Bold.ttf", size or h - 3)
    for i in range(frames):
        img = canvas(w, h)
        d = ImageDraw.Draw(img)
        d.rectangle([0, 0, w * SS - 1, h * SS - 1], fill=back)
        d.text((w * SS / 2, h * SS / 2), text_of(i), font=f_, fill=colour, anchor="mm")
        cells.append(reduce(img))
    return cells

def vu(w, h, frames):
    return sk.vu(w, h, frames)

def selector(w, h, positions):
    return sk.lever_switch(w, h, positions)

def panel_piece(w, h, fill, edge=(20, 20, 22, 255), radius=3, title=False):
    def draw(d, W, H):
        d.rounded_rectangle([0, 0, W - 1, H - 1], radius=S(radius), fill=fill, outline=edge, width=S(1))
        d.line([S(3), S(1.5), W - S(3), S(1.5)], fill=(255, 255, 255, 50), width=S(1))
        if title:
            # Deep enough for the title text (10 pixels from y 6, or 10 in a nested panel).
            d.rectangle([S(2), S(2), W - S(2), S(18)], fill=tuple(max(0, v - 25) for v in fill[:3]) + (255,))
    return sk.plain(w, h, draw)[0]

def side_strip(w, h, fill, edge=(20, 20, 22, 255)):
    """A sub-patch frame: a darker left strip (the open/close and preset
    buttons and the vertical name sit on it), a thin body, a right lip."""
    def draw(d, W, H):
        d.rounded_rectangle([0, 0, W - 1, H - 1], radius=S(3), fill=fill, outline=edge, width=S(1))
        d.rectangle([S(1), S(1), S(14), H - S(1)], fill=tuple(max(0, v - 30) for v in fill[:3]) + (255,))
    return sk.plain(w, h, draw)[0]

def background(w, h, base, step):
    img = Image.new("RGBA", (w, h), base + (255,))
    d = ImageDraw.Draw(img)
    for y in range(0, h, step):
        d.line([0, y, w - 1, y], fill=tuple(max(0, v - 6) for v in base) + (255,))
    for x in range(0, w, step * 2):
        d.line([x, 0, x, h - 1], fill=tuple(min(255, v + 4) for v in base) + (255,))
    return img

# A 3 x 5 pixel font for alphabet 3 (lower case drawn as small capitals).
PIXELS = {
    "A": "010101111101101", "B": "110101110101110", "C": "011100100100011", "D": "110101101101110",
    "E": "111100110100111", "F": "111100110100100", "G": "011100101101011", "H": "101101111101101",
    "I": "111010010010111", "J": "001001001101010", "K": "101101110101101", "L": "100100100100111",
    "M": "101111111101101", "N": "110101101101101", "O": "010101101101010", "P": "110101110100100",
    "Q": "010101101110011", "R": "110101110101101", "S": "011100010001110", "T": "111010010010010",
    "U": "101101101101111", "V": "101101101101010", "W": "101101111111101", "X": "101101010101101",
    "Y": "101101010010010", "Z": "111001010100111",
    "0": "111101101101111", "1": "010110010010111", "2": "110001010100111", "3": "110001010001110",
    "4": "101101111001001", "5": "111100110001110", "6": "011100111101111", "7": "111001010010010",
    "8": "111101111101111", "9": "111101111001110",
    ".": "000000000000010", ",": "000000000010100", "!": "010010010000010", "*": "000101010101000",
    "/": "001001010100100", "$": "011110010011110", "~": "000011110000000", "&": "010101010101011",
    "#": "101111101111101", "^": "010101000000000", "(": "001010010010001", ")": "100010010010100",
    " ": "000000000000000",
}
NARROW = {".": 1, ",": 2, "!": 1, " ": 3}

def pixel_glyph(ch, colour):
    bits = PIXELS[ch.upper() if ch.upper() in PIXELS else ch]
    width = NARROW.get(ch, 3)
    img = Image.new("RGBA", (width + 1 if ch in "#&*~$" else width + 1, 5), (0, 0, 0, 0))
    cols = range(3) if width == 3 else ([1] if width == 1 else [0, 1])
    for row in range(5):
        for k, col in enumerate(cols):
            if bits[row * 3 + col] == "1":
                img.putpixel((k, row), colour)
    return img

def strip(order, height, widths_of, draw_glyph, background=(0, 0, 0, 0)):
    widths = [widths_of(ch) for ch in order]
    img = Image.new("RGBA", (sum(widths), height), background)
    x = 0
    for ch, w in zip(order, widths):
        cell = draw_glyph(ch, w)
        img.paste(cell, (x, 0), cell)
        x += w
    return img, widths

def text_glyph(fontname, size, height, colour, baseline, back=None, upper=False):
    # Drawn at the final size, not supersampled: small glyphs stay crisp
    # (FreeType's hinting), where a reduced drawing turns their strokes grey.
    f_ = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/" + fontname, size)
    def draw(ch, w):
        img = Image.new("RGBA", (w, height), back or (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        shown = ch.upper() if upper else ch
        if ch != " ":
            d.text((w / 2, baseline), shown, font=f_, fill=colour, anchor="ms")
        return img
    return draw

def proportional_widths(fontname, size):
    f_ = font(fontname, size)
    return lambda ch: max(2, min(10, int(math.ceil(f_.getlength(ch) / SS)) + 1)) if ch != " " else 3

def word_image(word):
    """One label word, 8 px high, 6..32 px wide: drawn with the condensed face
    at its final size (hinted: the strokes stay crisp, where a reduced drawing
    turns them grey and the words blur at 1:1); a longer word takes the next
    size down, and is squeezed into 32 px only when that is still too long. "minus" shows the sign: the scales set it 5 pixels before a figure
    ("minus", "2", "0", "db" reads -20 dB)."""
    f_ = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf", 8)
    if word == "minus":
        # A crisp bar at the figures' middle (a drawn hyphen blurs to grey at this size).
        img = Image.new("RGBA", (6, 8), (0, 0, 0, 0))
        ImageDraw.Draw(img).rectangle([0, 3, 3, 3], fill=(250, 250, 245, 255))
        return img
    if f_.getlength(word) > 32:
        f_ = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf", 7)
    natural = int(math.ceil(f_.getlength(word)))
    img = Image.new("RGBA", (natural + 3, 8), (0, 0, 0, 0))
    ImageDraw.Draw(img).text((1, 6), word, font=f_, fill=(250, 250, 245, 255), anchor="ls")
    # Strokes one pixel wide come out half covered at this size: their
    # coverage is strengthened so they read as solid strokes on the panels.
    img.putalpha(img.getchannel("A").point(lambda a: min(255, a * 8 // 5)))
    # The ink starts at the cell's left edge: scales set words 5 pixels apart
    # ("-", "2", "0", "db"), and a glyph's side bearing would make them touch.
    # The cell is as wide as the word's advance (6 at the least), as the
    # player's tables have always had it ("attack" 22 pixels), and wider only
    # where more than a faint edge of the ink would be cut.
    alpha = img.getchannel("A")
    box = alpha.getbbox()
    left, right = (box[0], box[2]) if box else (0, 1)
    width = max(6, int(f_.getlength(word)))
    while left + width < right and max(alpha.getpixel((left + width + k, y)) for k in range(right - left - width)
                                       for y in range(8)) > 96:
        width += 1
    img = img.crop((left, 0, left + width, 8))
    if img.width > 32:
        img = img.resize((32, 8), Image.LANCZOS)
    return img

# ---------------------------------------------------------------- the tables

def sprite_cells():
    """Number -> (surface, cells, frames per row, angle)."""
    t = {}
    def put(n, surface, cells, per_row=None, angle=0.0):
        assert n not in t, n
        t[n] = (surface, cells, per_row or len(cells), angle)
    black = ((50, 50, 52, 255), (70, 70, 74, 255), (235, 235, 235, 255))
    blue = ((40, 70, 140, 255), (60, 95, 170, 255), (240, 240, 240, 255))
    # backgrounds
    put(0, BACKGROUNDS, [background(256, 256, (58, 58, 62), 8)])
    put(1, BACKGROUNDS, [background(100, 160, (48, 48, 52), 8)])
    put(2, BACKGROUNDS, [background(682, 118, (40, 42, 46), 6)])
    # knobs
    put(3, CONTROLS, knob(60, 62, 64, *black, KNOB_ANGLE), 13, KNOB_ANGLE)
    put(4, CONTROLS, knob(36, 38, 32, *blue, KNOB_ANGLE), 16, KNOB_ANGLE)
    put(5, CONTROLS, knob(30, 32, 32, *blue, KNOB_ANGLE), 16, KNOB_ANGLE)
    put(6, CONTROLS, knob(24, 26, 31, *black, KNOB_ANGLE), 16, KNOB_ANGLE)
    put(7, CONTROLS, knob(21, 22, 31, *black, KNOB_ANGLE), 16, KNOB_ANGLE)
    put(8, CONTROLS, knob(17, 17, 32, *black, KNOB_ANGLE), 16, KNOB_ANGLE)
    put(9, CONTROLS, lcd(20, 12, 32, lambda i: str(i), size=8), 16)
    put(10, CONTROLS, lcd(18, 12, 16, lambda i: str(i + 1), size=8), 16)
    put(11, CONTROLS, lcd(18, 12, 16, lambda i: str(i + 1), colour=(120, 140, 100, 255), size=8), 16)
    put(12, CONTROLS, lcd(24, 12, 4, lambda i: ["FWD", "BWD", "PDM", "RDM"][i], size=7))
    put(13, CONTROLS, lcd(10, 12, 10, lambda i: str(i), size=8))
    put(14, CONTROLS, lcd(24, 12, 2, lambda i: ["ONE", "LOOP"][i], size=6))
    put(15, CONTROLS, lcd(24, 12, 2, lambda i: ["CONT", "RST"][i], size=6))
    put(16, CONTROLS, [c for c in sk.vu(15, 99, 50)], 25)
    put(17, CONTROLS, centre_bars(15, 99, 49), 25)
    put(18, CONTROLS, chicken(50, 52, 9, CHICKEN_ANGLE), 9, CHICKEN_ANGLE)
    put(19, CONTROLS, buttons(20, 21, (215, 220, 225), 3), 3)
    put(20, CONTROLS, buttons(18, 18, (250, 230, 120), 2, lamp=(255, 250, 200)))
    put(21, CONTROLS, buttons(30, 14, (215, 220, 225), 2))
    put(22, CONTROLS, buttons(16, 10, (120, 200, 240), 2, label="loop"))
    put(23, CONTROLS, sk.slider_handle(12, 16))
    put(24, CONTROLS, [box(12, 4, (240, 60, 40, 255), radius=1)])
    # The read-outs roll: three frames a figure (the figure, then two on the
    # way to the next), as the digit control steps through them.
    # Their caps (frame 0 left, frame 1 right) are thin: a read-out with its
    # caps ends where the layouts put its unit (the vco's five figures at x 10
    # and "hz" at 50).
    put(25, CONTROLS, sk.digit_wheel(12, 18, 3), 10)
    put(26, CONTROLS, sk.cap(3, 18, True) + sk.cap(3, 18, False))
    put(27, CONTROLS, sk.digit_wheel(7, 12, 3), 10)
    put(28, CONTROLS, sk.cap(2, 12, True) + sk.cap(2, 12, False))
    put(29, CONTROLS, sk.lcd_digits(8, 13) + [lcd(8, 13, 1, lambda i: "")[0]], 11)
    put(30, CONTROLS, lcd(3, 13, 1, lambda i: ""))
    put(31, CONTROLS, lcd(3, 13, 1, lambda i: ":", size=9))
    put(32, CONTROLS, sk.lcd_digits(6, 8), 10)
    put(33, CONTROLS, vu(8, 44, 12), 12)
    put(34, CONTROLS, [frame_box(30, 72)])
    put(35, CONTROLS, vu(6, 40, 12), 12)
    put(36, CONTROLS, vu(6, 40, 12), 12)
    put(37, CONTROLS, leds(8, (255, 60, 40)))
    put(38, CONTROLS, leds(8, (60, 240, 70)))
    put(39, CONTROLS, leds(8, (250, 220, 40)))
    put(40, CONTROLS, leds(10, (255, 50, 40)))
    put(41, CONTROLS, leds(10, (60, 240, 70)))
    put(42, CONTROLS, buttons(14, 14, (90, 220, 100), 2))
    put(43, CONTROLS, heart(12, 11))
    put(44, CONTROLS, leds(13, (255, 50, 40)))
    put(45, CONTROLS, leds(13, (250, 220, 40)))
    put(46, CONTROLS, leds(13, (60, 240, 70)))
    put(47, CONTROLS, bar_led(20, 5, (255, 120, 30)))
    put(48, CONTROLS, bar_led(12, 4, (60, 240, 70)))
    put(49, CONTROLS, selector(14, 24, 2))
    put(50, CONTROLS, selector(20, 24, 2))
    # Narrow enough that the recorder's selector (at 39 of its 60-pixel panel)
    # ends before the effect-preset selector and its LED beside it.
    put(51, CONTROLS, selector(12, 30, 3))
    put(52, CONTROLS, selector(20, 36, 4))
    put(53, CONTROLS, selector(20, 42, 5))
    put(54, CONTROLS, selector(20, 36, 4))
    for n, colour in zip(range(55, 59), [(200, 60, 50), (60, 160, 70), (60, 110, 200), (200, 180, 60)]):
        put(n, CONTROLS, buttons(12, 12, colour, 2, round_=True))
    # frames image: the panels' small buttons and frame pieces
    put(59, FRAMES, [panel_piece(15, 15, (70, 70, 76, 255))])
    put(60, FRAMES, buttons(14, 14, (150, 150, 160), 2, label="v"))
    put(61, FRAMES, buttons(14, 14, (120, 160, 200), 2, label="v"))
    put(62, FRAMES, [panel_piece(15, 30, (70, 70, 76, 255))])
    put(63, FRAMES, buttons(12, 12, (150, 150, 160), 2, label="v"))
    put(64, FRAMES, buttons(12, 12, (150, 150, 160), 2, label="minus"))
    put(65, FRAMES, buttons(12, 12, (150, 150, 160), 2, label="plus"))
    for n in range(66, 71):
        put(n, FRAMES, [panel_piece(12, 12 + 2 * (n - 66), (80 - 4 * (n - 66),) * 3 + (255,))])
    put(71, CONTROLS, chicken(24, 25, 9, CHICKEN_ANGLE), 9, CHICKEN_ANGLE)
    put(72, CONTROLS, buttons(20, 21, (200, 200, 200), 3, label="<"), 3)
    put(73, CONTROLS, buttons(20, 21, (200, 200, 200), 3, label=">"), 3)
    put(74, CONTROLS, buttons(20, 21, (235, 235, 230), 3), 3)
    put(75, CONTROLS, buttons(20, 21, (150, 100, 60), 3), 3)
    put(76, CONTROLS, buttons(20, 21, (50, 50, 52), 3), 3)
    labels = "12345678ABCD"
    for k, ch in enumerate(labels):
        put(77 + k, CONTROLS, buttons(20, 21, (215, 220, 225), 3, label=ch), 3)
    for k, ch in enumerate(labels):
        put(89 + k, CONTROLS, buttons(18, 18, (110, 110, 118) if k < 8 else (200, 150, 60), 2, label=ch))
    for k, what in enumerate(["play", "stop", "plus", "minus", "up", "down", "slide", "loop"]):
        put(101 + k, CONTROLS, buttons(18, 12, (110, 110, 118), 2, label=what))
    for n, what in zip(range(109, 115), ["loop", "play", "stop", "rec", "rec", "eject"]):
        put(n, CONTROLS, buttons(22, 16, (200, 200, 205), 2, label=what, round_=True))
    put(115, CONTROLS, buttons(12, 12, (200, 200, 205), 2, round_=True))
    for n, what in zip(range(116, 120), ["play", "stop", "rec", "eject"]):
        put(n, CONTROLS, buttons(20, 14, (90, 90, 98), 2, label=what, lamp=(120, 255, 120)))
    put(120, CONTROLS, buttons(10, 10, (90, 90, 98), 2, lamp=(120, 255, 120)))
    put(121, CONTROLS, buttons(14, 14, (120, 220, 90), 2))
    put(122, CONTROLS, [dot(6, (220, 220, 215, 255))])
    put(123, CONTROLS, leds(6, (255, 60, 40)))
    put(124, CONTROLS, leds(6, (60, 240, 70)))
    # The pink area: the slider panels' click zone at the unity mark. It lies over
    # the left half of the scale, where the dB labels stand: only its right part
    # (around the slider) is drawn, as an open bracket, so labels stay readable.
    put(125, CONTROLS, [pink_area(40, 20)])
    put(126, CONTROLS, [scroll_cell(10, 40, up) for up in (False, True)])
    for n in range(127, 134):
        put(n, FRAMES, [panel_piece(20, 10 + 4 * (n - 127), (64, 64, 70, 255)) for _ in range(1 + (n - 127) % 3)])
    words = label_words()
    for k, word in enumerate(words):
        put(134 + k, WORDS, [word_image(word)])
    put(362, FRAMES, [panel_piece(30, 12, (64, 64, 70, 255)) for _ in range(2)])
    # toolbar save icons: instrument (two forms), preset, MIDI links, performance; then the same modified.
    # They sit on the light toolbar (#DEDEDE): dark ink, and a deep orange when modified, both well
    # above 3:1 against it.
    for modified, base in ((False, 363), (True, 368)):
        ink = (175, 75, 0, 255) if modified else (45, 45, 50, 255)
        put(base, CONTROLS, [toolbar_icon(14, 14, "instrument", ink)])
        put(base + 1, CONTROLS, [toolbar_icon(16, 14, "instrument2", ink)])
        put(base + 2, CONTROLS, [toolbar_icon(14, 14, "preset", ink)])
        put(base + 3, CONTROLS, [toolbar_icon(14, 14, "midi", ink)])
        put(base + 4, CONTROLS, [toolbar_icon(14, 14, "performance", ink)])
    put(373, CONTROLS, [dot(3, (220, 220, 215, 255))])
    put(374, CONTROLS, [box(2, 5, (220, 220, 215, 255), outline=None, radius=0)])
    put(375, CONTROLS, [box(2, 5, (40, 40, 44, 255), outline=None, radius=0)])
    put(376, CONTROLS, [box(2, 8, (220, 220, 215, 255), outline=None, radius=0)])
    put(377, CONTROLS, [box(2, 8, (40, 40, 44, 255), outline=None, radius=0)])
    lcd_back = (160, 190, 120, 255)
    for n, (w, h) in zip(range(378, 390), [(22, 12), (28, 12), (34, 12), (120, 30), (60, 50), (79, 60), (79, 40),
                                           (50, 20), (50, 20), (14, 60), (40, 14), (60, 14)]):
        put(n, CONTROLS, [box(w, h, lcd_back if n <= 380 else (36, 36, 40, 255), radius=2 if w > 4 else 0)])
    # The sequencers' vertical separator runs down between two step columns,
    # where the first row's step number of the next column begins: it breaks
    # there (rows 29 to 39 of its 80) so the number stays whole.
    separator = box(2, 80, (36, 36, 40, 255), radius=0)
    ImageDraw.Draw(separator).rectangle([0, 29, 1, 39], fill=(0, 0, 0, 0))
    put(390, CONTROLS, [separator])
    put(391, CONTROLS, buttons(52, 20, (120, 120, 128), 2, label="Menu"), 1)
    missing = [n for n in range(SPRITE_COUNT) if n not in t]
    if missing:
        raise SystemExit("make_corv_sprites: no picture for sprites %s" % missing)
    return t

def centre_bars(w, h, frames):
    """A bar growing from the centre up or down: frame 24 is the centre."""
    cells = []
    mid = frames // 2
    for f in range(frames):
        img = Image.new("RGBA", (w, h), (18, 18, 18, 255))
        d = ImageDraw.Draw(img)
        y0 = h // 2
        y1 = y0 - round((f - mid) * (h // 2 - 2) / mid)
        d.rectangle([2, min(y0, y1), w - 3, max(y0, y1)], fill=(60, 200, 240, 255))
        d.line([1, h // 2, w - 2, h // 2], fill=(200, 200, 200, 255))
        cells.append(img)
    return cells

def pink_area(w, h):
    pink = (240, 150, 190, 255)
    def draw(d, W, H):
        x0 = W * 0.55
        d.line([x0, S(1), W - S(1), S(1)], fill=pink, width=S(1.5))
        d.line([x0, H - S(2), W - S(1), H - S(2)], fill=pink, width=S(1.5))
        d.line([W - S(1.5), S(1), W - S(1.5), H - S(2)], fill=pink, width=S(1.5))
    return sk.plain(w, h, draw)[0]

def frame_box(w, h):
    return box(w, h, (25, 25, 28, 255), outline=(110, 110, 118, 255), radius=2)

def dot(size, colour):
    return sk.plain(size, size, lambda d, W, H: d.ellipse([0, 0, W - 1, H - 1], fill=colour))[0]

def heart(w, h):
    cells = []
    for lit in (False, True):
        colour = (255, 60, 80, 255) if lit else (90, 30, 36, 255)
        def draw(d, W, H, colour=colour):
            d.ellipse([0, 0, W / 2, H / 2], fill=colour)
            d.ellipse([W / 2 - 1, 0, W - 1, H / 2], fill=colour)
            d.polygon([(0, H / 4), (W - 1, H / 4), (W / 2, H - 1)], fill=colour)
        cells += sk.plain(w, h, draw)
    return cells

def scroll_cell(w, h, pressed):
    def draw(d, W, H):
        d.rounded_rectangle([0, 0, W - 1, H - 1], radius=S(2), fill=(60, 60, 66, 255) if not pressed else (90, 90, 98, 255),
                            outline=(15, 15, 15, 255), width=S(1))
        for y in (H * .3, H * .5, H * .7):
            d.line([S(2), y, W - S(2), y], fill=(150, 150, 155, 255), width=S(1))
    return sk.plain(w, h, draw)[0]

def toolbar_icon(w, h, kind, ink):
    def draw(d, W, H):
        if kind.startswith("instrument"):
            d.rounded_rectangle([S(1), S(3), W - S(1), H - S(2)], radius=S(1), outline=ink, width=S(1.2))
            keys = 4 if kind == "instrument" else 5
            for k in range(1, keys):
                x = S(1) + (W - S(2)) * k / keys
                d.line([x, S(3), x, H - S(2)], fill=ink, width=S(1))
        elif kind == "preset":
            d.ellipse([S(2), S(2), W - S(2), H - S(2)], outline=ink, width=S(1.2))
            d.line([W / 2, H / 2, W / 2, S(3)], fill=ink, width=S(1.5))
        elif kind == "midi":
            # a MIDI socket: the ring, five pins on an arc and the key notch
            d.ellipse([S(1), S(1), W - S(1), H - S(1)], outline=ink, width=S(1))
            for a in range(5):
                ang = math.pi * (1.0 + 0.25 * a)
                px, py = W / 2 + math.cos(ang) * W * .26, H / 2 + math.sin(ang) * H * .26
                d.ellipse([px - S(.9), py - S(.9), px + S(.9), py + S(.9)], fill=ink)
            d.rectangle([W / 2 - S(1), H - S(3), W / 2 + S(1), H - S(1)], fill=ink)
        else:
            d.polygon([(S(3), S(2)), (W - S(2), H / 2), (S(3), H - S(2))], outline=ink, width=S(1.2))
    return sk.plain(w, h, draw)[0]

def stretch_cells():
    """Number -> (surface, image, first end, last end, vertical)."""
    grey = (88, 88, 94, 255)
    t = {
        0: (CONTROLS, sk.slider_track(16, 40)[0], 4, 4, 1),
        1: (FRAMES, panel_piece(60, 20, (70, 70, 76, 255)), 6, 6, 0),
        2: (FRAMES, panel_piece(60, 20, (56, 56, 62, 255)), 6, 6, 0),
        3: (FRAMES, panel_piece(20, 60, (56, 56, 62, 255)), 6, 6, 1),
        4: (FRAMES, panel_piece(30, 160, (80, 80, 86, 255)), 10, 10, 0),
        5: (FRAMES, side_strip(60, 160, grey), 16, 4, 0),
        6: (FRAMES, side_strip(60, 160, (76, 76, 82, 255)), 16, 4, 0),
        7: (FRAMES, panel_piece(60, 160, grey, title=True), 10, 10, 0),
        8: (FRAMES, panel_piece(60, 160, (76, 76, 82, 255), title=True), 10, 10, 0),
        9: (FRAMES, panel_piece(60, 160, (66, 66, 72, 255), title=True), 10, 10, 0),
        10: (CONTROLS, box(40, 40, (160, 190, 120, 255), radius=3), 5, 5, 0),
        11: (FRAMES, panel_piece(60, 120, grey, title=True), 10, 10, 0),
        12: (FRAMES, panel_piece(60, 120, (76, 76, 82, 255), title=True), 10, 10, 0),
        13: (FRAMES, panel_piece(60, 54, grey), 10, 10, 0),
        14: (FRAMES, panel_piece(60, 54, (76, 76, 82, 255)), 10, 10, 0),
        # The effect row's background: as wide as a row's (stretch 4), so the
        # stages placed after the first abut as panels in rows do.
        15: (FRAMES, panel_piece(30, 120, (96, 96, 102, 255), title=True), 10, 10, 0),
        16: (CONTROLS, drop_down(40, 16), 4, 14, 0),
        17: (CONTROLS, drop_down(40, 20), 4, 16, 0),
    }
    return t

def drop_down(w, h):
    def draw(d, W, H):
        d.rounded_rectangle([0, 0, W - 1, H - 1], radius=S(2), fill=(225, 225, 220, 255), outline=(30, 30, 30, 255), width=S(1))
        x = W - S(12)
        d.line([x, S(1), x, H - S(1)], fill=(30, 30, 30, 255), width=S(1))
        d.polygon([(x + S(3), H / 2 - S(2)), (W - S(3), H / 2 - S(2)), (x + S(6), H / 2 + S(2))], fill=(30, 30, 30, 255))
    return sk.plain(w, h, draw)[0]

def alphabet_images():
    """The alphabets' strips: list of (kind, image, widths, nominal width) and the records that use them."""
    light = (235, 235, 230, 255)
    # 0..2: proportional, three colours one above the other, 12 px apart
    prop = proportional_widths("DejaVuSansCondensed-Bold.ttf", 9)
    strips = []
    for colour in (light, (40, 40, 40, 255), (250, 200, 90, 255)):
        img, widths = strip(ORDER_D, 10, prop, text_glyph("DejaVuSansCondensed-Bold.ttf", 9, 10, colour, 8))
        strips.append((img, widths))
    three = Image.new("RGBA", (strips[0][0].width, 34), (0, 0, 0, 0))
    for k, (img, _) in enumerate(strips):
        three.paste(img, (0, 12 * k))
    # 3: the 5 px pixel font
    glyphs3 = [pixel_glyph(ch, light) for ch in ORDER_C]
    widths3 = [g.width for g in glyphs3]
    img3 = Image.new("RGBA", (sum(widths3), 5), (0, 0, 0, 0))
    x = 0
    for g in glyphs3:
        img3.paste(g, (x, 0), g)
        x += g.width
    # 4: 8 px digital face, 19 high
    img4, widths4 = strip(ORDER_B, 19, lambda ch: 8,
                          text_glyph("DejaVuSansMono-Bold.ttf", 13, 19, (120, 255, 140, 255), 15,
                                     back=(15, 25, 18, 255)))
    # 5, 6: LCD faces, 9 px, two strips 17 apart; only the first 47 glyphs
    img5, widths5 = strip(ORDER_A[:47], 16, lambda ch: 9,
                          text_glyph("DejaVuSansMono.ttf", 12, 16, (30, 40, 30, 255), 12, back=(160, 190, 120, 255)))
    img6, _ = strip(ORDER_A[:47], 16, lambda ch: 9,
                    text_glyph("DejaVuSansMono-Bold.ttf", 12, 16, (30, 40, 30, 255), 12, back=(160, 190, 120, 255)))
    two = Image.new("RGBA", (img5.width, 33), (0, 0, 0, 0))
    two.paste(img5, (0, 0))
    two.paste(img6, (0, 17))
    # 7: 6 px, 8 high
    img7, widths7 = strip(ORDER_A, 8, lambda ch: 6,
                          text_glyph("DejaVuSansMono-Bold.ttf", 7, 8, (30, 40, 30, 255), 7, back=(160, 190, 120, 255),
                                     upper=True))
    return [
        # (block image, [(alphabet number, dy, widths, table)])
        (three, [(k, 12 * k, strips[k][1], "D") for k in range(3)]),
        (img3, [(3, 0, widths3, "C")]),
        (img4, [(4, 0, widths4, "B")]),
        (two, [(5, 0, widths5, "A"), (6, 17, widths5, "A")]),
        (img7, [(7, 0, widths7, "A")]),
    ]

# ---------------------------------------------------------------- packing

class Shelf:
    """Places blocks left to right in rows, in the order given, 1 px apart."""
    def __init__(self, width):
        self.width, self.x, self.y, self.row, self.blocks = width, 0, 0, 0, []
    def place(self, img):
        if img.width > self.width:
            raise SystemExit("make_corv_sprites: a %dx%d block is wider than its image" % img.size)
        if self.x + img.width > self.width:
            self.x, self.y, self.row = 0, self.y + self.row + 1, 0
        at = (self.x, self.y)
        self.blocks.append((img, at))
        self.x += img.width + 1
        self.row = max(self.row, img.height)
        return at
    def image(self):
        out = Image.new("RGBA", (self.width, self.y + self.row), (0, 0, 0, 0))
        for img, at in self.blocks:
            out.paste(img, at)
        return out

def block_of(cells, per_row):
    cw, ch = cells[0].size
    if any(c.size != (cw, ch) for c in cells):
        raise SystemExit("make_corv_sprites: cells of one sprite differ in size")
    rows = (len(cells) + per_row - 1) // per_row
    img = Image.new("RGBA", (cw * per_row, ch * rows), (0, 0, 0, 0))
    for i, c in enumerate(cells):
        img.paste(c, ((i % per_row) * cw, (i // per_row) * ch))
    return img

def build(fault):
    shelves = {s: Shelf(SHEET_WIDTH[s]) for s in range(4)}
    sprites = []
    for n, (surface, cells, per_row, angle) in sorted(sprite_cells().items()):
        x, y = shelves[surface].place(block_of(cells, per_row))
        sprites.append([surface, x, y, cells[0].width, cells[0].height, len(cells), per_row, angle])
    stretches = []
    for n, (surface, img, first, last, vertical) in sorted(stretch_cells().items()):
        x, y = shelves[surface].place(img)
        stretches.append([surface, x, y, img.width, img.height, first, last, vertical])
    alphabets = [None] * ALPHABET_COUNT
    for img, uses in alphabet_images():
        x, y = shelves[CONTROLS].place(img)
        for number, dy, widths, table in uses:
            alphabets[number] = [CONTROLS, x, y + dy, len(widths), sum(widths), 0, widths, table]
    heights = {4: 19, 3: 5, 7: 8}
    for k, a in enumerate(alphabets):
        a[5] = heights.get(k, 10 if k < 3 else 16)
    images = {s: shelves[s].image() for s in range(4)}
    if fault:
        option, kind, n = fault
        record = {"sprite": sprites, "stretch": stretches, "alphabet": alphabets}[kind][n]
        if option == "--move-out":
            record[1] = images[record[0]].width  # the origin just past the right edge
        else:
            record[5] = 0  # no frames
    return images, sprites, stretches, alphabets

def label_words():
    words = [w for w in open(os.path.join(HERE, "label_words.txt"), encoding="utf-8").read().split("\n") if w]
    if len(words) != 228:
        raise SystemExit("make_corv_sprites: label_words.txt holds %d words, not 228" % len(words))
    return words

def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'

def tables_text(sprites, stretches, alphabets):
    out = ["// The player's sprite tables, written by resources/skin/make_corv_sprites.py",
           "// together with the four images they cut; do not edit.", ""]
    out.append("const char* const kCorvSurfaceNames[%d] = {%s};" % (len(SURFACES), ", ".join(c_string(n) for n in SURFACES)))
    out.append("")
    words = label_words()
    out.append("const char* const kCorvLabelWords[%d] = {" % len(words))
    for k, word in enumerate(words):
        out.append("    %s,  // %d" % (c_string(word), 134 + k))
    out.append("};")
    out.append("")
    out.append("const CorvCharOrder kCorvCharOrders[4] = {")
    for order, folds in CHAR_TABLES:
        out.append("    {%s, %s}," % (c_string(order), "true" if folds else "false"))
    out.append("};")
    out.append("")
    out.append("const CorvSpriteRecord kCorvSpriteTable[%d] = {" % SPRITE_COUNT)
    for n, (s, x, y, w, h, frames, per_row, angle) in enumerate(sprites):
        out.append("    {%d, %d, %d, %d, %d, %d, %d, %s},  // %d" % (s, x, y, w, h, frames, per_row, repr(angle), n))
    out.append("};")
    out.append("")
    out.append("const CorvStretchRecord kCorvStretchTable[%d] = {" % STRETCH_COUNT)
    for n, (s, x, y, w, h, first, last, vertical) in enumerate(stretches):
        out.append("    {%d, %d, %d, %d, %d, %d, %d, %d},  // %d" % (s, x, y, w, h, first, last, vertical, n))
    out.append("};")
    out.append("")
    for n, a in enumerate(alphabets):
        out.append("static const int kCorvGlyphWidths%d[%d] = {%s};" % (n, len(a[6]), ", ".join(map(str, a[6]))))
    out.append("")
    out.append("const CorvAlphabetRecord kCorvAlphabetTable[%d] = {" % ALPHABET_COUNT)
    for n, (s, x, y, count, stripw, h, widths, table) in enumerate(alphabets):
        out.append("    {%d, %d, %d, %d, %d, %d, kCorvGlyphWidths%d, CorvCharTable::k%s},  // %d"
                   % (s, x, y, count, stripw, h, n, table, n))
    out.append("};")
    return "\n".join(out) + "\n"

def write_replacing(path, write):
    tmp = path + ".tmp"
    write(tmp)
    os.replace(tmp, path)

def main():
    args = sys.argv[1:]
    fault = None
    if len(args) == 4 and args[2] in ("--move-out", "--break"):
        kind, _, number = args[3].partition(":")
        counts = {"sprite": SPRITE_COUNT, "stretch": STRETCH_COUNT, "alphabet": ALPHABET_COUNT}
        if args[2] == "--break":
            counts = {"sprite": SPRITE_COUNT}
        if kind not in counts or not number.isdigit() or int(number) >= counts[kind]:
            raise SystemExit("make_corv_sprites: %s takes %s" % (args[2], ", ".join(k + ":N" for k in counts)))
        fault = (args[2], kind, int(number))
        args = args[:2]
    if len(args) != 2:
        raise SystemExit(__doc__)
    folder, tables = args
    os.makedirs(folder, exist_ok=True)
    images, sprites, stretches, alphabets = build(fault)
    for s, name in enumerate(SURFACES):
        write_replacing(os.path.join(folder, name + ".png"), lambda p, s=s: images[s].save(p, "PNG"))
    text = tables_text(sprites, stretches, alphabets)
    write_replacing(tables, lambda p: open(p, "w", encoding="ascii", newline="\n").write(text))

if __name__ == "__main__":
    main()
