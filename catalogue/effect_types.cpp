// Catalogue family "Effects": the tube reverb, the dynamics, modulation and
// pitch effects, panpot, the delays, hold, inverter and the reverberator, in
// their places of the family's order.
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
#include "modules/tempo_sync.h"
#include "modules/wave_guide/reverb.h"

#include <initializer_list>
#include <string>

static void register_reverb(KYTCategoryFill* category, CPanelText& panel)
{
    catalogue::register_wave_guide_type(
        category, reverb_type, "Tube Reverb",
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

static void register_panpot(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, panpot_type);
    if (!type)
        return;
    catalogue::add_message(type, panpot_type, "angle", "Pan", "Set the average balance");
    catalogue::add_message(type, panpot_type, "modulation", "Mod", "Set the amount of modulation");
    type->SetDescription("Panpot", "Panpot",
                         "{{\\b Panpot} \\par "
                         "A panoramic potentiometer: it places a signal in the stereo field by the relative "
                         "amplitude it sends to the left and the right outlet. \\par "
                         "Inlet 1 is the signal, inlet 2 modulates the balance. \\par} ");
    type->AddInlet("Input signal");
    type->AddInlet("Input Modulation Signal");
    type->AddOutlet("Output Left  Signal");   // two blanks before "Signal": the registered name
    type->AddOutlet("Output Right Signal");
    panel.Clear();
    panel.Width(58);
    panel.Line("MEDIUM_BLUE_KNOB", 0, 12, 0, 127, 1, "1");
    panel.Line("SMALL_BLACK_KNOB", 6, 77, 0, 127, 2, "1");
    panel.Word(12, 62, "pan");
    panel.Word(11, 114, "mod");
    type->SetPanelLayout(panel.Text());
}

static void register_delay(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, delay_type);
    if (!type)
        return;
    catalogue::add_message(type, delay_type, "delay", "Delay", "Set delay length");
    catalogue::add_message(type, delay_type, "feedback", "Feedback", "Set feedback level");
    catalogue::add_message(type, delay_type, "on", "On/Off", "Enable or disable the echo");
    type->SetDescription("Delay", "Delay",
                         "{{\\b Delay} \\par "
                         "A variable delay in a feedback loop: the outlet is the inlet plus the signal coming back "
                         "from the delay line. \\par "
                         "The delay time runs from 10 ms to 1.5 s, the feedback gain from 0 to 1.\\par} ");
    type->AddInlet("Input Signal");
    type->AddOutlet("Ouput Signal");   // "Ouput": the registered name
    panel.Clear();
    panel.Width(70);
    panel.Line("MEDIUM_BLUE_KNOB", 5, 6, 0, 127, 1);
    panel.Line("SMALL_BLACK_KNOB", 11, 57, 0, 127, 2);
    panel.Line("CLEAR_SQUARE_BUTTON", 15, 95, 0, 3, 3);
    panel.Line("WORD", 16, 44, 0, 1, 0, "time");
    panel.Line("WORD", 9, 81, 0, 1, 0, "feedback");
    panel.Line("WORD", 20, 116, 0, 1, 0, "on");
    type->SetPanelLayout(panel.Text());
}

static void register_static_delay(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, static_delay_type);
    if (!type)
        return;
    catalogue::add_message(type, static_delay_type, "time_param", "time", "set delay length in seconds");
    type->SetDescription("Static Delay", "Static Delay",
                         "{{\\b Static Delay} \\par "
                         "A plain delay line without feedback, at most 5 seconds long. A new delay time is "
                         "reached by a smooth glide.\\par} ");
    type->AddInlet("Input Signal");
    type->AddOutlet("Ouput Signal");
    panel.Clear();
    panel.Width(70);
    panel.Line("MEDIUM_BLUE_KNOB", 6, 30, 0, 127, 1);
    panel.Line("WORD", 16, 70, 0, 1, 0, "time");
    type->SetPanelLayout(panel.Text());
}

// The step selector of the synchronised delays: the tempo-sync divisions'
// labels (fetched first) and their count less one as its maximum.
static void add_steps_selector(CPanelText& panel, int x, int y)
{
    const char* labels = sync_division_labels();
    const int count = static_cast<int>(sync_division_count());
    panel.Line("SMALL_LCD_TEXT_SELECTOR", x, y, 0, count - 1, 1, labels, "3");
}

static void register_sync_delay(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, sync_delay_type);
    if (!type)
        return;
    catalogue::add_message(type, sync_delay_type, "steps_param", "steps", "set delay length in steps");
    type->SetDescription("Sync Delay ", "Sync Delay ",   // the trailing blank is part of the names
                         "{{\\b Sync Delay} \\par "
                         "A delay line without feedback whose length follows a sync signal (from a Sync Lfo or "
                         "a sequencer) on inlet 1: a number of steps of its clock. \\par "
                         "Inlet 2 is the signal, the outlet the delayed signal. The lamp shows whether the "
                         "length fits the line.\\par} ");
    type->AddInlet("Sync Input");
    type->AddInlet("Input Signal");
    type->AddOutlet("Output Signal");
    panel.Clear();
    panel.Width(70);
    panel.Line("SMALL_LCD_DECO3", 11, 49, 0, 0, 0, "");
    add_steps_selector(panel, 16, 54);
    panel.Line("LED", 35, 9, 0, 1, 2, "yellow");
    panel.Line("WORD", 15, 66, 0, 1, 0, "steps");
    panel.Line("WORD", 16, 12, 0, 1, 0, "sync");
    type->SetPanelLayout(panel.Text());
}

