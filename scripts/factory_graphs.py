"""The bench graphs of the factory instruments that scripts/factory_author.py
writes. A node is (name, type, creation arguments, commit, column, row); a
wire (from, outlet, to, inlet), pins counted from 1 as in MOM text; a link
(module, parameter index, row, controller, low, high) as link_module_ctrl
takes it. "state" is the state text of the default preset (what the creation
arguments cannot set), "presets" the further presets, by name.

Conventions that keep the library even: a highpass right after the sources
takes the pulse and sawtooth waves' mean away (no DC on a held chord), and a
final `volume` sets the level so that eight notes at velocity 127 stay below
full scale and every instrument peaks within 6 dB of the others."""

R, B = 44100, 1024
POLY = 8  # voices of the polyphonic instruments, as their performances say


def polykey(name, col=0, row=1, velocity=False):
    return (name, "polyvkey" if velocity else "polykey", [R, 1, "1.0", 0, POLY], 1, col, row)


def keyboard(name, col=0, row=1, velocity=False):
    return (name, "vkeyboard" if velocity else "keyboard", [R, 1, "1.0", 0], 1, col, row)


def out(col, row=1):
    return ("speaker", "stereo_audio_out", [R, B], 1, col, row)


def stereo(src, outlet=1, dst="speaker"):
    return [(src, outlet, dst, 1), (src, outlet, dst, 2)]


def effect_input(col=0, row=1):
    return ("input", "stereo_audio_in", [R, B], 1, col, row)


# ---- Keyboard instruments ------------------------------------------------------------------------------

SIMPLE_LEAD = dict(
    name="Simple Lead", ident="simple_lead",
    about="""a monophonic lead: a pulse oscillator, its mean taken away by a
   highpass, through a resonant lowpass and an amplifier that an envelope opens
   while a key is held. The mod wheel adds vibrato (an lfo scaled by the wheel
   into the oscillator's second pitch inlet); controller 74 moves the cutoff.""",
    info="A monophonic pulse lead. Mod wheel: vibrato. Controller 74: filter cutoff.",
    nodes=[keyboard("keys", 0, 1),
           ("vibrato", "lfo", [R, B], 1, 0, 3),
           ("wheel", "mod_wheel", [R, 1, 0], 1, 0, 4),
           ("depth", "vca", [R, B], 1, 1, 3),
           ("osc", "vco", [R, B], 1, 2, 0),
           ("dc", "highpass1", [R, B, "20.0"], 1, 3, 0),
           ("filter", "vlowpass2", [R, B, "2400.0", "2.0"], 1, 4, 0),
           ("env", "adsr", [R, B, "0.01", "0.2", "0.6", "0.3"], 1, 2, 2),
           ("amp", "vca", [R, B], 1, 5, 1),
           ("master", "volume", [R, B, "0.9"], 1, 6, 1),
           out(7)],
    wires=[("keys", 2, "osc", 1), ("keys", 1, "env", 1), ("vibrato", 1, "depth", 1), ("wheel", 1, "depth", 2),
           ("depth", 1, "osc", 2), ("osc", 1, "dc", 1), ("dc", 1, "filter", 1), ("filter", 1, "amp", 1),
           ("env", 1, "amp", 2), ("amp", 1, "master", 1)] + stereo("master"),
    links=[("filter", 1, 17, 74, 0, 1)],
    state="""
patch root
{
  lfo vibrato
  {
     frequency 5.5
     wave_type 0
  }
  vco osc
  {
     freq_mod2 0.03
  }
}
""",
    presets={"Square Lead": """
patch root
{
  vco osc
  {
     pulse_width 0.5
  }
  vlowpass2 filter
  {
     cutoff 1800
  }
}
""", "Saw Lead": """
patch root
{
  vco osc
  {
     wave_type 2
  }
}
"""},
)


def voice_chain(prefix_nodes):
    return prefix_nodes


WARM_PAD = dict(
    name="Warm Pad", ident="warm_pad",
    about="""an eight-voice pad: two sawtooths a few cents apart per voice, their
   mean taken away, through a soft lowpass and a slow envelope, summed by the
   polymixer. The mod wheel opens the filter; controller 74 sets its cutoff.""",
    info="An eight-voice sawtooth pad with a slow attack. Mod wheel and controller 74: filter cutoff.",
    nodes=[polykey("kb", 0, 1),
           ("osc1", "vco", [R, B], 1, 1, 0),
           ("osc2", "vco", [R, B], 1, 1, 1),
           ("sum", "mix2", [R, B, 2], 1, 2, 0),
           ("dc", "highpass1", [R, B, "20.0"], 1, 3, 0),
           ("filter", "vlowpass2", [R, B, "1500.0", "1.0"], 1, 4, 0),
           ("env", "adsr", [R, B, "0.6", "0.5", "0.8", "1.2"], 1, 2, 2),
           ("amp", "vca", [R, B], 1, 5, 1),
           ("mix", "polymixer", [R, B, POLY], 1, 6, 1),
           ("master", "volume", [R, B, "0.14"], 1, 7, 1),
           out(8)],
    wires=[("kb", 2, "osc1", 1), ("kb", 2, "osc2", 1), ("kb", 1, "env", 1), ("osc1", 1, "sum", 1),
           ("osc2", 1, "sum", 2), ("sum", 1, "dc", 1), ("dc", 1, "filter", 1), ("filter", 1, "amp", 1),
           ("env", 1, "amp", 2), ("amp", 1, "mix", 1), ("mix", 1, "master", 1)] + stereo("master"),
    links=[("filter_0", 1, 17, 74, 0, 1), ("filter_0", 1, 17, 1, 0.45, 0.8)],
    state="""
patch root
{
  vco osc1_0
  {
     wave_type 2
  }
  vco osc2_0
  {
     wave_type 2
     fine 0.006
  }
}
""",
    presets={"Dark Pad": """
patch root
{
  vlowpass2 filter_0
  {
     cutoff 700
  }
}
""", "Pulse Pad": """
patch root
{
  vco osc1_0
  {
     wave_type 1
     pulse_width 0.4
  }
}
"""},
)

