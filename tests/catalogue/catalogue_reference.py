#!/usr/bin/env python3
"""A reference model of the module catalogue: a second transcription of the
category tables, written from the catalogue's description (not from the
C++ code), printing the form of `corv-catalogue --dump`.

    python3 catalogue_reference.py --dump
        prints the model's dump ("help *" where the wording is the
        implementer's);
    python3 catalogue_reference.py --compare CORV_CATALOGUE
        runs `CORV_CATALOGUE --dump` and compares: the category and
        sub-category paths in order, each category's types in order, and
        every type the model transcribes line for line (a "help *" line
        matches any help in the rich-text frame "{{\\b " ... "\\par} ").
        Types of the dump that the model does not transcribe yet, and types
        the model has that the build does not register yet, are listed;
        they fail the comparison only once COMPLETE is True.

Generated blocks (mix2 to mix5, the selectors, the switches) are computed
here from their rules, as the catalogue computes them.
"""
import struct
import subprocess
import sys

# True once every category is transcribed and every type is built: then the
# model and the dump must hold the same types.
COMPLETE = False

ANY_HELP = object()   # the help's wording is the implementer's

KIND_CODES = {
    "KEYBOARD": 1, "BIG_BLACK_KNOB": 2, "MEDIUM_BLUE_KNOB": 3, "MEDIUM_BLUE_KNOB_2004": 4,
    "SMALL_BLACK_KNOB": 5, "SMALL_BLACK_KNOB_2004": 6, "MINI_BLACK_KNOB": 7, "DIGITAL_TRANSPARENT_KNOB": 8,
    "DIGITAL_PATTERN_KNOB": 9, "DIGITAL_PATTERN_KNOB_INACTIVE": 10, "DIGITAL_PLAY_MODE_KNOB": 11,
    "DIGITAL_DIGIT_KNOB": 12, "DIGITAL_LOOP_KNOB": 13, "DIGITAL_RESTART_KNOB": 14,
    "BAR_VERTICAL_BOTTOM_KNOB": 15, "BAR_VERTICAL_BOTTOM_SLIDE": 16, "BAR_VERTICAL_CENTER_KNOB": 17,
    "BAR_VERTICAL_CENTER_SLIDE": 18, "PITCH_KNOB": 19, "SMALL_LCD_TEXT_KNOB": 20,
    "SMALL_LCD_TEXT_SELECTOR": 21, "SMALL_LCD_TEXT_DISPLAY": 22, "PITCH_SLIDE": 23, "CHICKEN_HEAD": 24,
    "MINI_CHICKEN_HEAD": 25, "SLIDER": 26, "LED": 27, "GREEN_SQUARE_2004": 28, "HEART_LED": 29,
    "BAR_LED": 30, "SWITCH": 31, "DIGIT": 32, "MINI_ROUNDED_BUTTON": 33, "REC_ROUNDED_BUTTON": 34,
    "PLAY_ROUNDED_BUTTON": 35, "STOP_ROUNDED_BUTTON": 36, "LOOP_ROUNDED_BUTTON": 37,
    "EJECT_ROUNDED_BUTTON": 38, "PLAY_LIGHTED_2004": 39, "STOP_LIGHTED_2004": 40, "RECORD_LIGHTED_2004": 41,
    "EJECT_LIGHTED_2004": 42, "MINI_LIGHTED_BUTTON_2004": 43, "LOW_PLAY_BUTTON": 44, "LOW_STOP_BUTTON": 45,
    "LOW_PLUS_BUTTON": 46, "LOW_MINUS_BUTTON": 47, "LOW_UP_BUTTON": 48, "LOW_DOWN_BUTTON": 49,
    "LOW_SLIDE_BUTTON": 50, "LOW_LOOP_BUTTON": 51, "TEXT": 52, "TEXT_DIGITAL": 53, "TEXT_LCD_MED": 54,
    "TEXT_LCD_MED_FAT": 55, "TEXT_LCD_SMALL": 56, "SMALL_LCD_DECO3": 57, "SMALL_LCD_DECO4": 58,
    "SMALL_LCD_DECO_TEMPO": 59, "SEQ_SONG_INFO_DECO": 60, "SEQ_SONG_EDIT_DECO": 61, "SEQ_PATTERNS_DECO": 62,
    "SEQ_SONGS_DECO": 63, "SEQ_PLAY_STOP_DECO": 64, "SEQ_ADD_REM_EVENT_DECO": 65, "SEQ_SCROLL_DECO": 66,
    "SEQ_LOOP_DECO": 67, "SEQ_CV_DECO": 68, "SEQ_VERTICAL_SEPARATOR": 69, "BIG_DOT": 70, "DOT": 71,
    "LIGHT_TICK": 72, "DARK_TICK": 73, "MINI_DIGIT": 74, "DIGITAL_DIGIT": 75, "DIGITAL_SPACER": 76,
    "DIGITAL_COLON": 77, "SMALL_LCD_DIGIT": 78, "SELECTOR2": 79, "SELECTOR3": 80, "SELECTOR4": 81,
    "SELECTOR5": 82, "BLUE_SELECTOR4_2004": 83, "VU_METER": 84, "VU_METER_2004": 85,
    "VU_METER_PEAK_2004": 86, "WHITE_SQUARE_BUTTON": 87, "BROWN_SQUARE_BUTTON": 88,
    "BLACK_SQUARE_BUTTON": 89, "CLEAR_SQUARE_BUTTON": 90, "LUMINOUS_SQUARE_BUTTON": 91,
    "LOW_SQUARE_BUTTON": 92, "CLEAR_RECTANGULAR_BUTTON": 93, "SEQ_GATE_BUTTON": 94, "BAR_LOOP_BUTTON": 95,
    "WORD": 96, "SEQ_SONG_EDIT_SCROLL": 97, "PINK_AREA": 106, "INTELLIGENT_EJECT_BUTTON": 107,
    "GROUP_PATTERN": 108, "GROUP_SONG": 109, "GROUP_LEDS_REDUCTION": 110, "GROUP_LEDS_LEVEL": 111,
    "GUITAR_CHORD_FRET_POS": 112, "GUITAR_CHORD_START": 113, "GUITAR_CHORD_MIDDLE": 114,
    "GUITAR_CHORD_END": 115, "LABEL": 116, "DYNAMIC_LABEL": 117, "TEXT_DROP_DOWN": 118, "FILE_CHOOSER": 119,
    "PLOTTER": 120, "STYLED_LABEL": 121, "DYNAMIC_STYLED_LABEL": 122, "KNOB": 123, "SPRITE": 124,
    "PUSH_BUTTON": 125, "SELECTOR": 126,
}

