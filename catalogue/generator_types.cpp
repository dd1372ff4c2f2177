// The "Generators" category: constant, lfo, sync_lfo, plectre, noise_mallet,
// mallet, noise_damper (hidden), vco, tone_wheel, vcs, noise, player, the
// flute and the organ, with their names, help, inlets, outlets, creator
// arguments, panel controls and layouts.
#include "catalogue/generator_types.h"

#include "catalogue/lcd_selector_items.h"
#include "catalogue/panel_text.h"
#include "catalogue/type_entry.h"
#include "modules/analog/constant.h"
#include "modules/analog/lfo.h"
#include "modules/analog/noise.h"
#include "modules/analog/player.h"
#include "modules/analog/sync_lfo.h"
#include "modules/analog/tone_wheel.h"
#include "modules/analog/vco.h"
#include "modules/analog/vcs.h"
#include "modules/modal/mallet.h"
#include "modules/modal/noise_damper.h"
#include "modules/modal/noise_mallet.h"
#include "modules/modal/plectre.h"
#include "modules/tempo_sync.h"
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

// The exciter panel: stiffness and strength knobs, the trigger button and
// the modulation depths (the third one, of the strength, when third).
void exciter_panel(CPanelText& panel, bool third = true)
{
    panel.Clear();
    panel.Width(100);
    panel.Line("MEDIUM_BLUE_KNOB", 5, 6, 0, 127, 1);
    panel.Line("MEDIUM_BLUE_KNOB", 5, 51, 0, 127, 2);
    panel.Line("CLEAR_SQUARE_BUTTON", 58, 19, 0, 1, 3);
    panel.Line("SMALL_BLACK_KNOB", 10, 95, 0, 127, 4, "1");
    panel.Line("SMALL_BLACK_KNOB", 55, 104, 0, 127, 5);
    if (third)
        panel.Line("SMALL_BLACK_KNOB", 55, 52, 0, 127, 6, "1");
    panel.Line("WORD", 7, 44, 0, 127, 0, "stiffness");
    panel.Line("WORD", 9, 89, 0, 127, 0, "strengh");   // the word vocabulary's spelling
    panel.Line("WORD", 61, 41, 0, 127, 0, "trig");
    panel.Line("WORD", 12, 128, 0, 127, 0, "mod1");
    panel.Line("WORD", 57, 128, 0, 127, 0, "mod2");
    if (third)
        panel.Line("WORD", 57, 88, 0, 127, 0, "mod3");
}

// The plectrum's and the mallet's inlets and outlet.
void add_exciter_ports(KYTModuleTypeFill* type)
{
    type->AddInlet("Trig Signal");
    type->AddInlet("Stiffness Modulation Signal");
    type->AddInlet("Inverse Stiffness Modulation Signal");
    type->AddInlet("Strength Modulation Signal");
    type->AddOutlet("Output Signal");
}

void register_plectre(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, plectre_type);
    if (!type)
        return;
    add_message(type, plectre_type, "cutoff", "Stiffness", "Set the stiffness of the plectre");
    add_message(type, plectre_type, "strength", "Strength", "Set the strength of the plectre");
    add_message(type, plectre_type, "trigger", "Trig", "Trig the plectre");
    add_message(type, plectre_type, "mod1", "Mod1", "Set the amount of variation of the stiffness");
    add_message(type, plectre_type, "mod2", "Mod2", "Set the amount of variation of the inverse stiffness");
    add_message(type, plectre_type, "mod3", "Mod3", "Set the amount of variation of the strength");
    type->SetDescription("Plectrum", "Plectrum",
                         "{{\\b Plectrum} \\par "
                         "The force of a finger or pick that plucks a string: the string is pushed, then "
                         "released. \\par "
                         "Stiffness shapes the force pulse (a hard pick is sharp, a soft one smooth); strength "
                         "scales it. \\par "
                         "Inlet 1 plucks on each low-to-high transition; inlet 2 raises the stiffness, inlet 3 "
                         "lowers it (usually the keyboard velocity, so the pick softens as the velocity rises), "
                         "inlet 4 scales the force. \\par} ");
    add_exciter_ports(type);
    exciter_panel(panel);
    type->SetPanelLayout(panel.Text());
}