SUB_BASS = dict(
    name="Sub Bass", ident="sub_bass",
    about="""a monophonic bass: a sawtooth and a square, their mean taken away, through a four-pole lowpass and a short envelope.
   Controller 74 sets the cutoff, the mod wheel the resonance.""",
    info="A monophonic sawtooth and square bass. Controller 74: cutoff. Mod wheel: resonance.",
    nodes=[keyboard("keys", 0, 1),
           ("saw", "vco", [R, B], 1, 1, 0),
           ("sub", "vco", [R, B], 1, 1, 2),
           ("sum", "mix2", [R, B, 2], 1, 2, 1),
           ("dc", "highpass1", [R, B, "20.0"], 1, 3, 1),
           ("filter", "vlowpass4", [R, B, "600.0", "1.0"], 1, 4, 1),
           ("env", "adsr", [R, B, "0.01", "0.3", "0.7", "0.15"], 1, 3, 3),
           ("amp", "vca", [R, B], 1, 5, 1),
           ("master", "volume", [R, B, "0.7"], 1, 6, 1),
           out(7)],
    wires=[("keys", 2, "saw", 1), ("keys", 2, "sub", 1), ("keys", 1, "env", 1),
           ("saw", 1, "sum", 1), ("sub", 1, "sum", 2), ("sum", 1, "dc", 1), ("dc", 1, "filter", 1),
           ("filter", 1, "amp", 1), ("env", 1, "amp", 2), ("amp", 1, "master", 1)] + stereo("master"),
    links=[("filter", 1, 17, 74, 0, 1), ("filter", 2, 17, 1, 0, 0.7)],
    state="""
patch root
{
  vco saw
  {
     wave_type 2
  }
  vco sub
  {
     pulse_width 0.5
  }
}
""",
    presets={"Pluck Bass": """
patch root
{
  adsr env
  {
     decay 0.15
     sustain 0.2
  }
  vlowpass4 filter
  {
     cutoff 900
  }
}
"""},
)

DRAWBARS = [("bar16", 1), ("bar8", 3), ("bar4", 4), ("bar2", 6)]
TONEWHEEL_ORGAN = dict(
    name="Tonewheel Organ", ident="tonewheel_organ",
    about="""an eight-voice organ from the tone wheels: four wheels per voice at
   16', 8', 4' and 2' (their range_id in the state text), the drawbars a
   gain4 stage (the 16' pushed in by default, out in the Full Organ preset), summed by the polymixer. Controller 74 sets the 4' drawbar,
   the mod wheel the 2'.""",
    info="An eight-voice tone-wheel organ with four drawbars. Controller 74: 4' drawbar. Mod wheel: 2' drawbar.",
    nodes=[polykey("kb", 0, 1)] +
          [(n, "tone_wheel", [R, B], 1, 1, i) for i, (n, _) in enumerate(DRAWBARS)] +
          [("drawbars", "gain4", [R, B, 0], 1, 2, 1),
           ("sum", "mix4", [R, B, 4], 1, 3, 1),
           ("mix", "polymixer", [R, B, POLY], 1, 4, 1),
           ("master", "volume", [R, B, "0.2"], 1, 5, 1),
           out(6)],
    wires=[w for i, (n, _) in enumerate(DRAWBARS) for w in
           (("kb", 1, n, 1), ("kb", 2, n, 2), (n, 1, "drawbars", i + 1), ("drawbars", i + 1, "sum", i + 1))] +
          [("sum", 1, "mix", 1), ("mix", 1, "master", 1)] + stereo("master"),
    links=[("drawbars_0", 5, 17, 74, 0, 1), ("drawbars_0", 7, 17, 1, 0, 1)],
    state="""
patch root
{
""" + "".join(f"""  tone_wheel {n}_0
  {{
     range_id {r}
  }}
""" for n, r in DRAWBARS) + """  gain4 drawbars_0
  {
     amplitude 0
     amplitude2 1
     amplitude3 0.75
     amplitude4 0.5
  }
}
""",
    presets={"Full Organ": """
patch root
{
  gain4 drawbars_0
  {
     amplitude 1
     amplitude2 1
     amplitude3 1
     amplitude4 1
  }
}
""", "Soft Flutes": """
patch root
{
  gain4 drawbars_0
  {
     amplitude 0
     amplitude2 1
     amplitude3 0.5
     amplitude4 0
  }
}
"""},
)


