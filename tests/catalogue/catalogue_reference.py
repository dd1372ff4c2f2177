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
import difflib
import os
import re
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lcd_lists import LISTS as LCD_LISTS  # noqa: E402  (the label lists, made from their table)

# True once every category is transcribed and every type is built: then the
# model and the dump must hold the same types.
COMPLETE = True

class AnyHelp:
    """A help whose wording is the implementer's: any text in the rich-text
    frame, under the given title when the tables name one."""

    def __init__(self, title=None):
        self.title = title


ANY_HELP = AnyHelp()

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

    def label(self, keyword, text):
        """A static label whose place (position, min and max) the tables
        leave to the implementer: only its keyword, index 0 and its text
        are compared; the labels stand in the model's order."""
        return self.line(keyword, None, None, None, None, 0, text)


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
    t = c.add("mover").control(1, "on", "Make the mover moving...").control(2, "level", "Don't....")
    t.set_names("Mover", "Mover", "{{\\b Mover} \\par Kept so that patches that name it still read: no module is made of this type, and an instrument that calls it stops with a run error.\\par} ")
    t.int_parameter("Sampling Rate", 44100, 4000, 44100, 0)
    t.float_parameter("Resonance Freq", 3, 0.5, 10, 1).float_parameter("Q Factor", 0.1, 0.001, 10, 1)
    t.layout = Layout(70).line("SLIDER", 25, 4, 0, 127, 2, 120).line("CLEAR_SQUARE_BUTTON", 2, 15, 0, 1, 1)
    c.add("mult").set_names("Mult", "Mult", "{{\\b Mult} \\par Kept so that patches that name it still read: no module is made of this type, and an instrument that calls it stops with a run error.\\par} ").standard_pair()
    t = c.add("audio_send").control(1, "On/Off", "Switch the output on or off")
    t.layout = panel(58, AUDIO_OUT_PANEL)


def lcd_list(kind):
    """The label list of an LCD selector as its layout line stores it: the
    labels back to back (the quote characters are the text's, not the
    item's)."""
    labels, _ = LCD_LISTS[kind]
    return "".join(labels)


# The 25 tempo-sync divisions, three characters each, as the engine labels them.
DIVISIONS = "1/41/2  14/3  28/3  3  4  5  6  7  8  9 10 12 13 14 15 16 20 24 28 32 48 64"
DIVISION_COUNT = 25


def entry(c, name, display, controls, inlets, outlets, parameters, layout, help_text):
    """A type made by a creator, its short and long name the same; its
    parameters "pair" (the standard pair alone) or the whole list of
    (name, kind, default, min, max, flag)."""
    t = c.add(name)
    for control in controls:
        t.control(*control)
    t.set_names(display, display, help_text)
    t.inlets, t.outlets = list(inlets), list(outlets)
    if parameters == "pair":
        t.standard_pair()
    else:
        for p in parameters:
            (t.int_parameter if p[1] == "int" else t.float_parameter)(p[0], *p[2:])
    t.layout = layout
    t.creator = True
    return t


PAIR = (("Sampling Rate", "int", 44100, 4000, 44100, 0), ("Buffer Size", "int", 1024, 256, 4096, 0))


def generator(c, name, display, controls=(), inlets=(), outlets=("Output Signal",), parameters="pair",
              layout=None, help_text=None):
    return entry(c, name, display, controls, inlets, outlets, parameters, layout,
                 AnyHelp(display) if help_text is None else help_text)


def layout(width, lines, drop=None, labels=()):
    lay = Layout(width, drop)
    for line in lines:
        lay.line(*line)
    for keyword, text in labels:
        lay.label(keyword, text)
    return lay


EXCITER_PARAMETERS = PAIR + (("Stiffness", "float", 500, 1, 20000, 1), ("Strength", "float", 1, 0, 2, 1))
EXCITER_PANEL = (("MEDIUM_BLUE_KNOB", 5, 6, 0, 127, 1), ("MEDIUM_BLUE_KNOB", 5, 51, 0, 127, 2),
                 ("CLEAR_SQUARE_BUTTON", 58, 19, 0, 1, 3), ("SMALL_BLACK_KNOB", 10, 95, 0, 127, 4, 1),
                 ("SMALL_BLACK_KNOB", 55, 104, 0, 127, 5), ("SMALL_BLACK_KNOB", 55, 52, 0, 127, 6, 1),
                 ("WORD", 7, 44, 0, 127, 0, "stiffness"), ("WORD", 9, 89, 0, 127, 0, "strengh"),
                 ("WORD", 61, 41, 0, 127, 0, "trig"), ("WORD", 12, 128, 0, 127, 0, "mod1"),
                 ("WORD", 57, 128, 0, 127, 0, "mod2"), ("WORD", 57, 88, 0, 127, 0, "mod3"))
EXCITER_INLETS = ("Trig Signal", "Stiffness Modulation Signal", "Inverse Stiffness Modulation Signal",
                  "Strength Modulation Signal")


def chicken_head_dots(x, y):
    """The four position dots of a four-position chicken head at (x, y)."""
    return [("DOT", x, y, 0, 0, 0), ("DOT", x + 7, y - 4, 0, 0, 0), ("DOT", x + 14, y - 4, 0, 0, 0),
            ("DOT", x + 21, y, 0, 0, 0)]


def tone_wheel_panel():
    lines = [("MINI_CHICKEN_HEAD", 94, 55, 0, 3, 3), ("MINI_CHICKEN_HEAD", 94, 94, 0, 3, 4),
             ("SMALL_BLACK_KNOB", 94, 11, 0, 127, 1)]
    colours = {10: "BROWN", 11: "BROWN", 12: "WHITE", 13: "WHITE", 15: "WHITE", 18: "WHITE",
               14: "BLACK", 16: "BLACK", 17: "BLACK"}
    places = [(20, y) for y in (11, 33, 55, 77, 99)] + [(64, y) for y in (11, 33, 55, 77)]
    for index, (x, y) in zip(range(10, 19), places):
        lines.append((colours[index] + "_SQUARE_BUTTON", x, y, 0, 3, index))
    lines += chicken_head_dots(94, 55) + chicken_head_dots(94, 94)
    words = [(100, 37, "fine"), (95, 79, "switch"), (90, 118, "flute"), (108, 118, "reed")]
    feet = ["foot16", "foot513", "foot5", "foot4", "foot223", "foot2", "foot135", "foot113", "foot1"]
    words += [(0, y, f) for f, y in zip(feet[:5], (16, 38, 60, 82, 104))]
    words += [(44, y, f) for f, y in zip(feet[5:], (16, 38, 60, 82))]
    lines += [("WORD", x, y, 0, 0, 0, w) for x, y, w in words]
    return layout(142, lines)