static void register_sync_ping_pong_delay(KYTCategoryFill* category, CPanelText& panel)
{
    const t_type_record& r = sync_ping_pong_delay_type;
    KYTModuleTypeFill* type = catalogue::add_type(category, r);
    if (!type)
        return;
    catalogue::add_message(type, r, "delay", "Delay Time", "Set delay length when not synced");
    catalogue::add_message(type, r, "steps_param", "Delay Steps", "Set delay length in steps when synced");
    catalogue::add_message(type, r, "sync", "Sync", "Switch synchronization on or off");
    catalogue::add_message(type, r, "cutoff", "Cutoff", "Set the cutoff frequency of the delay's filter");
    catalogue::add_message(type, r, "angle", "Pan", "Set the balance");
    catalogue::add_message(type, r, "feedback", "Feedback", "Set the amount of feedback");
    catalogue::add_message(type, r, "mix", "Mix", "Set the dry/wet ratio");
    type->SetDescription("Sync Ping Pong Delay ", "Sync Ping Pong Delay ",
                         "{{\\b Sync Ping Pong Delay} \\par "
                         "A stereo delay whose two lines feed each other through a low-pass filter, so the "
                         "echoes go from side to side. Its length is a time, or with sync on a number of steps "
                         "of the sync signal on inlet 1. \\par "
                         "Inlets 2 and 3 are the left and right signals, the outlets the delayed left and right "
                         "signals.\\par} ");
    type->AddInlet("Sync Input");
    type->AddInlet("Left Input Signal");
    type->AddInlet("Right Input Signal");
    type->AddOutlet("Left Output Signal");
    type->AddOutlet("Right Output Signal");
    panel.Clear();
    panel.Width(160);
    panel.Line("MEDIUM_BLUE_KNOB", 100, 7, 0, 127, 3, "1");
    panel.Line("WORD", 112, 56, 0, 0, 0, "pan");
    panel.Line("MEDIUM_BLUE_KNOB", 53, 16, 0, 127, 4);
    panel.Line("WORD", 54, 56, 0, 127, 0, "cutofffrq");
    panel.Line("SMALL_LCD_DECO3", 15, 19, 0, 0, 0, "");
    panel.Line("SMALL_LCD_TEXT_SELECTOR", 20, 24, 0, 127, 5, lcd_selector_items(8).c_str(), "3");
    add_steps_selector(panel, 20, 24);
    panel.Line("SMALL_BLACK_KNOB", 59, 80, 0, 127, 6);
    panel.Line("WORD", 21, 39, 0, 1, 0, "time");
    panel.Line("WORD", 56, 108, 0, 1, 0, "feedback");
    panel.Line("SMALL_BLACK_KNOB", 106, 71, 0, 127, 7, "1");
    panel.Line("WORD", 113, 108, 0, 1, 0, "mix");
    panel.Line("MINI_ROUNDED_BUTTON", 10, 54, 0, 3, 8);
    panel.Line("WORD", 25, 56, 0, 1, 0, "sync");
    type->SetPanelLayout(panel.Text());
}

static void register_hold(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, hold_type);
    if (!type)
        return;
    catalogue::add_message(type, hold_type, "hold", "Hold", "Manually sample the input signal");
    type->SetDescription("Sample & Hold", "Sample & Hold",
                         "{{\\b Sample and Hold} \\par "
                         "Samples inlet 2 at every low-to-high transition of inlet 1 and holds the value on the "
                         "outlet. \\par The hold button samples by hand.\\par} ");
    type->AddInlet("Input Trig Signal");
    type->AddInlet("Input Signal");
    type->AddOutlet("Output Signal");
    panel.Clear();
    panel.Width(58);
    panel.Line("REC_ROUNDED_BUTTON", 2, 54, 0, 1, 1);
    panel.Line("WORD", 11, 77, 0, 1, 0, "hold");
    type->SetPanelLayout(panel.Text());
}

static void register_inverter(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, inverter_type);
    if (!type)
        return;
    type->SetDescription("Inverter", "Inverter",
                         "{{\\b Inverter} \\par The outlet is the inlet multiplied by -1. \\par "
                         "There is no front panel.\\par} ");
    type->AddInlet("Input Signal");
    type->AddOutlet("Output Signal");
}

namespace {

struct t_control {
    const char* key;    // the record's row
    const char* name;
    const char* help;
};

// Names, help, controls and ports of one effect type; the panel layouts
// are not registered yet.
void register_effect(KYTCategoryFill* category, const t_type_record& record, const char* label, const char* help,
                     std::initializer_list<t_control> controls, std::initializer_list<const char*> inlets,
                     std::initializer_list<const char*> outlets)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, record);
    if (!type)
        return;
    for (const t_control& c : controls)
        catalogue::add_message(type, record, c.key, c.name, c.help);
    type->SetDescription(label, label, help);
    for (const char* inlet : inlets)
        type->AddInlet(inlet);
    for (const char* outlet : outlets)
        type->AddOutlet(outlet);
}