void register_noise_mallet(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, noise_mallet_type);
    if (!type)
        return;
    add_message(type, noise_mallet_type, "cutoff", "Stiffness", "Set the stiffness of the Noise Mallet");
    add_message(type, noise_mallet_type, "strength", "Strength", "Set the strength of the Noise Mallet");
    add_message(type, noise_mallet_type, "trigger", "Trig", "Trig the Noise Mallet");
    add_message(type, noise_mallet_type, "mod1", "Mod #1", "Set amount of variation of the stiffness");
    add_message(type, noise_mallet_type, "mod2", "mod #2", "Set amount of variation of the strength");
    type->SetDescription("Noise Mallet", "Noise Mallet",
                         "{{\\b Noise Mallet} \\par "
                         "The impact force of a mallet on a structure, plus white noise, for the beam, membrane, "
                         "string and plate models. \\par "
                         "Strength goes from 0 to 2, stiffness from 1 to 20000. \\par "
                         "Inlets: the trigger, the stiffness modulation and the strength modulation. \\par} ");
    type->AddInlet("Trig Signal");
    type->AddInlet("Stiffness Modulation Signal");
    type->AddInlet("Strength Modulation Signal");
    type->AddOutlet("Output signal");
    exciter_panel(panel, false);
    type->SetPanelLayout(panel.Text());
}

void register_mallet(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, mallet_type);
    if (!type)
        return;
    add_message(type, mallet_type, "cutoff", "Stiffness", "Set the stiffness of the mallet");
    add_message(type, mallet_type, "strength", "Strength", "Set the strength of the mallet");
    add_message(type, mallet_type, "trigger", "Trig", "trig the mallet");
    add_message(type, mallet_type, "mod1", "Mod #1", "Set amount of variation of the stiffness");
    add_message(type, mallet_type, "mod2", "Mod #2", "Set amount of variation of the inverse stiffness");
    add_message(type, mallet_type, "mod3", "Mod #3", "Set amount of variation of the strength");
    type->SetDescription("Mallet", "Mallet",
                         "{{\\b Mallet} \\par "
                         "The impact force of a mallet striking a beam, membrane, string or plate model, without "
                         "noise. \\par "
                         "Inlet 1 strikes on each low-to-high transition; inlet 2 raises the stiffness (and "
                         "shortens the contact), inlet 3 lowers it, inlet 4 scales the strength. \\par "
                         "Stiffness shapes the force pulse (a hard mallet is sharp, a soft one smooth); strength "
                         "scales it. \\par} ");
    add_exciter_ports(type);
    exciter_panel(panel);
    type->SetPanelLayout(panel.Text());
}

// Hidden: the library's module tree leaves it out; no panel.
void register_noise_damper(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = add_type(category, noise_damper_type);
    if (!type)
        return;
    type->SetHidden();
    add_message(type, noise_damper_type, "cutoff", "Stiffness", "Set the stiffness of the Noise Damper");
    add_message(type, noise_damper_type, "strength", "Strength", "Set the strength of the Noise Damper");
    type->SetDescription("Noise Damper", "Noise Damper", "{{\\b Noise Damper} \\par TODO. \\par} ");
    type->AddInlet("Trig Signal");
    type->AddOutlet("Output signal");
}


