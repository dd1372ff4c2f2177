// The "Envelopes" category: the adsr and adar envelope generators, with their
// names, help, inlets, outlets, creator arguments, panel controls and layouts.
// The amplitude controls before them and vca after them are gain_types'.
#include "catalogue/envelope_types.h"

#include "catalogue/gain_types.h"
#include "catalogue/panel_text.h"
#include "catalogue/portamento_types.h"
#include "catalogue/type_entry.h"
#include "modules/analog/envelope.h"
#include "synth/kyt_type_repository.h"

using catalogue::add_message;
using catalogue::add_type;

namespace {

// The gate inlet and the envelope outlet of every envelope.
void gate_to_envelope(KYTModuleTypeFill* type)
{
    type->AddInlet("Input Trig Signal");
    type->AddOutlet("Ouput Envelope Signal");
}

void register_adsr(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, adsr_type);
    if (!type)
        return;
    add_message(type, adsr_type, "attack", "Attack", "Set attack parameter");
    add_message(type, adsr_type, "decay", "Decay", "Set decay parameter");
    add_message(type, adsr_type, "sustain", "Sustain", "Set sustain parameter");
    add_message(type, adsr_type, "release", "Release", "Set release parameter");
    add_message(type, adsr_type, "linear", "Linear / Exponential", "Set the curve type");
    type->SetDescription("Adsr", "Adsr",
                         "{{\\b Adsr} \\par "
                         "An attack, decay, sustain, release envelope driven by the gate on its inlet. \\par "
                         "When the gate rises, the output climbs to its peak within the attack time, then falls "
                         "to the sustain level within the decay time. \\par "
                         "It stays at the sustain level while the gate stays positive. \\par "
                         "When the gate falls, the output returns to zero within the release time. \\par "
                         "Each stage is a straight line or an exponential curve. \\par} ");
    gate_to_envelope(type);
    panel.Clear();
    panel.Width(100);
    panel.Line("SMALL_BLACK_KNOB", 12, 9, 0, 127, 1);
    panel.Line("SMALL_BLACK_KNOB", 12, 41, 0, 127, 2);
    panel.Line("SMALL_BLACK_KNOB", 12, 73, 0, 127, 3);
    panel.Line("SMALL_BLACK_KNOB", 12, 105, 0, 127, 4);
    panel.Line("LED", 35, 9, 0, 1, 11, "red");
    panel.Line("LED", 35, 40, 0, 1, 12, "red");
    panel.Line("LED", 35, 71, 0, 0, 13, "red");
    panel.Line("LED", 35, 102, 0, 0, 14, "red");
    panel.Word(14, 32, "attack");
    panel.Word(15, 64, "decay");
    panel.Word(14, 96, "sustain");
    panel.Word(13, 128, "release");
    panel.Line("SELECTOR2", 69, 99, 0, 2, 5);
    panel.Word(56, 101, "lin");
    panel.Word(56, 107, "exp");
    type->SetPanelLayout(panel.Text());
}

void register_adar(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, adar_type);
    if (!type)
        return;
    add_message(type, adar_type, "attack", "Attack", "Set attack parameter");
    add_message(type, adar_type, "release", "Release", "Set release parameter");
    add_message(type, adar_type, "mode", "Mode", "Switch the mode of operation between AD and AR");
    add_message(type, adar_type, "linear", "Linear / Exponential", "Set the curve type");
    type->SetDescription("Adar", "Adar",
                         "{{\\b Adar} \\par "
                         "An attack then decay, or attack then release, envelope driven by the gate on its "
                         "inlet. \\par "
                         "When the gate rises, the output reaches its peak within the attack time, then falls "
                         "to zero within the release time. \\par "
                         "In mode {\\i AD } the fall starts as soon as the peak is reached; in mode {\\i AR } "
                         "the output holds the peak while the gate stays positive. \\par "
                         "Each stage is a straight line or an exponential curve. \\par} ");
    gate_to_envelope(type);
    panel.Clear();
    panel.Width(90);
    panel.Line("SMALL_BLACK_KNOB", 22, 58, 0, 127, 1);
    panel.Line("SMALL_BLACK_KNOB", 22, 90, 0, 127, 4);
    panel.Line("SELECTOR2", 16, 31, 0, 3, 20);
    panel.Line("LED", 29, 15, 0, 1, 11, "red");
    panel.Word(24, 81, "attack");
    panel.Word(25, 113, "decay");
    panel.Word(5, 32, "ad");
    panel.Word(5, 40, "ar");
    panel.Line("SELECTOR2", 53, 31, 0, 2, 5);
    panel.Word(38, 32, "lin");
    panel.Word(38, 40, "exp");
    type->SetPanelLayout(panel.Text());
}

}  // namespace

void register_envelope_types(KYTTypeRepositoryFill& repository)
{
    register_gain_types(repository);   // the amplitude controls lead the category
    KYTCategoryFill* category = repository.GetCategory("Envelopes");
    if (!category)
        return;
    CPanelText panel;   // one buffer, reused for every layout of the category
    register_adsr(category, panel);
    register_adar(category, panel);
    register_portamento_types(repository);
    register_vca_types(repository);   // last
}