void register_compressor(KYTCategoryFill* category)
{
    register_effect(category, compressor_type, "Compressor",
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
}

void register_tremolo(KYTCategoryFill* category)
{
    register_effect(category, tremolo_type, "Tremolo",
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
}

void register_shifter(KYTCategoryFill* category)
{
    register_effect(category, shifter_type, "Pitch Shifter",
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
}

// The controls named "Depth" set the modulation and those named "Mix" the
// delayed or filtered share: the users' names for them.
void register_phaser(KYTCategoryFill* category)
{
    register_effect(category, phaser_type, "Phaser",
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
}

void register_flanger(KYTCategoryFill* category)
{
    register_effect(category, flanger_type, "Flanger",
                    "{{\\b Flanger} \\par "
                    "Flanging: a delayed copy of varying delay is added to the dry signal (mix) and fed back into "
                    "the delay line (feedback), giving an apparent pitch. Inlet 2 varies the delay, scaled by the "
                    "depth.\\par} ",
                    {{"delay", "Delay", "Set the delay line length"},
                     {"feedback", "Feedback", "Set the feedback in the delay line"},
                     {"modulation", "Depth", "Set the amount of modulation"},
                     {"depth", "Mix", "Set the dry/wet ratio"}},
                    {"Input Signal", "Input Modulation Signal"}, {"output signal"});
}

void register_stereo_chorus(KYTCategoryFill* category)
{
    register_effect(category, stereo_chorus_type, "Stereo Chorus",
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
}

}  // namespace

static void register_reverberator(KYTCategoryFill* category, CPanelText& panel)
{
    const t_type_record& r = reverberator_type;
    KYTModuleTypeFill* type = catalogue::add_type(category, r);
    if (!type)
        return;
    catalogue::add_message(type, r, "size", "Room size", "Set the room size");
    catalogue::add_message(type, r, "decay", "Decay", "Set the decay time");
    catalogue::add_message(type, r, "low_freq_cutoff", "Low Freq Damp", "Set the decay time at low frequencies");
    catalogue::add_message(type, r, "cutoff", "High freq Damp", "Set the high frequency decay time");
    catalogue::add_message(type, r, "diffusion", "Diffusion", "Set the diffusion");
    catalogue::add_message(type, r, "mix", "Mix", "Set the ratio of Dry and Wet signal");
    type->SetDescription("Reverberator", "Reverberator", "{{\\b Reverberator} \\par To do.\\par} ");
    type->AddInlet("Input Left Signal");
    type->AddInlet("Input Right Signal");
    type->AddOutlet("Output Left Signal");
    type->AddOutlet("Output Right Signal");
    panel.Clear();
    panel.Width(165);
    // The four room sizes around the chicken head at (15, 29), numbered.
    panel.Word(12, 19, "1");
    panel.Word(21, 16, "2");
    panel.Word(29, 16, "3");
    panel.Word(37, 19, "4");
    panel.Line("DOT", 15, 29, 0, 0, 0);
    panel.Line("DOT", 22, 25, 0, 0, 0);
    panel.Line("DOT", 29, 25, 0, 0, 0);
    panel.Line("DOT", 36, 29, 0, 0, 0);
    panel.Line("MINI_CHICKEN_HEAD", 15, 29, 0, 3, 1);
    panel.Word(21, 60, "size");
    panel.Line("MEDIUM_BLUE_KNOB", 55, 12, 0, 127, 2, "1");
    panel.Word(65, 60, "decay");
    panel.Line("SMALL_BLACK_KNOB", 15, 81, 0, 127, 3);
    panel.Word(9, 110, "low");
    panel.Word(73, 110, "damp");
    panel.Line("SMALL_BLACK_KNOB", 61, 81, 0, 127, 4);
    panel.Word(58, 110, "high");
    panel.Word(26, 110, "damp");
    panel.Line("MEDIUM_BLUE_KNOB", 103, 12, 0, 127, 5, "1");
    panel.Word(106, 60, "diffusion");
    panel.Line("SMALL_BLACK_KNOB", 107, 72, 0, 127, 6, "1");
    panel.Word(114, 110, "mix");
    type->SetPanelLayout(panel.Text());
}

void register_effect_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Effects");
    if (!category)
        return;
    CPanelText panel;
    register_reverb(category, panel);
    register_compressor(category);
    register_panpot(category, panel);
    register_tremolo(category);
    register_delay(category, panel);
    register_static_delay(category, panel);
    register_sync_delay(category, panel);
    register_sync_ping_pong_delay(category, panel);
    register_shifter(category);
    register_phaser(category);
    register_flanger(category);
    register_stereo_chorus(category);
    register_hold(category, panel);
    register_inverter(category);
    register_reverberator(category, panel);
}