void register_sync_lfo(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, sync_lfo_type);
    if (!type)
        return;
    const t_type_record& r = sync_lfo_type;
    add_message(type, r, "tempo_coarse_param", "Tempo Coarse", "Set the tempo coarse value");
    add_message(type, r, "tempo_fine_param", "Tempo Fine", "Set the tempo fine value");
    add_message(type, r, "tempo", "Tempo", "Set the tempo value");
    add_message(type, r, "clock_source_param", "Clock Source", "Select the clock source");
    add_message(type, r, "wave_type_param", "Wave Type", "Set the wave type");
    add_message(type, r, "pulse_width_param", "Pulse Width", "Set the pulse width");
    add_message(type, r, "steps_param", "Rate", "Set Lfo rate in steps");
    add_message(type, r, "wave_polarity_param", "Polarity", "Set polarity of signal");
    add_message(type, r, "reset", "Reset", "Reset Signal");
    type->SetDescription("Sync Lfo", "Sync Lfo",
                         "{{\\b Sync Lfo} \\par "
                         "A low-frequency oscillator locked to a tempo: each cycle lasts a number of steps of "
                         "its clock, the panel's own tempo or the sync signal on inlet 1. \\par "
                         "The first outlet is a clock for modules with a sync inlet (sequencers, the Sync "
                         "Delay), the second a reset signal, the third a sawtooth, random, triangle, square or "
                         "sine wave chosen on the panel. \\par "
                         "A rising edge on inlet 2 or the reset button restarts the cycle. \\par} ");
    type->AddInlet("Sync Input");
    type->AddInlet("Reset Input");
    type->AddOutlet("Sync Output");
    type->AddOutlet("Reset Output");
    type->AddOutlet("Signal Output");
    panel.Clear();
    panel.Width(90);
    panel.Line("SMALL_LCD_DECO_TEMPO", 33, 4, 0, 0, 0);
    panel.Line("SMALL_LCD_TEXT_SELECTOR", 38, 9, 0, 998, 2, lcd_selector_items(7).c_str(), "3");
    panel.Line("SMALL_LCD_TEXT_SELECTOR", 59, 9, 0, 9, 3, lcd_selector_items(6).c_str(), "1");
    panel.Line("SELECTOR2", 13, 3, 0, 2, 1);
    panel.Line("SELECTOR4", 13, 32, 0, 4, 5);
    panel.Line("SMALL_BLACK_KNOB", 25, 78, 0, 127, 7);
    panel.Line("SMALL_LCD_DECO3", 42, 32, 0, 0, 0, "");
    // The division selector keeps its fixed maximum of 24.
    panel.Line("SMALL_LCD_TEXT_SELECTOR", 47, 37, 0, 24, 4, sync_division_labels(), "3");
    panel.Line("MINI_ROUNDED_BUTTON", 15, 110, 0, 2, 6);
    panel.Line("MINI_ROUNDED_BUTTON", 49, 110, 0, 1, 9);
    panel.Word(47, 24, "tempo");
    panel.Word(3, 4, "ext");
    panel.Word(3, 16, "int");
    panel.Word(4, 25, "source");
    panel.Word(6, 66, "wavetype");
    panel.Word(31, 104, "pw");
    panel.Word(52, 52, "steps");
    panel.Word(7, 128, "polarity");
    panel.Word(47, 128, "reset");
    // The waveform glyphs beside the wave selector.
    panel.Line("TEXT", 3, 34, 0, 127, 0, "#");
    panel.Line("TEXT", 3, 42, 0, 127, 0, "!");
    panel.Line("TEXT", 3, 50, 0, 127, 0, "*");
    panel.Line("TEXT", 3, 58, 0, 127, 0, "$");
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