FLAGS = ("hidden", "inlet", "outlet", "polyphonic_keyboard", "voice_mixer", "audio_output", "audio_input")


# ---------------------------------------------------------------- the model


class Layout:
    """A parsed panel layout: width, panel settings and control lines
    (keyword, x, y, min, max, index, items...)."""

    def __init__(self, width, drop=None, sequencer=0, songs=False):
        self.width, self.drop, self.sequencer, self.songs = width, drop, sequencer, songs
        self.lines = []

    def line(self, keyword, x, y, low, high, index, *items):
        self.lines.append((keyword, x, y, low, high, index, "", [str(i) for i in items]))
        return self

    def word(self, x, y, word):
        return self.line("WORD", x, y, 0, 0, 0, word)


class Type:
    def __init__(self, name):
        self.name = name
        self.names = (None, None)
        self.help = None
        self.inlets, self.outlets, self.parameters, self.controls = [], [], [], []
        self.flags = set()
        self.creator = False
        self.layout = None   # None: no text; "unparsed"; or a Layout

    def set_names(self, short, long, help_text):
        self.names, self.help = (short, long), help_text
        return self

    def int_parameter(self, name, default, low, high, flag):
        self.parameters.append((name, "int", default, low, high, flag))
        return self

    def float_parameter(self, name, default, low, high, flag):
        self.parameters.append((name, "float", f32(default), f32(low), f32(high), flag))
        return self

    def standard_pair(self):
        return self.int_parameter("Sampling Rate", 44100, 4000, 44100, 0).int_parameter(
            "Buffer Size", 1024, 256, 4096, 0)

    def control(self, index, name, tooltip):
        self.controls.append((index, name, tooltip))
        return self