def generators(c):
    generator(c, "constant", "Constant", parameters=(("Number of Const", "int", 1, 1, 10, 0),
                                                      ("Buffer Size", "int", 1024, 256, 4096, 0),
                                                      ("Ouput Value", "float", 1, -100000, 100000, 1)))
    generator(c, "lfo", "Lfo", [(1, "Frequency", "Set the Lfo frequency"), (2, "Wave Type", "Select the waveform")],
              layout=layout(76, (("SELECTOR4", 17, 7, 0, 3, 2), ("SMALL_BLACK_KNOB", 13, 68, 0, 127, 1),
                                 ("LED", 12, 55, 0, 1, 3, "red"), ("LED", 27, 55, 0, 1, 4, "red"),
                                 ("MINI_DIGIT", 9, 103, 0, 999, 5), ("TEXT", 7, 10, 0, 127, 0, "#"),
                                 ("TEXT", 7, 18, 0, 127, 0, "!"), ("TEXT", 7, 26, 0, 127, 0, "*"),
                                 ("TEXT", 7, 34, 0, 127, 0, "/"), ("WORD", 7, 42, 0, 127, 0, "wavetype"),
                                 ("WORD", 8, 92, 0, 127, 0, "frequency"), ("WORD", 43, 111, 0, 127, 0, "bpm"))))
    generator(c, "sync_lfo", "Sync Lfo",
              [(2, "Tempo Coarse", "Set the tempo coarse value"), (3, "Tempo Fine", "Set the tempo fine value"),
               (8, "Tempo", "Set the tempo value"), (1, "Clock Source", "Select the clock source"),
               (5, "Wave Type", "Set the wave type"), (7, "Pulse Width", "Set the pulse width"),
               (4, "Rate", "Set Lfo rate in steps"), (6, "Polarity", "Set polarity of signal"),
               (9, "Reset", "Reset Signal")],
              ["Sync Input", "Reset Input"], ["Sync Output", "Reset Output", "Signal Output"],
              layout=layout(90, (("SMALL_LCD_DECO_TEMPO", 33, 4, 0, 0, 0),
                                 ("SMALL_LCD_TEXT_SELECTOR", 38, 9, 0, 998, 2, lcd_list(7), 3),
                                 ("SMALL_LCD_TEXT_SELECTOR", 59, 9, 0, 9, 3, "0123456789", 1),
                                 ("SELECTOR2", 13, 3, 0, 2, 1), ("SELECTOR4", 13, 32, 0, 4, 5),
                                 ("SMALL_BLACK_KNOB", 25, 78, 0, 127, 7), ("SMALL_LCD_DECO3", 42, 32, 0, 0, 0, ""),
                                 ("SMALL_LCD_TEXT_SELECTOR", 47, 37, 0, 24, 4, DIVISIONS, 3),
                                 ("MINI_ROUNDED_BUTTON", 15, 110, 0, 2, 6), ("MINI_ROUNDED_BUTTON", 49, 110, 0, 1, 9)),
                            labels=[("WORD", w) for w in ("tempo", "ext", "int", "source", "wavetype", "pw", "steps",
                                                          "polarity", "reset")] +
                            [("TEXT", g) for g in "#!*$"]))
    exciter = layout(100, EXCITER_PANEL)
    generator(c, "plectre", "Plectrum",
              [(1, "Stiffness", "Set the stiffness of the plectre"), (2, "Strength", "Set the strength of the plectre"),
               (3, "Trig", "Trig the plectre"), (4, "Mod1", "Set the amount of variation of the stiffness"),
               (5, "Mod2", "Set the amount of variation of the inverse stiffness"),
               (6, "Mod3", "Set the amount of variation of the strength")],
              EXCITER_INLETS, parameters=EXCITER_PARAMETERS, layout=exciter)
    generator(c, "noise_mallet", "Noise Mallet",
              [(1, "Stiffness", "Set the stiffness of the Noise Mallet"),
               (2, "Strength", "Set the strength of the Noise Mallet"), (3, "Trig", "Trig the Noise Mallet"),
               (4, "Mod #1", "Set amount of variation of the stiffness"),
               (5, "mod #2", "Set amount of variation of the strength")],
              ("Trig Signal", "Stiffness Modulation Signal", "Strength Modulation Signal"), ["Output signal"],
              parameters=EXCITER_PARAMETERS,
              layout=layout(100, [line for i, line in enumerate(EXCITER_PANEL, 2) if i not in (7, 13)]))
    generator(c, "mallet", "Mallet",
              [(1, "Stiffness", "Set the stiffness of the mallet"), (2, "Strength", "Set the strength of the mallet"),
               (3, "Trig", "trig the mallet"), (4, "Mod #1", "Set amount of variation of the stiffness"),
               (5, "Mod #2", "Set amount of variation of the inverse stiffness"),
               (6, "Mod #3", "Set amount of variation of the strength")],
              EXCITER_INLETS, parameters=EXCITER_PARAMETERS, layout=exciter)
    t = generator(c, "noise_damper", "Noise Damper",
                  [(1, "Stiffness", "Set the stiffness of the Noise Damper"),
                   (2, "Strength", "Set the strength of the Noise Damper")],
                  ["Trig Signal"], ["Output signal"], parameters=EXCITER_PARAMETERS,
                  help_text="{{\\b Noise Damper} \\par TODO. \\par} ")
    t.flags.add("hidden")
    generator(c, "vco", "Vco",
              [(1, "Coarse", "Set the coarse frequency offset"), (2, "Fine", "Set the fine frequency offset"),
               (3, "Range", "Set the frequency range"), (4, "Wave Type", "Set the vco waveform"),
               (5, "Mod #1", "Set the amount of modulation #1"), (6, "Mod #2", "Set the amount of modulation #2"),
               (7, "Pulse Width", "Set the pulse width"), (8, "Pulse Width Modulation", "Set the pulse width modulation")],
              ["Frequency Modulation Input #1", "Frequency Modulation Input #2", "Pulse Width Modulation Input"],
              layout=layout(170, (("SELECTOR4", 131, 18, 0, 4, 4), ("SELECTOR5", 131, 62, 0, 5, 3),
                                  ("SMALL_BLACK_KNOB", 115, 104, 0, 127, 8), ("SMALL_BLACK_KNOB", 77, 59, 0, 127, 7),
                                  ("MINI_DIGIT", 10, 79, 0, 99999, 9), ("MEDIUM_BLUE_KNOB", 71, 17, 0, 127, 2),
                                  ("SMALL_BLACK_KNOB", 15, 94, 0, 127, 5, 1), ("SMALL_BLACK_KNOB", 65, 94, 0, 127, 6, 1),
                                  ("BIG_BLACK_KNOB", 5, 6, 0, 127, 1, 1)),
                            labels=[("WORD", w) for w in ("wavetype", "range", "upperpwm", "pw", "fine", "hz",
                                                          "coarse", "mod1", "mod2")] +
                            [("TEXT", g) for g in ("32", "16", "8", "4", "2", "!", "*", "$", "^", "~", "*")]))
    footages = ["16'", "5' 1/3", "8'", "4'", "2' 2/3", "2'", "1' 2/3", "1' 1/3", "1'"]
    generator(c, "tone_wheel", "Tone Wheel",
              [(1, "Fine", "Set the fine frequency offset"), (4, "Wave Type", "Set the Tone Wheel waveform"),
               (3, "Switch Quality", "Set the quality of the note switch")] +
              [(10 + i, f, "Set tone wheel to " + f) for i, f in enumerate(footages)],
              ["Gate Signal", "Pitch Signal"], layout=tone_wheel_panel())
    generator(c, "vcs", "Vcs",
              [(1, "Coarse", "Set the coarse frequency "), (2, "Fine", "Set the fine frequency "),
               (3, "Range", "Set the harmonic range"), (5, "Mod", "Set the amount of frequency modulation"),
               (6, "FM Mod", "Set the amount of FM modulation")],
              ["Frequency Modulation Input", "FM Input"],
              layout=layout(142, (("SMALL_BLACK_KNOB", 80, 50, 0, 127, 3), ("MINI_DIGIT", 10, 79, 0, 99999, 9),
                                  ("MINI_DIGIT", 81, 79, 0, 99, 10), ("SMALL_BLACK_KNOB", 80, 17, 0, 127, 2),
                                  ("SMALL_BLACK_KNOB", 80, 104, 0, 127, 6), ("SMALL_BLACK_KNOB", 24, 94, 0, 127, 5, 1),
                                  ("BIG_BLACK_KNOB", 5, 6, 0, 127, 1, 1), ("WORD", 85, 9, 0, 0, 0, "fine"),
                                  ("WORD", 107, 87, 0, 0, 0, "hz"), ("WORD", 69, 87, 0, 0, 0, "x"),
                                  ("WORD", 0, 9, 0, 0, 0, "coarse"), ("WORD", 83, 42, 0, 0, 0, "range"),
                                  ("WORD", 26, 128, 0, 0, 0, "mod1"), ("WORD", 87, 128, 0, 0, 0, "fm"))))
    generator(c, "noise", "Noise")
    generator(c, "player", "Player",
              [(1, "On/Off", "Switch the player on/off"), (2, "Off", "Turn the player off"),
               (3, "Loop", "Loop the sample played by the player"), (4, "Volume", "Change the volume of the player"),
               (13, "Preload", "Preload the sound in memory"), (11, "Trig source", "Change the player trigger source")],
              ["Input Trig Signal"], ["Output Left Signal", "Output Right Signal"],
              parameters=(("Buffer Size", "int", 1024, 256, 4096, 0),),
              layout=layout(98, (("TEXT", 0, 6, 0, 127, 5, "empty" + "_" * 14),
                                 ("SMALL_BLACK_KNOB", 0, 17, 0, 127, 4, 1),
                                 ("INTELLIGENT_EJECT_BUTTON", 43, 37, 0, 1, 12, "load"),
                                 ("PLAY_ROUNDED_BUTTON", 43, 60, 0, 3, 1), ("STOP_ROUNDED_BUTTON", 43, 83, 0, 1, 2),
                                 ("LOOP_ROUNDED_BUTTON", 43, 106, 0, 3, 3), ("LED", 22, 95, 0, 1, 8, "red"),
                                 ("LED", 22, 105, 0, 1, 9, "red"), ("LED", 22, 115, 0, 1, 6, "red"),
                                 ("LED", 22, 125, 0, 1, 7, "red"), ("SELECTOR3", 17, 65, 0, 0, 11),
                                 ("MINI_ROUNDED_BUTTON", 65, 17, 0, 3, 13)), drop=12,
                            labels=[("WORD", w) for w in ("volume", "gate", "trig", "none", "mono", "stereo", "8",
                                                          "1", "6", "preload")]))
    generator(c, "flute_resonator", "Flute",
              [(1, "Sharpness", "Changes the vortex strength at the labium"),
               (2, "Noise", "Changes the turbulence noise source strength"),
               (4, "Labium", "Changes the horizontal labium position"), (7, "Tone", "Changes the tone")],
              ["Gate Signal", "Input Driving Pressure", "Input Pitch Signal"],
              layout=layout(94, (("MEDIUM_BLUE_KNOB", 14, 6, 0, 127, 2), ("MEDIUM_BLUE_KNOB", 14, 53, 0, 127, 1),
                                 ("SMALL_BLACK_KNOB", 7, 103, 0, 127, 7), ("SMALL_BLACK_KNOB", 38, 103, 0, 127, 4),
                                 ("WORD", 24, 43, 0, 127, 0, "noise"), ("WORD", 18, 92, 0, 127, 0, "sharpness"),
                                 ("WORD", 12, 129, 0, 127, 0, "tone"), ("WORD", 40, 129, 0, 127, 0, "labium"))))
    generator(c, "organ", "Organ",
              [(2, "Noise", "Changes the turbulence noise source strength"),
               (4, "Labium", "Changes the horizontal labium position"), (11, "Tone", "Changes the tone")],
              ["gate signal", "input driving pressure", "input pitch signal"], ["output signal"],
              layout=layout(74, (("MEDIUM_BLUE_KNOB", 9, 6, 0, 127, 2), ("MEDIUM_BLUE_KNOB", 9, 53, 0, 127, 11),
                                 ("SMALL_BLACK_KNOB", 15, 103, 0, 127, 4), ("WORD", 19, 43, 0, 127, 0, "noise"),
                                 ("WORD", 21, 91, 0, 127, 0, "tone"), ("WORD", 17, 129, 0, 127, 0, "labium"))))


MODAL_PANEL = (("MEDIUM_BLUE_KNOB", 14, 4, 0, 127, 1), ("MEDIUM_BLUE_KNOB", 14, 50, 0, 127, 3),
               ("SMALL_BLACK_KNOB", 6, 96, 0, 127, 6, 1), ("SMALL_BLACK_KNOB", 41, 105, 0, 127, 4),
               ("WORD", 24, 41, 0, 127, 0, "amp"), ("WORD", 22, 88, 0, 127, 0, "decay"),
               ("WORD", 10, 129, 0, 127, 0, "mod"), ("WORD", 37, 129, 0, 127, 0, "dampfrq"))
BOWED_PANEL = (("MEDIUM_BLUE_KNOB", 5, 4, 0, 127, 1), ("MEDIUM_BLUE_KNOB", 5, 50, 0, 127, 3),
               ("SMALL_BLACK_KNOB", 10, 96, 0, 127, 6, 1), ("SMALL_BLACK_KNOB", 55, 105, 0, 127, 4),
               ("SMALL_BLACK_KNOB", 55, 6, 0, 127, 7), ("SMALL_BLACK_KNOB", 55, 39, 0, 127, 8),
               ("SMALL_BLACK_KNOB", 55, 71, 0, 127, 9), ("WORD", 15, 42, 0, 127, 0, "amp"),
               ("WORD", 12, 88, 0, 127, 0, "decay"), ("WORD", 15, 129, 0, 127, 0, "mod"),
               ("WORD", 51, 129, 0, 127, 0, "dampfrq"), ("WORD", 57, 31, 0, 127, 0, "force"),
               ("WORD", 53, 64, 0, 127, 0, "velocity"), ("WORD", 57, 96, 0, 127, 0, "noise"))
BOWED_CONTROLS = ((3, "Decay", "Set the damping of the filters"),
                  (4, "Damp/Freq", "Set the augmentation of the damping versus frequency"),
                  (1, "Amp", "Set the amplitude"), (7, "Force", "Set the bow force"),
                  (8, "Velocity", "Set the bow velocity"), (6, "Mod", "Set the pitch modulation"),
                  (9, "Noise", "Set the amount of noise"))
# Parameters after the standard pair: (name, kind, default, min, max), all flag 1.
STRING_PARAMETERS = (("Length (m)", "float", 1, 0.01, 1000), ("Frequency (Hz)", "float", 261.62, 1, 10000),
                     ("Decay", "float", 10, 0.1, 1000), ("Inharmonicity", "float", 0, 0, 0.1),
                     ("Number of Modes", "int", 11, 1, 50), ("Excitation Point (m)", "float", 0.2, 0, 1000),
                     ("Listening Point (m)", "float", 0.2, 0, 1000))


def bar_parameters(length, modes_name, modes, point, suffix):
    return (("Length (m)", "float", length, 0.01, 1000), ("Frequency (Hz)", "float", 261.62, 1, 10000),
            ("Decay", "float", 10, 0.1, 1000), (modes_name, "int", modes, 1, 50),
            ("Excitation Point%s (m)" % suffix, "float", point, 0, 1000),
            ("Listening Point%s (m)" % suffix, "float", point, 0, 1000))


BEAM_PARAMETERS = bar_parameters(1.2, "Number Of Modes", 25, 0.3, "-x")
MARIMBA_PARAMETERS = bar_parameters(1, "Number of Modes", 11, 0.3, "")
BOWED_BAR_PARAMETERS = bar_parameters(1, "Number of Modes", 11, 0.2, "")
SURFACE_PARAMETERS = (("Length (m)", "float", 1.2, 0.01, 1000), ("Width (m)", "float", 1, 0.01, 1000),
                      ("Frequency (Hz)", "float", 261.62, 1, 10000), ("Decay", "float", 10, 0.1, 1000),
                      ("Number of Modes", "int", 25, 1, 50), ("Excitation Point-x (m)", "float", 0.3, 0, 1000),
                      ("Excitation Point-y (m)", "float", 0.25, 0, 1000),
                      ("Listening Point-x (m)", "float", 0.3, 0, 1000),
                      ("Listening Point-y (m)", "float", 0.25, 0, 1000))
DAMP_FREQ = "Set the augmentation of the damping versus frequency"
STRUCK = (("string", "String", "Set the decay time", DAMP_FREQ, STRING_PARAMETERS),
          ("beam", "Beam", "Set the decay time", DAMP_FREQ, BEAM_PARAMETERS),
          ("marimba", "Marimba", "Set the damping of the filters", DAMP_FREQ, MARIMBA_PARAMETERS),
          ("membrane", "Membrane", "Set the damping of the filters", DAMP_FREQ, SURFACE_PARAMETERS),
          ("plate", "Plate", "Set the damping of the filters", "set the augmentation of the damping versus frequency",
           SURFACE_PARAMETERS))
BOWED = (("bowed_string", "Bowed String", STRING_PARAMETERS), ("bowed_beam", "Bowed Beam", BOWED_BAR_PARAMETERS),
         ("bowed_marimba", "Bowed Marimba", BOWED_BAR_PARAMETERS),
         ("bowed_membrane", "Bowed Membrane", SURFACE_PARAMETERS), ("bowed_plate", "Bowed Plate", SURFACE_PARAMETERS))


def modal(c, name, display, controls, inlets, parameters, lines, width):
    t = c.add(name)
    for control in controls:
        t.control(*control)
    t.set_names(display, display, ANY_HELP)
    t.outlets, t.inlets = ["Output Signal"], list(inlets)
    t.standard_pair()
    for p_name, kind, default, low, high in parameters:
        if kind == "int":
            t.int_parameter(p_name, default, low, high, 1)
        else:
            t.float_parameter(p_name, default, low, high, 1)
    t.layout = panel(width, lines)
    t.creator = True


