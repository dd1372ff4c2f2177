// The "Filters" category: the variable filters (a signal and two cutoff
// modulation inlets, an inverter), the fixed filters (one signal in, one out,
// knobs only), the static band-pass (no panel) and the comb, in the
// catalogue's order.
#include "catalogue/filter_types.h"

#include "catalogue/help_texts.h"
#include "catalogue/panel_text.h"
#include "catalogue/type_entry.h"
#include "modules/analog/comb.h"
#include "modules/analog/first_order_filter.h"
#include "modules/analog/second_order_filter.h"
#include "modules/analog/static_filters.h"
#include "modules/analog/variable_filter.h"

#include <iterator>
#include <utility>

using catalogue::help_text;


namespace {

// For the types with a single inlet: the fixed filters and sbandpass2. The variable filters and
// comb add their ports themselves, since their modulation inlets must follow the signal.
void signal_ports(KYTModuleTypeFill* type)
{
    type->AddInlet("Input Signal");
    type->AddOutlet("Output Signal");
}

// lowpass1 and highpass1.
const char* one_knob_panel(CPanelText& panel)
{
    // Clears the shared buffer first, which may still hold another filter's layout. The returned
    // text is that of the panel passed in, so use it before the panel is written again.
    panel.Clear();
    panel.Width(70);
    panel.Line("MEDIUM_BLUE_KNOB", 5, 6, 0, 127, 1);
    panel.Line("WORD", 8, 43, 0, 127, 0, "cutofffrq");
    return panel.Text();
}

// bandpass2 and lowpass2.
const char* two_knob_panel(CPanelText& panel)
{
    panel.Clear();
    panel.Width(70);
    panel.Line("MEDIUM_BLUE_KNOB", 5, 6, 0, 127, 1);
    // Control 2 sits 45 further down the same column (y 6, then 51), and its caption moves nearly
    // as far (43 to 89). Control number 0 on the WORD lines marks plain captions.
    panel.Line("MEDIUM_BLUE_KNOB", 5, 51, 0, 127, 2);
    panel.Line("WORD", 8, 43, 0, 127, 0, "cutofffrq");
    panel.Line("WORD", 8, 89, 0, 127, 0, "resonance");
    return panel.Text();
}

// What tells one filter type of the family from another. The calls made for
// each keep the order the repository records them in.
struct t_filter_type {
    // A reference, not a copy: register_filter_types recognises lowpass2 by comparing this
    // record's address with that of lowpass2_type.
    const t_type_record& record;
    const char* label;                // name and menu label
    const char* cutoff_message;       // parameter 1
    const char* resonance_help;       // parameter 2's help; null for a first-order filter
};

// The rows are registered from top to bottom, so their order is the catalogue's. The static
// band-pass has no row and is slipped in after lowpass2 by the loop in register_filter_types.
const t_filter_type kFilterTypes[] = {
    {bandpass2_type, "Bandpass 2", "Center Frequency", "Set the bandwidth"},
    {lowpass1_type, "Lowpass 1", "Cutoff Frequency", nullptr},
    {lowpass2_type, "Lowpass 2", "Cutoff Frequency", "Set the Q-factor"},
    {highpass1_type, "Highpass 1", "Cutoff Frequency", nullptr},
};

void register_filter(KYTCategoryFill* category, CPanelText& panel, const t_filter_type& f)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, f.record);
    if (!type)
        return;
    catalogue::add_message(type, f.record, "cutoff", f.cutoff_message, "Set the cutoff frequency");
    if (f.resonance_help)
        catalogue::add_message(type, f.record, "resonance", "Resonance", f.resonance_help);
    // The label serves as both name and menu label, while the help is looked up by the record's
    // name; rewording a label doesn't affect the lookup.
    type->SetDescription(f.label, f.label, help_text(f.record.name));
    signal_ports(type);
    // The pointer that decided on the resonance entry also picks the panel, so knob 2 appears
    // exactly when it has an entry. lowpass1 has null and gets one knob; lowpass2 has "Set the
    // Q-factor" and gets two.
    type->SetPanelLayout(f.resonance_help ? two_knob_panel(panel) : one_knob_panel(panel));
}

// The variable filters: what tells one from another.
struct t_variable_filter_type {
    const t_type_record& record;
    const char* label;
    const char* frequency;          // control 1's name
    const char* frequency_help;
    const char* resonance_help;
    const char* mod_help[2];
    const char* inverter_help;
    const char* inlets[2];          // after "Input Signal"
    const char* outlet;
};

