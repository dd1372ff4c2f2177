#!/usr/bin/env python3
"""The module panels as corv-ui-demo builds them, against an independent
reading of the catalogue's layouts.

Reads every type's panel-layout text (corv-catalogue --corpus), works out
for each line the control the panel must build (class, id, sprite number,
position, maximum, and for a knob its LED) from the tables below, typed
from the description of the control kinds, and compares that with the view
tree corv-ui-demo's "panels" fixture dumps. Then it perturbs one entry of
the tables and must find the difference, so the comparison is known to
bite. Last, the dump must equal the golden dump kept beside this script
(--update writes it).

Usage: panel_expect.py BIN_DIR [--update]
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(HERE, "golden", "panels.dump")
WORDS = os.path.join(HERE, "..", "..", "resources", "skin", "label_words.txt")

# keyword -> (class, sprite or None when the view's own sprite is not checked)
KNOBS = {
    "BIG_BLACK_KNOB": 3, "MEDIUM_BLUE_KNOB": 4, "MEDIUM_BLUE_KNOB_2004": 5, "SMALL_BLACK_KNOB": 6,
    "SMALL_BLACK_KNOB_2004": 7, "MINI_BLACK_KNOB": 8, "DIGITAL_TRANSPARENT_KNOB": 9,
    "DIGITAL_PATTERN_KNOB": 10, "DIGITAL_PLAY_MODE_KNOB": 12, "DIGITAL_DIGIT_KNOB": 13,
    "DIGITAL_LOOP_KNOB": 14, "DIGITAL_RESTART_KNOB": 15, "BAR_VERTICAL_BOTTOM_KNOB": 16,
    "BAR_VERTICAL_CENTER_KNOB": 17,
}
DECORATIONS = {
    "SMALL_LCD_DECO3": 378, "SMALL_LCD_DECO4": 379, "SMALL_LCD_DECO_TEMPO": 380, "SEQ_SONG_INFO_DECO": 381,
    "SEQ_SONG_EDIT_DECO": 382, "SEQ_PATTERNS_DECO": 383, "SEQ_SONGS_DECO": 384, "SEQ_PLAY_STOP_DECO": 385,
    "SEQ_ADD_REM_EVENT_DECO": 386, "SEQ_SCROLL_DECO": 387, "SEQ_LOOP_DECO": 388, "SEQ_CV_DECO": 389,
    "SEQ_VERTICAL_SEPARATOR": 390, "BIG_DOT": 122, "DOT": 373, "LIGHT_TICK": 374, "DARK_TICK": 375,
    "DIGITAL_SPACER": 30, "DIGITAL_COLON": 31,
}
BUTTONS = {
    "GREEN_SQUARE_2004": 42, "SWITCH": 49, "MINI_ROUNDED_BUTTON": 115, "REC_ROUNDED_BUTTON": 112,
    "PLAY_ROUNDED_BUTTON": 110, "STOP_ROUNDED_BUTTON": 111, "LOOP_ROUNDED_BUTTON": 109,
    "EJECT_ROUNDED_BUTTON": 114, "PLAY_LIGHTED_2004": 116, "STOP_LIGHTED_2004": 117,
    "RECORD_LIGHTED_2004": 118, "EJECT_LIGHTED_2004": 119, "MINI_LIGHTED_BUTTON_2004": 120,
    "SEQ_GATE_BUTTON": 121, "LOW_PLAY_BUTTON": 101, "LOW_STOP_BUTTON": 102, "LOW_PLUS_BUTTON": 103,
    "LOW_MINUS_BUTTON": 104, "LOW_UP_BUTTON": 105, "LOW_DOWN_BUTTON": 106, "LOW_SLIDE_BUTTON": 107,
    "LOW_LOOP_BUTTON": 108, "WHITE_SQUARE_BUTTON": 74, "BROWN_SQUARE_BUTTON": 75, "BLACK_SQUARE_BUTTON": 76,
    "LUMINOUS_SQUARE_BUTTON": 20, "CLEAR_RECTANGULAR_BUTTON": 21, "BAR_LOOP_BUTTON": 22,
}
LABELLED = {"CLEAR_SQUARE_BUTTON": (77, 19), "LOW_SQUARE_BUTTON": (89, 89)}
BUTTON_LABELS = ["1", "2", "3", "4", "5", "6", "7", "8", "A", "B", "C", "D"]
SELECTORS = {"SELECTOR2": 50, "SELECTOR3": 51, "SELECTOR4": 52, "SELECTOR5": 53, "BLUE_SELECTOR4_2004": 54}
LED_COLOURS = {"red": 44, "yellow": 45, "green": 46, "red2004": 40, "green2004": 41}
SIMPLE = {  # keyword -> (class, sprite, checks the maximum)
    "CHICKEN_HEAD": ("KytBmpChickenHead", 18, True), "MINI_CHICKEN_HEAD": ("KytBmpChickenHead", 71, True),
    "DIGITAL_PATTERN_KNOB_INACTIVE": ("KytBmpKnobInactive", 11, True), "PITCH_KNOB": ("KytPitchKnob", None, True),
    "SMALL_LCD_TEXT_KNOB": ("KytTextKnob", None, False), "SMALL_LCD_TEXT_SELECTOR": ("KytTextSelector", None, False),
    "SMALL_LCD_TEXT_DISPLAY": ("KytTextDisplay", None, False),
    "BAR_VERTICAL_BOTTOM_SLIDE": ("KytGroupSlide", None, False),
    "BAR_VERTICAL_CENTER_SLIDE": ("KytGroupSlide", None, False), "PITCH_SLIDE": ("KytGroupSlide", None, False),
    "SLIDER": ("KytBmpSlider", None, True), "DIGIT": ("KytDigit", 25, True), "MINI_DIGIT": ("KytDigit", 27, True),
    "DIGITAL_DIGIT": ("KytDigitalDigit", 29, True), "SMALL_LCD_DIGIT": ("KytDigitalDigit", 32, True),
    "VU_METER": ("KytVuMeter", None, True), "VU_METER_2004": ("KytVuMeter", None, True),
    "VU_METER_PEAK_2004": ("KytVuMeter", None, True), "SEQ_SONG_EDIT_SCROLL": ("KytScroll", 126, True),
    "GROUP_PATTERN": ("KytGroupPattern", None, False), "GROUP_SONG": ("KytGroupSong", None, False),
    "GROUP_LEDS_REDUCTION": ("KytGroupLeds", None, False), "GROUP_LEDS_LEVEL": ("KytGroupLeds", None, False),
    "HEART_LED": ("KytLed", 43, False), "BAR_LED": ("KytLed", 47, False), "PLOTTER": ("KytBmpPlotter", None, False),
}
NAMED = {"KNOB", "SPRITE", "PUSH_BUTTON", "SELECTOR"}
LABELS = {"LABEL", "STYLED_LABEL", "DYNAMIC_LABEL", "DYNAMIC_STYLED_LABEL"}
NOTHING = {"KEYBOARD"}


def split_extras(text):
    """The comma-separated values of a line's rest, quotes removed."""
    out, cur, quoted = [], "", False
    for c in text:
        if c == '"':
            quoted = not quoted
        elif c == "," and not quoted:
            out.append(cur.strip())
            cur = ""
        else:
            cur += c
    if cur.strip() or out:
        out.append(cur.strip())
    return out