def struck(name, ident, about, info, resonator, args, exciter="mallet", exciter_args=(500, 1), level="1.0",
           links=None, state=None, presets=None, velocity=True):
    nodes = [polykey("kb", 0, 1, velocity),
             ("stick", exciter, [R, B] + list(exciter_args), 1, 1, 0),
             ("ring", "constant", [1, B, "1.0"], 0, 1, 2),
             ("body", resonator, [R, B] + list(args), 1, 2, 1),
             ("dc", "highpass1", [R, B, "20.0"], 1, 3, 1),
             ("mix", "polymixer", [R, B, POLY], 1, 4, 1),
             ("master", "volume", [R, B, level], 1, 5, 1),
             out(6)]
    wires = [("kb", 1, "stick", 1), ("ring", 1, "body", 1), ("stick", 1, "body", 2), ("kb", 2, "body", 3),
             ("body", 1, "dc", 1), ("dc", 1, "mix", 1), ("mix", 1, "master", 1)] + stereo("master")
    if velocity:
        wires.insert(1, ("kb", 3, "stick", 4))
    return dict(name=name, ident=ident, about=about, info=info, nodes=nodes, wires=wires, links=links or [],
                state=state, presets=presets)


MARIMBA = struck(
    "Marimba", "marimba_bars",
    """an eight-voice marimba: each key's gate strikes a mallet on a marimba bar
   tuned by its pitch (0 V is the bar's 261.62 Hz), its velocity the
   strength. A constant holds the dampers open, so a bar rings its own decay.
   Controller 74 sets the mallet's stiffness.""",
    "An eight-voice struck marimba bar; velocity is the mallet's strength. Controller 74: mallet hardness.",
    "marimba", [1, "261.62", "1.0", 11, "0.3", "0.3"], level="0.17",
    links=[("stick_0", 1, 17, 74, 0, 1)],
    state="""
patch root
{
  mallet stick_0
  {
     mod3 1
  }
}
""",
    presets={"Soft Mallets": """
patch root
{
  mallet stick_0
  {
     cutoff 150
  }
}
"""})

PLATE_BELL = struck(
    "Plate Bell", "plate_bell",
    """an eight-voice bell: a hard mallet strikes a rectangular plate tuned by
   the key (0 V is 261.62 Hz), the velocity its strength; the plate rings
   long. Controller 74 sets the mallet's stiffness.""",
    "An eight-voice struck metal plate that rings long. Controller 74: mallet hardness.",
    "plate", ["1.2", 1, "261.62", "0.5", 25, "0.3", "0.25", "0.3", "0.25"], exciter_args=(2000, 1), level="0.04",
    links=[("stick_0", 1, 17, 74, 0, 1)],
    state="""
patch root
{
  mallet stick_0
  {
     mod3 1
  }
}
""",
    presets={"Short Bell": """
patch root
{
  multi_mode body_0
  {
     damping 4
  }
}
"""})

PLUCKED_STRING = struck(
    "Plucked String", "plucked_string",
    """an eight-voice plucked string: a plectrum plucks a string modelled by its
   modes, tuned by the key (0 V is 261.62 Hz); the velocity is the pluck's
   strength. Controller 74 sets the plectrum's stiffness.""",
    "An eight-voice plucked string; velocity is the pluck's strength. Controller 74: pick hardness.",
    "string", [1, "261.62", "1.0", "0.0005", 30, "0.13", "0.1"], exciter="plectre", exciter_args=(1500, 1),
    level="0.005",
    links=[("stick_0", 1, 17, 74, 0, 1)],
    state="""
patch root
{
  plectre stick_0
  {
     mod3 1
  }
}
""",
    presets={"Nylon": """
patch root
{
  plectre stick_0
  {
     cutoff 400
  }
}
"""})

MEMBRANE_DRUMS = struck(
    "Membrane Drum Kit", "membrane_drum_kit",
    """eight voices of a struck membrane tuned by the key: the low keys are
   kick-like, the middle ones toms, the high ones rims (0 V, middle C, tunes the
   membrane to 130.8 Hz). A noise mallet strikes it, its strength the
   velocity. Controller 74 sets the mallet's stiffness.""",
    "A struck membrane over the keyboard: low keys kick, middle toms, high rims. Controller 74: stick hardness.",
    "membrane", ["1.2", 1, "130.81", "3.0", 25, "0.3", "0.25", "0.4", "0.3"], exciter="noise_mallet",
    exciter_args=(800, 1), level="0.043", velocity=False,
    links=[("stick_0", 1, 17, 74, 0, 1)],
    presets={"Deep Drums": """
patch root
{
  multi_mode body_0
  {
     damping 20
  }
}
"""})

