// The fixed filters of the "Filters" category: one signal in, one out, knobs
// only. The variable filters, "sbandpass2" and "comb" join this category
// with their modules, in the catalogue's order around these four.
#include "catalogue/filter_types.h"

#include "catalogue/panel_text.h"
#include "catalogue/type_entry.h"
#include "modules/analog/comb.h"
#include "modules/analog/first_order_filter.h"
#include "modules/analog/second_order_filter.h"

#include <iterator>
#include <utility>


namespace {

void signal_ports(KYTModuleTypeFill* type)
{
    type->AddInlet("Input Signal");
    type->AddOutlet("Output Signal");
}

// lowpass1 and highpass1.
const char* one_knob_panel(CPanelText& panel)
{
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
    panel.Line("MEDIUM_BLUE_KNOB", 5, 51, 0, 127, 2);
    panel.Line("WORD", 8, 43, 0, 127, 0, "cutofffrq");
    panel.Line("WORD", 8, 89, 0, 127, 0, "resonance");
    return panel.Text();
}

// What tells one filter type of the family from another. The calls made for
// each keep the order the repository records them in.
struct t_filter_type {
    const t_type_record& record;
    const char* label;                // name and menu label
    const char* cutoff_message;       // parameter 1
    const char* resonance_help;       // parameter 2's help; null for a first-order filter
    const char* help;                 // the help text
};

const t_filter_type kFilterTypes[] = {
    {bandpass2_type, "Bandpass 2", "Center Frequency", "Set the bandwidth",
     "{{\\b Bandpass2}  \\par Second order bandpass filter (-6 db/octave).  This filter passes "
     "\\par the frequency components around a {\\i center frequency } and attenuates "
     "\\par the others.  Raising the resonance narrows the band. \\par The input is the "
     "signal to be filtered, the output is the filtered signal. \\par The center frequency "
     "and the resonance are set using the knobs on the front panel. \\par} "},
    {lowpass1_type, "Lowpass 1", "Cutoff Frequency", nullptr,
     "{{\\b Lowpass1}  \\par First order lowpass filter (-6 db/octave).  This filter attenuates "
     "\\par frequency components above a {\\i cutoff frequency }.  The input is the \\par signal "
     "to be filtered, the output is the filtered signal. \\par The cutoff frequency is set "
     "using the knob on the front panel. \\par} "},
    {lowpass2_type, "Lowpass 2", "Cutoff Frequency", "Set the Q-factor",
     "{{\\b Lowpass2}  \\par Second order lowpass filter (-12 db/octave).  This filter attenuates "
     "\\par frequency components above a {\\i cutoff frequency }.  The resonance sets "
     "\\par the level of the components around the cutoff frequency. \\par The input is the "
     "signal to be filtered, the output is the filtered signal. \\par The cutoff frequency "
     "and the resonance are set using the knobs on the front panel. \\par} "},
    {highpass1_type, "Highpass 1", "Cutoff Frequency", nullptr,
     "{{\\b Highpass1}  \\par First order highpass filter (-6 db/octave).  This filter attenuates "
     "\\par frequency components below a {\\i cutoff frequency }.  The input is the \\par signal "
     "to be filtered, the output is the filtered signal. \\par The cutoff frequency is set "
     "using the knob on the front panel. \\par} "},
};

void register_filter(KYTCategoryFill* category, CPanelText& panel, const t_filter_type& f)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, f.record);
    if (!type)
        return;
    catalogue::add_message(type, f.record, "cutoff", f.cutoff_message, "Set the cutoff frequency");
    if (f.resonance_help)
        catalogue::add_message(type, f.record, "resonance", "Resonance", f.resonance_help);
    type->SetDescription(f.label, f.label, f.help);
    signal_ports(type);
    type->SetPanelLayout(f.resonance_help ? two_knob_panel(panel) : one_knob_panel(panel));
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
    type->SetDescription("Comb", "Comb",
                         "{{\\b Comb Filter} \\par "
                         "A filter whose response has resonances at the multiples of a base frequency: it "
                         "colours the sound with an apparent pitch. \\par "
                         "Inlet 1 is the signal, inlets 2 and 3 modulate the tuning; one outlet.\\par} ");
    type->AddInlet("Input Signal");
    type->AddInlet("Frequency Modulation Input #1");
    type->AddInlet("Frequency Modulation Input #2");
    type->AddOutlet("Output Signal");
    panel.Clear();
    panel.Width(150);
    panel.Line("SELECTOR5", 106, 62, 0, 5, 3);
    panel.Line("SMALL_BLACK_KNOB", 95, 104, 0, 127, 7);
    panel.Line("MINI_DIGIT", 10, 79, 0, 99999, 9);   // the base frequency in hz; no control entry
    panel.Line("MEDIUM_BLUE_KNOB", 89, 14, 0, 127, 2);
    panel.Line("SMALL_BLACK_KNOB", 15, 94, 0, 127, 5, "1");
    panel.Line("SMALL_BLACK_KNOB", 55, 94, 0, 127, 6, "1");
    panel.Line("BIG_BLACK_KNOB", 5, 6, 0, 127, 1, "1");
    const std::pair<int, int> wordAt[] = {{99, 54}, {92, 128}, {100, 6}, {65, 87}, {0, 9}, {17, 128}, {57, 128}};
    const char* const words[] = {"range", "feedback", "fine", "hz", "coarse", "mod1", "mod2"};
    for (size_t i = 0; i < std::size(words); ++i)
        panel.Line("WORD", wordAt[i].first, wordAt[i].second, 0, 127, 0, words[i]);
    // The range selector's labels, from its top position down.
    const std::pair<int, int> labelAt[] = {{93, 92}, {93, 85}, {98, 79}, {98, 73}, {98, 66}};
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
    for (const t_filter_type& f : kFilterTypes)
        register_filter(category, panel, f);
    register_comb(category, panel);
}