def parse_layout(text):
    """(keyword, name, [x, y, min, max, parameter], extras) per control line."""
    lines = []
    for raw in text.splitlines():
        line = raw.strip()
        if not line or line.startswith(("#", "%", "//")):
            continue
        keyword, _, rest = line.partition(" ")
        rest = rest.strip()
        if keyword in ("WIDTH", "ACCEPT_FILE_DROP", "IS_A_SEQUENCER_OF_TYPE"):
            continue
        name = ""
        if keyword in NAMED:
            name, _, rest = rest.partition(" ")
        if keyword in LABELS:
            lines.append((keyword, "", None, split_extras(rest)))
            continue
        values = split_extras(rest)
        numbers = [int(v) for v in values[:5]]
        if len(numbers) != 5:
            raise SystemExit("panel_expect: a line without its five numbers: %r" % raw)
        lines.append((keyword, name, numbers, values[5:]))
    return lines


def expect(line, words, tables):
    """The control a line builds: dict of class, id, x, y, sprite, max, led; None for nothing."""
    keyword, name, numbers, extras = line
    x, y, _, maximum, parameter = numbers if numbers else (0, 0, 0, 0, -1)
    at = (x + 12, y + 16)
    e = {"id": parameter, "at": at, "sprite": None, "max": None, "led": None}
    knobs, decorations, buttons = tables
    if keyword in NOTHING:
        return None
    if keyword in knobs:
        e.update({"class": "KytBmpKnob", "sprite": knobs[keyword], "max": maximum})
        if extras:
            e["led"] = 41 if keyword.endswith("_2004") else 123
        return e
    if keyword in decorations:
        e.update({"class": "KytInactiveRect", "id": -1, "sprite": decorations[keyword]})
        return e
    if keyword in buttons:
        e.update({"class": "KytBmpButton", "sprite": buttons[keyword], "max": maximum})
        return e
    if keyword in LABELLED:
        first, other = LABELLED[keyword]
        label = extras[0] if extras else None
        sprite = first + BUTTON_LABELS.index(label) if label in BUTTON_LABELS else other
        e.update({"class": "KytBmpButton", "sprite": sprite, "max": maximum})
        return e
    if keyword in SELECTORS:
        e.update({"class": "KytSelector", "sprite": SELECTORS[keyword]})
        return e
    if keyword == "LED":
        if not extras or extras[0] not in LED_COLOURS:
            return None
        e.update({"class": "KytLed", "sprite": LED_COLOURS[extras[0]]})
        return e
    if keyword == "WORD":
        if not extras or extras[0][:63] not in words:
            return None
        e.update({"class": "KytInactiveRect", "id": -1, "sprite": 134 + words.index(extras[0][:63])})
        return e
    if keyword.startswith("TEXT") and keyword != "TEXT_DROP_DOWN":
        if not extras or (keyword != "TEXT" and len(extras) < 2):
            return None
        e.update({"class": "KytText"})
        return e
    if keyword == "INTELLIGENT_EJECT_BUTTON":
        # The eject button: its embedded push button draws sprite 114.
        e.update({"class": "CorvEjectButton"})
        return e
    if keyword == "PINK_AREA":
        e.update({"class": "KytActiveRectNotify", "id": -1, "sprite": 125})
        return e
    if keyword in SIMPLE:
        cls, sprite, checks_max = SIMPLE[keyword]
        e.update({"class": cls, "sprite": sprite, "max": maximum if checks_max else None})
        return e
    raise SystemExit("panel_expect: no expectation for %s" % keyword)