FORK = dict(
    name="Tuning Forks", ident="tuning_forks",
    about="""eight voices of a struck tuning fork: a soft mallet strikes the fork,
   whose body and two tines follow the key's pitch; the damper stays open
   while the key is held. Controller 74 sets the mallet's stiffness.""",
    info="Eight voices of a struck tuning fork, pure and long. Controller 74: mallet hardness.",
    nodes=[polykey("kb", 0, 1, True),
           ("stick", "mallet", [R, B, 300, 1], 1, 1, 0),
           ("ring", "constant", [1, B, "1.0"], 0, 1, 2),
           ("tines", "fork", [R, B], 1, 2, 1),
           ("mix", "polymixer", [R, B, POLY], 1, 3, 1),
           ("master", "volume", [R, B, "0.034"], 1, 4, 1),
           out(5)],
    wires=[("kb", 1, "stick", 1), ("kb", 3, "stick", 4), ("ring", 1, "tines", 1), ("stick", 1, "tines", 2),
           ("kb", 2, "tines", 3), ("tines", 1, "mix", 1), ("mix", 1, "master", 1)] + stereo("master"),
    links=[("stick_0", 1, 17, 74, 0, 1)],
    presets={"Bright Fork": """
patch root
{
  mallet stick_0
  {
     cutoff 2000
  }
}
"""},
)

FLUTE = dict(
    name="Recorder Flute", ident="recorder_flute",
    about="""a recorder-like flute from the wave guides, monophonic: an envelope on
   the key gate is the breath, and the breath controller adds to it. Its raw
   output peaks near 2.7, so a volume stage takes it down. Its range is C3 to
   C5; the mod wheel adds breath noise, controller 74 the tone.""",
    info="A recorder-like flute, monophonic, from middle C to two octaves above. Mod wheel: breath noise. "
         "Controller 74: tone.",
    nodes=[keyboard("kb", 0, 1),
           ("breath", "adsr", [R, B, "0.05", "0.1", "0.8", "0.1"], 1, 1, 0),
           ("pipe", "flute_resonator", [R, B], 1, 2, 1),
           ("master", "volume", [R, B, "0.75"], 1, 3, 1),
           out(4)],
    wires=[("kb", 1, "breath", 1), ("kb", 1, "pipe", 1), ("breath", 1, "pipe", 2), ("kb", 2, "pipe", 3),
           ("pipe", 1, "master", 1)] + stereo("master"),
    links=[("pipe", 2, 17, 1, 0, 0.3), ("pipe", 7, 17, 74, 0, 1)],
    presets={"Breathy": """
patch root
{
  flute_resonator pipe
  {
     noise_ampli 1.5
  }
}
"""},
)

PIPES = dict(
    name="Street Organ Pipes", ident="street_organ_pipes",
    about="""eight voices of flue pipes from the wave guides: every note blows a
   pipe of its own length, its pressure an envelope on the key gate. The
   voices add up, so a volume stage follows the mixer. Controller 74 sets the
   tone, the mod wheel the wind noise.""",
    info="Eight voices of blown flue pipes, a street organ's wind. Controller 74: tone. Mod wheel: wind noise.",
    nodes=[polykey("kb", 0, 1),
           ("wind", "adsr", [R, B, "0.04", "0.1", "0.9", "0.12"], 1, 1, 0),
           ("pipe", "organ", [R, B], 1, 2, 1),
           ("mix", "polymixer", [R, B, POLY], 1, 3, 1),
           ("master", "volume", [R, B, "0.09"], 1, 4, 1),
           out(5)],
    wires=[("kb", 1, "wind", 1), ("kb", 1, "pipe", 1), ("wind", 1, "pipe", 2), ("kb", 2, "pipe", 3),
           ("pipe", 1, "mix", 1), ("mix", 1, "master", 1)] + stereo("master"),
    links=[("pipe_0", 11, 17, 74, 0, 1), ("pipe_0", 2, 17, 1, 0, 0.3)],
    presets={"Reedy": """
patch root
{
  organ pipe_0
  {
     jet_ampli_cst 2
  }
}
"""},
)

BOWED = dict(
    name="Bowed String", ident="bowed_cello",
    about="""a monophonic bowed string: an envelope on the key gate is the bow's
   velocity and its force, the key's pitch the string's tuning
   (0 V is 261.62 Hz). A highpass takes the mean away. The mod wheel adds
   vibrato, controller 74 the bow's force.""",
    info="A monophonic bowed string. Mod wheel: vibrato. Controller 74: bow force.",
    nodes=[keyboard("kb", 0, 1),
           ("bow", "adsr", [R, B, "0.15", "0.2", "0.8", "0.3"], 1, 1, 0),
           ("vibrato", "lfo", [R, B], 1, 0, 3),
           ("wheel", "mod_wheel", [R, 1, 0], 1, 0, 4),
           ("depth", "vca", [R, B], 1, 1, 3),
           ("fine", "lin_gain", [R, B, 0, "0.05"], 1, 2, 3),
           ("pitch", "mix2", [R, B, 2], 1, 3, 2),
           ("strings", "bowed_string", [R, B, 1, "261.62", "1.0", 0, 11, "0.45", "0.5"], 1, 4, 1),
           ("dc", "highpass1", [R, B, "30.0"], 1, 5, 1),
           ("master", "volume", [R, B, "1.0"], 1, 6, 1),
           out(7)],
    wires=[("kb", 1, "bow", 1), ("bow", 1, "strings", 1), ("bow", 1, "strings", 2), ("vibrato", 1, "depth", 1),
           ("wheel", 1, "depth", 2), ("depth", 1, "fine", 1), ("kb", 2, "pitch", 1), ("fine", 1, "pitch", 2),
           ("pitch", 1, "strings", 3), ("strings", 1, "dc", 1), ("dc", 1, "master", 1)] + stereo("master"),
    links=[("strings", 7, 17, 74, 0, 1)],
    state="""
patch root
{
  lfo vibrato
  {
     frequency 5
     wave_type 0
  }
  lin_gain fine
  {
     gain 0.5
  }
  bowed_multi_mode strings
  {
     force 100
     velocity 0.3
  }
}
""",
    presets={"Soft Bow": """
patch root
{
  bowed_multi_mode strings
  {
     force 40
  }
}
"""},
)