def resonators(c):
    for name, display, parameters in (
            ("tube", "Tube", (("Radius (m)", 0.01, 0.0001, 1), ("Length (m)", 1, 0.01, 1000))),
            ("tube4", "Tube4", (("Radius Tube 1 (m)", 0.01, 0.001, 1), ("Length Tube 1 (m)", 0.5, 0.1, 1000))
             + tuple(p for k in (2, 3, 4) for p in (("Radius Tube %d (m)" % k, 0.01, 0.001, 1),
                                                     ("Length Tube %d (m)" % k, 0.5, 0.01, 1000))))):
        t = c.add(name).control(1, "decay", "changes the damping coefficient in tubes")
        t.set_names(display, display, ANY_HELP)
        t.inlets, t.outlets = ["Input Signal"], ["Output Signal"]
        t.standard_pair()
        for parameter in parameters:
            t.float_parameter(*parameter, 1)
        t.int_parameter("Ending Type", 1, 0, 1, 1)
        t.layout = Layout(70).line("MEDIUM_BLUE_KNOB", 6, 30, 0, 127, 1).line("WORD", 15, 70, 0, 1, 0, "decay")
        t.creator = True
    t = c.add("multi_mode").set_names("", "", "{{\\b Multi Mode} \\par The bank of damped resonant modes that string, beam, marimba, membrane and plate are made of. Only those types make it: use one of them.\\par} ")
    t.flags.add("hidden")
    for control in ((3, "decay", "set the damping of the filters"), (4, "damp/freq", DAMP_FREQ.lower()),
                    (1, "amp", "set the amplitude"), (6, "mod", "set the pitch modulation")):
        t.control(*control)
    t.layout = panel(85, MODAL_PANEL)
    t.creator = True
    t = c.add("fork").set_names("Fork", "Fork", AnyHelp("Fork"))
    t.flags.add("hidden")
    t.outlets = ["output signal"]
    t.inlets = ["input damper signal", "input force signal", "input pitch signal", "input fine pitch signal",
                "input noise pitch signal"]
    t.standard_pair()
    t.creator = True
    for name, display, decay_tip, damp_tip, parameters in STRUCK:
        modal(c, name, display, ((3, "Decay", decay_tip), (4, "Damp/Freq", damp_tip), (1, "Amp", "Set the amplitude"),
                                 (6, "Mod", "Set the pitch modulation")),
              ("Input Damper Signal", "Input Force Signal", "Input Pitch Signal"), parameters, MODAL_PANEL, 85)
    t = c.add("bowed_multi_mode")
    for index, name, tip in BOWED_CONTROLS:
        t.control(index, name.lower(), tip[0].lower() + tip[1:])
    t.set_names("Bowed Multi Mode", "Bowed Multi Mode", AnyHelp("Bowed Multi mode"))
    t.layout = panel(103, BOWED_PANEL)
    t.flags.add("hidden")
    t.creator = True
    for name, display, parameters in BOWED:
        modal(c, name, display, BOWED_CONTROLS, ("Input Bow Velocity Signal", "Input Bow Force Signal",
                                                 "Input Pitch Signal"), parameters, BOWED_PANEL, 103)


VARIABLE_FILTER_PANEL = (
    ("MEDIUM_BLUE_KNOB", 14, 6, 0, 127, 1), ("MEDIUM_BLUE_KNOB", 14, 51, 0, 127, 2),
    ("MINI_ROUNDED_BUTTON", 66, 98, 0, 2, 5), ("SMALL_BLACK_KNOB", 7, 95, 0, 127, 3, 1),
    ("SMALL_BLACK_KNOB", 38, 95, 0, 127, 4, 1), ("WORD", 16, 43, 0, 127, 0, "cutofffrq"),
    ("WORD", 15, 89, 0, 127, 0, "resonance"), ("WORD", 10, 129, 0, 127, 0, "mod1"),
    ("WORD", 41, 129, 0, 127, 0, "mod2"), ("WORD", 67, 112, 0, 127, 0, "inv"))
ONE_KNOB_PANEL = (("MEDIUM_BLUE_KNOB", 5, 6, 0, 127, 1), ("WORD", 8, 43, 0, 127, 0, "cutofffrq"))
TWO_KNOB_PANEL = (("MEDIUM_BLUE_KNOB", 5, 6, 0, 127, 1), ("MEDIUM_BLUE_KNOB", 5, 51, 0, 127, 2),
                  ("WORD", 8, 43, 0, 127, 0, "cutofffrq"), ("WORD", 8, 89, 0, 127, 0, "resonance"))
COMB_PANEL = (
    ("SELECTOR5", 106, 62, 0, 5, 3), ("SMALL_BLACK_KNOB", 95, 104, 0, 127, 7), ("MINI_DIGIT", 10, 79, 0, 99999, 9),
    ("MEDIUM_BLUE_KNOB", 89, 14, 0, 127, 2), ("SMALL_BLACK_KNOB", 15, 94, 0, 127, 5, 1),
    ("SMALL_BLACK_KNOB", 55, 94, 0, 127, 6, 1), ("BIG_BLACK_KNOB", 5, 6, 0, 127, 1, 1),
    ("WORD", 99, 54, 0, 127, 0, "range"), ("WORD", 92, 128, 0, 127, 0, "feedback"),
    ("WORD", 100, 6, 0, 127, 0, "fine"), ("WORD", 65, 87, 0, 127, 0, "hz"), ("WORD", 0, 9, 0, 127, 0, "coarse"),
    ("WORD", 17, 128, 0, 127, 0, "mod1"), ("WORD", 57, 128, 0, 127, 0, "mod2"), ("TEXT", 93, 92, 0, 127, 0, 32),
    ("TEXT", 93, 85, 0, 127, 0, 16), ("TEXT", 98, 79, 0, 127, 0, 8), ("TEXT", 98, 73, 0, 127, 0, 4),
    ("TEXT", 98, 66, 0, 127, 0, 2))
LOWPASS1_HELP = ("{{\\b Lowpass1}  \\par First order lowpass filter (-6 db/octave).  This filter attenuates \\par "
                 "frequency components above a {\\i cutoff frequency }.  The input is the \\par signal to be "
                 "filtered, the output is the filtered signal. \\par The cutoff frequency is set using the knob "
                 "on the front panel. \\par} ")


def panel(width, lines):
    layout = Layout(width)
    for line in lines:
        layout.line(*line)
    return layout


def variable_filter(c, name, display, title, outlet, frequency, resonance_min, bandpass):
    t = c.add(name)
    what = "Center Frequency" if bandpass else "Cutoff Frequency"
    if bandpass:
        tips = ("Set the center frequency", "Set the bandwidth", "Set the gain for the first frequency modulation",
                "Set the gain for the second frequency modulation", "Invert the modulation signal")
    else:
        tips = ("Set the cutoff frequency", "Set the resonance of the filter", "Set the rate of modulation input #1",
                "Set the rate of modulation input #2",
                "Inverts the modulation signal" if name == "vlowpass4" else "Invert the modulation signal")
    for index, (control, tip) in enumerate(zip((what, "Resonance", "Mod #1", "Mod #2", "Inverter"), tips), 1):
        t.control(index, control, tip)
    t.set_names(display, display, AnyHelp(title))
    t.inlets = (["Input Signal", "Center Frequency Modulation #1", "Center Frequency Modulation #2"] if bandpass
                else ["Input Signal", "Cutoff Modulation Input #1", "Cutoff Modulation Input #2"])
    t.outlets = [outlet]
    t.standard_pair().float_parameter(frequency, 500, 1, 20000, 1).float_parameter("Resonance", 1, resonance_min, 50, 1)
    t.layout = panel(94, VARIABLE_FILTER_PANEL)
    t.creator = True


def fixed_filter(c, name, display, title, resonance, controls, lines, help_text=None):
    t = c.add(name)
    for control in controls:
        t.control(*control)
    t.set_names(display, display, help_text or AnyHelp(title))
    t.inlets, t.outlets = ["Input Signal"], ["Output Signal"]
    t.standard_pair().float_parameter("Center Frequency (Hz)" if name == "bandpass2" else "Cutoff Frequency (Hz)",
                                      500, 1, 20000, 1)
    if resonance:
        t.float_parameter("Resonance", 1, resonance[0], resonance[1], 1)
    t.layout = panel(70, lines)
    t.creator = True


def filters(c):
    variable_filter(c, "vlowpass2", "VLowpass 2", None, "Output Signal", "Cutoff Frequency (Hz)", 0.001, False)
    variable_filter(c, "vhighpass2", "VHighpass 2", None, "Output Signal", "Cutoff Frequency (Hz)", 0.001, False)
    variable_filter(c, "vlowpass4", "VLowpass 4", None, "Output Filtered Signal", "Cutoff Frequency (Hz)", 0.001,
                    False)
    fixed_filter(c, "bandpass2", "Bandpass 2", "Bandpass2", (0.01, 50),
                 [(1, "Center Frequency", "Set the cutoff frequency"), (2, "Resonance", "Set the bandwidth")],
                 TWO_KNOB_PANEL)
    fixed_filter(c, "lowpass1", "Lowpass 1", "Lowpass1", None, [(1, "Cutoff Frequency", "Set the cutoff frequency")],
                 ONE_KNOB_PANEL, LOWPASS1_HELP)
    fixed_filter(c, "lowpass2", "Lowpass 2", "Lowpass2", (0.01, 20),
                 [(1, "Cutoff Frequency", "Set the cutoff frequency"), (2, "Resonance", "Set the Q-factor")],
                 TWO_KNOB_PANEL)
    s = c.add("sbandpass2").set_names("SBandpass 2", "SBandpass 2", AnyHelp("Sbandpass2"))
    s.inlets, s.outlets = ["Input Signal"], ["Output Signal"]
    s.standard_pair().float_parameter("Center Frequency (Hz)", 500, 1, 20000, 1).float_parameter(
        "Resonance", 1, 0.01, 50, 1)
    s.creator = True
    fixed_filter(c, "highpass1", "Highpass 1", "Highpass1", None, [(1, "Cutoff Frequency", "Set the cutoff frequency")],
                 ONE_KNOB_PANEL)
    variable_filter(c, "vbandpass2", "VBandpass 2", "VBandpass2", "Output Signal", "Center Frequency (Hz)", 0.01, True)
    comb = c.add("comb")
    for control in ((1, "Coarse", "Set coarse tuning of the base frequency"),
                    (2, "Fine", "Set fine tuning of the base frequency"), (3, "Range", "Set the range of the base frequenc"),
                    (5, "Mod #1", "Set the modulation amplitude #1"), (6, "Mod #2", "Set the modulation amplitude #2"),
                    (7, "Feedback", "Change the feedback in the delay line")):
        comb.control(*control)
    comb.set_names("Comb", "Comb", AnyHelp("Comb Filter"))
    comb.inlets = ["Input Signal", "Frequency Modulation Input #1", "Frequency Modulation Input #2"]
    comb.outlets = ["Output Signal"]
    comb.standard_pair()
    comb.layout = panel(150, COMB_PANEL)
    comb.creator = True


# The decibel scale of the slider panel: per mark its dark tick y, label y,
# label words from the left (the last, "db", at x 15, each word 5 further
# left) and the light tick y after it.
DB_MARKS = ((20, 17, ["6", "db"], 32), (44, 41, ["0", "db"], 54), (62, 59, ["minus", "6", "db"], 71),
            (85, 82, ["minus", "2", "0", "db"], 98), (103, 100, ["minus", "6", "0", "db"], None))
KNOB_PANEL = (("MEDIUM_BLUE_KNOB", 9, 44, 0, 127, 1), ("PINK_AREA", 44, 39, 0, 1, 2),
              ("WORD", 15, 90, 0, 0, 0, "amount"), ("WORD", 39, 79, 0, 0, 0, "6"), ("WORD", 44, 79, 0, 0, 0, "db"),
              ("WORD", 42, 40, 0, 0, 0, "0"), ("WORD", 47, 40, 0, 0, 0, "db"), ("WORD", 17, 35, 0, 0, 0, "minus"),
              ("WORD", 21, 35, 0, 0, 0, "6"), ("WORD", 26, 35, 0, 0, 0, "db"), ("WORD", 0, 79, 0, 0, 0, "minus"),
              # -60 dB: the words 5 apart as on the slider's scale (the minus and the 6 once shared x 0)
              ("WORD", 5, 79, 0, 0, 0, "6"), ("WORD", 10, 79, 0, 0, 0, "0"), ("WORD", 15, 79, 0, 0, 0, "db"))