DUMP = re.compile(r'^dump (\d+) (.+?) id (-?\d+) at (-?\d+),(-?\d+) size (\d+),(\d+) (sprite \d+|stretch \d+|-) '
                  r'max (\S+) name "(.*)" shown (\d)$')


def read_dump(log):
    views = []
    for line in log.splitlines():
        m = DUMP.match(line)
        if m:
            art = m.group(8)
            views.append({"depth": int(m.group(1)), "class": m.group(2), "id": int(m.group(3)),
                          "at": (int(m.group(4)), int(m.group(5))),
                          "sprite": int(art.split()[1]) if art.startswith("sprite") else None,
                          "max": None if m.group(9) == "-" else int(m.group(9)), "name": m.group(10)})
    return views


def panels_of(views):
    """Instrument panels (depth 1 CorvModule) -> their direct children, each with its own children."""
    panels, current, control = {}, None, None
    for v in views:
        if v["depth"] == 1:
            current = None
            if v["class"] == "CorvModule":
                current = panels.setdefault(v["id"], [])
        elif v["depth"] == 2 and current is not None:
            control = dict(v, children=[])
            current.append(control)
        elif v["depth"] == 3 and current is not None and control is not None:
            control["children"].append(v)
    return panels


def compare(corpus, ids, panels, words, tables):
    """Differences as text lines."""
    problems = []
    for type_name, module in sorted(ids.items()):
        with open(os.path.join(corpus, type_name + ".layout"), encoding="utf-8") as f:
            expected = [e for e in (expect(l, words, tables) for l in parse_layout(f.read())) if e]
        children = panels.get(module)
        if children is None:
            problems.append("%s: no panel %d in the dump" % (type_name, module))
            continue
        # A framed module panel makes its Preset Menu button and title first.
        built = children[2:]
        if len(built) != len(expected):
            problems.append("%s: %d controls, %d expected" % (type_name, len(built), len(expected)))
            continue
        for n, (e, b) in enumerate(zip(expected, built)):
            where = "%s control %d" % (type_name, n + 1)
            for key in ("class", "id", "at"):
                if e[key] != b[key]:
                    problems.append("%s: %s %r, expected %r" % (where, key, b[key], e[key]))
            if e["sprite"] is not None and e["sprite"] != b["sprite"]:
                problems.append("%s: sprite %r, expected %r" % (where, b["sprite"], e["sprite"]))
            if e["max"] is not None and e["max"] != b["max"]:
                problems.append("%s: max %r, expected %r" % (where, b["max"], e["max"]))
            leds = [c["sprite"] for c in b["children"] if c["class"] == "KytLed"]
            if e["class"] == "KytBmpKnob" and leds != ([e["led"]] if e["led"] is not None else []):
                problems.append("%s: LED %r, expected %r" % (where, leds, e["led"]))
    return problems