def poly_fx(name, ident, about, info, effect_nodes, effect_wires, level, wave=2, cutoff="2500.0", env=None,
            links=None, state_extra="", presets=None, last="fx"):
    env = env or ["0.01", "0.3", "0.7", "0.4"]
    nodes = [polykey("kb", 0, 1),
             ("osc", "vco", [R, B], 1, 1, 0),
             ("dc", "highpass1", [R, B, "20.0"], 1, 2, 0),
             ("filter", "vlowpass2", [R, B, cutoff, "1.0"], 1, 3, 0),
             ("env", "adsr", [R, B] + env, 1, 2, 2),
             ("amp", "vca", [R, B], 1, 4, 1),
             ("mix", "polymixer", [R, B, POLY], 1, 5, 1),
             ("master", "volume", [R, B, level], 1, 6, 1)] + effect_nodes + [out(9)]
    wires = [("kb", 2, "osc", 1), ("kb", 1, "env", 1), ("osc", 1, "dc", 1), ("dc", 1, "filter", 1),
             ("filter", 1, "amp", 1), ("env", 1, "amp", 2), ("amp", 1, "mix", 1), ("mix", 1, "master", 1)] + \
        effect_wires
    state = f"""
patch root
{{
  vco osc_0
  {{
     wave_type {wave}
  }}
{state_extra}}}
"""
    return dict(name=name, ident=ident, about=about, info=info, nodes=nodes, wires=wires,
                links=(links or []) + [("filter_0", 1, 17, 74, 0, 1)], state=state, presets=presets)


CHORUS_STRINGS = poly_fx(
    "Chorus Strings", "chorus_strings",
    """an eight-voice sawtooth ensemble through the stereo chorus, its delay
   swept by a slow lfo. Controller 74 sets the cutoff, the mod wheel the
   chorus depth.""",
    "Eight voices of sawtooth strings through a stereo chorus. Controller 74: cutoff. Mod wheel: chorus depth.",
    [("sweep", "lfo", [R, B], 1, 6, 3),
     ("fx", "stereo_chorus", [R, B, "0.012", "0.2", "0.5", "0.5"], 1, 7, 1)],
    [("master", 1, "fx", 1), ("master", 1, "fx", 2), ("sweep", 1, "fx", 3), ("fx", 1, "speaker", 1),
     ("fx", 2, "speaker", 2)],
    "0.25", env=["0.25", "0.4", "0.8", "0.8"],
    links=[("fx", 6, 17, 1, 0, 1)],
    state_extra="""  lfo sweep
  {
     frequency 0.4
     wave_type 0
  }
""",
    presets={"Wide Strings": """
patch root
{
  stereo_chorus fx
  {
     modulation 0.8
  }
}
"""})

PHASER_KEYS = poly_fx(
    "Phaser Keys", "phaser_keys",
    """eight voices of a pulse through the phaser, swept by a slow lfo.
   Controller 74 sets the cutoff, the mod wheel the phaser's depth.""",
    "Eight voices of pulse keys through a swept phaser. Controller 74: cutoff. Mod wheel: phaser depth.",
    [("sweep", "lfo", [R, B], 1, 6, 3),
     ("fx", "phaser", [R, B, "800.0", "0.5", "0.7", "0.5"], 1, 7, 1)],
    [("master", 1, "fx", 1), ("sweep", 1, "fx", 2)] + stereo("fx"),
    "0.18", wave=1, env=["0.01", "0.5", "0.5", "0.3"],
    links=[("fx", 3, 17, 1, 0, 1)],
    state_extra="""  lfo sweep
  {
     frequency 0.3
     wave_type 0
  }
""",
    presets={"Fast Phase": """
patch root
{
  lfo sweep
  {
     frequency 2
  }
}
"""})

ECHO_LEAD = poly_fx(
    "Echo Lead", "echo_lead",
    """eight voices of a sawtooth through the ping-pong delay and the room
   reverberator: the echoes go from side to side, then into the room.
   Controller 74 sets the cutoff, the mod wheel the echoes' feedback.""",
    "Eight voices of sawtooth lead through a ping-pong delay and a room. Controller 74: cutoff. "
    "Mod wheel: echo feedback.",
    [("fx", "sync_ping_pong_delay", [R, B], 1, 7, 1),
     ("room", "reverberator", [R, B], 1, 8, 1)],
    [("master", 1, "fx", 2), ("master", 1, "fx", 3), ("fx", 1, "room", 1), ("fx", 2, "room", 2),
     ("room", 1, "speaker", 1), ("room", 2, "speaker", 2)],
    "0.24", env=["0.01", "0.2", "0.6", "0.3"],
    links=[("fx", 6, 17, 1, 0, 0.8)],
    state_extra="""  sync_ping_pong_delay fx
  {
     delay 13230
     feedback 0.4
  }
  reverberator room
  {
     mix 0.5
  }
""",
    presets={"Long Echo": """
patch root
{
  sync_ping_pong_delay fx
  {
     delay 26460
     feedback 0.6
  }
}
"""})