GAINS = (("gain", "Gain", [39], [62]), ("gain2", "Gain2", [29, 71], [52, 94]),
         ("gain3", "Gain3", [19, 56, 93], [42, 81, 116]), ("gain4", "Gain4", [9, 41, 73, 105], [32, 64, 96, 128]))
ADSR_PANEL = (
    [("SMALL_BLACK_KNOB", 12, y, 0, 127, i) for i, y in enumerate((9, 41, 73, 105), 1)]
    + [("LED", 35, 9, 0, 1, 11, "red"), ("LED", 35, 40, 0, 1, 12, "red"), ("LED", 35, 71, 0, 0, 13, "red"),
       ("LED", 35, 102, 0, 0, 14, "red"), ("WORD", 14, 32, 0, 0, 0, "attack"), ("WORD", 15, 64, 0, 0, 0, "decay"),
       ("WORD", 14, 96, 0, 0, 0, "sustain"), ("WORD", 13, 128, 0, 0, 0, "release"), ("SELECTOR2", 69, 99, 0, 2, 5),
       ("WORD", 56, 101, 0, 0, 0, "lin"), ("WORD", 56, 107, 0, 0, 0, "exp")])
VADSR_PANEL = (
    [("SMALL_BLACK_KNOB", 42, y, 0, 127, i) for i, y in enumerate((9, 41, 73, 105), 1)]
    + [("SMALL_BLACK_KNOB", 7, y, 0, 127, i) for i, y in enumerate((9, 41, 73, 105), 6)]
    + [("LED", 65, 9, 0, 1, 11, "red"), ("LED", 65, 40, 0, 1, 12, "red"), ("LED", 65, 71, 0, 0, 13, "red"),
       ("LED", 65, 102, 0, 0, 14, "red"), ("WORD", 44, 32, 0, 0, 0, "attack"), ("WORD", 45, 64, 0, 0, 0, "decay"),
       ("WORD", 44, 96, 0, 0, 0, "sustain"), ("WORD", 43, 128, 0, 0, 0, "release")]
    + [("WORD", 12, y, 0, 0, 0, "mod") for y in (32, 64, 96, 128)]
    + [("SELECTOR2", 96, 99, 0, 2, 5), ("WORD", 83, 101, 0, 0, 0, "lin"), ("WORD", 83, 107, 0, 0, 0, "exp")])
ADAR_PANEL = (("SMALL_BLACK_KNOB", 22, 58, 0, 127, 1), ("SMALL_BLACK_KNOB", 22, 90, 0, 127, 4),
              ("SELECTOR2", 16, 31, 0, 3, 20), ("LED", 29, 15, 0, 1, 11, "red"), ("WORD", 24, 81, 0, 0, 0, "attack"),
              ("WORD", 25, 113, 0, 0, 0, "decay"), ("WORD", 5, 32, 0, 0, 0, "ad"), ("WORD", 5, 40, 0, 0, 0, "ar"),
              ("SELECTOR2", 53, 31, 0, 2, 5), ("WORD", 38, 32, 0, 0, 0, "lin"), ("WORD", 38, 40, 0, 0, 0, "exp"))
VADAR_PANEL = (("SMALL_BLACK_KNOB", 42, 58, 0, 127, 1), ("SMALL_BLACK_KNOB", 42, 90, 0, 127, 4),
               ("SMALL_BLACK_KNOB", 7, 58, 0, 127, 6), ("SMALL_BLACK_KNOB", 7, 90, 0, 127, 9),
               ("SELECTOR2", 16, 31, 0, 3, 20), ("LED", 29, 15, 0, 1, 11, "red"),
               ("WORD", 44, 81, 0, 0, 0, "attack"), ("WORD", 45, 113, 0, 0, 0, "decay"),
               ("WORD", 12, 81, 0, 0, 0, "mod"), ("WORD", 12, 113, 0, 0, 0, "mod"), ("WORD", 5, 32, 0, 0, 0, "ad"),
               ("WORD", 5, 42, 0, 0, 0, "ar"), ("SELECTOR2", 53, 31, 0, 2, 5), ("WORD", 38, 32, 0, 0, 0, "lin"),
               ("WORD", 38, 40, 0, 0, 0, "exp"))
LIN_EXP = (5, "Lin/Exp", "Switch between linear and exponential curve")
CURVE = (5, "Linear / Exponential", "Set the curve type")


def slider_panel():
    layout = Layout(72).line("SLIDER", 32, 4, 0, 127, 1, 120).line("PINK_AREA", 10, 39, 0, 1, 2)
    layout.word(29, 126, "amount")
    for dark, label_y, words, light in DB_MARKS:
        layout.line("DARK_TICK", 26, dark, 0, 0, 0)
        for k, word in enumerate(words):
            layout.word(15 - 5 * (len(words) - 1 - k), label_y, word)
        if light is not None:
            layout.line("LIGHT_TICK", 26, light, 0, 0, 0)
    assert len(layout.lines) + 1 == 28
    return layout


def envelope(c, name, display, modulation_inlets, stages, controls, lines, width):
    t = c.add(name)
    for control in controls:
        t.control(*control)
    t.set_names(display, display, ANY_HELP)
    t.inlets = ["Input Trig Signal"] + modulation_inlets
    t.outlets = ["Ouput Envelope Signal"]
    t.standard_pair()
    for stage in stages:
        if stage == "Sustain (v)":
            t.float_parameter(stage, 1, 0, 1, 1)
        else:
            t.float_parameter(stage, 0.1, 0.01, 10, 1)
    t.layout = panel(width, lines)
    t.creator = True


def envelopes(c):
    for name, display in (("volume", "Volume"), ("slider", "Slider"), ("knob", "Knob")):
        t = c.add(name).control(1, "Volume", "Set the volume").set_names(display, display, ANY_HELP)
        t.inlets, t.outlets = ["Input Signal"], ["Output Signal"]
        t.standard_pair().float_parameter("Gain", 0, 0, 2, 1)
        t.layout = panel(73, KNOB_PANEL) if name == "knob" else slider_panel()
        t.creator = True
    t = c.add("lin_gain").control(1, "Gain", "Set the gain").set_names("Lin Gain", "Lin Gain", ANY_HELP)
    t.inlets, t.outlets = ["Input Signal"], ["Output Signal"]
    t.standard_pair().float_parameter("Min", 0, -100, 100, 1).float_parameter("Max", 1, -100, 100, 1)
    t.layout = Layout(57).line("SLIDER", 13, 4, 0, 127, 1, 120).word(10, 126, "amount")
    t.creator = True
    for name, display, knobs, words in GAINS:
        t = c.add(name)
        channels = len(knobs)
        for k in range(1, channels + 1):
            if channels == 1:
                t.control(1, "Gain", "Set the gain")
            else:
                t.control(2 * k - 1, "Gain #%d" % k, ("set the gain #%d" if name == "gain2" else "Set the gain #%d") % k)
        t.set_names(display, display, ANY_HELP)
        if channels == 1:
            t.inlets, t.outlets = ["Input Signal"], ["Output Signal"]
        else:
            t.inlets = ["Input Signal #%d" % k for k in range(1, channels + 1)]
            t.outlets = ["Output Signal #%d" % k for k in range(1, channels + 1)]
        t.standard_pair().int_parameter("Smooth", 0, 0, 1, 1)
        layout = Layout(70)
        for k, y in enumerate(knobs):
            layout.line("SMALL_BLACK_KNOB", 12, y, 0, 127, 2 * k + 1)
        for y in words:
            layout.word(12, y, "amount")
        t.layout = layout
        t.creator = True
    adsr_controls = [(1, "Attack", "Set attack parameter"), (2, "Decay", "Set decay parameter"),
                     (3, "Sustain", "Set sustain parameter"), (4, "Release", "Set release parameter")]
    adsr_stages = ["Attack (s)", "Decay (s)", "Sustain (v)", "Release (s)"]
    envelope(c, "adsr", "Adsr", [], adsr_stages, adsr_controls + [CURVE], ADSR_PANEL, 100)
    envelope(c, "vadsr", "Vadsr", ["Input Attack Modulation Signal", "Input Decay Modulation Signal",
                                   "Input Sustain Modulation Signal", "Input Release Modulation Signal"], adsr_stages,
             adsr_controls + [(6, "Attack Modulation", "Set the attack modulation gain"),
                              (7, "Decay  Modulation", "Set the decay modulation gain"),
                              (8, "Sustain Modulation", "Set the sustain modulation gain"),
                              (9, "Release Modulation", "Set the release modulation gain"), LIN_EXP],
             VADSR_PANEL, 127)
    adar_controls = [(1, "Attack", "Set attack parameter"), (4, "Release", "Set release parameter"),
                     (20, "Mode", "Switch the mode of operation between AD and AR")]
    envelope(c, "adar", "Adar", [], ["Attack (s)", "Release (s)"], adar_controls + [CURVE], ADAR_PANEL, 90)
    envelope(c, "vadar", "Vadar", ["Input Attack Modulation Signal", "Input Relase Modulation Signal"],
             ["Attack (s)", "Release (s)"],
             adar_controls + [(6, "Attack Modulation", "Set the attack modulation gain"),
                              (9, "Release Modulation", "Set the release modulation gain"), LIN_EXP],
             VADAR_PANEL, 90)
    t = c.add("rms").set_names("Rms", "Rms", ANY_HELP)
    t.inlets, t.outlets = ["Input Signal"], ["Output Signal"]
    t.standard_pair().float_parameter("Cutoff Frequency (Hz)", 10, 0.2, 100, 1)
    t.creator = True
    t = c.add("pr").set_names("Pr", "Polar to rectangular", ANY_HELP)
    t.inlets, t.outlets = ["Input Signal"], ["Cos of Input Signal", "Sin of Input Signal"]
    t.standard_pair()
    t = c.add("portamento").control(1, "On/Off", "Switch the portamento on/off").control(
        2, "Glide", "Set the portamento integration time").set_names("Portamento", "Portamento", ANY_HELP)
    t.inlets, t.outlets = ["Trig Signal", "Input Signal"], ["Output Signal"]
    t.standard_pair().float_parameter("Glide Time (s)", 0.1, 0.01, 10, 1)
    t.layout = panel(64, (("CLEAR_RECTANGULAR_BUTTON", 5, 61, 0, 2, 1), ("MEDIUM_BLUE_KNOB", 2, 6, 0, 127, 2),
                          ("WORD", 12, 46, 0, 0, 0, "glide"), ("WORD", 10, 82, 0, 0, 0, "onoff")))
    t.creator = True
    t = c.add("vca").set_names("Vca", "Vca", ANY_HELP)
    t.inlets, t.outlets = ["Input Signal #1", "Input Signal #2"], ["Output Signal"]
    t.standard_pair()
    t.creator = True


def effect(c, name, display, controls=(), inlets=("Input Signal",), outlets=("Output Signal",), floats=(),
           lay=None, title=None, help_text=None, parameters=None):
    """An effect type: the standard pair then its floats (flag 1 each)
    unless parameters lists the whole list."""
    if parameters is None:
        parameters = PAIR + tuple((f[0], "float") + tuple(f[1:]) + (1,) for f in floats)
    return entry(c, name, display, controls, inlets, outlets, parameters, lay,
                 AnyHelp(title or display.rstrip()) if help_text is None else help_text)


def digit_words(number, x):
    """The WORD lines of a scale label: "minus" for a sign, then one word per
    digit, 5 pixels apart from x on."""
    text = str(number)
    words = (["minus"] + list(text[1:])) if text.startswith("-") else list(text)
    return [(x + 5 * i, w) for i, w in enumerate(words)]


def gain_scale(gain_x, end_word, end_x, tick_x, db_x):
    lines = [("WORD", gain_x, 126, 0, 1, 0, "gain"), ("WORD", end_x, 126, 0, 0, 0, end_word)]
    marks = ((20, ["6"]), (44, ["0"]), (62, ["minus", "6"]), (85, ["minus", "2", "0"]), (103, ["minus", "6", "0"]))
    light = (32, 54, 71, 98)
    for i, (y, words) in enumerate(marks):
        lines.append(("DARK_TICK", tick_x, y, 0, 0, 0))
        words = words + ["db"]
        for j, w in enumerate(words):
            lines.append(("WORD", db_x - 5 * (len(words) - 1 - j), y - 3, 0, 0, 0, w))
        if i < 4:
            lines.append(("LIGHT_TICK", tick_x, light[i], 0, 0, 0))
    return lines


