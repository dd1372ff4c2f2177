#!/usr/bin/python3
"""Draws the toolkit's skin: Bitmaps/<skin>.png and the sprite definition
file Bitmaps/<skin>.spritedef beside it. Every sprite of the skin is made here;
later controls add theirs to SPRITES below, never by hand in the files.

usage: make_skin.py OUTPUT_FOLDER [SKIN]   (SKIN defaults to more_corv_controls)

Panel-font symbols. In the panel alphabets ("CorvaneAlphabet", "LcdAlphabet")
these characters draw symbols instead of their punctuation, so panel-layout
items can name them:

    char  symbol                 char  symbol
    !     sine wave              *     square wave
    #     sharp                  /     saw (ramp up)
    $     flat                   ^     arrow up
    &     noise                  ~     tilde (slow modulation)
    (     triangle wave
    )     pulse (narrow square)

The drawing is deterministic: fixed shapes, fixed fonts (DejaVu Sans), drawn
at four times the size and reduced by box averaging.
"""
import math
import os
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont

SS = 4  # supersampling factor

def font_file(bold=False):
    pattern = "DejaVu Sans:bold" if bold else "DejaVu Sans"
    try:
        path = subprocess.run(["fc-match", "-f", "%{file}", pattern], check=True,
                              capture_output=True, text=True).stdout.strip()
        if "DejaVuSans" in os.path.basename(path):
            return path
    except (OSError, subprocess.CalledProcessError):
        pass
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans%s.ttf" % ("-Bold" if bold else "")

def canvas(w, h):
    return Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))

