// The "Generators" category: constant, lfo, vco, noise, player, the flute and
// the organ, with their names, help, inlets, outlets, creator arguments,
// panel controls and layouts.
#include "catalogue/generator_types.h"

#include "catalogue/panel_text.h"
#include "catalogue/type_entry.h"
#include "modules/analog/constant.h"
#include "modules/analog/lfo.h"
#include "modules/analog/noise.h"
#include "modules/analog/player.h"
#include "modules/analog/vco.h"
#include "modules/wave_guide/flute_resonator.h"
#include "modules/wave_guide/organ.h"
#include "synth/kyt_type_repository.h"

using catalogue::add_message;
using catalogue::add_type;

namespace {

void register_constant(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = add_type(category, constant_type);
    if (!type)
        return;
    type->SetDescription("Constant", "Constant",
                         "{{\\b Constant} \\par "
                         "The output holds a constant (DC) value, fixed when the module is built. \\par "
                         "The module has no inlet and no panel. \\par "
                         "For a constant you can change while playing, follow it with a {\\i Lin Gain } module. "
                         "\\par} ");
    type->AddOutlet("Output Signal");
}

void register_lfo(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, lfo_type);
    if (!type)
        return;
    add_message(type, lfo_type, "frequency", "Frequency", "Set the Lfo frequency");
    add_message(type, lfo_type, "wave_type", "Wave Type", "Select the waveform");
    type->SetDescription("Lfo", "Lfo",
                         "{{\\b Lfo} \\par "
                         "A low-frequency oscillator for slow modulations, from 0.1 to 35 Hz. \\par "
                         "The panel selects a sine, sawtooth, square or random waveform and sets the frequency. "
                         "\\par "
                         "The module has no inlet. \\par} ");
    type->AddOutlet("Output Signal");
    panel.Clear();
    panel.Width(76);
    panel.Line("SELECTOR4", 17, 7, 0, 3, 2);
    panel.Line("SMALL_BLACK_KNOB", 13, 68, 0, 127, 1);
    panel.Line("LED", 12, 55, 0, 1, 3, "red");
    panel.Line("LED", 27, 55, 0, 1, 4, "red");
    panel.Line("MINI_DIGIT", 9, 103, 0, 999, 5);
    panel.Line("TEXT", 7, 10, 0, 127, 0, "#");
    panel.Line("TEXT", 7, 18, 0, 127, 0, "!");
    panel.Line("TEXT", 7, 26, 0, 127, 0, "*");
    panel.Line("TEXT", 7, 34, 0, 127, 0, "/");
    panel.Line("WORD", 7, 42, 0, 127, 0, "wavetype");
    panel.Line("WORD", 8, 92, 0, 127, 0, "frequency");
    panel.Line("WORD", 43, 111, 0, 127, 0, "bpm");
    type->SetPanelLayout(panel.Text());
}