def compressor_panel():
    lines = [("SLIDER", 32, 4, 0, 127, 1, 120), ("SLIDER", 87, 4, 0, 127, 2, 120),
             ("MEDIUM_BLUE_KNOB", 180, 10, 0, 127, 3), ("MEDIUM_BLUE_KNOB", 225, 10, 0, 127, 4),
             ("SMALL_BLACK_KNOB", 185, 60, 0, 127, 6), ("SMALL_BLACK_KNOB", 230, 60, 0, 127, 7),
             ("MINI_ROUNDED_BUTTON", 195, 100, 0, 2, 5), ("MINI_ROUNDED_BUTTON", 195, 115, 0, 2, 9),
             ("GROUP_LEDS_REDUCTION", 115, 12, 0, 11, 8, 11, "true"), ("GROUP_LEDS_LEVEL", 145, 12, 0, 11, 10, 11, "true")]
    for x, y, w in ((150, 4, "level"), (121, 4, "att"), (183, 49, "threshold"), (236, 49, "ratio"),
                    (186, 85, "attack"), (231, 85, "release"), (210, 103, "bypass"), (210, 117, "source")):
        lines.append(("WORD", x, y, 0, 1, 0, w))
    for k in range(11):
        for x, w in ([(130, "th")] if k == 0 else digit_words(2 * k, 130)):
            lines.append(("WORD", x, 125 - 11 * k, 0, 1, 0, w))
    for k, n in enumerate((-18, -15, -12, -9, -6, -3, 0, 3, 6, 9, 20)):
        for x, w in digit_words(n, 160):
            lines.append(("WORD", x, 125 - 11 * k, 0, 1, 0, w))
    lines += gain_scale(29, "in", 46, 26, 15) + gain_scale(77, "out", 95, 81, 70)
    return layout(280, lines)


def effects(c):
    reverb_floats = []
    for tube, length in ((1, 3), (2, 5), (3, 7)):
        reverb_floats += [("Radius Tube %d (m)" % tube, 0.01, 0.001, 1), ("Length Tube %d (m)" % tube, length, 0.01, 1000)]
    effect(c, "reverb", "Tube Reverb", [(1, "decay", "changes the damping coefficient")], floats=reverb_floats,
           lay=layout(70, (("MEDIUM_BLUE_KNOB", 6, 30, 0, 127, 1), ("WORD", 15, 70, 0, 1, 0, "decay"))))
    effect(c, "compressor", "Compressor",
           [(1, "In Gain", "Set the input gain"), (2, "Out Gain", "Set the output gain"),
            (3, "Threshold", "Set the compressor threshold"), (4, "Ratio", "Set the compression ratio"),
            (5, "On/Off", "Switch the compressor in/out"), (6, "Attack", "Set the attack time of the detection unit"),
            (7, "Release", "Set the release time of the detection unit"),
            (9, "Level In/Out", "Toggle the display between input and output level")],
           ["Input Signal", "Input Control Signal"], lay=compressor_panel())
    effect(c, "panpot", "Panpot", [(1, "Pan", "Set the average balance"), (2, "Mod", "Set the amount of modulation")],
           ["Input signal", "Input Modulation Signal"], ["Output Left  Signal", "Output Right Signal"],
           [("Angle", 0.5, 0, 1), ("Range", 0.5, 0, 0.5)],
           layout(58, (("MEDIUM_BLUE_KNOB", 0, 12, 0, 127, 1, 1), ("SMALL_BLACK_KNOB", 6, 77, 0, 127, 2, 1),
                       ("WORD", 12, 62, 0, 0, 0, "pan"), ("WORD", 11, 114, 0, 0, 0, "mod"))))
    effect(c, "tremolo", "Tremolo",
           [(9, "Speed", "Set the tremolo speed"), (2, "Depth", "Set the effect depth"),
            (3, "Wave Type", "Set the wave type (tri/rhodes)"), (65535, "On/Off", "Set the effect on or off"),
            (5, "Stereo", "Set the tremolo mono or stereo"),
            (10, "Sync", "Set the tremolo synchronization to the master clock")],
           ["Audio Input Signal"], ["Ouput Left Signal", "Ouput Right Signal"],
           lay=layout(100, (("MEDIUM_BLUE_KNOB", 0, 7, 0, 127, 9), ("MEDIUM_BLUE_KNOB", 45, 7, 0, 127, 2),
                            ("SELECTOR2", 22, 74, 0, 1, 5), ("SELECTOR2", 22, 107, 0, 1, 3),
                            ("SWITCH", 50, 82, 0, 3, 65535), ("HEART_LED", 25, 45, 0, 1, 6, "red"),
                            ("WORD", 9, 47, 0, 1, 0, "speed"), ("WORD", 54, 47, 0, 1, 0, "depth"),
                            ("WORD", 58, 73, 0, 1, 0, "on"), ("WORD", 0, 76, 0, 1, 0, "stereo"),
                            ("WORD", 3, 84, 0, 1, 0, "mono"), ("TEXT", 13, 109, 0, 1, 0, "!"),
                            ("TEXT", 13, 117, 0, 1, 0, "/"))))
    effect(c, "delay", "Delay",
           [(1, "Delay", "Set delay length"), (2, "Feedback", "Set feedback level"),
            (3, "On/Off", "Enable or disable the echo")], outlets=["Ouput Signal"],
           floats=[("Delay Time (s)", 1, 0.01, 1.5), ("Feedback", 0.3, 0, 1)],
           lay=layout(70, (("MEDIUM_BLUE_KNOB", 5, 6, 0, 127, 1), ("SMALL_BLACK_KNOB", 11, 57, 0, 127, 2),
                           ("CLEAR_SQUARE_BUTTON", 15, 95, 0, 3, 3), ("WORD", 16, 44, 0, 1, 0, "time"),
                           ("WORD", 9, 81, 0, 1, 0, "feedback"), ("WORD", 20, 116, 0, 1, 0, "on"))))
    effect(c, "static_delay", "Static Delay", [(1, "time", "set delay length in seconds")], outlets=["Ouput Signal"],
           lay=layout(70, (("MEDIUM_BLUE_KNOB", 6, 30, 0, 127, 1), ("WORD", 16, 70, 0, 1, 0, "time"))))
    steps_max = DIVISION_COUNT - 1
    effect(c, "sync_delay", "Sync Delay ", [(1, "steps", "set delay length in steps")], ["Sync Input", "Input Signal"],
           lay=layout(70, (("SMALL_LCD_DECO3", 11, 49, 0, 0, 0, ""),
                           ("SMALL_LCD_TEXT_SELECTOR", 16, 54, 0, steps_max, 1, DIVISIONS, 3),
                           ("LED", 35, 9, 0, 1, 2, "yellow"), ("WORD", 15, 66, 0, 1, 0, "steps"),
                           ("WORD", 16, 12, 0, 1, 0, "sync"))))
    effect(c, "sync_ping_pong_delay", "Sync Ping Pong Delay ",
           [(5, "Delay Time", "Set delay length when not synced"),
            (1, "Delay Steps", "Set delay length in steps when synced"), (8, "Sync", "Switch synchronization on or off"),
            (4, "Cutoff", "Set the cutoff frequency of the delay's filter"), (3, "Pan", "Set the balance"),
            (6, "Feedback", "Set the amount of feedback"), (7, "Mix", "Set the dry/wet ratio")],
           ["Sync Input", "Left Input Signal", "Right Input Signal"], ["Left Output Signal", "Right Output Signal"],
           lay=layout(160, (("MEDIUM_BLUE_KNOB", 100, 7, 0, 127, 3, 1), ("WORD", 112, 56, 0, 0, 0, "pan"),
                            ("MEDIUM_BLUE_KNOB", 53, 16, 0, 127, 4), ("WORD", 54, 56, 0, 127, 0, "cutofffrq"),
                            ("SMALL_LCD_DECO3", 15, 19, 0, 0, 0, ""),
                            ("SMALL_LCD_TEXT_SELECTOR", 20, 24, 0, 127, 5, lcd_list(8), 3),
                            ("SMALL_LCD_TEXT_SELECTOR", 20, 24, 0, steps_max, 1, DIVISIONS, 3),
                            ("SMALL_BLACK_KNOB", 59, 80, 0, 127, 6), ("WORD", 21, 39, 0, 1, 0, "time"),
                            ("WORD", 56, 108, 0, 1, 0, "feedback"), ("SMALL_BLACK_KNOB", 106, 71, 0, 127, 7, 1),
                            ("WORD", 113, 108, 0, 1, 0, "mix"), ("MINI_ROUNDED_BUTTON", 10, 54, 0, 3, 8),
                            ("WORD", 25, 56, 0, 1, 0, "sync"))))
    t = effect(c, "divider", "Divider",
               [(1, "f/2", "set f0/2 amplification"), (2, "f/4", "set f0/4 amplification"),
                (3, "f/8", "set f0/8 amplification"), (5, "dry", "set input amplification in the mix")],
               ["input signal"], ["output signal"],
               parameters=(PAIR[1], ("Method", "int", 0, 0, 1, 0)))
    t.creator = False
    effect(c, "shifter", "Pitch Shifter",
           [(1, "Coarse", "set the coarse frequency"), (2, "Fine", "set the fine frequency"),
            (3, "Range", "set the frequency range"),
            (5, "Mod #1", "change the amount of modulation by the modulation entry #1"),
            (6, "Mod #2", "change the amount of modulation by the modulation entry #2")],
           ["Input Signal", "Input Pitch Signal", "Input Modulation Signal #1", "Input Modulation Signal #2"],
           lay=layout(150, (("SELECTOR5", 106, 66, 0, 5, 3), ("MINI_DIGIT", 10, 79, 0, 99999, 9),
                            ("MEDIUM_BLUE_KNOB", 91, 17, 0, 127, 2), ("SMALL_BLACK_KNOB", 15, 94, 0, 127, 5, 1),
                            ("SMALL_BLACK_KNOB", 65, 94, 0, 127, 6, 1), ("BIG_BLACK_KNOB", 5, 6, 0, 127, 1, 1)),
                      labels=[("WORD", w) for w in ("range", "fine", "hz", "coarse", "mod1", "mod2")] +
                      [("TEXT", n) for n in ("32", "16", "8", "4", "2")]))
    effect(c, "pick_up", "Pickup",
           [(1, "Symmetry", "Set the symetry"), (2, "Distance", "Set the tine-coil distance"),
            (3, "Amp In", "Set the input amplification"), (7, "Amp Out", "Set the output amplification")],
           floats=[("Symetry", 0, -2, 2), ("Distance (m)", 1, 0.1, 2), ("Input gain", 1, 0.1, 10),
                   ("Output gain", 1, 0.1, 10)],
           lay=layout(85, (("SMALL_BLACK_KNOB", 7, 104, 0, 127, 3), ("SMALL_BLACK_KNOB", 38, 104, 0, 127, 7),
                           ("MEDIUM_BLUE_KNOB", 14, 2, 0, 127, 1, 1), ("MEDIUM_BLUE_KNOB", 14, 58, 0, 127, 2),
                           ("WORD", 14, 52, 0, 1, 0, "symetry"), ("WORD", 18, 95, 0, 1, 0, "distance"),
                           ("WORD", 8, 128, 0, 1, 0, "ampin"), ("WORD", 38, 128, 0, 1, 0, "ampout"))))
    effect(c, "phaser", "Phaser",
           [(1, "Frequency", "Set the center frequency"), (2, "Feedback", "Set the amount of feedback"),
            (4, "Mix", "Set the dry/wet ratio"), (3, "Depth", "Set the amount of modulation"),
            (65535, "On/Off", "Switches the phaser on or off"), (6, "Inverter", "Invert the modulation signal")],
           ["Input Signal", "Input Modulation Signal"],
           floats=[("Frequency (s)", 500, 20, 20000), ("Feedback", 0, 0, 0.99), ("Mix", 0, 0, 1), ("Depth", 0, 0, 1)],
           lay=layout(115, (("MEDIUM_BLUE_KNOB", 5, 6, 0, 127, 1), ("MEDIUM_BLUE_KNOB", 5, 51, 0, 127, 2),
                            ("SMALL_BLACK_KNOB", 10, 104, 0, 127, 3), ("SMALL_BLACK_KNOB", 66, 96, 0, 127, 4, 1),
                            ("MINI_DIGIT", 46, 19, 0, 9999, 5), ("MINI_ROUNDED_BUTTON", 38, 104, 0, 2, 6),
                            ("WORD", 15, 44, 0, 1, 0, "freq"), ("WORD", 9, 89, 0, 1, 0, "feedback"),
                            ("WORD", 13, 128, 0, 1, 0, "depth"), ("WORD", 72, 128, 0, 1, 0, "mix"),
                            ("WORD", 91, 26, 0, 1, 0, "hz"), ("WORD", 39, 117, 0, 1, 0, "inv"))))
    flanger_floats = [("Delay (s)", 0.0038, 0.001, 0.09), ("Feedback", 0, 0, 0.99), ("Depth", 0, 0, 1),
                      ("Mix", 0, 0, 1)]
    effect(c, "flanger", "Flanger",
           [(1, "Delay", "Set the delay line length"), (2, "Feedback", "Set the feedback in the delay line"),
            (3, "Depth", "Set the amount of modulation"), (4, "Mix", "Set the dry/wet ratio")],
           ["Input Signal", "Input Modulation Signal"], ["output signal"], flanger_floats,
           layout(100, (("MEDIUM_BLUE_KNOB", 5, 6, 0, 127, 1), ("MEDIUM_BLUE_KNOB", 5, 51, 0, 127, 2),
                        ("SMALL_BLACK_KNOB", 10, 104, 0, 127, 3), ("SMALL_BLACK_KNOB", 55, 96, 0, 127, 4, 1),
                        ("MINI_DIGIT", 46, 19, 0, 99, 5), ("WORD", 15, 44, 0, 1, 0, "delay"),
                        ("WORD", 9, 89, 0, 1, 0, "feedback"), ("WORD", 13, 128, 0, 1, 0, "depth"),
                        ("WORD", 62, 128, 0, 1, 0, "mix"), ("WORD", 72, 26, 0, 1, 0, "ms"))))
    effect(c, "stereo_chorus", "Stereo Chorus",
           [(1, "Left Delay", "Set the left delay line length"), (2, "Right Delay", "Set the right delay line length"),
            (3, "Left Feddback", "Set the feedback in the left delay line"),
            (4, "Right Feddback", "Set the feedback in the right delay line"),
            (5, "Cross Feddback", "Set the cross feedback between delay lines"),
            (6, "Depth", "Set the amount of modulation"), (7, "Mix", "Set the dry/wet ratio"),
            (10, "Inverter", "Inverts the modulation signal on the left delay line")],
           ["Input Left Signal", "Input Right Signal", "Input Modulation Signal"],
           ["Output Left Signal", "Output Right Signal"], flanger_floats,
           layout(151, (("MEDIUM_BLUE_KNOB", 5, 6, 0, 127, 1), ("MEDIUM_BLUE_KNOB", 5, 53, 0, 127, 2),
                        ("SMALL_BLACK_KNOB", 55, 12, 0, 127, 3), ("SMALL_BLACK_KNOB", 55, 59, 0, 127, 4),
                        ("SMALL_BLACK_KNOB", 55, 104, 0, 127, 5), ("SMALL_BLACK_KNOB", 15, 104, 0, 127, 6),
                        ("SMALL_BLACK_KNOB", 94, 96, 0, 127, 7, 1), ("MINI_DIGIT", 98, 16, 0, 99, 8),
                        ("MINI_DIGIT", 98, 63, 0, 99, 9), ("MINI_ROUNDED_BUTTON", 83, 59, 0, 2, 10)),
                  labels=[("WORD", w) for w in ("delay", "left", "delay", "right", "depth", "feedback", "feedback",
                                                "feedback", "inv", "ms", "ms", "mix")]))
    effect(c, "hold", "Sample & Hold", [(1, "Hold", "Manually sample the input signal")],
           ["Input Trig Signal", "Input Signal"], title="Sample and Hold", parameters=(PAIR[1],),
           lay=layout(58, (("REC_ROUNDED_BUTTON", 2, 54, 0, 1, 1), ("WORD", 11, 77, 0, 1, 0, "hold"))))
    effect(c, "inverter", "Inverter")
    reverberator = [("WORD", x, y, 0, 0, 0, n) for n, (x, y) in enumerate(((12, 19), (21, 16), (29, 16), (37, 19)), 1)]
    reverberator += chicken_head_dots(15, 29)
    reverberator += [("MINI_CHICKEN_HEAD", 15, 29, 0, 3, 1), ("WORD", 21, 60, 0, 0, 0, "size"),
                     ("MEDIUM_BLUE_KNOB", 55, 12, 0, 127, 2, 1), ("WORD", 65, 60, 0, 0, 0, "decay"),
                     ("SMALL_BLACK_KNOB", 15, 81, 0, 127, 3), ("WORD", 9, 110, 0, 0, 0, "low"),
                     ("WORD", 73, 110, 0, 0, 0, "damp"), ("SMALL_BLACK_KNOB", 61, 81, 0, 127, 4),
                     ("WORD", 58, 110, 0, 0, 0, "high"), ("WORD", 26, 110, 0, 0, 0, "damp"),
                     ("MEDIUM_BLUE_KNOB", 103, 12, 0, 127, 5, 1), ("WORD", 106, 60, 0, 0, 0, "diffusion"),
                     ("SMALL_BLACK_KNOB", 107, 72, 0, 127, 6, 1), ("WORD", 114, 110, 0, 0, 0, "mix")]
    effect(c, "reverberator", "Reverberator",
           [(1, "Room size", "Set the room size"), (2, "Decay", "Set the decay time"),
            (3, "Low Freq Damp", "Set the decay time at low frequencies"),
            (4, "High freq Damp", "Set the high frequency decay time"), (5, "Diffusion", "Set the diffusion"),
            (6, "Mix", "Set the ratio of Dry and Wet signal")],
           ["Input Left Signal", "Input Right Signal"], ["Output Left Signal", "Output Right Signal"],
           help_text="{{\\b Reverberator} \\par A stereo room reverberation: inlet and outlet 1 are the left channel, 2 the right. \\par Room size (four positions) sets the lengths of the delay lines, Decay how long the room rings. Low Freq Damp and High freq Damp set the high-pass and low-pass filters in the feedback paths, which shorten the decay of the lowest and of the highest frequencies. Diffusion sets how soon the echoes blur into a smooth tail. \\par Mix goes from the dry input alone to the reverberation alone, at equal power. \\par The master chain of every instrument uses the same reverberation.\\par} ", lay=layout(165, reverberator))


