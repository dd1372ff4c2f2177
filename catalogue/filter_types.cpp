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

void register_bandpass2(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = category->CreateModuleType("bandpass2");
    if (!type)
        return;
    type->AddMessage(1, "Center Frequency", "Set the cutoff frequency");
    type->AddMessage(2, "Resonance", "Set the bandwidth");
    type->SetDescription("Bandpass 2", "Bandpass 2",
                         "{{\\b Bandpass2}  \\par Second order bandpass filter (-6 db/octave).  This filter passes "
                         "\\par the frequency components around a {\\i center frequency } and attenuates "
                         "\\par the others.  Raising the resonance narrows the band. \\par The input is the "
                         "signal to be filtered, the output is the filtered signal. \\par The center frequency "
                         "and the resonance are set using the knobs on the front panel. \\par} ");
    signal_ports(type);
    add_standard_pair(type);
    type->AddFloatArgument("Center Frequency (Hz)", 500.0f, 1.0f, 20000.0f, true);
    type->AddFloatArgument("Resonance", 1.0f, 0.01f, 50.0f, true);
    type->SetPanelLayout(two_knob_panel(panel));
    type->SetCreator(create_bandpass2);
}

void register_lowpass1(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = category->CreateModuleType("lowpass1");
    if (!type)
        return;
    type->AddMessage(1, "Cutoff Frequency", "Set the cutoff frequency");
    type->SetDescription("Lowpass 1", "Lowpass 1",
                         "{{\\b Lowpass1}  \\par First order lowpass filter (-6 db/octave).  This filter attenuates "
                         "\\par frequency components above a {\\i cutoff frequency }.  The input is the \\par signal "
                         "to be filtered, the output is the filtered signal. \\par The cutoff frequency is set "
                         "using the knob on the front panel. \\par} ");
    signal_ports(type);
    add_standard_pair(type);
    type->AddFloatArgument("Cutoff Frequency (Hz)", 500.0f, 1.0f, 20000.0f, true);
    type->SetPanelLayout(one_knob_panel(panel));
    type->SetCreator(create_lowpass1);
}

void register_lowpass2(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = category->CreateModuleType("lowpass2");
    if (!type)
        return;
    type->AddMessage(1, "Cutoff Frequency", "Set the cutoff frequency");
    type->AddMessage(2, "Resonance", "Set the Q-factor");
    type->SetDescription("Lowpass 2", "Lowpass 2",
                         "{{\\b Lowpass2}  \\par Second order lowpass filter (-12 db/octave).  This filter attenuates "
                         "\\par frequency components above a {\\i cutoff frequency }.  The resonance sets "
                         "\\par the level of the components around the cutoff frequency. \\par The input is the "
                         "signal to be filtered, the output is the filtered signal. \\par The cutoff frequency "
                         "and the resonance are set using the knobs on the front panel. \\par} ");
    signal_ports(type);
    add_standard_pair(type);
    type->AddFloatArgument("Cutoff Frequency (Hz)", 500.0f, 1.0f, 20000.0f, true);
    type->AddFloatArgument("Resonance", 1.0f, 0.01f, 20.0f, true);
    type->SetPanelLayout(two_knob_panel(panel));
    type->SetCreator(create_lowpass2);
}

void register_highpass1(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = category->CreateModuleType("highpass1");
    if (!type)
        return;
    type->AddMessage(1, "Cutoff Frequency", "Set the cutoff frequency");
    type->SetDescription("Highpass 1", "Highpass 1",
                         "{{\\b Highpass1}  \\par First order highpass filter (-6 db/octave).  This filter attenuates "
                         "\\par frequency components below a {\\i cutoff frequency }.  The input is the \\par signal "
                         "to be filtered, the output is the filtered signal. \\par The cutoff frequency is set "
                         "using the knob on the front panel. \\par} ");
    signal_ports(type);
    add_standard_pair(type);
    type->AddFloatArgument("Cutoff Frequency (Hz)", 500.0f, 1.0f, 20000.0f, true);
    type->SetPanelLayout(one_knob_panel(panel));
    type->SetCreator(create_highpass1);
}

}  // namespace

void register_filter_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Filters");
    if (!category)
        return;
    CPanelText panel;   // one buffer, reused for every layout of the family
    register_bandpass2(category, panel);
    register_lowpass1(category, panel);
    register_lowpass2(category, panel);
    register_highpass1(category, panel);
}