void register_vco(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, vco_type);
    if (!type)
        return;
    add_message(type, vco_type, "coarse", "Coarse", "Set the coarse frequency offset");
    add_message(type, vco_type, "fine", "Fine", "Set the fine frequency offset");
    add_message(type, vco_type, "range", "Range", "Set the frequency range");
    add_message(type, vco_type, "wave_type", "Wave Type", "Set the vco waveform");
    add_message(type, vco_type, "freq_mod1", "Mod #1", "Set the amount of modulation #1");
    add_message(type, vco_type, "freq_mod2", "Mod #2", "Set the amount of modulation #2");
    add_message(type, vco_type, "pulse_width", "Pulse Width", "Set the pulse width");
    add_message(type, vco_type, "pulse_width_mod", "Pulse Width Modulation", "Set the pulse width modulation");
    type->SetDescription("Vco", "Vco",
                         "{{\\b Vco} \\par "
                         "A voltage-controlled oscillator with sine, sawtooth, square and noise waveforms. \\par "
                         "The sum of inlets 1 and 2, one volt per octave, sets the pitch; inlet 3 modulates the "
                         "pulse width of the square wave. \\par "
                         "The panel sets the waveform and the frequency (coarse, fine and range). \\par} ");
    type->AddInlet("Frequency Modulation Input #1");
    type->AddInlet("Frequency Modulation Input #2");
    type->AddInlet("Pulse Width Modulation Input");
    type->AddOutlet("Output Signal");
    panel.Clear();
    panel.Width(170);
    panel.Line("SELECTOR4", 131, 18, 0, 4, 4);
    panel.Line("SELECTOR5", 131, 62, 0, 5, 3);
    panel.Line("SMALL_BLACK_KNOB", 115, 104, 0, 127, 8);
    panel.Line("SMALL_BLACK_KNOB", 77, 59, 0, 127, 7);
    panel.Line("MINI_DIGIT", 10, 79, 0, 99999, 9);
    panel.Line("MEDIUM_BLUE_KNOB", 71, 17, 0, 127, 2);
    panel.Line("SMALL_BLACK_KNOB", 15, 94, 0, 127, 5, "1");
    panel.Line("SMALL_BLACK_KNOB", 65, 94, 0, 127, 6, "1");
    panel.Line("BIG_BLACK_KNOB", 5, 6, 0, 127, 1, "1");
    panel.Word(128, 6, "wavetype");
    panel.Word(133, 52, "range");
    panel.Word(110, 128, "upperpwm");
    panel.Word(82, 82, "pw");
    panel.Word(80, 50, "fine");
    panel.Word(50, 80, "hz");
    panel.Word(16, 66, "coarse");
    panel.Word(17, 128, "mod1");
    panel.Word(67, 128, "mod2");
    // The five octave ranges beside the range selector.
    panel.Line("TEXT", 151, 62, 0, 127, 0, "32");
    panel.Line("TEXT", 151, 70, 0, 127, 0, "16");
    panel.Line("TEXT", 151, 78, 0, 127, 0, "8");
    panel.Line("TEXT", 151, 86, 0, 127, 0, "4");
    panel.Line("TEXT", 151, 94, 0, 127, 0, "2");
    // The waveform glyphs beside the wave selector.
    panel.Line("TEXT", 151, 18, 0, 127, 0, "!");
    panel.Line("TEXT", 151, 26, 0, 127, 0, "*");
    panel.Line("TEXT", 151, 34, 0, 127, 0, "$");
    panel.Line("TEXT", 151, 42, 0, 127, 0, "^");
    // Narrow and square pulse at the ends of the pulse-width knob.
    panel.Line("TEXT", 73, 84, 0, 127, 0, "~");
    panel.Line("TEXT", 99, 84, 0, 127, 0, "*");
    type->SetPanelLayout(panel.Text());
}

void register_noise(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = add_type(category, noise_type);
    if (!type)
        return;
    type->SetDescription("Noise", "Noise",
                         "{{\\b Noise} \\par "
                         "White noise: every sample is a new random value between -0.9 and 0.9. \\par "
                         "The module has no inlet and no panel. \\par} ");
    type->AddOutlet("Output Signal");
}

// The player's panel: file name display and drop target, volume knob, eject
// (load), play, stop and loop buttons, the trigger-source selector, the
// preload button, and four LEDs for mono, stereo, 8-bit and 16-bit files.
constexpr const char* kPlayerPanel =
    "WIDTH 98\n"
    "ACCEPT_FILE_DROP 12\n"
    "TEXT 0, 6, 0, 127, 5, empty______________\n"
    "SMALL_BLACK_KNOB 0, 17, 0, 127, 4, 1\n"
    "INTELLIGENT_EJECT_BUTTON 43, 37, 0, 1, 12, load\n"
    "PLAY_ROUNDED_BUTTON 43, 60, 0, 3, 1\n"
    "STOP_ROUNDED_BUTTON 43, 83, 0, 1, 2\n"
    "LOOP_ROUNDED_BUTTON 43, 106, 0, 3, 3\n"
    "LED 22, 95, 0, 1, 8, red\n"
    "LED 22, 105, 0, 1, 9, red\n"
    "LED 22, 115, 0, 1, 6, red\n"
    "LED 22, 125, 0, 1, 7, red\n"
    "SELECTOR3 17, 65, 0, 0, 11\n"
    "MINI_ROUNDED_BUTTON 65, 17, 0, 3, 13\n"
    "WORD 0, 44, 0, 0, 0, volume\n"
    "WORD 0, 65, 0, 0, 0, gate\n"
    "WORD 0, 73, 0, 0, 0, trig\n"
    "WORD 0, 81, 0, 0, 0, none\n"
    "WORD 30, 95, 0, 0, 0, mono\n"
    "WORD 30, 105, 0, 0, 0, stereo\n"
    "WORD 30, 115, 0, 0, 0, 8\n"
    "WORD 30, 125, 0, 0, 0, 1\n"
    "WORD 35, 125, 0, 0, 0, 6\n"
    "WORD 62, 30, 0, 0, 0, preload\n";