class Category:
    def __init__(self, name):
        self.name = name
        self.types = []
        self.subs = []

    def add(self, name):
        t = Type(name)
        self.types.append(t)
        return t

    def sub(self, name):
        for s in self.subs:
            if s.name == name:
                return s
        s = Category(name)
        self.subs.append(s)
        return s


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


# ------------------------------------------------------------ the categories


def default_category(c):
    pass   # mover, mult, audio_send


def generators(c):
    pass


def resonators(c):
    pass


def filters(c):
    pass


def envelopes(c):
    pass


def effects(c):
    pass


def in_out(c):
    for name in ("MIDI", "Inputs", "Outputs", "Sync", "Inlets", "Outlets"):
        c.sub(name)


def logic(c):
    two = ["Input Signal #1", "Input Signal #2"]
    for name, display, inlets in (("not", "Not", ["Input Signal"]), ("and", "And", two), ("nand", "Nand", two),
                                  ("or", "Or", two), ("nor", "Nor", two), ("xor", "Xor", two),
                                  ("less", "Less", two), ("toggle", "Toggle", ["Input Signal", "Input Reset"])):
        t = c.add(name).set_names(display, display, ANY_HELP)
        t.inlets = list(inlets)
        t.outlets = ["Output Signal"]
        t.standard_pair()
        t.creator = True


def sequencers(c):
    pass


def mixers(c):
    plus = c.add("plus").set_names("", "", "")
    plus.flags.add("hidden")
    plus.inlets = ["plus input #1", "plus input #2"]
    plus.outlets = ["mix output"]
    plus.standard_pair().int_parameter("Number Of Inputs", 2, 2, 32, 1)
    plus.creator = True
    for n in range(2, 6):
        t = c.add("mix%d" % n).set_names("Mix%d" % n, "Mix%d" % n, ANY_HELP)
        t.creator = True
        t.outlets = ["signal output"]
        t.inlets = ["Input Signal #%d" % i for i in range(1, n + 1)]
        t.standard_pair().int_parameter("Number of Input", n, n, n, 0)
    poly = c.add("polymixer").set_names("Polymixer", "Polymixer", ANY_HELP)
    poly.creator = True
    poly.inlets = ["Input Polyphonic Signal"]
    poly.outlets = ["Output Signal"]
    poly.flags.add("voice_mixer")
    poly.standard_pair().int_parameter("Number of Voices", 2, 2, 32, 0)


SELECTOR_DOTS = {2: [(7, 33), (34, 33)], 3: [(6, 29), (20, 25), (35, 29)],
                 4: [(1, 36), (13, 29), (28, 29), (40, 36)]}
SELECTOR_WORDS = {2: [(3, 25), (38, 25)], 3: [(3, 21), (20, 17), (38, 21)],
                  4: [(0, 29), (11, 21), (30, 21), (44, 29)]}
SWITCHES = (  # type, names, inlets, outlets, button y, LED y, word y, LED indices
    ("on_off", "On/Off", ["Input Signal"], ["Output Signal"], [54], [53], [67], [2]),
    ("on_off2", "On/Off 2", ["input signal #1", "input signal #2"], ["output signal #1", "output signal #2"],
     [41, 73], [40, 72], [54, 86], [3, 4]),
    ("on_off3", "On/Off 3", ["input %d signal" % i for i in (1, 2, 3)], ["output %d signal" % i for i in (1, 2, 3)],
     [28, 60, 89], [27, 59, 88], [39, 73, 102], [5, 6, 7]),
    ("on_off4", "On/Off 4", ["Input Signal"] * 4, ["Output Signal"] * 4,
     [15, 47, 76, 106], [14, 46, 75, 105], [28, 60, 89, 119], [5, 6, 7, 8]),
)
ON_OFF_HELP = "{{\\b On/Off} \\par This module switch on or off its input (without click).\\par \\par} "