GLASS_BARS = struck(
    "Glass Bars", "glass_bars",
    """eight voices of a struck free bar (the beam model), tuned by the key
   (0 V is 261.62 Hz), into the room reverberator. Controller 74 sets the
   mallet's stiffness.""",
    "Eight voices of struck glass-like bars in a room. Controller 74: mallet hardness.",
    "beam", ["1.2", "261.62", "1.0", 25, "0.6", "0.6"], exciter_args=(1500, 1), level="0.22",
    links=[("stick_0", 1, 17, 74, 0, 1)],
    presets={"Dry Bars": """
patch root
{
  multi_mode body_0
  {
     damping 5
  }
}
"""})
GLASS_BARS["nodes"] = [n for n in GLASS_BARS["nodes"] if n[0] != "speaker"] + [
    ("room", "reverberator", [R, B], 1, 6, 1), out(7)]
GLASS_BARS["wires"] = [w for w in GLASS_BARS["wires"] if w[0] != "master"] + [
    ("master", 1, "room", 1), ("master", 1, "room", 2), ("room", 1, "speaker", 1), ("room", 2, "speaker", 2)]

# ---- Self-playing instruments ----------------------------------------------------------------------------


def pattern(notes, gates):
    """A multi sequencer's pattern line: the 16 steps' notes (None: the
    pattern's note 60, not gated) and the gated step numbers."""
    words = " ".join(f"{(n or 60):02x}3f00{(0x7f if n else 0x64):02x}" for n in notes)
    bits = 0
    for s in gates:
        bits |= 1 << (31 - 2 * s)
    return f"p 7f fff {words} {bits:08x}"


BASS_NOTES = [36, 36, 48, 36, 39, 36, 46, 36, 36, 36, 48, 36, 43, 41, 39, 34]
SEQ_BASS = dict(
    name="Sequenced Bass (plays itself)", ident="sequenced_bass",
    about="""a bass line that plays by itself: a multi sequencer, running from
   the start and clocked by the master sync (so it follows the transport's
   tempo, the host's under a sequencer), plays sixteenth notes into a
   sawtooth through a resonant lowpass. No key is needed; controller 74 sets
   the cutoff.""",
    info="Plays by itself: a sixteen-step bass line at the transport's tempo (the host's in a sequencer). "
         "No key needed. Controller 74: cutoff.",
    nodes=[("sync", "master_sync_input", [R, B], 1, 0, 1),
           ("seq", "sequencer", [R, B], 1, 1, 1),
           ("osc", "vco", [R, B], 1, 2, 0),
           ("dc", "highpass1", [R, B, "20.0"], 1, 3, 0),
           ("filter", "vlowpass2", [R, B, "900.0", "4.0"], 1, 4, 0),
           ("env", "adsr", [R, B, "0.005", "0.12", "0.3", "0.05"], 1, 2, 2),
           ("amp", "vca", [R, B], 1, 5, 1),
           ("master", "volume", [R, B, "0.8"], 1, 6, 1),
           out(7)],
    wires=[("sync", 1, "seq", 1), ("seq", 4, "env", 1),
           ("seq", 5, "osc", 1), ("osc", 1, "dc", 1), ("dc", 1, "filter", 1), ("filter", 1, "amp", 1),
           ("env", 1, "amp", 2), ("amp", 1, "master", 1)] + stereo("master"),
    links=[("filter", 1, 17, 74, 0, 1)],
    state=f"""
patch root
{{
  sequencer seq
  {{
  current_state 1
  clock_source 1
  patterns 1
{pattern(BASS_NOTES, range(16))}
  }}
  vco osc
  {{
     wave_type 2
  }}
}}
""",
    presets={"Square Line": """
patch root
{
  vco osc
  {
     wave_type 1
     pulse_width 0.5
  }
}
"""},
)