void register_player(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = add_type(category, player_type);
    if (!type)
        return;
    add_message(type, player_type, "play", "On/Off", "Switch the player on/off");
    add_message(type, player_type, "stop", "Off", "Turn the player off");
    add_message(type, player_type, "loop", "Loop", "Loop the sample played by the player");
    add_message(type, player_type, "volume", "Volume", "Change the volume of the player");
    add_message(type, player_type, "preload", "Preload", "Preload the sound in memory");
    add_message(type, player_type, "gate", "Trig source", "Change the player trigger source");
    type->SetDescription("Player", "Player",
                         "{{\\b Player} \\par "
                         "Plays an AIFF or WAV file from disk on its left and right outlets; a mono file "
                         "plays on both. \\par "
                         "The gate inlet starts it as the Gate / Trig / None selector says: "
                         "{\\i Gate } starts on a low-to-high transition and stops on a high-to-low one, "
                         "{\\i Trig } starts on a low-to-high transition, {\\i None } ignores the inlet "
                         "(use the play and stop buttons). \\par "
                         "Every start plays the file again from its beginning. \\par "
                         "Load a file with the eject button or drop it on the panel. \\par} ");
    type->AddInlet("Input Trig Signal");
    type->AddOutlet("Output Left Signal");
    type->AddOutlet("Output Right Signal");
    type->SetPanelLayout(kPlayerPanel);
}

void register_flute(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, flute_resonator_type);
    if (!type)
        return;
    add_message(type, flute_resonator_type, "vortex_ampli", "Sharpness", "Changes the vortex strength at the labium");
    add_message(type, flute_resonator_type, "noise_ampli", "Noise", "Changes the turbulence noise source strength");
    add_message(type, flute_resonator_type, "labium_position", "Labium", "Changes the horizontal labium position");
    add_message(type, flute_resonator_type, "delta_d", "Tone", "Changes the tone");
    type->SetDescription("Flute", "Flute",
                         "{{\\b Flute} \\par "
                         "A flute with the geometry of a recorder: an air jet blows across the embouchure, waves "
                         "travel in the bore, and the tone holes open and close with the fingering of the note. "
                         "\\par Its range is C3 to C5. \\par "
                         "Inlets: the gate, the driving pressure (an ADSR, a breath controller or the keyboard "
                         "gate) and the pitch. \\par} ");
    type->AddInlet("Gate Signal");
    type->AddInlet("Input Driving Pressure");
    type->AddInlet("Input Pitch Signal");
    type->AddOutlet("Output Signal");
    panel.Clear();
    panel.Width(94);
    panel.Line("MEDIUM_BLUE_KNOB", 14, 6, 0, 127, 2);
    panel.Line("MEDIUM_BLUE_KNOB", 14, 53, 0, 127, 1);
    panel.Line("SMALL_BLACK_KNOB", 7, 103, 0, 127, 7);
    panel.Line("SMALL_BLACK_KNOB", 38, 103, 0, 127, 4);
    panel.Line("WORD", 24, 43, 0, 127, 0, "noise");
    panel.Line("WORD", 18, 92, 0, 127, 0, "sharpness");
    panel.Line("WORD", 12, 129, 0, 127, 0, "tone");
    panel.Line("WORD", 40, 129, 0, 127, 0, "labium");
    type->SetPanelLayout(panel.Text());
}

void register_organ(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, organ_type);
    if (!type)
        return;
    add_message(type, organ_type, "noise_ampli", "Noise", "Changes the turbulence noise source strength");
    add_message(type, organ_type, "labium_position", "Labium", "Changes the horizontal labium position");
    add_message(type, organ_type, "jet_ampli_cst", "Tone", "Changes the tone");
    type->SetDescription("Organ", "Organ",
                         "{{\\b Organ} \\par "
                         "A polyphonic street pipe organ: every note sounds a flue pipe of its own length. \\par "
                         "Inlets: the gate, the driving pressure and the pitch. \\par "
                         "Made for a polyphonic keyboard: played from a monophonic one, each change of note "
                         "starts the new pipe from silence and clicks. \\par} ");
    type->AddInlet("gate signal");
    type->AddInlet("input driving pressure");
    type->AddInlet("input pitch signal");
    type->AddOutlet("output signal");
    panel.Clear();
    panel.Width(74);
    panel.Line("MEDIUM_BLUE_KNOB", 9, 6, 0, 127, 2);
    panel.Line("MEDIUM_BLUE_KNOB", 9, 53, 0, 127, 11);
    panel.Line("SMALL_BLACK_KNOB", 15, 103, 0, 127, 4);
    panel.Line("WORD", 19, 43, 0, 127, 0, "noise");
    panel.Line("WORD", 21, 91, 0, 127, 0, "tone");
    panel.Line("WORD", 17, 129, 0, 127, 0, "labium");
    type->SetPanelLayout(panel.Text());
}

}  // namespace

void register_generator_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Generators");
    if (!category)
        return;
    CPanelText panel;   // one buffer, reused for every layout of the category
    register_constant(category);
    register_lfo(category, panel);
    register_vco(category, panel);
    register_noise(category);
    register_player(category);
    register_flute(category, panel);
    register_organ(category, panel);
}