THREE_KNOB_KEYBOARD_PANEL = (("SMALL_BLACK_KNOB", 12, 19, 0, 127, 2), ("SMALL_BLACK_KNOB", 12, 56, 0, 127, 3),
                             ("SMALL_BLACK_KNOB", 12, 93, 0, 127, 4), ("WORD", 14, 42, 0, 0, 0, "stretch"),
                             ("WORD", 17, 81, 0, 0, 0, "error"), ("WORD", 18, 116, 0, 0, 0, "velo"))
TWO_KNOB_KEYBOARD_PANEL = (("SMALL_BLACK_KNOB", 12, 29, 0, 127, 2), ("SMALL_BLACK_KNOB", 12, 71, 0, 127, 3),
                           ("WORD", 14, 52, 0, 0, 0, "stretch"), ("WORD", 17, 94, 0, 0, 0, "error"))
RECORDER_PANEL = (("EJECT_ROUNDED_BUTTON", 41, 37, 0, 1, 11), ("REC_ROUNDED_BUTTON", 41, 60, 0, 3, 1),
                  ("STOP_ROUNDED_BUTTON", 41, 83, 0, 1, 2), ("TEXT", 0, 9, 0, 127, 10, "empty" + "_" * 14),
                  ("WORD", 60, 22, 0, 127, 0, "clip"), ("LED", 46, 20, 0, 1, 9, "red"),
                  ("WORD", 9, 28, 0, 127, 0, "soft"), ("WORD", 24, 28, 0, 127, 0, "clip"),
                  ("SELECTOR2", 17, 38, 0, 0, 3), ("WORD", 7, 38, 0, 127, 0, "on"), ("WORD", 6, 48, 0, 127, 0, "off"))
RECORDER2_LINES = (("SELECTOR3", 17, 68, 0, 0, 8), ("WORD", 1, 68, 0, 127, 0, "gate"),
                   ("WORD", 4, 76, 0, 127, 0, "trig"), ("WORD", 0, 84, 0, 127, 0, "none"))
AUDIO_OUT_PANEL = (("SWITCH", 5, 54, 0, 3, 1), ("LED", 20, 41, 0, 1, 2, "red"), ("WORD", 7, 44, 0, 127, 0, "on"))


def midi_type(c, name, display, outlets, channel_only=False, pitch=False, voices=False, velocity=False):
    t = c.add(name)
    if pitch:
        t.control(2, "Stretch", "Stretches octaves").control(3, "Error", "Adds a random error to the pitch")
        if velocity:
            t.control(4, "Velocity", "Makes the velocity curve sharper")
    t.set_names(display, display, ANY_HELP)
    t.outlets = list(outlets)
    t.int_parameter("Sampling Rate", 44100, 4000, 44100, 0).int_parameter("New MIDI Channel Handling", 1, 0, 4096, 0)
    if pitch:
        t.float_parameter("Pitch Wheel Range", 1, -2, 2, 1)
    t.int_parameter("MIDI Channel", 0, 0, 16, 1)
    if voices:
        t.int_parameter("Number of Voices", 2, 2, 32, 1)
        t.flags.add("polyphonic_keyboard")
    if pitch:
        t.layout = panel(70, THREE_KNOB_KEYBOARD_PANEL if velocity else TWO_KNOB_KEYBOARD_PANEL)
    t.creator = True
    return t


def in_out(c):
    for name in ("MIDI", "Inputs", "Outputs", "Sync", "Inlets", "Outlets"):
        c.sub(name)
    midi = c.sub("MIDI")
    gate_pitch = ["Output Gate Signal", "Output Pitch Signal"]
    velocity = gate_pitch + ["Output Velocity Signal"]
    midi_type(midi, "polyvkey", "Polyvkey", velocity, pitch=True, voices=True, velocity=True)
    midi_type(midi, "polykey", "Polykey", gate_pitch, pitch=True, voices=True)
    midi_type(midi, "keyboard", "Keyboard", gate_pitch, pitch=True)
    midi_type(midi, "vkeyboard", "VKeyboard", velocity, pitch=True, velocity=True)
    midi_type(midi, "damper", "Damper", ["Output Gate Signal"])
    for name, display in (("mod_wheel", "Modulation Wheel"), ("breath_ctrl", "Breath Controller"),
                          ("pitch_wheel", "Pitch Wheel"), ("after_touch", "After Touch")):
        midi_type(midi, name, display, ["Output Signal"])

    inputs = c.sub("Inputs")
    for name, display, outlets in (("audio_in", "Audio In", ["Output Signal"]),
                                   ("stereo_audio_in", "Stereo Audio In", ["Output Left Signal", "Output Right Signal"])):
        t = inputs.add(name).set_names(display, display, ANY_HELP)
        t.outlets = outlets
        t.standard_pair()
        t.flags.add("audio_input")
        t.creator = True

    outputs = c.sub("Outputs")
    t = outputs.add("level").set_names("Level", "Level", ANY_HELP)
    t.inlets = ["Input Signal"]
    t.standard_pair()
    t.layout = panel(106, (("VU_METER", 0, 24, 0, 127, 20), ("LED", 75, 24, 0, 1, 21, "red")))
    t.creator = True
    for name, display, inlets in (("audio_out", "Audio Out", ["Input Signal"]),
                                  ("stereo_audio_out", "Stereo Audio Out", ["Input Left Signal", "Input Right Signal"])):
        t = outputs.add(name).control(1, "On", "Switch the " + name).set_names(display, display, ANY_HELP)
        t.inlets = inlets
        t.standard_pair()
        t.flags.add("audio_output")
        t.layout = panel(58, AUDIO_OUT_PANEL)
        t.creator = True
    for name, display, inlets in (("recorder", "Recorder", ["Input Left Signal", "Input Right Signal"]),
                                  ("recorder2", "Recorder2", ["Input Trig Signal", "Input Left Signal",
                                                              "Input Right Signal"])):
        t = outputs.add(name)
        t.control(1, "Record on", "switch the recorder on" if name == "recorder" else "Switch the recorder on")
        t.control(2, "Record off", "Switch the recorder off").control(11, "Load", "Change the name of the file")
        t.control(3, "Soft clip", "Apply soft clipping to the output").control(8, "Trig source",
                                                                             "Change the trigger source")
        t.set_names(display, display, ANY_HELP)
        t.inlets = inlets
        t.int_parameter("Buffer Size", 1024, 256, 4096, 0).int_parameter("Format", 1, 0, 1, 0)
        t.layout = panel(95, RECORDER_PANEL + (RECORDER2_LINES if name == "recorder2" else ()))
        t.creator = True

    sync = c.sub("Sync")
    t = sync.add("master_sync_input").set_names("Master Sync Input", "Master Sync Input", ANY_HELP)
    t.outlets = ["Sync Signal", "Start / Stop Signal", "Reset Signal"]
    t.standard_pair()
    t.creator = True
    t = sync.add("master_recorder_trig").set_names("Master Recorder Trig", "Master Recorder Trig", ANY_HELP)
    t.inlets = ["Start / Stop Signal"]
    t.standard_pair()
    t.creator = True

    for n in range(1, 13):
        t = c.sub("Inlets").add("inlet_%d" % n)
        t.flags.add("inlet")
        t.set_names("Inlet %s%d" % (" " if n < 10 else "", n), "inlet_%d" % n, AnyHelp("Inlet %d" % n))
        t.outlets = ["inlet #%d" % k for k in range(1, n + 1)]
    for n in range(1, 13):
        t = c.sub("Outlets").add("outlet_%d" % n)
        t.flags.add("outlet")
        t.set_names("Outlet %s%d" % (" " if n < 10 else "", n), "outlet_%d" % n, AnyHelp("Outlet %d" % n))
        t.inlets = ["outlet #%d" % k for k in range(1, n + 1)]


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


