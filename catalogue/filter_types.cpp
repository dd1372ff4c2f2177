// The fixed filters of the "Filters" category: one signal in, one out, knobs
// only. The variable filters, "sbandpass2" and "comb" join this category
// with their modules, in the catalogue's order around these four.
#include "catalogue/filter_types.h"

#include "catalogue/panel_text.h"
#include "catalogue/standard_arguments.h"
#include "modules/analog/first_order_filter.h"
#include "modules/analog/second_order_filter.h"

using catalogue::add_standard_pair;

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
    const char* type;                 // type name
    const char* label;                // name and menu label
    const char* cutoff_message;       // parameter 1
    const char* resonance_help;       // parameter 2's help; null for a first-order filter
    const char* help;                 // the help text
    const char* cutoff_argument;
    float max_resonance;              // the resonance argument's upper bound
    t_module* (*create)(const char* spec);
};

const t_filter_type kFilterTypes[] = {
    {"bandpass2", "Bandpass 2", "Center Frequency", "Set the bandwidth",
     "{{\\b Bandpass2}  \\par Second order bandpass filter (-6 db/octave).  This filter passes "
     "\\par the frequency components around a {\\i center frequency } and attenuates "
     "\\par the others.  Raising the resonance narrows the band. \\par The input is the "
     "signal to be filtered, the output is the filtered signal. \\par The center frequency "
     "and the resonance are set using the knobs on the front panel. \\par} ",
     "Center Frequency (Hz)", 50.0f, create_bandpass2},
    {"lowpass1", "Lowpass 1", "Cutoff Frequency", nullptr,
     "{{\\b Lowpass1}  \\par First order lowpass filter (-6 db/octave).  This filter attenuates "
     "\\par frequency components above a {\\i cutoff frequency }.  The input is the \\par signal "
     "to be filtered, the output is the filtered signal. \\par The cutoff frequency is set "
     "using the knob on the front panel. \\par} ",
     "Cutoff Frequency (Hz)", 0.0f, create_lowpass1},
    {"lowpass2", "Lowpass 2", "Cutoff Frequency", "Set the Q-factor",
     "{{\\b Lowpass2}  \\par Second order lowpass filter (-12 db/octave).  This filter attenuates "
     "\\par frequency components above a {\\i cutoff frequency }.  The resonance sets "
     "\\par the level of the components around the cutoff frequency. \\par The input is the "
     "signal to be filtered, the output is the filtered signal. \\par The cutoff frequency "
     "and the resonance are set using the knobs on the front panel. \\par} ",
     "Cutoff Frequency (Hz)", 20.0f, create_lowpass2},
    {"highpass1", "Highpass 1", "Cutoff Frequency", nullptr,
     "{{\\b Highpass1}  \\par First order highpass filter (-6 db/octave).  This filter attenuates "
     "\\par frequency components below a {\\i cutoff frequency }.  The input is the \\par signal "
     "to be filtered, the output is the filtered signal. \\par The cutoff frequency is set "
     "using the knob on the front panel. \\par} ",
     "Cutoff Frequency (Hz)", 0.0f, create_highpass1},
};

void register_filter(KYTCategoryFill* category, CPanelText& panel, const t_filter_type& f)
{
    KYTModuleTypeFill* type = category->CreateModuleType(f.type);
    if (!type)
        return;
    type->AddMessage(1, f.cutoff_message, "Set the cutoff frequency");
    if (f.resonance_help)
        type->AddMessage(2, "Resonance", f.resonance_help);
    type->SetDescription(f.label, f.label, f.help);
    signal_ports(type);
    add_standard_pair(type);
    type->AddFloatArgument(f.cutoff_argument, 500.0f, 1.0f, 20000.0f, true);
    if (f.resonance_help)
        type->AddFloatArgument("Resonance", 1.0f, 0.01f, f.max_resonance, true);
    type->SetPanelLayout(f.resonance_help ? two_knob_panel(panel) : one_knob_panel(panel));
    type->SetCreator(f.create);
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
}
