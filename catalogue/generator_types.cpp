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

#include <string>

using catalogue::add_entry;

namespace {

// Needs no text buffer, and the result of add_entry can be dropped, since nothing is added to the
// type after the entry itself.
void register_constant(KYTCategoryFill* category)
{
    // The help is RTF: the outer brace opened here closes in the last fragment, and an edit must
    // keep the braces balanced. The three lists after it are the messages, the inlets and the
    // outlets, so the two empty ones mean no message and no inlet.
    add_entry(category, constant_type, "Constant",
              "{{\\b Constant} \\par "
              "The output holds a constant (DC) value, fixed when the module is built. \\par "
              "The module has no inlet and no panel. \\par "
              "For a constant you can change while playing, follow it with a {\\i Lin Gain } module. "
              "\\par} ",
              {}, {}, {"Output Signal"});
}

// Shows the pattern of the panel functions that follow: add_entry creates the type with its texts
// and ports, a null result ends the work, and only then is the layout written into the shared
// buffer and handed to the type.
void register_lfo(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type =
        add_entry(category, lfo_type, "Lfo",
                  "{{\\b Lfo} \\par "
                  "A low-frequency oscillator for slow modulations, from 0.1 to 35 Hz. \\par "
                  "The panel selects a sine, sawtooth, square or random waveform and sets the frequency. "
                  "\\par "
                  "The module has no inlet. \\par} ",
                  {{"frequency", "Frequency", "Set the Lfo frequency"}, {"wave_type", "Wave Type", "Select the waveform"}},
                  {}, {"Output Signal"});
    // A null type means that no entry was made, for instance because the name is taken. Leaving
    // here keeps the existing type's panel as it is.
    if (!type)
        return;
    // The numbers of a row are x, y, minimum, maximum and control number; captions and glyphs use
    // control number 0. Selector 2 has the range 0 to 3 for the four waveforms, whose glyphs stand
    // 8 apart at y 10, 18, 26 and 34. LEDs 3 and 4 and digit display 5 have no message of their
    // own.
    panel.Fixed(76, {{"SELECTOR4", 17, 7, 0, 3, 2},
                     {"SMALL_BLACK_KNOB", 13, 68, 0, 127, 1},
                     {"LED", 12, 55, 0, 1, 3, "red"},
                     {"LED", 27, 55, 0, 1, 4, "red"},
                     {"MINI_DIGIT", 9, 103, 0, 999, 5},
                     {"TEXT", 7, 10, 0, 127, 0, "#"},
                     {"TEXT", 7, 18, 0, 127, 0, "!"},
                     {"TEXT", 7, 26, 0, 127, 0, "*"},
                     {"TEXT", 7, 34, 0, 127, 0, "/"},
                     {"WORD", 7, 42, 0, 127, 0, "wavetype"},
                     {"WORD", 8, 92, 0, 127, 0, "frequency"},
                     {"WORD", 43, 111, 0, 127, 0, "bpm"}});
    type->SetPanelLayout(panel.Text());
}

// The exciter panel: stiffness and strength knobs, the trigger button and
// the modulation depths (the third one, of the strength, when third).
void exciter_panel(KYTModuleTypeFill* type, CPanelText& panel, bool third = true)
{
    // Controls 1 and 2 are stiffness and strength, 3 is the trigger button, 4 and 5 are the first
    // two depths. Fixed starts the layout, and the later calls add to it, so it has to come first.
    panel.Fixed(100, {{"MEDIUM_BLUE_KNOB", 5, 6, 0, 127, 1},
                      {"MEDIUM_BLUE_KNOB", 5, 51, 0, 127, 2},
                      {"CLEAR_SQUARE_BUTTON", 58, 19, 0, 1, 3},
                      {"SMALL_BLACK_KNOB", 10, 95, 0, 127, 4, "1"},
                      {"SMALL_BLACK_KNOB", 55, 104, 0, 127, 5}});
    // Knob 6 and its caption "mod3" depend on the same flag; changing one test without the other
    // would leave a knob without a caption or a caption without a knob.
    if (third)
        panel.Line("SMALL_BLACK_KNOB", 55, 52, 0, 127, 6, "1");
    // These captions are shared by the three exciters, but knob 5, "mod2", differs in use: it sets
    // the inverse stiffness depth for the plectrum and the mallet, and the strength depth for the
    // noise mallet.
    panel.Lines({{"WORD", 7, 44, 0, 127, 0, "stiffness"},
                 {"WORD", 9, 89, 0, 127, 0, "strengh"},   // the word vocabulary's spelling
                 {"WORD", 61, 41, 0, 127, 0, "trig"},
                 {"WORD", 12, 128, 0, 127, 0, "mod1"},
                 {"WORD", 57, 128, 0, 127, 0, "mod2"}});
    if (third)
        panel.Line("WORD", 57, 88, 0, 127, 0, "mod3");
    type->SetPanelLayout(panel.Text());
}

// The plectrum's and the mallet's inlets.
constexpr std::initializer_list<const char*> kExciterInlets = {
    "Trig Signal", "Stiffness Modulation Signal", "Inverse Stiffness Modulation Signal", "Strength Modulation Signal"};

// The type is titled "Plectrum" while its record and tooltips say "plectre". The two spellings are
// separate strings, so changing the title does not touch the record.
void register_plectre(KYTCategoryFill* category, CPanelText& panel)
{
    // In each message the first string is the parameter's key, the second its label and the third
    // its tooltip. The key may differ from the label: "cutoff" is shown as "Stiffness". Depths
    // mod1, mod2 and mod3 belong to inlets 2, 3 and 4, as inlet 1 is the trigger.
    KYTModuleTypeFill* type = add_entry(
        category, plectre_type, "Plectrum",
        "{{\\b Plectrum} \\par "
        "The force of a finger or pick that plucks a string: the string is pushed, then "
        "released. \\par "
        "Stiffness shapes the force pulse (a hard pick is sharp, a soft one smooth); strength "
        "scales it. \\par "
        "Inlet 1 plucks on each low-to-high transition; inlet 2 raises the stiffness, inlet 3 "
        "lowers it (usually the keyboard velocity, so the pick softens as the velocity rises), "
        "inlet 4 scales the force. \\par} ",
        {{"cutoff", "Stiffness", "Set the stiffness of the plectre"},
         {"strength", "Strength", "Set the strength of the plectre"},
         {"trigger", "Trig", "Trig the plectre"},
         {"mod1", "Mod1", "Set the amount of variation of the stiffness"},
         {"mod2", "Mod2", "Set the amount of variation of the inverse stiffness"},
         {"mod3", "Mod3", "Set the amount of variation of the strength"}},
        kExciterInlets, {"Output Signal"});
    // Keeps the default for the third depth, because this type has a mod3 message and a fourth
    // inlet.
    if (type)
        exciter_panel(type, panel);
}

void register_noise_mallet(KYTCategoryFill* category, CPanelText& panel)
{
    // Has no inverse stiffness inlet, so the shared inlet list does not fit and its three ports
    // are written out. With one modulation fewer, mod2 is the strength depth here.
    KYTModuleTypeFill* type = add_entry(
        category, noise_mallet_type, "Noise Mallet",
        "{{\\b Noise Mallet} \\par "
        "The impact force of a mallet on a structure, plus white noise, for the beam, membrane, "
        "string and plate models. \\par "
        "Strength goes from 0 to 2, stiffness from 1 to 20000. \\par "
        "Inlets: the trigger, the stiffness modulation and the strength modulation. \\par} ",
        {{"cutoff", "Stiffness", "Set the stiffness of the Noise Mallet"},
         {"strength", "Strength", "Set the strength of the Noise Mallet"},
         {"trigger", "Trig", "Trig the Noise Mallet"},
         {"mod1", "Mod #1", "Set amount of variation of the stiffness"},
         {"mod2", "mod #2", "Set amount of variation of the strength"}},
        {"Trig Signal", "Stiffness Modulation Signal", "Strength Modulation Signal"}, {"Output signal"});
    // False leaves out knob 6 and the caption "mod3", matching the five messages and three inlets
    // above.
    if (type)
        exciter_panel(type, panel, false);
}

void register_mallet(KYTCategoryFill* category, CPanelText& panel)
{
    // Takes the same keys, inlets and panel as the plectrum; labels, tooltips and help are its
    // own. A change to the shared inlet list or to exciter_panel therefore reaches both types.
    KYTModuleTypeFill* type = add_entry(
        category, mallet_type, "Mallet",
        "{{\\b Mallet} \\par "
        "The impact force of a mallet striking a beam, membrane, string or plate model, without "
        "noise. \\par "
        "Inlet 1 strikes on each low-to-high transition; inlet 2 raises the stiffness (and "
        "shortens the contact), inlet 3 lowers it, inlet 4 scales the strength. \\par "
        "Stiffness shapes the force pulse (a hard mallet is sharp, a soft one smooth); strength "
        "scales it. \\par} ",
        {{"cutoff", "Stiffness", "Set the stiffness of the mallet"},
         {"strength", "Strength", "Set the strength of the mallet"},
         {"trigger", "Trig", "trig the mallet"},
         {"mod1", "Mod #1", "Set amount of variation of the stiffness"},
         {"mod2", "Mod #2", "Set amount of variation of the inverse stiffness"},
         {"mod3", "Mod #3", "Set amount of variation of the strength"}},
        kExciterInlets, {"Output Signal"});
    if (type)
        exciter_panel(type, panel);
}

// Hidden (the catalogue's list marks it); no panel.
void register_noise_damper(KYTCategoryFill* category)
{
    add_entry(category, noise_damper_type, "Noise Damper", "{{\\b Noise Damper} \\par TODO. \\par} ",
              {{"cutoff", "Stiffness", "Set the stiffness of the Noise Damper"},
               {"strength", "Strength", "Set the strength of the Noise Damper"}},
              {"Trig Signal"}, {"Output signal"});
}

// This panel mixes fixed rows with rows whose item lists come from function calls, so it is
// written in several steps. The steps add to one layout in the order of the calls.
void register_sync_lfo(KYTCategoryFill* category, CPanelText& panel)
{
    // The order of the messages is not the order of the control numbers: the clock source is
    // fourth in this list but control 1 on the panel. The order of inlets and outlets must agree
    // with the help text, which refers to them by position.
    KYTModuleTypeFill* type = add_entry(
        category, sync_lfo_type, "Sync Lfo",
        "{{\\b Sync Lfo} \\par "
        "A low-frequency oscillator locked to a tempo: each cycle lasts a number of steps of "
        "its clock, the panel's own tempo or the sync signal on inlet 1. \\par "
        "The first outlet is a clock for modules with a sync inlet (sequencers, the Sync "
        "Delay), the second a reset signal, the third a sawtooth, random, triangle, square or "
        "sine wave chosen on the panel. \\par "
        "A rising edge on inlet 2 or the reset button restarts the cycle. \\par} ",
        {{"tempo_coarse_param", "Tempo Coarse", "Set the tempo coarse value"},
         {"tempo_fine_param", "Tempo Fine", "Set the tempo fine value"},
         {"tempo", "Tempo", "Set the tempo value"},
         {"clock_source_param", "Clock Source", "Select the clock source"},
         {"wave_type_param", "Wave Type", "Set the wave type"},
         {"pulse_width_param", "Pulse Width", "Set the pulse width"},
         {"steps_param", "Rate", "Set Lfo rate in steps"},
         {"wave_polarity_param", "Polarity", "Set polarity of signal"},
         {"reset", "Reset", "Reset Signal"}},
        {"Sync Input", "Reset Input"}, {"Sync Output", "Reset Output", "Signal Output"});
    if (!type)
        return;
    // The LCD frame at (33, 4) goes in before the two tempo selectors at (38, 9) and (59, 9) that
    // lie on it. Keep the frame first, or a panel drawn in row order would cover the digits.
    panel.Fixed(90, {{"SMALL_LCD_DECO_TEMPO", 33, 4, 0, 0, 0}});
    // The string returned by lcd_selector_items is a temporary that lives to the end of this
    // statement. Its c_str() may be passed straight to Line but must not be stored in a pointer
    // for later use.
    panel.Line("SMALL_LCD_TEXT_SELECTOR", 38, 9, 0, 998, 2, lcd_selector_items(7).c_str(), "3");
    // The fine tempo value, control 3 with the range 0 to 9, stands to the right of the coarse
    // one, control 2.
    panel.Line("SMALL_LCD_TEXT_SELECTOR", 59, 9, 0, 9, 3, lcd_selector_items(6).c_str(), "1");
    // Control 1 is the clock source beside "ext" and "int", 5 the wave type and 7 the pulse width.
    // The last row is the frame for the steps selector, which follows at (47, 37), inside it.
    panel.Lines({{"SELECTOR2", 13, 3, 0, 2, 1},
                 {"SELECTOR4", 13, 32, 0, 4, 5},
                 {"SMALL_BLACK_KNOB", 25, 78, 0, 127, 7},
                 {"SMALL_LCD_DECO3", 42, 32, 0, 0, 0, ""}});
    // The division selector keeps its fixed maximum of 24.
    panel.Line("SMALL_LCD_TEXT_SELECTOR", 47, 37, 0, 24, 4, sync_division_labels(), "3");
    // Button 6 is the polarity and button 9 the reset, as their captions below them show. The
    // captions carry control number 0, so they can be moved without touching a parameter.
    panel.Lines({{"MINI_ROUNDED_BUTTON", 15, 110, 0, 2, 6},
                 {"MINI_ROUNDED_BUTTON", 49, 110, 0, 1, 9},
                 {"WORD", 47, 24, 0, 0, 0, "tempo"},
                 {"WORD", 3, 4, 0, 0, 0, "ext"},
                 {"WORD", 3, 16, 0, 0, 0, "int"},
                 {"WORD", 4, 25, 0, 0, 0, "source"},
                 {"WORD", 6, 66, 0, 0, 0, "wavetype"},
                 {"WORD", 31, 104, 0, 0, 0, "pw"},
                 {"WORD", 52, 52, 0, 0, 0, "steps"},
                 {"WORD", 7, 128, 0, 0, 0, "polarity"},
                 {"WORD", 47, 128, 0, 0, 0, "reset"},
                 // The waveform glyphs beside the wave selector.
                 {"TEXT", 3, 34, 0, 127, 0, "#"},
                 {"TEXT", 3, 42, 0, 127, 0, "!"},
                 {"TEXT", 3, 50, 0, 127, 0, "*"},
                 {"TEXT", 3, 58, 0, 127, 0, "$"}});
    type->SetPanelLayout(panel.Text());
}

// Here the eight messages and the panel agree in order: coarse is control 1, fine 2, range 3,
// waveform 4, the two modulation depths 5 and 6, pulse width 7 and its modulation 8.
void register_vco(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_entry(
        category, vco_type, "Vco",
        "{{\\b Vco} \\par "
        "A voltage-controlled oscillator with sine, sawtooth, square and noise waveforms. \\par "
        "The sum of inlets 1 and 2, one volt per octave, sets the pitch; inlet 3 modulates the "
        "pulse width of the square wave. \\par "
        "The panel sets the waveform and the frequency (coarse, fine and range). \\par} ",
        {{"coarse", "Coarse", "Set the coarse frequency offset"},
         {"fine", "Fine", "Set the fine frequency offset"},
         {"range", "Range", "Set the frequency range"},
         {"wave_type", "Wave Type", "Set the vco waveform"},
         {"freq_mod1", "Mod #1", "Set the amount of modulation #1"},
         {"freq_mod2", "Mod #2", "Set the amount of modulation #2"},
         {"pulse_width", "Pulse Width", "Set the pulse width"},
         {"pulse_width_mod", "Pulse Width Modulation", "Set the pulse width modulation"}},
        {"Frequency Modulation Input #1", "Frequency Modulation Input #2", "Pulse Width Modulation Input"},
        {"Output Signal"});
    if (!type)
        return;
    // Digit display 9 is the one numbered control without a message; it stands beside the caption
    // "hz". The range selector starts at y 62 and the wave selector at y 18, the same heights at
    // which the glyph loop below starts its two groups.
    panel.Fixed(170, {{"SELECTOR4", 131, 18, 0, 4, 4},
                      {"SELECTOR5", 131, 62, 0, 5, 3},
                      {"SMALL_BLACK_KNOB", 115, 104, 0, 127, 8},
                      {"SMALL_BLACK_KNOB", 77, 59, 0, 127, 7},
                      {"MINI_DIGIT", 10, 79, 0, 99999, 9},
                      {"MEDIUM_BLUE_KNOB", 71, 17, 0, 127, 2},
                      {"SMALL_BLACK_KNOB", 15, 94, 0, 127, 5, "1"},
                      {"SMALL_BLACK_KNOB", 65, 94, 0, 127, 6, "1"},
                      {"BIG_BLACK_KNOB", 5, 6, 0, 127, 1, "1"},
                      {"WORD", 128, 6, 0, 0, 0, "wavetype"},
                      {"WORD", 133, 52, 0, 0, 0, "range"},
                      {"WORD", 110, 128, 0, 0, 0, "upperpwm"},
                      {"WORD", 82, 82, 0, 0, 0, "pw"},
                      {"WORD", 80, 50, 0, 0, 0, "fine"},
                      {"WORD", 50, 80, 0, 0, 0, "hz"},
                      {"WORD", 16, 66, 0, 0, 0, "coarse"},
                      {"WORD", 17, 128, 0, 0, 0, "mod1"},
                      {"WORD", 67, 128, 0, 0, 0, "mod2"}});
    // The five octave ranges beside the range selector, the waveform glyphs
    // beside the wave selector.
    const char* const glyphs[9] = {"32", "16", "8", "4", "2", "!", "*", "$", "^"};
    // The first five glyphs are the ranges at y 62, 70, 78, 86 and 94; the other four are the
    // waveforms at y 18, 26, 34 and 42. For example, k = 6 gives 18 + 8 * 1 = 26. Moving a
    // selector means changing its start value here too.
    for (int k = 0; k < 9; ++k)
        panel.Line("TEXT", 151, k < 5 ? 62 + 8 * k : 18 + 8 * (k - 5), 0, 127, 0, glyphs[k]);
    // Narrow and square pulse at the ends of the pulse-width knob.
    panel.Lines({{"TEXT", 73, 84, 0, 127, 0, "~"}, {"TEXT", 99, 84, 0, 127, 0, "*"}});
    type->SetPanelLayout(panel.Text());
}

// Messages come from two places: the three named parameters go through add_entry, and the nine
// footage buttons are added by number afterwards, which is possible only once the type exists.
void register_tone_wheel(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_entry(
        category, tone_wheel_type, "Tone Wheel",
        "{{\\b Tone Wheel} \\par "
        "A tone-wheel generator for combo organs, from flute-like to reed-like tones. \\par "
        "Inlet 1 is the key gate, inlet 2 the pitch (one volt per octave). A key contact "
        "switches the tone on and off with a short random delay and a bouncing contact. \\par "
        "The panel selects the footage, the waveform and the quality of the key switch. \\par} ",
        {{"fine_tune", "Fine", "Set the fine frequency offset"},
         {"sin_quality", "Wave Type", "Set the Tone Wheel waveform"},
         {"switch", "Switch Quality", "Set the quality of the note switch"}},
        {"Gate Signal", "Pitch Signal"}, {"Output Signal"});
    if (!type)
        return;
    // The footage buttons are controls 10 to 18.
    const char* const footages[9] = {"16'", "5' 1/3", "8'", "4'", "2' 2/3", "2'", "1' 2/3", "1' 1/3", "1'"};
    // Index k ties a footage to its button: message 10 + k here and control 10 + k in the layout
    // loop below must stay equal, or a button would show the tooltip of another footage.
    for (int k = 0; k < 9; ++k) {
        // Held in a named string so that the text passed as c_str() is still alive during
        // AddMessage.
        const std::string help = std::string("Set tone wheel to ") + footages[k];
        type->AddMessage(10 + k, footages[k], help.c_str());
    }
    // Knob 1 is the fine tuning, 3 the key switch and 4 the waveform from flute to reed; each
    // caption stands below its knob.
    panel.Fixed(142, {{"MINI_CHICKEN_HEAD", 94, 55, 0, 3, 3},
                      {"MINI_CHICKEN_HEAD", 94, 94, 0, 3, 4},
                      {"SMALL_BLACK_KNOB", 94, 11, 0, 127, 1}});
    // The drawbar footages 10 to 18: two columns of square buttons, their
    // labels beside them.
    const char* const buttons[9] = {"BROWN_SQUARE_BUTTON", "BROWN_SQUARE_BUTTON", "WHITE_SQUARE_BUTTON",
                                    "WHITE_SQUARE_BUTTON", "BLACK_SQUARE_BUTTON", "WHITE_SQUARE_BUTTON",
                                    "BLACK_SQUARE_BUTTON", "BLACK_SQUARE_BUTTON", "WHITE_SQUARE_BUTTON"};
    // The first five buttons form the column at x 20, the other four the column at x 64, with rows
    // 22 apart from y 11. For example, k = 7 is row 2 of the second column: y = 11 + 22 * 2 = 55,
    // control 17.
    for (int k = 0; k < 9; ++k)
        panel.Line(buttons[k], k < 5 ? 20 : 64, 11 + 22 * (k < 5 ? k : k - 5), 0, 3, 10 + k);
    // The dots take the same coordinates as the chicken-head knobs 3 and 4 above. When a knob
    // moves, its dots must move with it.
    panel.ChickenHeadDots(94, 55);
    panel.ChickenHeadDots(94, 94);
    panel.Lines({{"WORD", 100, 37, 0, 0, 0, "fine"},
                 {"WORD", 95, 79, 0, 0, 0, "switch"},
                 {"WORD", 90, 118, 0, 0, 0, "flute"},
                 {"WORD", 108, 118, 0, 0, 0, "reed"}});
    const char* const labels[9] = {"foot16", "foot513", "foot5", "foot4", "foot223",
                                   "foot2", "foot135", "foot113", "foot1"};
    // Follows the button grid with the same split at five: labels stand 20 to the left of their
    // buttons and 5 lower, so k = 0 is at (0, 16) beside the button at (20, 11). A change of
    // spacing has to be made in both loops.
    for (int k = 0; k < 9; ++k)
        panel.Word(k < 5 ? 0 : 44, 16 + 22 * (k < 5 ? k : k - 5), labels[k]);
    type->SetPanelLayout(panel.Text());
}

void register_vcs(KYTCategoryFill* category, CPanelText& panel)
{
    // The keys "coarse_tune" and "fine_tune" differ from the "coarse" and "fine" of the vco, so
    // message rows cannot be copied between the two types unchanged.
    KYTModuleTypeFill* type = add_entry(
        category, vcs_type, "Vcs",
        "{{\\b Vcs} \\par "
        "A voltage-controlled sine oscillator: the Vco reduced to sine waves. \\par "
        "Inlet 1 sets the pitch (one volt per octave), inlet 2 modulates the frequency "
        "linearly. \\par "
        "The panel sets the frequency (coarse, fine and a harmonic range). \\par} ",
        // The two tuning tooltips end with a blank, as users know them.
        {{"coarse_tune", "Coarse", "Set the coarse frequency "},
         {"fine_tune", "Fine", "Set the fine frequency "},
         {"range", "Range", "Set the harmonic range"},
         {"pitch_mod1", "Mod", "Set the amount of frequency modulation"},
         {"pitch_mod2", "FM Mod", "Set the amount of FM modulation"}},
        {"Frequency Modulation Input", "FM Input"}, {"Output Signal"});
    if (!type)
        return;
    // Control numbers do not follow the message list: the depths are the fourth and fifth messages
    // but knobs 5 and 6, and number 4 is not used. The row near y 79 reads display 9, "x", display
    // 10, "hz", a frequency times a factor.
    panel.Fixed(142, {{"SMALL_BLACK_KNOB", 80, 50, 0, 127, 3},
                      {"MINI_DIGIT", 10, 79, 0, 99999, 9},
                      {"MINI_DIGIT", 81, 79, 0, 99, 10},
                      {"SMALL_BLACK_KNOB", 80, 17, 0, 127, 2},
                      {"SMALL_BLACK_KNOB", 80, 104, 0, 127, 6},
                      {"SMALL_BLACK_KNOB", 24, 94, 0, 127, 5, "1"},
                      {"BIG_BLACK_KNOB", 5, 6, 0, 127, 1, "1"},
                      {"WORD", 85, 9, 0, 0, 0, "fine"},
                      {"WORD", 107, 87, 0, 0, 0, "hz"},
                      {"WORD", 69, 87, 0, 0, 0, "x"},
                      {"WORD", 0, 9, 0, 0, 0, "coarse"},
                      {"WORD", 83, 42, 0, 0, 0, "range"},
                      {"WORD", 26, 128, 0, 0, 0, "mod1"},
                      {"WORD", 87, 128, 0, 0, 0, "fm"}});
    type->SetPanelLayout(panel.Text());
}

// Like the constant, this is a complete entry in one call: one outlet, no messages, no inlets and
// no layout to add afterwards.
void register_noise(KYTCategoryFill* category)
{
    add_entry(category, noise_type, "Noise",
              "{{\\b Noise} \\par "
              "White noise: every sample is a new random value between -0.9 and 0.9. \\par "
              "The module has no inlet and no panel. \\par} ",
              {}, {}, {"Output Signal"});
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

// Takes no text buffer, since its layout is the constant text above, where the name and the
// numbers of a row stand in the same order as in the Line calls.
void register_player(KYTCategoryFill* category)
{
    // The six messages cover the buttons, the volume and the trigger source. The file name field,
    // the four LEDs and the eject control appear in the layout without a message here.
    KYTModuleTypeFill* type = add_entry(
        category, player_type, "Player",
        "{{\\b Player} \\par "
        "Plays an AIFF or WAV file from disk on its left and right outlets; a mono file "
        "plays on both. \\par "
        "The gate inlet starts it as the Gate / Trig / None selector says: "
        "{\\i Gate } starts on a low-to-high transition and stops on a high-to-low one, "
        "{\\i Trig } starts on a low-to-high transition, {\\i None } ignores the inlet "
        "(use the play and stop buttons). \\par "
        "Every start plays the file again from its beginning. \\par "
        "Load a file with the eject button or drop it on the panel. \\par} ",
        {{"play", "On/Off", "Switch the player on/off"},
         {"stop", "Off", "Turn the player off"},
         {"loop", "Loop", "Loop the sample played by the player"},
         {"volume", "Volume", "Change the volume of the player"},
         {"preload", "Preload", "Preload the sound in memory"},
         {"gate", "Trig source", "Change the player trigger source"}},
        {"Input Trig Signal"}, {"Output Left Signal", "Output Right Signal"});
    // In this layout the file drop and the eject button share number 12, so both ways of loading a
    // file reach the same control and must be renumbered together. LEDs 8 and 9 stand for mono and
    // stereo, 6 and 7 for 8 and 16 bits; "16" is written as two words, "1" and "6", 5 apart.
    if (type)
        type->SetPanelLayout(kPlayerPanel);
}

// The flute and the organ below take the same three inputs in the same order: gate, driving
// pressure, pitch. Their parameters differ, so each has its own messages and panel.
void register_flute(KYTCategoryFill* category, CPanelText& panel)
{
    // "Tone" stands for the key "delta_d" here and for "jet_ampli_cst" in the organ; the common
    // label does not mean a common parameter.
    KYTModuleTypeFill* type = add_entry(
        category, flute_resonator_type, "Flute",
        "{{\\b Flute} \\par "
        "A flute with the geometry of a recorder: an air jet blows across the embouchure, waves "
        "travel in the bore, and the tone holes open and close with the fingering of the note. "
        "\\par Its range is C3 to C5. \\par "
        "Inlets: the gate, the driving pressure (an ADSR, a breath controller or the keyboard "
        "gate) and the pitch. \\par} ",
        {{"vortex_ampli", "Sharpness", "Changes the vortex strength at the labium"},
         {"noise_ampli", "Noise", "Changes the turbulence noise source strength"},
         {"labium_position", "Labium", "Changes the horizontal labium position"},
         {"delta_d", "Tone", "Changes the tone"}},
        {"Gate Signal", "Input Driving Pressure", "Input Pitch Signal"}, {"Output Signal"});
    if (!type)
        return;
    // Control numbers have gaps and do not follow the position on the panel: sharpness is 1, noise
    // 2, labium 4 and tone 7. They must not be closed up to 1 to 4.
    panel.Fixed(94, {{"MEDIUM_BLUE_KNOB", 14, 6, 0, 127, 2},
                     {"MEDIUM_BLUE_KNOB", 14, 53, 0, 127, 1},
                     {"SMALL_BLACK_KNOB", 7, 103, 0, 127, 7},
                     {"SMALL_BLACK_KNOB", 38, 103, 0, 127, 4},
                     {"WORD", 24, 43, 0, 127, 0, "noise"},
                     {"WORD", 18, 92, 0, 127, 0, "sharpness"},
                     {"WORD", 12, 129, 0, 127, 0, "tone"},
                     {"WORD", 40, 129, 0, 127, 0, "labium"}});
    type->SetPanelLayout(panel.Text());
}

// Differs from the flute in having no sharpness control, which leaves three knobs and a narrower
// panel, 74 instead of 94.
void register_organ(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_entry(
        category, organ_type, "Organ",
        "{{\\b Organ} \\par "
        "A polyphonic street pipe organ: every note sounds a flue pipe of its own length. \\par "
        "Inlets: the gate, the driving pressure and the pitch. \\par "
        "Made for a polyphonic keyboard: played from a monophonic one, each change of note "
        "starts the new pipe from silence and clicks. \\par} ",
        {{"noise_ampli", "Noise", "Changes the turbulence noise source strength"},
         {"labium_position", "Labium", "Changes the horizontal labium position"},
         {"jet_ampli_cst", "Tone", "Changes the tone"}},
        // The organ's port names are registered in lower case.
        {"gate signal", "input driving pressure", "input pitch signal"}, {"output signal"});
    if (!type)
        return;
    // Noise and labium keep the numbers 2 and 4 that they have in the flute, but tone is control
    // 11, not 7. Copying a tone row from one panel to the other would address the wrong number.
    panel.Fixed(74, {{"MEDIUM_BLUE_KNOB", 9, 6, 0, 127, 2},
                     {"MEDIUM_BLUE_KNOB", 9, 53, 0, 127, 11},
                     {"SMALL_BLACK_KNOB", 15, 103, 0, 127, 4},
                     {"WORD", 19, 43, 0, 127, 0, "noise"},
                     {"WORD", 21, 91, 0, 127, 0, "tone"},
                     {"WORD", 17, 129, 0, 127, 0, "labium"}});
    type->SetPanelLayout(panel.Text());
}

}  // namespace

// The functions called here do not depend on one another: when one type is skipped, its function
// returns early and the next ones still run.
void register_generator_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Generators");
    // Without the category there is no place for the types, so nothing is registered.
    if (!category)
        return;
    CPanelText panel;   // one buffer, reused for every layout of the category
    // Functions without a panel argument either have no layout or, like the player, use a constant
    // one. The others must finish with the buffer before the next call, as each new layout
    // replaces the last.
    register_constant(category);
    register_lfo(category, panel);
    register_sync_lfo(category, panel);
    register_plectre(category, panel);
    register_noise_mallet(category, panel);
    register_mallet(category, panel);
    // Registered like the other types; nothing in this call hides it, as the hidden mark is kept
    // in the catalogue's list.
    register_noise_damper(category);
    register_vco(category, panel);
    register_tone_wheel(category, panel);
    register_vcs(category, panel);
    register_noise(category);
    register_player(category);
    register_flute(category, panel);
    register_organ(category, panel);
}