def main():
    args = sys.argv[1:]
    update = "--update" in args
    args = [a for a in args if a != "--update"]
    if len(args) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    bin_dir = args[0]
    with open(WORDS, encoding="utf-8") as f:
        words = [w for w in f.read().split("\n") if w]
    with tempfile.TemporaryDirectory() as tmp:
        corpus = os.path.join(tmp, "corpus")
        subprocess.run([os.path.join(bin_dir, "corv-catalogue"), "--corpus", corpus], check=True,
                       stdout=subprocess.DEVNULL)
        script = os.path.join(tmp, "script")
        with open(script, "w") as f:
            f.write("dump\n")
        log = os.path.join(tmp, "log")
        env = dict(os.environ, CORVANE_RESOURCES=os.path.join(bin_dir, "resources"), HOME=tmp)
        run = subprocess.run([os.path.join(bin_dir, "corv-ui-demo"), "--fixture", "panels", "--script", script,
                              "--log", log], env=env, capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            print("corv-ui-demo failed (%d): %s" % (run.returncode, run.stderr))
            return 1
        with open(log, encoding="utf-8") as f:
            text = f.read()
        ids = {}
        for line in text.splitlines():
            m = re.match(r"^panel (\S+) (\d+) at \d+,\d+$", line)
            if m and int(m.group(2)) < 0x7FFF0000 and os.path.exists(os.path.join(corpus, m.group(1) + ".layout")):
                ids[m.group(1)] = int(m.group(2))
        views = read_dump(text)
        panels = panels_of(views)
        tables = (KNOBS, DECORATIONS, BUTTONS)
        problems = compare(corpus, ids, panels, words, tables)
        for p in problems:
            print(p)
        print("%d panels compared, %d differences" % (len(ids), len(problems)))
        if problems or len(ids) < 80:
            return 1
        # One wrong entry in the tables must show.
        perturbed = (dict(KNOBS, SMALL_BLACK_KNOB=7), DECORATIONS, BUTTONS)
        if not compare(corpus, ids, panels, words, perturbed):
            print("a perturbed table entry went unnoticed")
            return 1
        dump = "".join(l + "\n" for l in text.splitlines() if l.startswith(("dump ", "panel ")))
        if update:
            os.makedirs(os.path.dirname(GOLDEN), exist_ok=True)
            with open(GOLDEN, "w", encoding="utf-8") as f:
                f.write(dump)
            print("wrote %s" % GOLDEN)
            return 0
        with open(GOLDEN, encoding="utf-8") as f:
            kept = f.read()
        if kept != dump:
            import difflib
            sys.stdout.writelines(list(difflib.unified_diff(kept.splitlines(True), dump.splitlines(True),
                                                            "golden", "now"))[:100])
            print("the dump differs from %s (panel_expect.py BIN_DIR --update writes it)" % GOLDEN)
            return 1
        print("the dump equals the golden dump")
    return 0


if __name__ == "__main__":
    sys.exit(main())