void register_tone_wheel(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, tone_wheel_type);
    if (!type)
        return;
    const t_type_record& r = tone_wheel_type;
    add_message(type, r, "fine_tune", "Fine", "Set the fine frequency offset");
    add_message(type, r, "sin_quality", "Wave Type", "Set the Tone Wheel waveform");
    add_message(type, r, "switch", "Switch Quality", "Set the quality of the note switch");
    // The footage buttons are controls 10 to 18.
    const char* const footages[9] = {"16'", "5' 1/3", "8'", "4'", "2' 2/3", "2'", "1' 2/3", "1' 1/3", "1'"};
    for (int k = 0; k < 9; ++k) {
        const std::string help = std::string("Set tone wheel to ") + footages[k];
        type->AddMessage(10 + k, footages[k], help.c_str());
    }
    type->SetDescription("Tone Wheel", "Tone Wheel",
                         "{{\\b Tone Wheel} \\par "
                         "A tone-wheel generator for combo organs, from flute-like to reed-like tones. \\par "
                         "Inlet 1 is the key gate, inlet 2 the pitch (one volt per octave). A key contact "
                         "switches the tone on and off with a short random delay and a bouncing contact. \\par "
                         "The panel selects the footage, the waveform and the quality of the key switch. \\par} ");
    type->AddInlet("Gate Signal");
    type->AddInlet("Pitch Signal");
    type->AddOutlet("Output Signal");
    panel.Clear();
    panel.Width(142);
    panel.Line("MINI_CHICKEN_HEAD", 94, 55, 0, 3, 3);
    panel.Line("MINI_CHICKEN_HEAD", 94, 94, 0, 3, 4);
    panel.Line("SMALL_BLACK_KNOB", 94, 11, 0, 127, 1);
    // The drawbar footages 10 to 18: two columns of square buttons.
    const char* const buttons[9] = {"BROWN_SQUARE_BUTTON", "BROWN_SQUARE_BUTTON", "WHITE_SQUARE_BUTTON",
                                    "WHITE_SQUARE_BUTTON", "BLACK_SQUARE_BUTTON", "WHITE_SQUARE_BUTTON",
                                    "BLACK_SQUARE_BUTTON", "BLACK_SQUARE_BUTTON", "WHITE_SQUARE_BUTTON"};
    for (int k = 0; k < 9; ++k)
        panel.Line(buttons[k], k < 5 ? 20 : 64, 11 + 22 * (k < 5 ? k : k - 5), 0, 3, 10 + k);
    // The four positions of each chicken head.
    for (int y : {55, 94}) {
        panel.Line("DOT", 94, y, 0, 0, 0);
        panel.Line("DOT", 101, y - 4, 0, 0, 0);
        panel.Line("DOT", 108, y - 4, 0, 0, 0);
        panel.Line("DOT", 115, y, 0, 0, 0);
    }
    panel.Word(100, 37, "fine");
    panel.Word(95, 79, "switch");
    panel.Word(90, 118, "flute");
    panel.Word(108, 118, "reed");
    const char* const labels[9] = {"foot16", "foot513", "foot5", "foot4", "foot223",
                                   "foot2", "foot135", "foot113", "foot1"};
    for (int k = 0; k < 9; ++k)
        panel.Word(k < 5 ? 0 : 44, 16 + 22 * (k < 5 ? k : k - 5), labels[k]);
    type->SetPanelLayout(panel.Text());
}

void register_vcs(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, vcs_type);
    if (!type)
        return;
    // The two tuning tooltips end with a blank, as users know them.
    add_message(type, vcs_type, "coarse_tune", "Coarse", "Set the coarse frequency ");
    add_message(type, vcs_type, "fine_tune", "Fine", "Set the fine frequency ");
    add_message(type, vcs_type, "range", "Range", "Set the harmonic range");
    add_message(type, vcs_type, "pitch_mod1", "Mod", "Set the amount of frequency modulation");
    add_message(type, vcs_type, "pitch_mod2", "FM Mod", "Set the amount of FM modulation");
    type->SetDescription("Vcs", "Vcs",
                         "{{\\b Vcs} \\par "
                         "A voltage-controlled sine oscillator: the Vco reduced to sine waves. \\par "
                         "Inlet 1 sets the pitch (one volt per octave), inlet 2 modulates the frequency "
                         "linearly. \\par "
                         "The panel sets the frequency (coarse, fine and a harmonic range). \\par} ");
    type->AddInlet("Frequency Modulation Input");
    type->AddInlet("FM Input");
    type->AddOutlet("Output Signal");
    panel.Clear();
    panel.Width(142);
    panel.Line("SMALL_BLACK_KNOB", 80, 50, 0, 127, 3);
    panel.Line("MINI_DIGIT", 10, 79, 0, 99999, 9);
    panel.Line("MINI_DIGIT", 81, 79, 0, 99, 10);
    panel.Line("SMALL_BLACK_KNOB", 80, 17, 0, 127, 2);
    panel.Line("SMALL_BLACK_KNOB", 80, 104, 0, 127, 6);
    panel.Line("SMALL_BLACK_KNOB", 24, 94, 0, 127, 5, "1");
    panel.Line("BIG_BLACK_KNOB", 5, 6, 0, 127, 1, "1");
    panel.Word(85, 9, "fine");
    panel.Word(107, 87, "hz");
    panel.Word(69, 87, "x");
    panel.Word(0, 9, "coarse");
    panel.Word(83, 42, "range");
    panel.Word(26, 128, "mod1");
    panel.Word(87, 128, "fm");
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
    register_sync_lfo(category, panel);
    register_plectre(category, panel);
    register_noise_mallet(category, panel);
    register_mallet(category, panel);
    register_noise_damper(category);
    register_vco(category, panel);
    register_tone_wheel(category, panel);
    register_vcs(category, panel);
    register_noise(category);
    register_player(category);
    register_flute(category, panel);
    register_organ(category, panel);
}