SEQUENCERS = (  # type, short name, long name, help title, kind word, kind, songs, outlets after the sync three, width
    ("sequencer_dg_s", "Dual Gate with Songs", "Dual Gate Sequencer with Songs", "Dual Gate Sequencer with Song Mode",
     "dual_gate_with_songs", 1, True, ["First Gate Signal", "Second Gate Signal"], 875),
    ("sequencer_dg", "Dual Gate", "DG Sequencer", "Dual Gate Sequencer", "dual_gate", 1, False,
     ["First Gate Signal", "Second Gate Signal"], 740),
    ("sequencer_sg_s", "Single Gate with Songs", "Single Gate Sequencer with Songs",
     "Single Gate Sequencer with Song Mode", "single_gate_with_songs", 2, True, ["Gate Signal"], 455),
    ("sequencer_sg", "Single Gate Sequencer", "Single Gate Sequencer", "Single Gate Sequencer", "single_gate", 2, False,
     ["Gate Signal"], 315),
    ("sequencer_cv_s", "Control Voltage with Songs", "Control Voltage Sequencer with Songs",
     "Control Voltage Sequencer with Song Mode", "control_voltage_with_songs", 3, True, ["CV Signal"], 585),
    ("sequencer_cv", "Control Voltage", "Control Voltage Sequencer", "Control Voltage Sequencer", "control_voltage", 3,
     False, ["CV Signal"], 443),
    ("sequencer", "Multi Sequencer", "Multi Sequencer", "Multi Sequencer",
     "full_blown_single_gate_control_voltage_with_songs", 4, True,
     ["Gate Signal", "Pitch Signal", "Velocity Signal", "Slide Signal"], 900),
)
SEQUENCER_CONTROLS = ((4, "Tempo (coarse)", "Set tempo"), (5, "Tempo (fine)", "Fine tune tempo"),
                      (10, "Clock source", "Set the clock source (internal/external)"),
                      (6, "Swing", "Set the amount of swing"), (1, "Play/Pause", "Start and stop the sequence"),
                      (2, "Stop", "Stop and reset the sequence"), (14, "Once", "Play the sequence once instead of looping"))


def lcd(kind):
    """The two items of an LCD line: list kind, label width."""
    return (lcd_list(kind), LCD_LISTS[kind][1])


def w(x, y, word):
    """A sequencer panel's WORD line."""
    return ("WORD", x, y, 0, 127, 0, word)


def deco(keyword, x, y):
    return (keyword, x, y, 0, 0, 0)


SEQ_HEAD = [deco("SMALL_LCD_DECO_TEMPO", 33, 4), ("SMALL_LCD_TEXT_SELECTOR", 38, 9, 0, 998, 4) + lcd(7),
            ("SMALL_LCD_TEXT_SELECTOR", 59, 9, 0, 9, 5) + lcd(6), w(39, 22, "tempo"), ("SELECTOR2", 13, 3, 0, 2, 10),
            w(0, 5, "ext"), w(0, 11, "int"), w(1, 21, "source"), deco("SMALL_LCD_DECO4", 35, 37),
            ("SMALL_LCD_TEXT_SELECTOR", 40, 42, 0, 4, 7) + lcd(0), ("MINI_ROUNDED_BUTTON", 15, 37, 0, 1, 8),
            w(12, 49, "reset"), w(42, 55, "mode"), ("SMALL_BLACK_KNOB", 25, 62, 0, 127, 6), w(28, 85, "swing"),
            deco("SEQ_PLAY_STOP_DECO", 17, 95), ("LOW_PLAY_BUTTON", 19, 97, 0, 2, 1), ("LOW_STOP_BUTTON", 19, 116, 0, 1, 2)]
SONG_CONTROLS = [("SELECTOR2", 91, 50, 0, 2, 11), w(75, 51, "song"), w(77, 59, "pat"),
                 ("MINI_ROUNDED_BUTTON", 116, 51, 0, 2, 14), w(114, 63, "once"),
                 ("MINI_ROUNDED_BUTTON", 136, 51, 0, 1, 15), w(136, 63, "PFP"),
                 ("GROUP_PATTERN", 73, 76, 0, 31, 10000), ("GROUP_SONG", 73, 4, 0, 7, 10001)]
PATTERN_CONTROLS = [("MINI_ROUNDED_BUTTON", 116, 51, 0, 2, 14), w(114, 63, "once"),
                    ("GROUP_PATTERN", 73, 76, 0, 31, 10000)]


def smooth_button(a):
    return [("MINI_ROUNDED_BUTTON", a + 250, 5, 0, 2, 10004), w(a + 245, 16, "smooth")]


def song_editor():
    lines = [deco("SEQ_SONG_INFO_DECO", 160, 4), deco("SEQ_SONG_EDIT_DECO", 160, 39),
             ("SMALL_LCD_DIGIT", 165, 17, 0, 999, 1000), ("SMALL_LCD_TEXT_DISPLAY", 187, 17, 0, 32, 1001) + lcd(2)]
    for x, index in ((203, 1004), (221, 1005), (237, 1002), (255, 1003)):
        lines.append(("SMALL_LCD_TEXT_DISPLAY", x, 17, 0, 98, index) + lcd(5))
    lines += [deco("SEQ_SCROLL_DECO", 276, 39), ("SEQ_SONG_EDIT_SCROLL", 278, 54, 0, 990, 1010),
              ("LOW_UP_BUTTON", 278, 41, 0, 1, 1006), ("LOW_DOWN_BUTTON", 278, 124, 0, 1, 1007),
              deco("SEQ_ADD_REM_EVENT_DECO", 276, 4), ("LOW_PLUS_BUTTON", 278, 6, 0, 1, 1008),
              ("LOW_MINUS_BUTTON", 278, 17, 0, 1, 1009)]
    columns = (("SMALL_LCD_DIGIT", 165, 999, 304, None), ("SMALL_LCD_TEXT_SELECTOR", 187, 32, 320, 2),
               ("SMALL_LCD_TEXT_SELECTOR", 203, 2, 336, 3), ("SMALL_LCD_TEXT_SELECTOR", 213, 99, 352, 4),
               ("SMALL_LCD_TEXT_SELECTOR", 229, 98, 384, 5), ("SMALL_LCD_TEXT_SELECTOR", 245, 5, 416, 1))
    for keyword, x, high, base, kind in columns:
        for r in range(9):
            lines.append((keyword, x, 52 + 9 * r, 0, high, base + r) + (lcd(kind) if kind is not None else ()))
    return lines


def step_numbers(a, y):
    return ([w(a - 3 + 35 * k, y, str((k + 1) % 10)) for k in range(16)] +
            [w(a - 8 + 35 * k, y, "1") for k in range(9, 16)])


def dual_gate_steps(a, songs):
    knob = {k: (301 if songs else 166) + 35 * k for k in range(16)}
    knob.update({2: 372, 4: 442} if songs else {11: 552})
    separators, rows = ((437, 576, 716), (3, 62)) if songs else ((301, 441, 581), (5, 63))
    lines = [("SEQ_GATE_BUTTON", a + 35 * k, 33, 0, 2, 176 + k) for k in range(16)] + step_numbers(a, 33)
    lines += [("SEQ_GATE_BUTTON", a + 35 * k, 91, 0, 2, 192 + k) for k in range(16)] + step_numbers(a, 91)
    for y, base, word_y, separator_y in ((3, 208, 26, rows[0]), (62, 224, 84, rows[1])):
        lines += [("SMALL_BLACK_KNOB", knob[k], y, 0, 127, base + k) for k in range(16)]
        lines += [w(a + 6 + 35 * k, word_y, "shift") for k in range(16)]
        lines += [deco("SEQ_VERTICAL_SEPARATOR", x, separator_y) for x in separators]
    lines += [deco("SEQ_LOOP_DECO", a + 35 * k, 120) for k in range(16)]
    lines += [("LOW_LOOP_BUTTON", a + 2 + 35 * k, 122, 0, 2, 112 + k) for k in range(16)]
    return lines