// Position matters here: register_filter_types picks the last row by its index, 3, to register
// vbandpass2 apart from the others. A row inserted before it means changing that index too.
const t_variable_filter_type kVariableFilters[] = {
    {vlowpass2_type, "VLowpass 2", "Cutoff Frequency", "Set the cutoff frequency", "Set the resonance of the filter",
     {"Set the rate of modulation input #1", "Set the rate of modulation input #2"}, "Invert the modulation signal",
     {"Cutoff Modulation Input #1", "Cutoff Modulation Input #2"}, "Output Signal"},
    {vhighpass2_type, "VHighpass 2", "Cutoff Frequency", "Set the cutoff frequency", "Set the resonance of the filter",
     {"Set the rate of modulation input #1", "Set the rate of modulation input #2"}, "Invert the modulation signal",
     {"Cutoff Modulation Input #1", "Cutoff Modulation Input #2"}, "Output Signal"},
    {vlowpass4_type, "VLowpass 4", "Cutoff Frequency", "Set the cutoff frequency", "Set the resonance of the filter",
     {"Set the rate of modulation input #1", "Set the rate of modulation input #2"}, "Inverts the modulation signal",
     {"Cutoff Modulation Input #1", "Cutoff Modulation Input #2"}, "Output Filtered Signal"},
    {vbandpass2_type, "VBandpass 2", "Center Frequency", "Set the center frequency", "Set the bandwidth",
     {"Set the gain for the first frequency modulation", "Set the gain for the second frequency modulation"},
     "Invert the modulation signal", {"Center Frequency Modulation #1", "Center Frequency Modulation #2"},
     "Output Signal"},
};

// The panel all four variable filters share.
const char* variable_filter_panel(CPanelText& panel)
{
    panel.Clear();
    panel.Width(94);
    panel.Line("MEDIUM_BLUE_KNOB", 14, 6, 0, 127, 1);
    panel.Line("MEDIUM_BLUE_KNOB", 14, 51, 0, 127, 2);
    panel.Line("MINI_ROUNDED_BUTTON", 66, 98, 0, 2, 5);
    // Controls 3 and 4 are the depths of the two modulation inlets, 5 is the inverter. The
    // captions are fixed, so vbandpass2 also shows "cutofffrq" over a control whose entry is named
    // "Center Frequency".
    panel.Line("SMALL_BLACK_KNOB", 7, 95, 0, 127, 3, "1");
    panel.Line("SMALL_BLACK_KNOB", 38, 95, 0, 127, 4, "1");
    panel.Line("WORD", 16, 43, 0, 127, 0, "cutofffrq");
    panel.Line("WORD", 15, 89, 0, 127, 0, "resonance");
    panel.Line("WORD", 10, 129, 0, 127, 0, "mod1");
    panel.Line("WORD", 41, 129, 0, 127, 0, "mod2");
    panel.Line("WORD", 67, 112, 0, 127, 0, "inv");
    return panel.Text();
}

// The record must have at least four rows, with the two depths third and fourth, because their
// keys are read by index. The keys "cutoff", "resonance" and "inv" are written out, so all four
// records have to share them.
void register_variable_filter(KYTCategoryFill* category, CPanelText& panel, const t_variable_filter_type& f)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, f.record);
    if (!type)
        return;
    catalogue::add_message(type, f.record, "cutoff", f.frequency, f.frequency_help);
    catalogue::add_message(type, f.record, "resonance", "Resonance", f.resonance_help);
    // Rows 3 and 4 are the two depths ("modulation1" or "mod1" ...).
    catalogue::add_message(type, f.record, f.record.rows[2].key, "Mod #1", f.mod_help[0]);
    catalogue::add_message(type, f.record, f.record.rows[3].key, "Mod #2", f.mod_help[1]);
    catalogue::add_message(type, f.record, "inv", "Inverter", f.inverter_help);
    type->SetDescription(f.label, f.label, help_text(f.record.name));
    // The signal goes first and the modulation inlets follow in the order of their depths: inlet 2
    // belongs to "Mod #1", inlet 3 to "Mod #2".
    type->AddInlet("Input Signal");
    type->AddInlet(f.inlets[0]);
    type->AddInlet(f.inlets[1]);
    type->AddOutlet(f.outlet);
    type->SetPanelLayout(variable_filter_panel(panel));
}