KICK = [36 if s in (0, 4, 8, 12) else None for s in range(16)]
HATS = [84 if s % 2 == 0 else None for s in range(16)]
SEQ_DRUMS = dict(
    name="Sequenced Drums (plays itself)", ident="sequenced_drums",
    about="""a drum pattern that plays by itself: two multi sequencers, running
   from the start and clocked by the master sync (so they follow the
   transport's tempo, the host's under a sequencer), strike a membrane kick on
   the beats and a noise hat on the eighths. No key is needed.""",
    info="Plays by itself: a kick and hat pattern at the transport's tempo (the host's in a sequencer). "
         "No key needed. Controller 74: the hat's brightness.",
    nodes=[("sync", "master_sync_input", [R, B], 1, 0, 1),
           ("kicks", "sequencer", [R, B], 1, 1, 0),
           ("hats", "sequencer", [R, B], 1, 1, 2),
           ("stick", "mallet", [R, B, 300, 1], 1, 2, 0),
           ("ring", "constant", [1, B, "1.0"], 0, 2, 1),
           ("kick", "membrane", [R, B, "1.2", 1, "55.0", "8.0", 10, "0.3", "0.25", "0.4", "0.3"], 1, 3, 0),
           ("hiss", "noise", [R, B], 1, 2, 3),
           ("thin", "highpass1", [R, B, "6000.0"], 1, 3, 3),
           ("hat_env", "adar", [R, B, "0.01", "0.05"], 1, 3, 2),
           ("hat", "vca", [R, B], 1, 4, 2),
           ("sum", "mix2", [R, B, 2], 1, 5, 1),
           ("master", "volume", [R, B, "0.037"], 1, 6, 1),
           out(7)],
    wires=[("sync", 1, "kicks", 1),
           ("kicks", 1, "hats", 1), ("kicks", 2, "hats", 2), ("kicks", 3, "hats", 3),
           ("kicks", 4, "stick", 1), ("ring", 1, "kick", 1), ("stick", 1, "kick", 2),
           ("hats", 4, "hat_env", 1), ("hiss", 1, "thin", 1), ("thin", 1, "hat", 1), ("hat_env", 1, "hat", 2),
           ("kick", 1, "sum", 1), ("hat", 1, "sum", 2), ("sum", 1, "master", 1)] + stereo("master"),
    links=[("thin", 1, 17, 74, 0, 1)],
    state=f"""
patch root
{{
  sequencer kicks
  {{
  current_state 1
  clock_source 1
  patterns 1
{pattern(KICK, [s for s in range(16) if KICK[s]])}
  }}
  sequencer hats
  {{
  current_state 1
  clock_source 1
  patterns 1
{pattern(HATS, [s for s in range(16) if HATS[s]])}
  }}
}}
""",
    presets={"Tight Kick": """
patch root
{
  multi_mode kick
  {
     damping 20
  }
}
"""},
)

# ---- Effect instruments ----------------------------------------------------------------------------------


def effect(name, ident, about, info, nodes, wires, links=None, state=None, presets=None):
    return dict(name=name, ident=ident, about=about, info=info, nodes=[effect_input()] + nodes,
                wires=wires, links=links or [], state=state, presets=presets)


FX_ROOM = effect(
    "FX Room Reverb", "fx_room_reverb",
    """an effect for the audio of a track: the stereo input through the room
   reverberator, mostly dry. Controller 74 sets the mix, the mod wheel the
   decay.""",
    "Effect: the track's audio through a room reverberation. Controller 74: mix. Mod wheel: decay.",
    [("room", "reverberator", [R, B], 1, 1, 1), out(2)],
    [("input", 1, "room", 1), ("input", 2, "room", 2), ("room", 1, "speaker", 1), ("room", 2, "speaker", 2)],
    links=[("room", 6, 17, 74, 0, 1), ("room", 2, 17, 1, 0, 1)],
    state="""
patch root
{
  reverberator room
  {
     mix 0.2
  }
}
""",
    presets={"Large Hall": """
patch root
{
  reverberator room
  {
     size 0.88189
     decay 3
     mix 0.7
  }
}
"""})

FX_PING_PONG = effect(
    "FX Ping Pong Delay", "fx_ping_pong_delay",
    """an effect for the audio of a track: the stereo input through the
   ping-pong delay, the echoes going from side to side. Controller 74 sets
   the feedback.""",
    "Effect: the track's audio through a ping-pong delay. Controller 74: feedback.",
    [("echo", "sync_ping_pong_delay", [R, B], 1, 1, 1), out(2)],
    [("input", 1, "echo", 2), ("input", 2, "echo", 3), ("echo", 1, "speaker", 1), ("echo", 2, "speaker", 2)],
    links=[("echo", 6, 17, 74, 0, 1)],
    state="""
patch root
{
  sync_ping_pong_delay echo
  {
     delay 16538
     feedback 0.35
  }
}
""",
    presets={"Slap Back": """
patch root
{
  sync_ping_pong_delay echo
  {
     delay 4410
     feedback 0.1
  }
}
"""})

FX_CHORUS = effect(
    "FX Stereo Chorus", "fx_stereo_chorus",
    """an effect for the audio of a track: the stereo chorus, its delay swept
   by a slow lfo. The mod wheel sets the depth.""",
    "Effect: the track's audio through a stereo chorus. Mod wheel: depth.",
    [("sweep", "lfo", [R, B], 1, 0, 3),
     ("chorus", "stereo_chorus", [R, B, "0.012", "0.2", "0.4", "0.5"], 1, 1, 1), out(2)],
    [("input", 1, "chorus", 1), ("input", 2, "chorus", 2), ("sweep", 1, "chorus", 3), ("chorus", 1, "speaker", 1),
     ("chorus", 2, "speaker", 2)],
    links=[("chorus", 6, 17, 1, 0, 1)],
    state="""
patch root
{
  lfo sweep
  {
     frequency 0.5
     wave_type 0
  }
}
""",
    presets={"Flanger": """
patch root
{
  stereo_chorus chorus
  {
     delay_l 0.003
     delay_r 0.003
     feedback_l 0.6
     feedback_r 0.6
  }
}
"""})

