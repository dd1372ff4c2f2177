// Catalogue family "Effects": the tube reverb, the dynamics, modulation and
// pitch effects, panpot, the delays, the divider, the pickup, hold, inverter
// and the reverberator, in their places of the family's order.
#include "catalogue/effect_types.h"

#include "catalogue/lcd_selector_items.h"
#include "catalogue/panel_text.h"
#include "catalogue/resonator_types.h"
#include "catalogue/type_entry.h"
#include "modules/analog/chorus.h"
#include "modules/analog/compressor.h"
#include "modules/analog/delay.h"
#include "modules/analog/hold.h"
#include "modules/analog/inverter.h"
#include "modules/analog/panpot.h"
#include "modules/analog/phaser.h"
#include "modules/analog/reverberator.h"
#include "modules/analog/shifter.h"
#include "modules/analog/sync_delay.h"
#include "modules/analog/sync_ping_pong_delay.h"
#include "modules/analog/tremolo.h"
#include "modules/modal/pick_up.h"
#include "modules/tempo_sync.h"
#include "modules/wave_guide/reverb.h"

#include <cstdio>
#include <initializer_list>

using catalogue::add_entry;

namespace {

// Fills the "Effects" category, with one function per module type and a few helpers for scales and
// knobs that panels share. register_effect_types at the end calls the functions in a fixed order
// and lends them one text buffer. The usual path is to add the entry with its help, controls,
// inlets and outlets, return if that gave null, write the layout line by line and hand the
// finished text to the type. Controls are listed by parameter name but panel lines refer to them
// by number, so the two have to be kept in step by hand.
void register_reverb(KYTCategoryFill* category, CPanelText& panel)
{
    catalogue::register_wave_guide_type(category, reverb_type, "Tube Reverb",
                                        "{{\\b Tube Reverb} \\par "
                                        "A reverberation made by three tubes joined at one end, where both the source and the "
                                        "listening microphone sit. Each tube filters the source by its resonances and feeds the "
                                        "other two. \\par "
                                        "Lengths and radii are fixed when the module is built: a longer tube gives a longer "
                                        "reverberation, a smaller radius less absorption; choose lengths like the size of the "
                                        "room you imagine. \\par "
                                        "One inlet, one outlet; the decay knob sets how long the tubes ring. \\par} ",
                                        "changes the damping coefficient", panel);
}

// The digits of a scale number as label words, one WORD per digit and
// "minus" for a sign, 5 pixels apart from x on.
void scale_number(CPanelText& panel, int number, int x, int y)
{
    // Indexed by the digit's value, so the minus sign has to be caught before the lookup: '-' lies
    // below '0' and would give a negative index.
    static const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    char text[8];
    // n is the full length of the number even if the text was cut, so a number may have at most
    // seven characters with its sign. The callers here stay between -18 and 20. For -18 at x 160
    // the loop writes "minus" at 160, "1" at 165 and "8" at 170.
    const int n = std::snprintf(text, sizeof text, "%d", number);
    for (int i = 0; i < n; ++i, x += 5)
        panel.Line("WORD", x, y, 0, 1, 0, text[i] == '-' ? "minus" : kDigits[text[i] - '0']);
}

// A gain slider's scale: its two label words under the slider, then from
// the top five marks (a dark tick and its dB label 3 pixels above it,
// right-aligned on db) with a light tick after each of the first four.
void gain_scale(CPanelText& panel, int gain_x, const char* end, int end_x, int tick_x, int db_x)
{
    // The x of both words is passed in by the caller, because "in" and "out" differ in width and
    // the pair cannot sit at the same offset under both sliders.
    panel.Lines({{"WORD", gain_x, 126, 0, 1, 0, "gain"}, {"WORD", end_x, 126, 0, 0, 0, end}});
    // An initializer_list only refers to its words and does not own them. They live as long as the
    // marks array that is initialised in place below, so a t_mark must not be copied out of this
    // function.
    struct t_mark {
        int y;
        std::initializer_list<const char*> words;   // before "db"
        int light_y;                                // 0: no light tick after it
    };
    // y grows downwards, so the list runs from +6 dB at 20 to -60 dB at 103. The gaps are uneven
    // and follow no formula, which is why the positions are written out. Each light tick lies
    // between its own mark and the next one, such as 32 between 20 and 44.
    const t_mark marks[] = {{20, {"6"}, 32}, {44, {"0"}, 54}, {62, {"minus", "6"}, 71},
                            {85, {"minus", "2", "0"}, 98}, {103, {"minus", "6", "0"}, 0}};
    for (const t_mark& m : marks) {
        panel.Line("DARK_TICK", tick_x, m.y, 0, 0, 0);
        // Starts far enough left for the last word to end up 5 pixels before "db". With db_x 15,
        // the three words of -20 go to 0, 5 and 10, while the single "6" goes to 10.
        int x = db_x - 5 * static_cast<int>(m.words.size());
        for (const char* w : m.words) {
            panel.Word(x, m.y - 3, w);
            x += 5;
        }
        panel.Word(db_x, m.y - 3, "db");
        // Zero stands for no light tick, so a tick could not be placed at y 0 through this table.
        if (m.light_y)
            panel.Line("LIGHT_TICK", tick_x, m.light_y, 0, 0, 0);
    }
}

// Gain sliders, threshold, ratio, attack and release, bypass and in/out
// buttons, the reduction and level light chains with their scales.
void register_compressor(KYTCategoryFill* category, CPanelText& panel)
{
    // The inlet order is part of the meaning: the help text calls the compressed signal inlet 1
    // and the controlling signal inlet 2.
    KYTModuleTypeFill* type = add_entry(
        category, compressor_type, "Compressor",
        "{{\\b Compressor} \\par "
        "A standard compressor: the signal on inlet 1 is compressed when the control signal on inlet 2 "
        "exceeds the threshold, by the ratio set on the panel. Attack is the time to attenuate after "
        "the threshold is reached, release the time to restore the gain after the control signal falls "
        "below it. The in-gain and out-gain sliders set the levels before and after; a bypass switch "
        "takes the unit out of the chain, and an input/output switch chooses what the level display "
        "shows.\\par} ",
        {{"in_gain", "In Gain", "Set the input gain"},
         {"out_gain", "Out Gain", "Set the output gain"},
         {"threshold", "Threshold", "Set the compressor threshold"},
         {"ratio", "Ratio", "Set the compression ratio"},
         {"on_off", "On/Off", "Switch the compressor in/out"},
         {"attack", "Attack", "Set the attack time of the detection unit"},
         {"release", "Release", "Set the release time of the detection unit"},
         {"level_in_out", "Level In/Out", "Toggle the display between input and output level"}},
        {"Input Signal", "Input Control Signal"}, {"Output Signal"});
    if (!type)
        return;
    // Numbers 1 to 7 and 9 belong to the eight controls, while 8 and 10 drive the two light
    // chains. The button labelled "bypass" carries 5 and the one labelled "source" carries 9, so
    // neither the panel labels nor the order of the lines gives the number.
    panel.Fixed(280, {{"SLIDER", 32, 4, 0, 127, 1, "120"},
                      {"SLIDER", 87, 4, 0, 127, 2, "120"},
                      {"MEDIUM_BLUE_KNOB", 180, 10, 0, 127, 3},
                      {"MEDIUM_BLUE_KNOB", 225, 10, 0, 127, 4},
                      {"SMALL_BLACK_KNOB", 185, 60, 0, 127, 6},
                      {"SMALL_BLACK_KNOB", 230, 60, 0, 127, 7},
                      {"MINI_ROUNDED_BUTTON", 195, 100, 0, 2, 5},
                      {"MINI_ROUNDED_BUTTON", 195, 115, 0, 2, 9},
                      {"GROUP_LEDS_REDUCTION", 115, 12, 0, 11, 8, "11", "true"},
                      {"GROUP_LEDS_LEVEL", 145, 12, 0, 11, 10, "11", "true"},
                      {"WORD", 150, 4, 0, 1, 0, "level"},
                      {"WORD", 121, 4, 0, 1, 0, "att"},
                      {"WORD", 183, 49, 0, 1, 0, "threshold"},
                      {"WORD", 236, 49, 0, 1, 0, "ratio"},
                      {"WORD", 186, 85, 0, 1, 0, "attack"},
                      {"WORD", 231, 85, 0, 1, 0, "release"},
                      {"WORD", 210, 103, 0, 1, 0, "bypass"},
                      {"WORD", 210, 117, 0, 1, 0, "source"}});
    // Attenuation (th, 2 … 20) and level (-18 … 20) scales, bottom to top,
    // 11 pixels a light.
    panel.Line("WORD", 130, 125, 0, 1, 0, "th");
    // Step 0 is the "th" label at y 125, so the numbers start at k = 1. That puts 2 at y 114 and
    // 20 at y 15, which makes eleven labels for the eleven lights.
    for (int k = 1; k <= 10; ++k)
        scale_number(panel, 2 * k, 130, 125 - 11 * k);
    // Listed by hand because the steps are not even: they are 3 apart up to 9 and then jump to 20.
    // The bottom light at y 125 is -18, 0 stands at y 59 and 20 at y 15, level with the 20 of the
    // attenuation scale.
    constexpr int kLevels[11] = {-18, -15, -12, -9, -6, -3, 0, 3, 6, 9, 20};
    for (int k = 0; k < 11; ++k)
        scale_number(panel, kLevels[k], 160, 125 - 11 * k);
    // In both calls the ticks lie 6 pixels left of the slider and the dB labels 11 pixels left of
    // the ticks: 32, 26 and 15 for the input gain, 87, 81 and 70 for the output gain. Moving a
    // slider means moving these arguments too.
    gain_scale(panel, 29, "in", 46, 26, 15);
    gain_scale(panel, 77, "out", 95, 81, 70);
    // Comes last because the text is complete only after both scales have been added.
    type->SetPanelLayout(panel.Text());
}

void register_panpot(KYTCategoryFill* category, CPanelText& panel)
{
    // The inlets and outlets are listed in the order the help text counts them, the signal before
    // the modulation and left before right.
    KYTModuleTypeFill* type = add_entry(
        category, panpot_type, "Panpot",
        "{{\\b Panpot} \\par "
        "A panoramic potentiometer: it places a signal in the stereo field by the relative "
        "amplitude it sends to the left and the right outlet. \\par "
        "Inlet 1 is the signal, inlet 2 modulates the balance. \\par} ",
        {{"angle", "Pan", "Set the average balance"}, {"modulation", "Mod", "Set the amount of modulation"}},
        // Two blanks before "Signal" in the left outlet: the registered name.
        {"Input signal", "Input Modulation Signal"}, {"Output Left  Signal", "Output Right Signal"});
    // A null type means that nothing was registered, so the function leaves before it writes to
    // the shared panel text.
    if (!type)
        return;
    // Each label stands below its knob: "pan" at y 62 under the knob at 12, "mod" at y 114 under
    // the knob at 77.
    panel.Fixed(58, {{"MEDIUM_BLUE_KNOB", 0, 12, 0, 127, 1, "1"},
                     {"SMALL_BLACK_KNOB", 6, 77, 0, 127, 2, "1"},
                     {"WORD", 12, 62, 0, 0, 0, "pan"},
                     {"WORD", 11, 114, 0, 0, 0, "mod"}});
    type->SetPanelLayout(panel.Text());
}

void register_tremolo(KYTCategoryFill* category, CPanelText& panel)
{
    // Six controls are listed, but the panel below has widgets for only some of its numbers, and
    // it has no label for the synchronisation.
    KYTModuleTypeFill* type = add_entry(
        category, tremolo_type, "Tremolo",
        "{{\\b Tremolo} \\par "
        "A stereo tremolo from a mono signal: speed and depth knobs, a triangular or rectangular wave, "
        "and a mono/stereo switch for a mono effect.\\par} ",
        {{"speed", "Speed", "Set the tremolo speed"},
         {"depth", "Depth", "Set the effect depth"},
         {"wave_type", "Wave Type", "Set the wave type (tri/rhodes)"},
         {"on_off", "On/Off", "Set the effect on or off"},
         {"mono_stereo", "Stereo", "Set the tremolo mono or stereo"},
         {"sync_index", "Sync", "Set the tremolo synchronization to the master clock"}},
        {"Audio Input Signal"}, {"Ouput Left Signal", "Ouput Right Signal"});
    if (!type)
        return;
    // The numbers do not follow the order of the controls above: the knob over "speed" carries 9,
    // the one over "depth" carries 2. Selector 5 sits beside the words "stereo" and "mono",
    // selector 3 beside the two wave marks, which are TEXT lines where the other labels are WORD
    // lines. The heart lamp has number 6 and shows a value; it is not a control.
    panel.Fixed(100, {{"MEDIUM_BLUE_KNOB", 0, 7, 0, 127, 9},
                      {"MEDIUM_BLUE_KNOB", 45, 7, 0, 127, 2},
                      {"SELECTOR2", 22, 74, 0, 1, 5},
                      {"SELECTOR2", 22, 107, 0, 1, 3},
                      {"SWITCH", 50, 82, 0, 3, 65535},   // the module's on/off parameter
                      {"HEART_LED", 25, 45, 0, 1, 6, "red"},
                      {"WORD", 9, 47, 0, 1, 0, "speed"},
                      {"WORD", 54, 47, 0, 1, 0, "depth"},
                      {"WORD", 58, 73, 0, 1, 0, "on"},
                      {"WORD", 0, 76, 0, 1, 0, "stereo"},
                      {"WORD", 3, 84, 0, 1, 0, "mono"},
                      {"TEXT", 13, 109, 0, 1, 0, "!"},
                      {"TEXT", 13, 117, 0, 1, 0, "/"}});
    type->SetPanelLayout(panel.Text());
}

void register_delay(KYTCategoryFill* category, CPanelText& panel)
{
    // The three controls appear on the panel as numbers 1, 2 and 3, in the same order as here, so
    // a control added in between would call for a look at both lists.
    KYTModuleTypeFill* type = add_entry(
        category, delay_type, "Delay",
        "{{\\b Delay} \\par "
        "A variable delay in a feedback loop: the outlet is the inlet plus the signal coming back "
        "from the delay line. \\par "
        "The delay time runs from 10 ms to 1.5 s, the feedback gain from 0 to 1.\\par} ",
        {{"delay", "Delay", "Set delay length"},
         {"feedback", "Feedback", "Set feedback level"},
         {"on", "On/Off", "Enable or disable the echo"}},
        {"Input Signal"}, {"Ouput Signal"});   // "Ouput": the registered name
    if (!type)
        return;
    // Three controls stacked in one narrow column, each with its label below it: time at y 44,
    // feedback at y 81 and the switch at y 116.
    panel.Fixed(70, {{"MEDIUM_BLUE_KNOB", 5, 6, 0, 127, 1},
                     {"SMALL_BLACK_KNOB", 11, 57, 0, 127, 2},
                     {"CLEAR_SQUARE_BUTTON", 15, 95, 0, 3, 3},
                     {"WORD", 16, 44, 0, 1, 0, "time"},
                     {"WORD", 9, 81, 0, 1, 0, "feedback"},
                     {"WORD", 20, 116, 0, 1, 0, "on"}});
    type->SetPanelLayout(panel.Text());
}

void register_static_delay(KYTCategoryFill* category, CPanelText& panel)
{
    // Unlike Delay this type has no feedback and no switch, so its one control needs a single
    // knob, number 1, and a label.
    KYTModuleTypeFill* type = add_entry(
        category, static_delay_type, "Static Delay",
        "{{\\b Static Delay} \\par "
        "A plain delay line without feedback, at most 5 seconds long. A new delay time is "
        "reached by a smooth glide.\\par} ",
        {{"time_param", "time", "set delay length in seconds"}}, {"Input Signal"}, {"Ouput Signal"});
    if (!type)
        return;
    panel.Fixed(70, {{"MEDIUM_BLUE_KNOB", 6, 30, 0, 127, 1}, {"WORD", 16, 70, 0, 1, 0, "time"}});
    type->SetPanelLayout(panel.Text());
}

// The step selector of the synchronised delays: the tempo-sync divisions'
// labels (fetched first) and their count less one as its maximum.
void add_steps_selector(CPanelText& panel, int x, int y)
{
    // The labels and the count have to describe the same list of divisions, which is why both are
    // taken from the tempo-sync functions and neither is written out here.
    const char* labels = sync_division_labels();
    // Converted to int before 1 is taken off, so that the subtraction is signed. The selector
    // counts from zero: with 12 divisions it would run from 0 to 11.
    const int count = static_cast<int>(sync_division_count());
    // The parameter number is fixed at 1, so this helper suits only modules whose step count is
    // parameter 1, as in the two callers below.
    panel.Line("SMALL_LCD_TEXT_SELECTOR", x, y, 0, count - 1, 1, labels, "3");
}

void register_sync_delay(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_entry(
        category, sync_delay_type, "Sync Delay ",   // the trailing blank is part of the names
        "{{\\b Sync Delay} \\par "
        "A delay line without feedback whose length follows a sync signal (from a Sync Lfo or "
        "a sequencer) on inlet 1: a number of steps of its clock. \\par "
        "Inlet 2 is the signal, the outlet the delayed signal. The lamp shows whether the "
        "length fits the line.\\par} ",
        {{"steps_param", "steps", "set delay length in steps"}}, {"Sync Input", "Input Signal"}, {"Output Signal"});
    if (!type)
        return;
    // The layout is written in three parts because the selector line has to be computed. The frame
    // comes first, and the selector goes 5 pixels further right and down, from (11, 49) to (16,
    // 54); the two must be moved together.
    panel.Fixed(70, {{"SMALL_LCD_DECO3", 11, 49, 0, 0, 0, ""}});
    add_steps_selector(panel, 16, 54);
    // The lamp is number 2, next to the word "sync". It is the one the help text describes, lit
    // according to whether the chosen length fits the delay line.
    panel.Lines({{"LED", 35, 9, 0, 1, 2, "yellow"},
                 {"WORD", 15, 66, 0, 1, 0, "steps"},
                 {"WORD", 16, 12, 0, 1, 0, "sync"}});
    type->SetPanelLayout(panel.Text());
}

void register_sync_ping_pong_delay(KYTCategoryFill* category, CPanelText& panel)
{
    // Three inlets, with the sync signal ahead of the audio pair, so left and right are inlets 2
    // and 3 here but outlets 1 and 2.
    KYTModuleTypeFill* type = add_entry(
        category, sync_ping_pong_delay_type, "Sync Ping Pong Delay ",
        "{{\\b Sync Ping Pong Delay} \\par "
        "A stereo delay whose two lines feed each other through a low-pass filter, so the "
        "echoes go from side to side. Its length is a time, or with sync on a number of steps "
        "of the sync signal on inlet 1. \\par "
        "Inlets 2 and 3 are the left and right signals, the outlets the delayed left and right "
        "signals.\\par} ",
        {{"delay", "Delay Time", "Set delay length when not synced"},
         {"steps_param", "Delay Steps", "Set delay length in steps when synced"},
         {"sync", "Sync", "Switch synchronization on or off"},
         {"cutoff", "Cutoff", "Set the cutoff frequency of the delay's filter"},
         {"angle", "Pan", "Set the balance"},
         {"feedback", "Feedback", "Set the amount of feedback"},
         {"mix", "Mix", "Set the dry/wet ratio"}},
        {"Sync Input", "Left Input Signal", "Right Input Signal"}, {"Left Output Signal", "Right Output Signal"});
    if (!type)
        return;
    // The frame is the last line of this part, so that the two selectors placed inside it follow
    // it in the layout.
    panel.Fixed(160, {{"MEDIUM_BLUE_KNOB", 100, 7, 0, 127, 3, "1"},
                      {"WORD", 112, 56, 0, 0, 0, "pan"},
                      {"MEDIUM_BLUE_KNOB", 53, 16, 0, 127, 4},
                      {"WORD", 54, 56, 0, 127, 0, "cutofffrq"},
                      {"SMALL_LCD_DECO3", 15, 19, 0, 0, 0, ""}});
    // The free time and the steps selector, one over the other in one frame.
    panel.Line("SMALL_LCD_TEXT_SELECTOR", 20, 24, 0, 127, 5, lcd_selector_items(8).c_str(), "3");
    // Shares the position (20, 24) with the time selector above, but the two set different
    // parameters: this one sets number 1, the steps, and the other number 5, the free time. A
    // change of position has to be made in both lines and in the frame at (15, 19).
    add_steps_selector(panel, 20, 24);
    // The sync button, number 8, decides which of the two lengths applies: the time in number 5
    // when it is off, the steps in number 1 when it is on.
    panel.Lines({{"SMALL_BLACK_KNOB", 59, 80, 0, 127, 6},
                 {"WORD", 21, 39, 0, 1, 0, "time"},
                 {"WORD", 56, 108, 0, 1, 0, "feedback"},
                 {"SMALL_BLACK_KNOB", 106, 71, 0, 127, 7, "1"},
                 {"WORD", 113, 108, 0, 1, 0, "mix"},
                 {"MINI_ROUNDED_BUTTON", 10, 54, 0, 3, 8},
                 {"WORD", 25, 56, 0, 1, 0, "sync"}});
    type->SetPanelLayout(panel.Text());
}

// A clock-frequency divider known to the compiler but never built: it has
// no module and so no record, creator or panel. A program that calls it
// stops with the run error of a creator that makes nothing.
void register_divider(KYTCategoryFill* category)
{
    // Created directly on the category and not through add_entry, as there is no record to pass.
    // What the other types draw from a record is therefore spelled out here: message ids,
    // arguments and their limits.
    KYTModuleTypeFill* type = category->CreateModuleType("divider");
    if (!type)
        return;
    // The ids are given by hand and skip 4, so they cannot be worked out from the position in the
    // list.
    type->AddMessage(1, "f/2", "set f0/2 amplification");
    type->AddMessage(2, "f/4", "set f0/4 amplification");
    type->AddMessage(3, "f/8", "set f0/8 amplification");
    type->AddMessage(5, "dry", "set input amplification in the mix");
    type->SetDescription("Divider", "Divider",
                         "{{\\b Divider} \\par "
                         "A three-way clock-frequency divider: the input frequency is halved, quartered and "
                         "divided by eight, and the output is the sum of the input and its three sub-octaves. "
                         "\\par} ");
    type->AddInlet("input signal");
    type->AddOutlet("output signal");
    // The numbers are the default, the lowest and the highest value: a buffer of 1024 between 256
    // and 4096, and method 0 out of 0 and 1.
    type->AddIntArgument("Buffer Size", 1024, 256, 4096, false);
    type->AddIntArgument("Method", 0, 0, 1, false);
}

void register_shifter(KYTCategoryFill* category, CPanelText& panel)
{
    // Four inlets, of which the second is an estimate of the pitch and not a modulation.
    // Modulation #1 and #2 are thus inlets 3 and 4, as the help text counts them.
    KYTModuleTypeFill* type = add_entry(
        category, shifter_type, "Pitch Shifter",
        "{{\\b Pitch Shifter} \\par "
        "Changes the pitch of a signal without changing its duration, like a tape scrolling past a "
        "two-head system. Inlet 1 is the signal, inlet 2 an estimate of its pitch (1 volt per octave, "
        "0 volt for C3, usually a Constant, tuned with a Lin Gain) that reduces the artefacts, inlets 3 "
        "and 4 modulate the shift.\\par} ",
        {{"coarse", "Coarse", "set the coarse frequency"},
         {"fine", "Fine", "set the fine frequency"},
         {"range", "Range", "set the frequency range"},
         {"modulation1", "Mod #1", "change the amount of modulation by the modulation entry #1"},
         {"modulation2", "Mod #2", "change the amount of modulation by the modulation entry #2"}},
        {"Input Signal", "Input Pitch Signal", "Input Modulation Signal #1", "Input Modulation Signal #2"},
        {"Output Signal"});
    if (!type)
        return;
    // The coarse knob is 1, fine 2, range 3, and the two modulation knobs are 5 and 6. Number 9 is
    // a readout of up to five digits, with "hz" written to its right.
    panel.Fixed(150, {{"SELECTOR5", 106, 66, 0, 5, 3},
                      {"MINI_DIGIT", 10, 79, 0, 99999, 9},
                      {"MEDIUM_BLUE_KNOB", 91, 17, 0, 127, 2},
                      {"SMALL_BLACK_KNOB", 15, 94, 0, 127, 5, "1"},
                      {"SMALL_BLACK_KNOB", 65, 94, 0, 127, 6, "1"},
                      {"BIG_BLACK_KNOB", 5, 6, 0, 127, 1, "1"},
                      {"WORD", 108, 58, 0, 127, 0, "range"},
                      {"WORD", 96, 9, 0, 127, 0, "fine"},
                      {"WORD", 50, 80, 0, 127, 0, "hz"},
                      {"WORD", 16, 66, 0, 127, 0, "coarse"},
                      {"WORD", 17, 128, 0, 127, 0, "mod1"},
                      {"WORD", 67, 128, 0, 127, 0, "mod2"}});
    // The five octave ranges beside the range selector.
    const char* const ranges[5] = {"32", "16", "8", "4", "2"};
    // The labels start at y 66, level with the top of the selector, and go down 8 pixels at a
    // time, so the last one, "2", stands at y 98. Moving the selector means changing the 66 here
    // as well.
    for (int k = 0; k < 5; ++k)
        panel.Line("TEXT", 126, 66 + 8 * k, 0, 127, 0, ranges[k]);
    type->SetPanelLayout(panel.Text());
}

void register_pick_up(KYTCategoryFill* category, CPanelText& panel)
{
    // The control names must match the module's parameters, while the second text of each entry is
    // the label a user reads, so the label can be reworded without touching the module.
    KYTModuleTypeFill* type = add_entry(
        category, pick_up_type, "Pickup",
        "{{\\b Pickup} \\par "
        "A magnetic pickup coil of an electric guitar or piano. \\par "
        "Symmetry (-2 to 2, 0 in front of the vibrating object) sets its vertical position, "
        "distance (0.1 to 2) the horizontal one; the ampin and ampout knobs set the gains before "
        "and after. \\par "
        "The inlet is the oscillating signal; the shape of the outlet depends on the pickup's "
        "position. \\par} ",
        // "Symmetry" for the control, while the parameter and the label word
        // spell it "Symetry" and "symetry".
        {{"a", "Symmetry", "Set the symetry"},
         {"b", "Distance", "Set the tine-coil distance"},
         {"amp_in", "Amp In", "Set the input amplification"},
         {"amp_out", "Amp Out", "Set the output amplification"}},
        {"Input Signal"}, {"Output Signal"});
    if (!type)
        return;
    // The two gain knobs share the bottom row and carry 3 and 7, so the numbers are not
    // consecutive. Their labels follow the same x positions: "ampin" near 7 and "ampout" at 38.
    panel.Fixed(85, {{"SMALL_BLACK_KNOB", 7, 104, 0, 127, 3},
                     {"SMALL_BLACK_KNOB", 38, 104, 0, 127, 7},
                     {"MEDIUM_BLUE_KNOB", 14, 2, 0, 127, 1, "1"},
                     {"MEDIUM_BLUE_KNOB", 14, 58, 0, 127, 2},
                     {"WORD", 14, 52, 0, 1, 0, "symetry"},   // the word vocabulary's spelling
                     {"WORD", 18, 95, 0, 1, 0, "distance"},
                     {"WORD", 8, 128, 0, 1, 0, "ampin"},
                     {"WORD", 38, 128, 0, 1, 0, "ampout"}});
    type->SetPanelLayout(panel.Text());
}

// The first three knobs the phaser and the flanger share (frequency or
// delay, feedback, depth), then the mix knob at mix_x and the readout.
void modulation_knobs(CPanelText& panel, int width, int mix_x, int readout_max)
{
    // Begins the layout with its width, so it has to be called before any other line is written.
    // The numbers 1 to 5 are fixed here and therefore have to mean the same in both modules:
    // frequency or delay, feedback, depth, mix and the readout. Labels are left to the callers,
    // because the first knob and the unit differ.
    panel.Fixed(width, {{"MEDIUM_BLUE_KNOB", 5, 6, 0, 127, 1},
                        {"MEDIUM_BLUE_KNOB", 5, 51, 0, 127, 2},
                        {"SMALL_BLACK_KNOB", 10, 104, 0, 127, 3},
                        {"SMALL_BLACK_KNOB", mix_x, 96, 0, 127, 4, "1"},
                        {"MINI_DIGIT", 46, 19, 0, readout_max, 5}});
}

// The controls named "Depth" set the modulation and those named "Mix" the
// delayed or filtered share: the users' names for them.
void register_phaser(KYTCategoryFill* category, CPanelText& panel)
{
    // Here the parameter "depth" is listed before "modulation", whereas the flanger lists them the
    // other way round. The pairing with the labels "Mix" and "Depth" is the same in both.
    KYTModuleTypeFill* type = add_entry(
        category, phaser_type, "Phaser",
        "{{\\b Phaser} \\par "
        "Phasing: an all-pass filter shifts the phase of the signal's components; its output is added "
        "to the dry signal with a mix coefficient and fed back into the filter with a feedback "
        "coefficient. The frequency tunes the filter; inlet 2 modulates the phase shift.\\par} ",
        {{"frequency", "Frequency", "Set the center frequency"},
         {"feedback", "Feedback", "Set the amount of feedback"},
         {"depth", "Mix", "Set the dry/wet ratio"},
         {"modulation", "Depth", "Set the amount of modulation"},
         {"on_off", "On/Off", "Switches the phaser on or off"},
         {"inverter", "Inverter", "Invert the modulation signal"}},
        {"Input Signal", "Input Modulation Signal"}, {"Output Signal"});
    if (!type)
        return;
    // The on/off entry 65535 has no panel line.
    modulation_knobs(panel, 115, 66, 9999);
    // Adds the labels for the shared knobs and the one control the flanger lacks, the inverter
    // button with number 6. The unit "hz" stands at x 91, further right than the flanger's "ms",
    // because the readout goes up to 9999.
    panel.Lines({{"MINI_ROUNDED_BUTTON", 38, 104, 0, 2, 6},
                 {"WORD", 15, 44, 0, 1, 0, "freq"},
                 {"WORD", 9, 89, 0, 1, 0, "feedback"},
                 {"WORD", 13, 128, 0, 1, 0, "depth"},
                 {"WORD", 72, 128, 0, 1, 0, "mix"},
                 {"WORD", 91, 26, 0, 1, 0, "hz"},
                 {"WORD", 39, 117, 0, 1, 0, "inv"}});
    type->SetPanelLayout(panel.Text());
}

void register_flanger(KYTCategoryFill* category, CPanelText& panel)
{
    // Its four controls are exactly the four shared knobs, so apart from labels nothing is added
    // to the panel after modulation_knobs.
    KYTModuleTypeFill* type = add_entry(
        category, flanger_type, "Flanger",
        "{{\\b Flanger} \\par "
        "Flanging: a delayed copy of varying delay is added to the dry signal (mix) and fed back into "
        "the delay line (feedback), giving an apparent pitch. Inlet 2 varies the delay, scaled by the "
        "depth.\\par} ",
        {{"delay", "Delay", "Set the delay line length"},
         {"feedback", "Feedback", "Set the feedback in the delay line"},
         {"modulation", "Depth", "Set the amount of modulation"},
         {"depth", "Mix", "Set the dry/wet ratio"}},
        {"Input Signal", "Input Modulation Signal"}, {"output signal"});
    if (!type)
        return;
    // Narrower than the phaser, 100 against 115, so the mix knob moves left from 66 to 55. The
    // readout stops at 99, two digits of milliseconds.
    modulation_knobs(panel, 100, 55, 99);
    panel.Lines({{"WORD", 15, 44, 0, 1, 0, "delay"},
                 {"WORD", 9, 89, 0, 1, 0, "feedback"},
                 {"WORD", 13, 128, 0, 1, 0, "depth"},
                 {"WORD", 62, 128, 0, 1, 0, "mix"},
                 {"WORD", 72, 26, 0, 1, 0, "ms"}});
    type->SetPanelLayout(panel.Text());
}

void register_stereo_chorus(KYTCategoryFill* category, CPanelText& panel)
{
    // As in the phaser and the flanger, the parameter "modulation" is shown as "Depth" and the
    // parameter "depth" as "Mix". Swapping the names to match the labels would make each knob's
    // label describe the other parameter.
    KYTModuleTypeFill* type = add_entry(
        category, stereo_chorus_type, "Stereo Chorus",
        "{{\\b Stereo Chorus} \\par "
        "Flanging, chorus and vibrato in stereo: two varying delay lines, left and right, with cross "
        "feedback. Delay, mix and feedback act on both lines; the inlets are left, right and a "
        "modulation scaled by the depth.\\par} ",
        {{"delay_l", "Left Delay", "Set the left delay line length"},
         {"delay_r", "Right Delay", "Set the right delay line length"},
         {"feedback_l", "Left Feddback", "Set the feedback in the left delay line"},
         {"feedback_r", "Right Feddback", "Set the feedback in the right delay line"},
         {"feedback_c", "Cross Feddback", "Set the cross feedback between delay lines"},
         {"modulation", "Depth", "Set the amount of modulation"},
         {"depth", "Mix", "Set the dry/wet ratio"},
         {"inv", "Inverter", "Inverts the modulation signal on the left delay line"}},
        {"Input Left Signal", "Input Right Signal", "Input Modulation Signal"},
        {"Output Left Signal", "Output Right Signal"});
    if (!type)
        return;
    // The widgets of the right line repeat those of the left 47 pixels lower: delay knobs at y 6
    // and 53, feedback knobs at 12 and 59, readouts at 16 and 63. Their labels keep the same
    // distance, so a shift of one row has to be applied to the other. The cross feedback knob,
    // number 5, stands on its own at y 104.
    panel.Fixed(151, {{"MEDIUM_BLUE_KNOB", 5, 6, 0, 127, 1},
                      {"MEDIUM_BLUE_KNOB", 5, 53, 0, 127, 2},
                      {"SMALL_BLACK_KNOB", 55, 12, 0, 127, 3},
                      {"SMALL_BLACK_KNOB", 55, 59, 0, 127, 4},
                      {"SMALL_BLACK_KNOB", 55, 104, 0, 127, 5},
                      {"SMALL_BLACK_KNOB", 15, 104, 0, 127, 6},
                      {"SMALL_BLACK_KNOB", 94, 96, 0, 127, 7, "1"},
                      {"MINI_DIGIT", 98, 16, 0, 99, 8},
                      {"MINI_DIGIT", 98, 63, 0, 99, 9},
                      {"MINI_ROUNDED_BUTTON", 83, 59, 0, 2, 10},
                      // Labels beside their controls: each delay knob's two
                      // words, depth, the three feedback knobs, the
                      // inverter, the two readouts and mix.
                      {"WORD", 3, 42, 0, 0, 0, "delay"},
                      {"WORD", 28, 42, 0, 0, 0, "left"},
                      {"WORD", 3, 89, 0, 0, 0, "delay"},
                      {"WORD", 28, 89, 0, 0, 0, "right"},
                      {"WORD", 17, 128, 0, 0, 0, "depth"},
                      {"WORD", 53, 35, 0, 0, 0, "feedback"},
                      {"WORD", 53, 82, 0, 0, 0, "feedback"},
                      {"WORD", 53, 128, 0, 0, 0, "feedback"},
                      {"WORD", 84, 72, 0, 0, 0, "inv"},
                      {"WORD", 124, 23, 0, 0, 0, "ms"},
                      {"WORD", 124, 70, 0, 0, 0, "ms"},
                      {"WORD", 101, 128, 0, 0, 0, "mix"}});
    type->SetPanelLayout(panel.Text());
}

void register_hold(KYTCategoryFill* category, CPanelText& panel)
{
    // The trigger is inlet 1 and the sampled signal inlet 2, the reverse of the effects above that
    // take their audio signal first.
    KYTModuleTypeFill* type = add_entry(
        category, hold_type, "Sample & Hold",
        "{{\\b Sample and Hold} \\par "
        "Samples inlet 2 at every low-to-high transition of inlet 1 and holds the value on the "
        "outlet. \\par The hold button samples by hand.\\par} ",
        {{"hold", "Hold", "Manually sample the input signal"}}, {"Input Trig Signal", "Input Signal"},
        {"Output Signal"});
    if (!type)
        return;
    // The button reuses the recorders' record button keyword; here its number 1 is the hold
    // control, which samples by hand.
    panel.Fixed(58, {{"REC_ROUNDED_BUTTON", 2, 54, 0, 1, 1}, {"WORD", 11, 77, 0, 1, 0, "hold"}});
    type->SetPanelLayout(panel.Text());
}

void register_inverter(KYTCategoryFill* category)
{
    // The returned type is not kept: with no layout to set there is nothing left to do, and
    // therefore no null to test for. The empty braces stand for the list of controls.
    add_entry(category, inverter_type, "Inverter",
              "{{\\b Inverter} \\par The outlet is the inlet multiplied by -1. \\par "
              "There is no front panel.\\par} ",
              {}, {"Input Signal"}, {"Output Signal"});
}

void register_reverberator(KYTCategoryFill* category, CPanelText& panel)
{
    // The master chain of an instrument uses the same reverberation, so the names and ranges a
    // user learns here apply there as well.
    KYTModuleTypeFill* type = add_entry(
        category, reverberator_type, "Reverberator",
        "{{\\b Reverberator} \\par A stereo room reverberation: inlet and outlet 1 are the left channel, 2 the "
        "right. "
        "\\par Room size (four positions) sets the lengths of the delay lines, Decay how long the room rings. "
        "Low Freq Damp and High freq Damp set the high-pass and low-pass filters in the feedback paths, which "
        "shorten the decay of the lowest and of the highest frequencies. "
        "Diffusion sets how soon the echoes blur into a smooth tail. "
        "\\par Mix goes from the dry input alone to the reverberation alone, at equal power. "
        "\\par The master chain of every instrument uses the same reverberation.\\par} ",
        {{"size", "Room size", "Set the room size"},
         {"decay", "Decay", "Set the decay time"},
         {"low_freq_cutoff", "Low Freq Damp", "Set the decay time at low frequencies"},
         {"cutoff", "High freq Damp", "Set the high frequency decay time"},
         {"diffusion", "Diffusion", "Set the diffusion"},
         {"mix", "Mix", "Set the ratio of Dry and Wet signal"}},
        {"Input Left Signal", "Input Right Signal"}, {"Output Left Signal", "Output Right Signal"});
    if (!type)
        return;
    // The four room sizes around the chicken head at (15, 29), numbered.
    panel.Fixed(165, {{"WORD", 12, 19, 0, 0, 0, "1"},
                      {"WORD", 21, 16, 0, 0, 0, "2"},
                      {"WORD", 29, 16, 0, 0, 0, "3"},
                      {"WORD", 37, 19, 0, 0, 0, "4"}});
    // Takes the same coordinates as the MINI_CHICKEN_HEAD line below, and the dots belong around
    // that knob; the two calls and the four numbers above have to be moved together.
    panel.ChickenHeadDots(15, 29);
    // The size knob runs from 0 to 3 while the printed positions read 1 to 4, so value 0 is the
    // position marked "1". Two labels are made of two words whose lines are interleaved: "low" at
    // x 9 goes with "damp" at 26, and "high" at 58 with "damp" at 73. Knob 3 is the low one and
    // knob 4 the high one.
    panel.Lines({{"MINI_CHICKEN_HEAD", 15, 29, 0, 3, 1},
                 {"WORD", 21, 60, 0, 0, 0, "size"},
                 {"MEDIUM_BLUE_KNOB", 55, 12, 0, 127, 2, "1"},
                 {"WORD", 65, 60, 0, 0, 0, "decay"},
                 {"SMALL_BLACK_KNOB", 15, 81, 0, 127, 3},
                 {"WORD", 9, 110, 0, 0, 0, "low"},
                 {"WORD", 73, 110, 0, 0, 0, "damp"},
                 {"SMALL_BLACK_KNOB", 61, 81, 0, 127, 4},
                 {"WORD", 58, 110, 0, 0, 0, "high"},
                 {"WORD", 26, 110, 0, 0, 0, "damp"},
                 {"MEDIUM_BLUE_KNOB", 103, 12, 0, 127, 5, "1"},
                 {"WORD", 106, 60, 0, 0, 0, "diffusion"},
                 {"SMALL_BLACK_KNOB", 107, 72, 0, 127, 6, "1"},
                 {"WORD", 114, 110, 0, 0, 0, "mix"}});
    type->SetPanelLayout(panel.Text());
}

}  // namespace

void register_effect_types(KYTTypeRepositoryFill& repository)
{
    // Without the category nothing is registered at all, since all the functions below add their
    // types to it.
    KYTCategoryFill* category = repository.GetCategory("Effects");
    if (!category)
        return;
    CPanelText panel;   // one buffer, reused for every layout of the category
    // The order of these calls is the order in which the types are added to the category. Each
    // function finishes its layout and hands it over before the next one starts, which is what
    // lets them share one buffer; the divider and the inverter set no layout and do not take it.
    register_reverb(category, panel);
    register_compressor(category, panel);
    register_panpot(category, panel);
    register_tremolo(category, panel);
    register_delay(category, panel);
    register_static_delay(category, panel);
    register_sync_delay(category, panel);
    register_sync_ping_pong_delay(category, panel);
    register_divider(category);
    register_shifter(category, panel);
    register_pick_up(category, panel);
    register_phaser(category, panel);
    register_flanger(category, panel);
    register_stereo_chorus(category, panel);
    register_hold(category, panel);
    register_inverter(category);
    register_reverberator(category, panel);
}