def routing(c):
    for n in (2, 3, 4):
        t = c.add("selector%d" % n).control(1, "Position", "Select between %d entries" % n)
        t.set_names("Selector %d" % n, "Selector %d" % n, ANY_HELP)
        t.inlets = ["Input Signal #%d" % i for i in range(1, n + 1)]
        t.outlets = ["Output Signal"]
        t.standard_pair().int_parameter("Num Positon", n, 2, 4, 0)
        layout = Layout(67).line("CHICKEN_HEAD", 0, 34, 0, n - 1, 1)
        for x, y in SELECTOR_DOTS[n]:
            layout.line("BIG_DOT", x, y, 0, 0, 0)
        for i, (x, y) in enumerate(SELECTOR_WORDS[n]):
            layout.word(x, y, i + 1)
        t.layout = layout.word(10, 90, "selector")
        t.creator = True
    for name, display, inlets, outlets, buttons, leds, words, led_indices in SWITCHES:
        t = c.add(name)
        channels = len(buttons)
        if channels == 1:
            t.control(1, "On/Off", "Switch on or off")
        else:
            for k in range(1, channels + 1):
                t.control(k, "On/Off #%d" % k, "Switch on or off channel #%d" % k)
        t.set_names(display, display, ON_OFF_HELP if name == "on_off" else ANY_HELP)
        t.inlets, t.outlets = list(inlets), list(outlets)
        t.standard_pair()
        layout = Layout(68)
        for k in range(channels):
            layout.line("CLEAR_SQUARE_BUTTON", 9, buttons[k], 0, 3, k + 1)
            layout.line("LED", 29, leds[k], 0, 1, led_indices[k], "red")
            layout.word(32, words[k], "on")
        t.layout = layout
        t.creator = True


# The driver: the categories in the catalogue's order.
CATEGORIES = (("Default", default_category), ("Generators", generators), ("Resonators", resonators),
              ("Filters", filters), ("Envelopes", envelopes), ("Effects", effects), ("In/Out", in_out),
              ("Logic", logic), ("Sequencers", sequencers), ("Mixers", mixers), ("Routing", routing))


def catalogue():
    categories = []
    for name, fill in CATEGORIES:
        c = Category(name)
        fill(c)
        categories.append(c)
    return categories


# ---------------------------------------------------------------- the dump


def quoted(text):
    if text is None:
        return "null"
    out = '"'
    for ch in str(text):
        code = ord(ch)
        if ch in '\\"':
            out += "\\" + ch
        elif ch == "\n":
            out += "\\n"
        elif code < 0x20 or code > 0x7E:
            out += "\\x%02X" % code
        else:
            out += ch
    return out + '"'


def number(value):
    return "%.9g" % value


def type_lines(t):
    lines = ["  type " + quoted(t.name), "    names %s %s" % (quoted(t.names[0]), quoted(t.names[1]))]
    lines.append("    help *" if t.help is ANY_HELP else "    help " + quoted(t.help))
    lines += ["    inlet " + quoted(n) for n in t.inlets]
    lines += ["    outlet " + quoted(n) for n in t.outlets]
    for name, kind, default, low, high, flag in t.parameters:
        if kind == "float":
            values = " ".join(number(v) for v in (default, low, high))
        else:
            values = "%d %d %d" % (default, low, high)
        lines.append("    parameter %s %s %s flag %d" % (quoted(name), kind, values, flag))
    lines += ["    control %d %s %s" % (i, quoted(n), quoted(tip)) for i, n, tip in t.controls]
    lines.append("    flags " + " ".join("%s %s" % (f, "yes" if f in t.flags else "no") for f in FLAGS))
    lines.append("    creator " + ("yes" if t.creator else "no"))
    if t.layout is None:
        lines.append("    layout none")
    elif t.layout == "unparsed":
        lines.append("    layout unparsed")
    else:
        lay = t.layout
        lines.append("    layout width %d drop %s sequencer %d songs %s" % (
            lay.width, "none" if lay.drop is None else lay.drop, lay.sequencer, "yes" if lay.songs else "no"))
        for keyword, x, y, low, high, index, sprite, items in lay.lines:
            lines.append("      widget %d %d %d %d %d %d sprite %s items%s" % (
                KIND_CODES[keyword], x, y, low, high, index, quoted(sprite),
                "".join(" " + quoted(i) for i in items)))
    return lines