FX_PHASER = effect(
    "FX Phaser", "fx_phaser",
    """an effect for the audio of a track: the left input through the phaser,
   swept by a slow lfo, to both sides. The mod wheel sets the depth.""",
    "Effect: the track's audio (left input) through a swept phaser. Mod wheel: depth.",
    [("sweep", "lfo", [R, B], 1, 0, 3),
     ("swirl", "phaser", [R, B, "800.0", "0.5", "0.7", "0.5"], 1, 1, 1), out(2)],
    [("input", 1, "swirl", 1), ("sweep", 1, "swirl", 2)] + stereo("swirl"),
    links=[("swirl", 3, 17, 1, 0, 1)],
    state="""
patch root
{
  lfo sweep
  {
     frequency 0.3
     wave_type 0
  }
}
""",
    presets={"Fast Phase": """
patch root
{
  lfo sweep
  {
     frequency 3
  }
}
"""})

FX_COMPRESSOR = effect(
    "FX Compressor", "fx_compressor",
    """an effect for the audio of a track: each side through a compressor
   whose control is the side's own signal. Controller 74 sets the threshold.""",
    "Effect: the track's audio through a stereo compressor. Controller 74: threshold.",
    [("left", "compressor", [R, B], 1, 1, 0), ("right", "compressor", [R, B], 1, 1, 2), out(2)],
    [("input", 1, "left", 1), ("input", 1, "left", 2), ("input", 2, "right", 1), ("input", 2, "right", 2),
     ("left", 1, "speaker", 1), ("right", 1, "speaker", 2)],
    links=[("left", 3, 17, 74, 0, 1), ("right", 3, 17, 74, 0, 1)],
    state="""
patch root
{
  compressor left
  {
     in_gain 1
     out_gain 1
     threshold 0.3
     ratio 0.33
     on_off 1
  }
  compressor right
  {
     in_gain 1
     out_gain 1
     threshold 0.3
     ratio 0.33
     on_off 1
  }
}
""",
    presets={"Gentle": """
patch root
{
  compressor left
  {
     in_gain 1
     out_gain 1
     threshold 0.5
     ratio 0.6
     on_off 1
  }
  compressor right
  {
     in_gain 1
     out_gain 1
     threshold 0.5
     ratio 0.6
     on_off 1
  }
}
"""})

FX_TUBE = effect(
    "FX Tube Resonator", "fx_tube_resonator",
    """an effect for the audio of a track: the left input through an open tube
   of 0.65 m, which colours it with the tube's resonances, mixed with the dry
   signal. The mod wheel sets how long the tube rings.""",
    "Effect: the track's audio (left input) coloured by a resonating tube. Mod wheel: ringing.",
    [("pipe", "tube", [R, B, "0.02", "0.65", 1], 1, 1, 0),
     ("wet", "volume", [R, B, "0.5"], 1, 2, 0),
     ("sum", "mix2", [R, B, 2], 1, 3, 1), out(4)],
    [("input", 1, "pipe", 1), ("pipe", 1, "wet", 1), ("wet", 1, "sum", 1), ("input", 1, "sum", 2)] +
    stereo("sum"),
    links=[("pipe", 1, 17, 1, 0, 0.95)],
    presets={"Long Tube": """
patch root
{
  tube pipe
  {
     damping_coef 0.8
  }
}
"""})

FX_TREMOLO = effect(
    "FX MIDI Tremolo", "fx_midi_tremolo",
    """an effect for the audio of a track: while a MIDI key is held the left
   input goes through the tremolo, otherwise it passes dry (the key gate
   chooses, through a vca each side of a not). The mod wheel sets the depth.""",
    "Effect: a tremolo on the track's audio (left input) while a MIDI key is held; dry otherwise. "
    "Mod wheel: depth.",
    [keyboard("keys", 0, 3),
     ("wobble", "tremolo", [R, B], 1, 1, 1),
     ("off", "not", [R, B], 1, 1, 3),
     ("shaken", "vca", [R, B], 1, 2, 1),
     ("dry", "vca", [R, B], 1, 2, 2),
     ("sum", "mix2", [R, B, 2], 1, 3, 1), out(4)],
    [("input", 1, "wobble", 1), ("wobble", 1, "shaken", 1), ("keys", 1, "shaken", 2), ("keys", 1, "off", 1),
     ("input", 1, "dry", 1), ("off", 1, "dry", 2), ("shaken", 1, "sum", 1), ("dry", 1, "sum", 2)] +
    stereo("sum"),
    links=[("wobble", 2, 17, 1, 0, 1)],
    presets={"Slow Tremolo": """
patch root
{
  tremolo wobble
  {
     speed 60
  }
}
"""})

GRAPHS = [SIMPLE_LEAD, WARM_PAD, SUB_BASS, TONEWHEEL_ORGAN, MARIMBA, PLATE_BELL, PLUCKED_STRING, FORK, FLUTE,
          PIPES, BOWED, MEMBRANE_DRUMS, CHORUS_STRINGS, PHASER_KEYS, ECHO_LEAD, GLASS_BARS, SEQ_BASS, SEQ_DRUMS,
          FX_ROOM, FX_PING_PONG, FX_CHORUS, FX_PHASER, FX_COMPRESSOR, FX_TUBE, FX_TREMOLO]