def reduce(img):
    return img.resize((img.width // SS, img.height // SS), Image.BOX)

def S(v):
    return int(round(v * SS))

# ---------------------------------------------------------------- cells

def knob_cell(size, angle, body, cap, pointer):
    img = canvas(size, size)
    d = ImageDraw.Draw(img)
    c = size * SS / 2
    r = size * SS / 2 - S(1)
    d.ellipse([c - r, c - r, c + r, c + r], fill=(20, 20, 20, 255))
    r2 = r - S(1.5)
    d.ellipse([c - r2, c - r2, c + r2, c + r2], fill=body)
    r3 = r2 * 0.72
    d.ellipse([c - r3, c - r3, c + r3, c + r3], fill=cap)
    x = c + math.sin(angle) * r2 * 0.92
    y = c - math.cos(angle) * r2 * 0.92
    x0 = c + math.sin(angle) * r3 * 0.35
    y0 = c - math.cos(angle) * r3 * 0.35
    d.line([x0, y0, x, y], fill=pointer, width=max(S(2), size * SS // 12))
    return reduce(img)

def rotary_knob(size, frames, body, cap, pointer, dead=1.0):
    # frame 0 at the left end of the travel, the last at the right; dead zone at the bottom
    cells = []
    for i in range(frames):
        a = -math.pi + dead + (2 * math.pi - 2 * dead) * i / (frames - 1)
        cells.append(knob_cell(size, a, body, cap, pointer))
    return cells

def chicken_head(size, frames):
    cells = []
    for i in range(frames):
        a = -2.4 + 4.8 * i / (frames - 1)
        img = canvas(size, size)
        d = ImageDraw.Draw(img)
        c = size * SS / 2
        r = size * SS / 2 - S(1)
        d.ellipse([c - r * .55, c - r * .55, c + r * .55, c + r * .55], fill=(30, 30, 30, 255))
        # the pointer: a tapered bar through the centre
        tip = (c + math.sin(a) * r, c - math.cos(a) * r)
        tail = (c - math.sin(a) * r * .55, c + math.cos(a) * r * .55)
        side = (math.cos(a) * r * .22, math.sin(a) * r * .22)
        d.polygon([tip, (tail[0] + side[0], tail[1] + side[1]), (tail[0] - side[0], tail[1] - side[1])],
                  fill=(45, 45, 45, 255), outline=(10, 10, 10, 255))
        d.line([c, c, tip[0], tip[1]], fill=(235, 235, 225, 255), width=S(1.5))
        cells.append(reduce(img))
    return cells

def button(w, h, colour, round_=False):
    # frames: off, off pressed, on, on pressed
    cells = []
    for on in (False, True):
        for pressed in (False, True):
            img = canvas(w, h)
            d = ImageDraw.Draw(img)
            base = tuple(int(v * (0.55 if not on else 1.0)) for v in colour) + (255,)
            edge = (15, 15, 15, 255)
            inset = S(2 if pressed else 1)
            box = [inset, inset, w * SS - inset - 1, h * SS - inset - 1]
            if round_:
                d.ellipse(box, fill=base, outline=edge, width=S(1))
            else:
                d.rounded_rectangle(box, radius=S(3), fill=base, outline=edge, width=S(1))
            if not pressed:
                d.line([box[0] + S(3), box[1] + S(2), box[2] - S(3), box[1] + S(2)], fill=(255, 255, 255, 90), width=S(1))
            cells.append(reduce(img))
    return cells

def led(size, colour, frames=2):
    cells = []
    for i in range(frames):
        k = 0.25 + 0.75 * i / (frames - 1)
        img = canvas(size, size)
        d = ImageDraw.Draw(img)
        fill = tuple(int(v * k) for v in colour) + (255,)
        d.ellipse([S(.5), S(.5), size * SS - S(.5) - 1, size * SS - S(.5) - 1], fill=fill, outline=(20, 20, 20, 255), width=S(1))
        if i == frames - 1:
            d.ellipse([S(size * .3), S(size * .25), S(size * .5), S(size * .45)], fill=(255, 255, 255, 170))
        cells.append(reduce(img))
    return cells

def vu(w, h, frames):
    segments = frames - 1
    cells = []
    for lit in range(frames):
        img = canvas(w, h)
        d = ImageDraw.Draw(img)
        d.rectangle([0, 0, w * SS - 1, h * SS - 1], fill=(18, 18, 18, 255))
        seg_h = (h - 2) / segments
        for s in range(segments):
            y1 = h - 1 - s * seg_h
            y0 = y1 - seg_h + 1
            colour = (40, 220, 60) if s < segments * .6 else (240, 210, 40) if s < segments * .85 else (240, 50, 40)
            k = 1.0 if s < lit else 0.22
            d.rectangle([S(2), S(y0), S(w - 2) - 1, S(y1) - 1], fill=tuple(int(v * k) for v in colour) + (255,))
        cells.append(reduce(img))
    return cells

def digit_font(size, bold=True):
    return ImageFont.truetype(font_file(bold), size * SS)

def digit_wheel(w, h, steps):
    # steps per digit: 1 (10 frames) or 3 (30 frames: the digit, then two frames rolling to the next)
    font = digit_font(h - 4)
    cells = []
    for f in range(10 * steps):
        digit, part = divmod(f, steps)
        offset = part / steps
        img = canvas(w, h)
        d = ImageDraw.Draw(img)
        d.rectangle([0, 0, w * SS - 1, h * SS - 1], fill=(238, 236, 228, 255))
        for k, n in ((0, digit), (1, (digit + 1) % 10)):
            y = (k - offset) * h
            d.text((w * SS / 2, S(y + h / 2)), str(n), font=font, fill=(20, 20, 20, 255), anchor="mm")
        d.rectangle([0, 0, w * SS - 1, S(1.5)], fill=(120, 120, 120, 255))
        d.rectangle([0, h * SS - S(1.5), w * SS - 1, h * SS - 1], fill=(120, 120, 120, 255))
        cells.append(reduce(img))
    return cells

def cap(w, h, left):
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, w * SS - 1, h * SS - 1], fill=(70, 70, 74, 255))
    x = w * SS - S(1) if left else 0
    d.rectangle([x, 0, x + S(1) - 1, h * SS - 1], fill=(20, 20, 20, 255))
    return [reduce(img)]

def lcd_digits(w, h):
    # seven segments: a b c d e f g
    segs = {0: "abcdef", 1: "bc", 2: "abged", 3: "abgcd", 4: "fgbc", 5: "afgcd", 6: "afgedc", 7: "abc",
            8: "abcdefg", 9: "abcdfg"}
    cells = []
    for n in range(10):
        img = canvas(w, h)
        d = ImageDraw.Draw(img)
        d.rectangle([0, 0, w * SS - 1, h * SS - 1], fill=(160, 190, 120, 255))
        x0, x1, y0, ym, y1 = S(1.5), S(w - 1.5), S(1), S(h / 2), S(h - 1)
        t = S(1.2)
        lines = {"a": (x0, y0, x1, y0), "b": (x1, y0, x1, ym), "c": (x1, ym, x1, y1), "d": (x0, y1, x1, y1),
                 "e": (x0, ym, x0, y1), "f": (x0, y0, x0, ym), "g": (x0, ym, x1, ym)}
        for s, (a, b, c, e) in lines.items():
            on = s in segs[n]
            d.line([a, b, c, e], fill=(30, 40, 30, 255) if on else (140, 168, 104, 255), width=t)
        cells.append(reduce(img))
    return cells

def plain(w, h, draw):
    img = canvas(w, h)
    draw(ImageDraw.Draw(img), w * SS, h * SS)
    return [reduce(img)]

def frame_stretch(w, h, vertical, fill, edge):
    def draw(d, W, H):
        d.rounded_rectangle([0, 0, W - 1, H - 1], radius=S(4), fill=fill, outline=edge, width=S(1))
        d.line([S(3), S(2), W - S(3), S(2)] if not vertical else [S(2), S(3), S(2), H - S(3)], fill=(255, 255, 255, 60), width=S(1))
    return plain(w, h, draw)

def slider_handle(w, h):
    def draw(d, W, H):
        d.rounded_rectangle([0, 0, W - 1, H - 1], radius=S(2), fill=(200, 200, 205, 255), outline=(30, 30, 30, 255), width=S(1))
        d.line([S(2), H / 2, W - S(2), H / 2], fill=(30, 30, 30, 255), width=S(1))
    return plain(w, h, draw)

def slider_track(w, h):
    def draw(d, W, H):
        d.rectangle([0, 0, W - 1, H - 1], fill=(0, 0, 0, 0))
        d.rounded_rectangle([W / 2 - S(2), 0, W / 2 + S(2), H - 1], radius=S(2), fill=(15, 15, 15, 255))
    return plain(w, h, draw)

def slider_bottom(w, h):
    cells = []
    for lit in (False, True):
        def draw(d, W, H, lit=lit):
            d.rectangle([0, 0, W - 1, H - 1], fill=(60, 60, 64, 255))
            d.ellipse([W / 2 - S(2), H / 2 - S(2), W / 2 + S(2), H / 2 + S(2)], fill=(240, 60, 40, 255) if lit else (70, 25, 20, 255))
        cells += plain(w, h, draw)
    return cells

# ---------------------------------------------------------------- sprite controls

def push_button(w, h, colour):
    # frames: off, held (pressed, lamp half lit), on (lamp lit); a toggle of
    # kind 3 uses all three, kinds 0 to 2 the first two
    cells = []
    for state in range(3):
        img = canvas(w, h)
        d = ImageDraw.Draw(img)
        inset = S(2 if state == 1 else 1)
        box = [inset, inset, w * SS - inset - 1, h * SS - inset - 1]
        d.rounded_rectangle(box, radius=S(3), fill=(92, 92, 98, 255), outline=(15, 15, 15, 255), width=S(1))
        k = (0.2, 0.6, 1.0)[state]
        lamp = [S(w / 2 - 4), S(h / 2 - 2), S(w / 2 + 4), S(h / 2 + 2)]
        d.rounded_rectangle(lamp, radius=S(1), fill=tuple(int(v * k) for v in colour) + (255,))
        cells.append(reduce(img))
    return cells

def fader_handle(w, h):
    cells = []
    for focused in (False, True):
        def draw(d, W, H, focused=focused):
            d.rounded_rectangle([0, 0, W - 1, H - 1], radius=S(2), fill=(205, 205, 210, 255),
                                outline=(250, 170, 40, 255) if focused else (30, 30, 30, 255), width=S(1))
            for v in (.3, .5, .7):
                d.line([S(3), H * v, W - S(3), H * v], fill=(40, 40, 40, 255), width=S(1))
        cells += plain(w, h, draw)
    return cells

def fader_bottom(w, h, frames):
    # frame j: the end stop of the track at row j + 1, seen through the handle near the bottom
    cells = []
    for j in range(frames):
        def draw(d, W, H, j=j):
            d.rectangle([0, S(j + 1), W - 1, S(j + 2) - 1], fill=(240, 60, 40, 255))
        cells += plain(w, h, draw)
    return cells

def lever_switch(w, h, positions):
    # frame i: the lever at position i, from the bottom (0) to the top
    cells = []
    for i in range(positions):
        def draw(d, W, H, i=i):
            d.rounded_rectangle([0, 0, W - 1, H - 1], radius=S(3), fill=(40, 40, 44, 255), outline=(10, 10, 10, 255), width=S(1))
            for k in range(positions):
                y = H - S(6) - (H - S(12)) * k / (positions - 1)
                d.line([S(2), y, S(5), y], fill=(200, 200, 200, 255), width=S(1))
            y = H - S(6) - (H - S(12)) * i / (positions - 1)
            d.rounded_rectangle([S(7), y - S(3), W - S(3), y + S(3)], radius=S(2), fill=(225, 225, 220, 255), outline=(10, 10, 10, 255), width=S(1))
        cells += plain(w, h, draw)
    return cells

def jog_wheel(w, h):
    # two frames whose ridges sit half a pitch apart, so each step looks like a turn
    cells = []
    for phase in (0, 1):
        def draw(d, W, H, phase=phase):
            d.rounded_rectangle([0, 0, W - 1, H - 1], radius=S(4), fill=(70, 70, 76, 255), outline=(10, 10, 10, 255), width=S(1))
            y = S(2 + 2 * phase)
            while y < H - S(2):
                d.line([S(2), y, W - S(3), y], fill=(150, 150, 156, 255), width=S(1))
                y += S(4)
        cells += plain(w, h, draw)
    return cells

def meter_frame(w, h):
    def draw(d, W, H):
        d.rounded_rectangle([0, 0, W - 1, H - 1], radius=S(2), fill=(55, 55, 60, 255), outline=(10, 10, 10, 255), width=S(1))
    return plain(w, h, draw)

def lcd_caps(w, h):
    """Frame 0 closes an LCD label on the left, frame 1 on the right."""
    cells = []
    for left in (True, False):
        def draw(d, W, H, left=left):
            r = S(3)
            box = [0, 0, W + r, H - 1] if left else [-r - 1, 0, W - 1, H - 1]
            d.rounded_rectangle(box, radius=r, fill=(160, 190, 120, 255), outline=(40, 50, 35, 255), width=S(1))
        cells += plain(w, h, draw)
    return cells

def digit_caps(w, h):
    return cap(w, h, True) + cap(w, h, False)

# ---------------------------------------------------------------- panel fonts

SYMBOLS = "!#$&()*/^~"

def symbol(d, ch, x0, y0, w, h, colour):
    X = lambda u: x0 + u * w
    Y = lambda v: y0 + v * h
    lw = max(S(1), int(w / 8))
    if ch == "!":
        pts = [(X(i / 20), Y(.5 - .35 * math.sin(2 * math.pi * i / 20))) for i in range(21)]
        d.line(pts, fill=colour, width=lw)
    elif ch == "#":
        for u in (.35, .65):
            d.line([X(u + .05), Y(.15), X(u - .05), Y(.85)], fill=colour, width=lw)
        for v in (.38, .62):
            d.line([X(.1), Y(v), X(.9), Y(v - .06)], fill=colour, width=lw)
    elif ch == "$":
        d.line([X(.3), Y(.1), X(.3), Y(.85)], fill=colour, width=lw)
        d.arc([X(.3) - w * .05, Y(.45), X(.85), Y(.85)], 270, 135, fill=colour, width=lw)
    elif ch == "&":
        vals = [.5, .2, .7, .35, .9, .15, .6, .4, .8, .3, .55]
        d.line([(X(i / 10), Y(v)) for i, v in enumerate(vals)], fill=colour, width=lw)
    elif ch == "(":
        d.line([X(0), Y(.5), X(.25), Y(.15), X(.75), Y(.85), X(1), Y(.5)], fill=colour, width=lw)
    elif ch == ")":
        d.line([X(0), Y(.8), X(.3), Y(.8), X(.3), Y(.2), X(.45), Y(.2), X(.45), Y(.8), X(1), Y(.8)], fill=colour, width=lw)
    elif ch == "*":
        d.line([X(0), Y(.8), X(.1), Y(.8), X(.1), Y(.2), X(.55), Y(.2), X(.55), Y(.8), X(1), Y(.8)], fill=colour, width=lw)
    elif ch == "/":
        d.line([X(0), Y(.85), X(.5), Y(.15), X(.5), Y(.85), X(1), Y(.15)], fill=colour, width=lw)
    elif ch == "^":
        d.line([X(.5), Y(.9), X(.5), Y(.15)], fill=colour, width=lw)
        d.line([X(.2), Y(.45), X(.5), Y(.12), X(.8), Y(.45)], fill=colour, width=lw)
    elif ch == "~":
        pts = [(X(i / 20), Y(.5 - .18 * math.sin(2 * math.pi * i / 20))) for i in range(21)]
        d.line(pts, fill=colour, width=lw)

def alphabet(height, size, colour, background, upper_only=False, mono=None):
    """Glyphs of the characters 32..126 side by side; returns (strip image, [(char, width)]).
    With mono every glyph is mono pixels wide, the blank included (read-outs size themselves by the blank)."""
    font = ImageFont.truetype(font_file(False), size * SS)
    glyphs = []
    for code in range(32, 127):
        ch = chr(code)
        if ch in SYMBOLS:
            width = height + 1
        else:
            shown = ch.upper() if upper_only else ch
            width = int(math.ceil(font.getlength(shown) / SS)) + 1
            if code == 32:
                width = max(width, size // 3)
        glyphs.append((ch, mono or max(width, 2)))
    total = sum(w for _, w in glyphs)
    img = Image.new("RGBA", (total * SS, height * SS), background)
    d = ImageDraw.Draw(img)
    x = 0
    for ch, width in glyphs:
        if ch in SYMBOLS:
            symbol(d, ch, x + S(1), S(1), (width - 2) * SS, (height - 2) * SS, colour)
        elif ch != " ":
            shown = ch.upper() if upper_only else ch
            if mono:
                d.text((x + S(mono) / 2, S(height) - S(2)), shown, font=font, fill=colour, anchor="ms")
            else:
                d.text((x, S(height) - S(2)), shown, font=font, fill=colour, anchor="ls")
        x += width * SS
    return reduce(img), glyphs

# ---------------------------------------------------------------- the skin

# (kind, name, cells or (image, glyphs), frames per row / stretch ends)
def sprites():
    out = []
    def sprite(name, cells, per_row=None):
        out.append(("sprite", name, cells, per_row or len(cells)))
    def stretch(name, cells, first, last, vertical):
        out.append(("stretch", name, cells, (first, last, 1 if vertical else 0)))

    sprite("BigBlackKnob", rotary_knob(40, 64, (50, 50, 52, 255), (70, 70, 74, 255), (235, 235, 235, 255)), 16)
    sprite("MediumBlueKnob", rotary_knob(32, 64, (40, 70, 140, 255), (60, 95, 170, 255), (240, 240, 240, 255)), 16)
    sprite("MediumBlueKnobLed", led(8, (255, 60, 40), 2))
    sprite("SmallBlackKnob", rotary_knob(24, 64, (45, 45, 48, 255), (68, 68, 72, 255), (235, 235, 235, 255)), 16)
    sprite("MiniBlackKnob", rotary_knob(18, 32, (45, 45, 48, 255), (68, 68, 72, 255), (235, 235, 235, 255)), 16)
    sprite("ChickenHead", chicken_head(36, 9), 9)
    sprite("MiniChickenHead", chicken_head(24, 9), 9)
    sprite("RoundedButton", button(22, 22, (220, 220, 210), round_=True))
    sprite("SquareButton", button(18, 18, (230, 230, 225)))
    sprite("RecordButton", button(22, 22, (230, 50, 40), round_=True))
    sprite("Switch", button(16, 24, (150, 150, 155)))
    sprite("LedRed", led(10, (255, 50, 40)))
    sprite("LedGreen", led(10, (60, 240, 70)))
    sprite("LedYellow", led(10, (250, 220, 40)))
    sprite("BarLed", led(10, (255, 120, 30), 4))
    sprite("VuMeter", vu(12, 62, 16))
    sprite("DigitWheel10", digit_wheel(12, 18, 1))
    sprite("DigitWheel30", digit_wheel(12, 18, 3), 15)
    sprite("DigitCapLeft", cap(4, 18, True))
    sprite("DigitCapRight", cap(4, 18, False))
    sprite("LcdDigit", lcd_digits(8, 13))
    stretch("LcdBackground", plain(40, 16, lambda d, W, H: d.rounded_rectangle(
        [0, 0, W - 1, H - 1], radius=S(3), fill=(160, 190, 120, 255), outline=(40, 50, 35, 255), width=S(1))), 4, 4, False)
    stretch("FramePanel", frame_stretch(24, 32, True, (88, 88, 94, 255), (20, 20, 22, 255)), 6, 6, True)
    stretch("FrameTitle", frame_stretch(32, 18, False, (60, 60, 66, 255), (15, 15, 18, 255)), 6, 6, False)
    stretch("SliderTrack", slider_track(20, 40), 4, 4, True)
    sprite("SliderHandle", slider_handle(20, 12))
    sprite("SliderBottom", slider_bottom(20, 8))
    out.append(("alphabet", "CorvaneAlphabet", alphabet(12, 10, (235, 235, 230, 255), (0, 0, 0, 0)), None))
    out.append(("alphabet", "LcdAlphabet", alphabet(10, 9, (30, 40, 30, 255), (160, 190, 120, 255), upper_only=True), None))
    # the sprite controls' own parts
    sprite("PushButton", push_button(24, 16, (250, 200, 60)))
    sprite("FaderHandle", fader_handle(18, 20))
    sprite("FaderBottom", fader_bottom(4, 12, 11))   # 20 / 2 + 1 frames for the 20-pixel handle
    stretch("FaderTrack", plain(4, 40, lambda d, W, H: d.rounded_rectangle(
        [0, 0, W - 1, H - 1], radius=S(2), fill=(15, 15, 15, 255))), 4, 4, True)
    sprite("Selector5", lever_switch(20, 44, 5))
    sprite("JogWheel", jog_wheel(16, 44))
    sprite("VuMeterFrame", meter_frame(18, 70))
    sprite("DigitCaps", digit_caps(4, 18))
    out.append(("alphabet", "PitchAlphabet", alphabet(12, 10, (30, 40, 30, 255), (160, 190, 120, 255), mono=8), None))
    # the text-drawn controls: LCD label fonts, the caps around a label, the sequencer groups' parts
    out.append(("alphabet", "LcdLabelFont", alphabet(11, 9, (30, 40, 30, 255), (160, 190, 120, 255), upper_only=True, mono=7), None))
    out.append(("alphabet", "LcdLabelFontSmall", alphabet(9, 7, (30, 40, 30, 255), (160, 190, 120, 255), upper_only=True, mono=6), None))
    sprite("LcdCaps", lcd_caps(3, 11))
    sprite("LcdCapsSmall", lcd_caps(3, 9))
    sprite("SeqButton", button(16, 12, (120, 220, 90)))
    sprite("SeqBankButton", button(16, 12, (250, 170, 60)))
    sprite("PatternPanel", plain(148, 36, lambda d, W, H: d.rounded_rectangle(
        [0, 0, W - 1, H - 1], radius=S(3), fill=(40, 40, 44, 255), outline=(10, 10, 10, 255), width=S(1))))
    sprite("SongPanel", plain(76, 20, lambda d, W, H: d.rounded_rectangle(
        [0, 0, W - 1, H - 1], radius=S(3), fill=(40, 40, 44, 255), outline=(10, 10, 10, 255), width=S(1))))
    sprite("SeqLed", led(8, (255, 60, 40)))
    return out

def build(skin):
    items = sprites()
    width = 1024
    # shelf packing: each item's block is its cells laid out per_row wide
    placed = []
    x = y = shelf = 0
    for kind, name, data, extra in items:
        if kind == "alphabet":
            img = data[0]
            bw, bh = img.width, img.height
        else:
            cw, ch = data[0].size
            per_row = extra if kind == "sprite" else 1
            rows = (len(data) + per_row - 1) // per_row
            bw, bh = cw * per_row, ch * rows
        if bw > width:
            raise SystemExit("make_skin: %s is wider than the sheet" % name)
        if x + bw > width:
            x, y, shelf = 0, y + shelf + 1, 0
        placed.append((kind, name, data, extra, x, y))
        x += bw + 1
        shelf = max(shelf, bh)
    height = y + shelf
    sheet = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    lines = ["# The %s skin, drawn by resources/skin/make_skin.py; do not edit." % skin, ""]
    for kind, name, data, extra, x, y in placed:
        if kind == "alphabet":
            img, glyphs = data
            sheet.paste(img, (x, y))
            lines.append("begin alphabet %s %d, %d, %d" % (name, x, y, img.height))
            run = []
            for ch, w in glyphs:
                run.append((ch, w))
                if len(run) == 16:
                    lines.append("'%s' %s" % (run[0][0], ", ".join(str(v) for _, v in run)))
                    run = []
            if run:
                lines.append("'%s' %s" % (run[0][0], ", ".join(str(v) for _, v in run)))
            lines.append("end alphabet")
            continue
        cw, ch = data[0].size
        per_row = extra if kind == "sprite" else 1
        for i, cell in enumerate(data):
            sheet.paste(cell, (x + (i % per_row) * cw, y + (i // per_row) * ch))
        if kind == "sprite":
            lines.append("sprite %s %d, %d, %d, %d, %d, %d" % (name, x, y, cw, ch, len(data), per_row))
        else:
            first, last, vertical = extra
            lines.append("sprite_stretch %s %d, %d, %d, %d, %d, %d, %d" % (name, x, y, cw, ch, first, last, vertical))
    return sheet, "\n".join(lines) + "\n"

def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__)
    folder = sys.argv[1]
    skin = sys.argv[2] if len(sys.argv) == 3 else "more_corv_controls"
    os.makedirs(folder, exist_ok=True)
    sheet, text = build(skin)
    png = os.path.join(folder, skin + ".png")
    spritedef = os.path.join(folder, skin + ".spritedef")
    # written beside and renamed, so a failed run never leaves half a skin
    sheet.save(png + ".tmp", "PNG")
    with open(spritedef + ".tmp", "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    os.replace(png + ".tmp", png)
    os.replace(spritedef + ".tmp", spritedef)

if __name__ == "__main__":
    main()