def single_gate_grid(a, songs):
    rows = (5, 41, 76, 111)
    place = [(k % 4, rows[k // 4]) for k in range(16)]
    lines = [("SEQ_GATE_BUTTON", a + 35 * c, y, 0, 2, 96 + k) for k, (c, y) in enumerate(place)]
    lines += [w(a + (-3 if k < 8 or not songs else -4) + 35 * c, y, str((k + 1) % 10)) for k, (c, y) in enumerate(place)]
    lines += [w(a + (-8 if songs else -7) + 35 * place[k][0], place[k][1], "1") for k in range(9, 16)]
    return lines


def cv_steps(a):
    lines = [deco("SEQ_CV_DECO", a, 4), ("BAR_VERTICAL_CENTER_SLIDE", a + 2, 6, 0, 127, 10002, 160, 16, 0)]
    lines += [("LED", a + 3 + 15 * k, 123, 0, 1, 144 + k, "yellow" if k % 4 == 0 else "green") for k in range(16)]
    lines += [("BAR_LOOP_BUTTON", a + 2 + 15 * k, 108, 0, 2, 112 + k) for k in range(16)]
    return lines


def multi_steps():
    lines = [("MINI_ROUNDED_BUTTON", 869, 5, 0, 2, 12), w(868, 18, "fine"),
             ("PITCH_SLIDE", 294, 4, 0, 127, 10003, 16, 16, 5)]
    lines += [("SMALL_BLACK_KNOB", 442 if k == 4 else 300 + 35 * k, 21, 0, 127, 32 + k) for k in range(16)]
    lines += [w(300 + 35 * k, 42, "velocity") for k in range(16)]
    lines += [deco("SEQ_VERTICAL_SEPARATOR", x, 21) for x in (436, 575, 715)]
    lines += [("MINI_BLACK_KNOB", 304 + 35 * k, 48, 0, 127, 48 + k) for k in range(16)]
    lines += [w(305 + 35 * k, 66, "shift") for k in range(16)]
    lines += [deco("SEQ_LOOP_DECO", 299 + 35 * k, 74) for k in range(16)]
    lines += [("LOW_SLIDE_BUTTON", 301 + 35 * k, 76, 0, 2, 80 + k) for k in range(16)]
    lines += [("SEQ_GATE_BUTTON", 299 + 35 * k, 91, 0, 2, 96 + k) for k in range(16)] + step_numbers(299, 91)
    lines += [deco("SEQ_LOOP_DECO", 299 + 35 * k, 120) for k in range(16)]
    lines += [("LOW_LOOP_BUTTON", 301 + 35 * k, 122, 0, 2, 112 + k) for k in range(16)]
    return lines


def sequencer_lines(name, songs):
    """The control lines of a sequencer panel, block by block."""
    lines = SEQ_HEAD + (SONG_CONTROLS if songs else PATTERN_CONTROLS)
    kind = name.split("_")[1] if "_" in name else "multi"
    origin = 300 if songs else {"dg": 164, "sg": 165, "cv": 158}.get(kind)
    if kind == "cv":
        lines = lines + smooth_button(origin)
    if songs:
        lines = lines + song_editor()
    return lines + {"dg": lambda: dual_gate_steps(299 if songs else 164, songs),
                    "sg": lambda: single_gate_grid(origin, songs), "cv": lambda: cv_steps(origin),
                    "multi": multi_steps}[kind]()


# Lines of each sequencer's layout text: WIDTH, IS_A_SEQUENCER_OF_TYPE and
# the control lines.
SEQUENCER_LINE_COUNTS = {"sequencer_dg_s": 278, "sequencer_dg": 203, "sequencer_sg_s": 137, "sequencer_sg": 62,
                         "sequencer_cv_s": 134, "sequencer_cv": 59, "sequencer": 271}


def sequencers(c):
    for name, short, long, title, word, kind, songs, last, width in SEQUENCERS:
        t = c.add(name).set_names(short, long, AnyHelp(title))
        t.inlets = ["Sync Signal", "Start / Stop signal" if name == "sequencer_cv" else "Start / Stop Signal",
                    "Reset Signal"]
        t.outlets = ["Sync Signal", "Start / Stop Signal", "Reset Signal"] + last
        t.standard_pair()
        for control in SEQUENCER_CONTROLS:
            t.control(*control)
        lay = Layout(width, sequencer=kind, songs=songs)
        for line in sequencer_lines(name, songs):
            lay.line(*line)
        assert len(lay.lines) + 2 == SEQUENCER_LINE_COUNTS[name], (name, len(lay.lines) + 2)
        t.layout = lay
        t.creator = True


def mixers(c):
    plus = c.add("plus").set_names("", "", "{{\\b Plus} \\par The sum of its inputs (Number Of Inputs, 2 to 32), without gain. The catalogue offers it as Mix2 to Mix5.\\par} ")
    plus.flags.add("hidden")
    plus.inlets = ["plus input #1", "plus input #2"]
    plus.outlets = ["mix output"]
    plus.standard_pair().int_parameter("Number Of Inputs", 2, 2, 32, 1)
    plus.creator = True
    for n in range(2, 6):
        t = c.add("mix%d" % n).set_names("Mix%d" % n, "Mix%d" % n, AnyHelp("Mix%d" % n))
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
    if isinstance(t.help, AnyHelp):
        lines.append("    help *" + ("" if t.help.title is None else " " + quoted(t.help.title)))
    else:
        lines.append("    help " + quoted(t.help))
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
            lines.append("      widget %d %s %s %s %s %d sprite %s items%s" % (
                KIND_CODES[keyword], free(x), free(y), free(low), free(high), index, quoted(sprite),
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


def free(value):
    return "*" if value is None else "%d" % value


def lines_match(model, built):
    if model.startswith("      widget ") and " * " in model:
        mine, theirs = model.split(" "), built.split(" ")
        return len(mine) == len(theirs) and all(a in ("*", b) for a, b in zip(mine, theirs))
    if model.startswith("    help *"):
        title = unquote(model[len("    help * "):]) if len(model) > len("    help *") else ""
        head = '    help "{{\\\\b ' + title.replace("\\", "\\\\")
        return built.startswith(head) and built.endswith('\\\\par} "') and (
            not title or built[len(head)] == "}")
    return model == built


def model_tree():
    """[(category path, [type names])] the library's module tree lists: every
    category but "Default", each type that is not hidden and has a creator
    or is a sub-patch inlet or outlet type."""
    out = []

    def walk(category, path):
        out.append((path, [t.name for t in category.types if "hidden" not in t.flags and
                           (t.creator or "inlet" in t.flags or "outlet" in t.flags)]))
        for sub in category.subs:
            walk(sub, path + "/" + sub.name)
    for c in catalogue():
        if c.name != "Default":
            walk(c, c.name)
    return out


def parse_tree(text):
    out, stack = [], []
    for line in text.splitlines():
        depth = (len(line) - len(line.lstrip(" "))) // 2
        if "\t" in line:
            out[-1][1].append(line.strip(" ").split("\t")[0])
        else:
            stack = stack[:depth] + [line.strip()]
            out.append(("/".join(stack), []))
    return out


# Types the catalogue cannot register until their module lands: none now.
WAITING = []

LIST_LINE = re.compile(r'^\s*\{"([^"]+)", (?:&([a-z0-9_]+)_type|"([a-z0-9_]+)")(, kHidden)?\},', re.M)


def catalogue_list():
    """The catalogue's list (catalogue/type_list.cpp), which the counts and
    memberships come from: (category path, name, hidden) per line."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "catalogue", "type_list.cpp")
    with open(path) as f:
        text = f.read()
    return [(m.group(1).replace(":", "/"), m.group(2) or m.group(3), bool(m.group(4))) for m in LIST_LINE.finditer(text)]


def compare_tree(binary, failures):
    built = parse_tree(subprocess.run([binary, "--tree"], capture_output=True, text=True, check=True).stdout)
    model = model_tree()
    model_names = [n for _, names in model for n in names]
    built_names = [n for _, names in built for n in names]
    print("tree: %d types listed (the model lists %d)" % (len(built_names), len(model_names)))
    # The list's types the library offers: neither hidden nor "Default", and
    # made by a creator or a port (a type with neither is not offered).
    dump = subprocess.run([binary, "--dump"], capture_output=True, text=True, check=True).stdout
    made = set(re.findall(r'^  type "([^"]+)"\n(?:    .*\n)*?    flags hidden \S+ inlet (?:yes|no outlet yes).*\n', dump, re.M))
    made |= set(re.findall(r'^  type "([^"]+)"\n(?:    .*\n)*?    creator yes\n', dump, re.M))
    offered = [n for p, n, hidden in catalogue_list() if not hidden and p != "Default" and n in made]
    waiting_in_model = [n for n in WAITING if n not in model_names]
    if sorted(model_names) != sorted(offered) and sorted(model_names) != sorted(offered + WAITING):
        failures.append("the model's tree lists %d types, the catalogue's list offers %d"
                        % (len(model_names), len(offered)))
    missing = [n for n in model_names if n not in built_names]
    if missing not in ([], WAITING):
        failures.append("tree: missing %s (only %s may wait)" % (missing, WAITING))
    waiting = set(missing)
    if [(p, [n for n in names if n not in waiting]) for p, names in model] != built:
        failures.append("tree differs:\n%s\n%s" % (model, built))


def layout_text_lines(t):
    """Lines of a type's layout text: WIDTH, the drop and sequencer lines,
    and one per control line."""
    lay = t.layout
    return 1 + (lay.drop is not None) + (lay.sequencer != 0) + len(lay.lines)


# Line counts the tables state for the generated layouts.
STATED_LINE_COUNTS = dict(SEQUENCER_LINE_COUNTS, compressor=109, tone_wheel=34, reverberator=23)


def compare_layout_texts(binary, failures):
    """The built layout texts, line by line counted, against the model."""
    import tempfile
    types = {t.name: t for c in catalogue() for t in all_types(c)}
    for name, count in STATED_LINE_COUNTS.items():
        if layout_text_lines(types[name]) != count:
            failures.append("model: %s layout has %d lines, not %d" % (name, layout_text_lines(types[name]), count))
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([binary, "--corpus", folder], check=True)
        for name, t in types.items():
            path = os.path.join(folder, name + ".layout")
            if not isinstance(t.layout, Layout) or not os.path.exists(path):
                continue
            with open(path, encoding="latin-1") as f:
                lines = [line for line in f.read().split("\n") if line.strip()]
            if len(lines) != layout_text_lines(t):
                failures.append("%s: layout text of %d lines, model %d" % (name, len(lines), layout_text_lines(t)))


def all_types(category):
    yield from category.types
    for sub in category.subs:
        yield from all_types(sub)


def spot_checks(failures):
    """Values the tables state outright, checked on the model's own
    generation (which the dump then has to equal)."""
    types = {t.name: t for c in catalogue() for t in all_types(c)}

    def lines(name, keyword=None):
        return [ln for ln in types[name].layout.lines if keyword is None or ln[0] == keyword]

    def expect(what, got, wanted):
        if got != wanted:
            failures.append("model: %s is %s, not %s" % (what, got, wanted))
    for name, a in (("sequencer_dg_s", 299), ("sequencer_dg", 164), ("sequencer", 299)):
        words = [(ln[1], ln[7][0]) for ln in lines(name, "WORD") if ln[2] == 91]
        expect(name + " step 10", [w for x, w in words if x in (a + 312, a + 307)], ["0", "1"])
    dg = lines("sequencer_dg_s")
    expect("first dual-gate steps", [ln[:6] for ln in dg if ln[0] == "SEQ_GATE_BUTTON"][:2],
           [("SEQ_GATE_BUTTON", 299, 33, 0, 2, 176), ("SEQ_GATE_BUTTON", 334, 33, 0, 2, 177)])
    expect("first dual-gate numbers", [(ln[1], ln[2], ln[7]) for ln in dg if ln[0] == "WORD" and ln[2] == 33][:2],
           [(296, 33, ["1"]), (331, 33, ["2"])])
    knobs = {ln[5]: ln[1] for ln in dg if ln[0] == "SMALL_BLACK_KNOB"}
    expect("dual gate with songs knobs 2 and 4", [knobs[208 + 2], knobs[208 + 4], knobs[224 + 2], knobs[224 + 4]],
           [372, 442, 372, 442])
    knobs = {ln[5]: ln[1] for ln in lines("sequencer_dg", "SMALL_BLACK_KNOB")}
    expect("dual gate knobs of step 11", [knobs[208 + 11], knobs[224 + 11]], [552, 552])
    for name in ("sequencer_dg_s", "sequencer_sg_s", "sequencer_cv_s", "sequencer"):
        last = [ln for ln in lines(name) if ln[2] == 124 and 300 <= ln[5] < 432]
        expect(name + " song editor last row", [ln[5] for ln in last], [312, 328, 344, 360, 392, 424])
    for name in ("sequencer_cv_s", "sequencer_cv"):
        yellow = [ln[5] - 144 for ln in lines(name, "LED") if ln[7] == ["yellow"]]
        expect(name + " yellow LEDs", yellow, [0, 4, 8, 12])
    for name in ("sequencer_sg_s", "sequencer_sg"):
        step9 = [ln for ln in lines(name, "SEQ_GATE_BUTTON") if ln[5] == 104][0]
        expect(name + " step 9", (step9[2], step9[1] == min(ln[1] for ln in lines(name, "SEQ_GATE_BUTTON"))),
               (76, True))
    heads = [[ln for ln in types[n].layout.lines[:18]] for n in SEQUENCER_LINE_COUNTS]
    expect("the shared sequencer head", all(h == heads[0] for h in heads), True)
    expect("compressor level scale", [w for ln in lines("compressor", "WORD") if ln[1] in (160, 165, 170)
                                      for w in ln[7]][:3], ["minus", "1", "8"])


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
                # A matching "help *" line shows as the built one: the diff
                # then holds only real differences.
                model_shown = [theirs[i] if i < len(theirs) and lines_match(a, theirs[i]) else a
                               for i, a in enumerate(mine)]
                diff = difflib.unified_diff(model_shown, theirs, "model", "built", lineterm="", n=1)
                failures.append("%s/%s differs:\n%s" % (path, name, "\n".join(diff)))
    print("%d types compared; %d registered but not transcribed; %d transcribed but not registered"
          % (compared, len(untranscribed), len(unbuilt)))
    if unbuilt:
        print("not registered yet: " + ", ".join(unbuilt))
    waiting = [u for u in unbuilt if u.split("/")[-1] in WAITING]
    if waiting:
        print("waiting for their modules: " + ", ".join(waiting))
    if COMPLETE and (untranscribed or len(waiting) != len(unbuilt)):
        failures.append("the catalogue is complete: every type must be in both")
    names = [n for _, types in built for n, _ in types]
    listed = [(p, n) for p, n, _ in catalogue_list()]
    in_dump = [(p, n) for p, types in built for n, _ in types]
    if COMPLETE and [x for x in listed if x[1] not in waiting] != [x for x in in_dump]:
        failures.append("the dump's types are not the catalogue's list, in order: %d listed, %d in the dump"
                        % (len(listed), len(in_dump)))
    if len(set(names)) != len(names):
        failures.append("the dump holds %d types, %d distinct names" % (len(names), len(set(names))))
    if COMPLETE:
        compare_tree(binary, failures)
    compare_layout_texts(binary, failures)
    spot_checks(failures)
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