def category_blocks(category, path, out):
    """[(path, [(type name, lines)])] in dump order."""
    out.append((path, [(t.name, type_lines(t)) for t in category.types]))
    for sub in category.subs:
        category_blocks(sub, path + "/" + sub.name, out)
    return out


def model_blocks():
    out = []
    for c in catalogue():
        category_blocks(c, c.name, out)
    return out


def dump_text(blocks):
    lines = []
    count = 0
    for path, types in blocks:
        lines.append("category " + quoted(path))
        for _, type_block in types:
            lines += type_block
            count += 1
    lines.append("types %d" % count)
    return "\n".join(lines) + "\n"


def parse_dump(text):
    """The dump of corv-catalogue as [(path, [(type name, lines)])]."""
    blocks = []
    for line in text.splitlines():
        if line.startswith("category "):
            blocks.append((unquote(line[len("category "):]), []))
        elif line.startswith("  type "):
            blocks[-1][1].append((unquote(line[len("  type "):]), [line]))
        elif line.startswith("types "):
            continue
        else:
            blocks[-1][1][-1][1].append(line)
    return blocks


def unquote(text):
    assert text.startswith('"') and text.endswith('"'), text
    return text[1:-1].replace('\\"', '"').replace("\\\\", "\\")


def lines_match(model, built):
    if model == "    help *":
        return built.startswith('    help "{{\\\\b ') and built.endswith('\\\\par} "')
    return model == built


def compare(binary):
    built = parse_dump(subprocess.run([binary, "--dump"], capture_output=True, text=True, check=True).stdout)
    model = model_blocks()
    failures, untranscribed, unbuilt = [], [], []
    if [p for p, _ in built] != [p for p, _ in model]:
        failures.append("categories: built %s, model %s" % ([p for p, _ in built], [p for p, _ in model]))
    built_types = {p: dict(types) for p, types in built}
    compared = 0
    for path, types in model:
        here = built_types.get(path, {})
        model_names = [n for n, _ in types]
        built_names = [n for n, _ in dict(built).get(path, [])]
        both = [n for n in model_names if n in here]
        if both != [n for n in built_names if n in model_names]:
            failures.append("%s: order built %s, model %s" % (path, built_names, model_names))
        untranscribed += ["%s/%s" % (path, n) for n in built_names if n not in model_names]
        unbuilt += ["%s/%s" % (path, n) for n in model_names if n not in here]
        for name, lines in types:
            if name not in here:
                continue
            compared += 1
            mine, theirs = lines, here[name]
            if len(mine) != len(theirs) or not all(lines_match(a, b) for a, b in zip(mine, theirs)):
                failures.append("%s/%s differs:\n  model:\n%s\n  built:\n%s" % (
                    path, name, "\n".join("    " + l for l in mine), "\n".join("    " + l for l in theirs)))
    print("%d types compared; %d registered but not transcribed; %d transcribed but not registered"
          % (compared, len(untranscribed), len(unbuilt)))
    if unbuilt:
        print("not registered yet: " + ", ".join(unbuilt))
    if COMPLETE and (untranscribed or unbuilt):
        failures.append("the catalogue is complete: every type must be in both")
    for f in failures:
        print(f)
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--dump":
        sys.stdout.write(dump_text(model_blocks()))
        return 0
    if len(argv) == 3 and argv[1] == "--compare":
        return compare(argv[2])
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