// Set once when built: no control entries, no panel.
void register_sbandpass2(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, sbandpass2_type);
    if (!type)
        return;
    // With no table row to take a name from, the key of the help text is written out here.
    type->SetDescription("SBandpass 2", "SBandpass 2", help_text("sbandpass2"));
    signal_ports(type);
}

void register_comb(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, comb_type);
    if (!type)
        return;
    catalogue::add_message(type, comb_type, "coarse", "Coarse", "Set coarse tuning of the base frequency");
    catalogue::add_message(type, comb_type, "fine", "Fine", "Set fine tuning of the base frequency");
    catalogue::add_message(type, comb_type, "range", "Range", "Set the range of the base frequenc");
    catalogue::add_message(type, comb_type, "modulation1", "Mod #1", "Set the modulation amplitude #1");
    catalogue::add_message(type, comb_type, "modulation2", "Mod #2", "Set the modulation amplitude #2");
    catalogue::add_message(type, comb_type, "feedback", "Feedback", "Change the feedback in the delay line");
    type->SetDescription("Comb", "Comb", help_text("comb"));
    type->AddInlet("Input Signal");
    type->AddInlet("Frequency Modulation Input #1");
    type->AddInlet("Frequency Modulation Input #2");
    type->AddOutlet("Output Signal");
    panel.Clear();
    panel.Width(150);
    // The widgets aren't listed in control order; the last number links each to its parameter: 1
    // coarse, 2 fine, 3 range, 5 and 6 the modulations, 7 feedback.
    panel.Line("SELECTOR5", 106, 62, 0, 5, 3);
    panel.Line("SMALL_BLACK_KNOB", 95, 104, 0, 127, 7);
    panel.Line("MINI_DIGIT", 10, 79, 0, 99999, 9);   // the base frequency in hz; no control entry
    panel.Line("MEDIUM_BLUE_KNOB", 89, 14, 0, 127, 2);
    panel.Line("SMALL_BLACK_KNOB", 15, 94, 0, 127, 5, "1");
    panel.Line("SMALL_BLACK_KNOB", 55, 94, 0, 127, 6, "1");
    panel.Line("BIG_BLACK_KNOB", 5, 6, 0, 127, 1, "1");
    // Captions and positions are paired by index: "range" goes to (99, 54), "mod2" to (57, 128).
    // The loop counts the words, so a word added below needs its position at the same index here.
    const std::pair<int, int> wordAt[] = {{99, 54}, {92, 128}, {100, 6}, {65, 87}, {0, 9}, {17, 128}, {57, 128}};
    const char* const words[] = {"range", "feedback", "fine", "hz", "coarse", "mod1", "mod2"};
    for (size_t i = 0; i < std::size(words); ++i)
        panel.Line("WORD", wordAt[i].first, wordAt[i].second, 0, 127, 0, words[i]);
    // The range selector's labels, from its top position down.
    const std::pair<int, int> labelAt[] = {{93, 92}, {93, 85}, {98, 79}, {98, 73}, {98, 66}};
    // Paired with labelAt in the same way: "32" goes to (93, 92) and "2" to (98, 66).
    const char* const labels[] = {"32", "16", "8", "4", "2"};
    for (size_t i = 0; i < std::size(labels); ++i)
        panel.Line("TEXT", labelAt[i].first, labelAt[i].second, 0, 127, 0, labels[i]);
    type->SetPanelLayout(panel.Text());
}

}  // namespace

void register_filter_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Filters");
    if (!category)
        return;
    CPanelText panel;   // one buffer, reused for every layout of the family
    // vbandpass2 is held back by the address of its record, because its place is after the fixed
    // filters. The loop thus registers vlowpass2, vhighpass2 and vlowpass4.
    for (const t_variable_filter_type& f : kVariableFilters)
        if (&f.record != &vbandpass2_type)
            register_variable_filter(category, panel, f);
    // Gives bandpass2, lowpass1, lowpass2, sbandpass2, highpass1. The test follows the call, so
    // sbandpass2 comes right after lowpass2, even if lowpass2 itself was skipped.
    for (const t_filter_type& f : kFilterTypes) {
        register_filter(category, panel, f);
        if (&f.record == &lowpass2_type)
            register_sbandpass2(category);
    }
    // Index 3 must be the row the first loop passed over. With another row there, vbandpass2 would
    // never be registered.
    register_variable_filter(category, panel, kVariableFilters[3]);
    register_comb(category, panel);
}
