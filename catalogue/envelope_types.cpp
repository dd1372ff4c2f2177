// The "Envelopes" category: the envelope generators adsr, vadsr, adar and
// vadar and the level follower rms, with their names, help, inlets, outlets,
// creator arguments, panel controls and layouts. The amplitude controls
// before them and vca after them are gain_types', portamento portamento_types'.
#include "catalogue/envelope_types.h"

#include "catalogue/gain_types.h"
#include "catalogue/panel_text.h"
#include "catalogue/portamento_types.h"
#include "catalogue/type_entry.h"
#include "modules/analog/envelope.h"
#include "modules/analog/static_filters.h"
#include "modules/analog/venvelope.h"
#include "synth/kyt_type_repository.h"

using catalogue::add_arguments;
using catalogue::add_message;
using catalogue::add_type;

namespace {

// The gate inlet and the envelope outlet of every envelope.
void gate_to_envelope(KYTModuleTypeFill* type)
{
    // Called before a type adds inlets of its own, so the gate stays inlet 1: vadsr's four
    // modulation inlets become 2 to 5, vadar's two become 2 and 3. The help of both types speaks
    // of the gate on the "first inlet" and relies on this.
    type->AddInlet("Input Trig Signal");
    type->AddOutlet("Ouput Envelope Signal");
}

// Follows the sequence the other envelopes with a panel repeat: create the type from its record,
// add the control entries, set the help, add the ports, then write the layout in the shared
// buffer. The category must not be null; register_envelope_types checks that once for all its
// callees.
void register_adsr(KYTCategoryFill* category, CPanelText& panel)
{
    // Null means there is no new type to fill, as when the name is already registered. Returning
    // before the first entry or port is added keeps a skipped type from being half described.
    KYTModuleTypeFill* type = add_type(category, adsr_type);
    if (!type)
        return;
    // The third argument is the parameter's key and belongs with the record passed before it; the
    // two texts after it are what the user reads. Rewording "Attack" or its help is free, changing
    // the key is not.
    add_message(type, adsr_type, "attack", "Attack", "Set attack parameter");
    add_message(type, adsr_type, "decay", "Decay", "Set decay parameter");
    add_message(type, adsr_type, "sustain", "Sustain", "Set sustain parameter");
    add_message(type, adsr_type, "release", "Release", "Set release parameter");
    add_message(type, adsr_type, "linear", "Linear / Exponential", "Set the curve type");
    // The help is RTF: the outer brace opened here is closed by the last piece, and each backslash
    // is doubled for C++. The compiler joins the pieces into one argument without adding anything
    // between them, so the space at the end of each piece is needed.
    type->SetDescription("Adsr", "Adsr",
                         "{{\\b Adsr} \\par "
                         "An attack, decay, sustain, release envelope driven by the gate on its inlet. \\par "
                         "When the gate rises, the output climbs to its peak within the attack time, then falls "
                         "to the sustain level within the decay time. \\par "
                         "It stays at the sustain level while the gate stays positive. \\par "
                         "When the gate falls, the output returns to zero within the release time. \\par "
                         "Each stage is a straight line or an exponential curve. \\par} ");
    gate_to_envelope(type);
    // The buffer keeps the last layout written to it, so a layout starts with Clear. Without it,
    // vadsr's panel would begin with the lines of adsr's.
    panel.Clear();
    panel.Width(100);
    // After the widget's name come x, y, the value range and the control number. Knobs 1 to 4 are
    // attack, decay, sustain and release, 32 apart (y 9, 41, 73, 105); their captions stand at y +
    // 23: 32, 64, 96, 128.
    panel.Line("SMALL_BLACK_KNOB", 12, 9, 0, 127, 1);
    panel.Line("SMALL_BLACK_KNOB", 12, 41, 0, 127, 2);
    panel.Line("SMALL_BLACK_KNOB", 12, 73, 0, 127, 3);
    panel.Line("SMALL_BLACK_KNOB", 12, 105, 0, 127, 4);
    // The LEDs are 31 apart (9, 40, 71, 102), not 32 like the knobs, so the two columns can't
    // share one formula. Their numbers 11 to 14 stay clear of the controls.
    panel.Line("LED", 35, 9, 0, 1, 11, "red");
    panel.Line("LED", 35, 40, 0, 1, 12, "red");
    panel.Line("LED", 35, 71, 0, 0, 13, "red");
    panel.Line("LED", 35, 102, 0, 0, 14, "red");
    panel.Word(14, 32, "attack");
    panel.Word(15, 64, "decay");
    panel.Word(14, 96, "sustain");
    panel.Word(13, 128, "release");
    // The curve selector is control 5 in all four envelopes, also in adar and vadar, which have no
    // knobs 2 and 3.
    panel.Line("SELECTOR2", 69, 99, 0, 2, 5);
    panel.Word(56, 101, "lin");
    panel.Word(56, 107, "exp");
    type->SetPanelLayout(panel.Text());
}

// The modulation inlets follow the gate; their control entries come before
// the curve selector's "Lin/Exp".
void register_vadsr(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, vadsr_type);
    if (!type)
        return;
    add_message(type, vadsr_type, "attack", "Attack", "Set attack parameter");
    add_message(type, vadsr_type, "decay", "Decay", "Set decay parameter");
    add_message(type, vadsr_type, "sustain", "Sustain", "Set sustain parameter");
    add_message(type, vadsr_type, "release", "Release", "Set release parameter");
    add_message(type, vadsr_type, "attack_mod", "Attack Modulation", "Set the attack modulation gain");
    add_message(type, vadsr_type, "decay_mod", "Decay  Modulation", "Set the decay modulation gain");
    add_message(type, vadsr_type, "sustain_mod", "Sustain Modulation", "Set the sustain modulation gain");
    add_message(type, vadsr_type, "release_mod", "Release Modulation", "Set the release modulation gain");
    add_message(type, vadsr_type, "linear", "Lin/Exp", "Switch between linear and exponential curve");
    type->SetDescription("Vadsr", "Vadsr",
                         "{{\\b Vadsr} \\par "
                         "An attack, decay, sustain, release envelope driven by the gate on its first inlet, "
                         "as adsr. \\par "
                         "Each stage has a modulation inlet, read when the attack starts: a positive "
                         "modulation shortens the stage, or raises the sustain level, by the amount set with "
                         "the knob mod beside it. \\par "
                         "Each stage is a straight line or an exponential curve. \\par} ");
    gate_to_envelope(type);
    // A label is tied to its inlet only by the order of these calls, which is the order of the
    // stages: attack 2, decay 3, sustain 4, release 5.
    type->AddInlet("Input Attack Modulation Signal");
    type->AddInlet("Input Decay Modulation Signal");
    type->AddInlet("Input Sustain Modulation Signal");
    type->AddInlet("Input Release Modulation Signal");
    panel.Clear();
    // This is adsr's panel, 27 wider to make room for a column of modulation knobs on the left.
    // Stage knobs, LEDs and their captions move 30 to the right (12 to 42, 35 to 65), the selector
    // and its captions 27 (69 to 96).
    panel.Width(127);
    for (int k = 0; k < 4; ++k)
        panel.Line("SMALL_BLACK_KNOB", 42, 9 + 32 * k, 0, 127, 1 + k);
    // A stage's modulation gain has the stage's control number plus 5: decay is control 2, its
    // gain control 7. The count starts at 6 because 5 is the curve selector. Using the same y
    // formula as the loop above puts each gain level with its stage.
    for (int k = 0; k < 4; ++k)
        panel.Line("SMALL_BLACK_KNOB", 7, 9 + 32 * k, 0, 127, 6 + k);
    panel.Line("LED", 65, 9, 0, 1, 11, "red");
    panel.Line("LED", 65, 40, 0, 1, 12, "red");
    panel.Line("LED", 65, 71, 0, 0, 13, "red");
    panel.Line("LED", 65, 102, 0, 0, 14, "red");
    panel.Word(44, 32, "attack");
    panel.Word(45, 64, "decay");
    panel.Word(44, 96, "sustain");
    panel.Word(43, 128, "release");
    for (int k = 0; k < 4; ++k)
        panel.Word(12, 32 + 32 * k, "mod");
    panel.Line("SELECTOR2", 96, 99, 0, 2, 5);
    panel.Word(83, 101, "lin");
    panel.Word(83, 107, "exp");
    type->SetPanelLayout(panel.Text());
}

void register_adar(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, adar_type);
    if (!type)
        return;
    // One parameter, release, times the fall in both modes. In mode AD that fall is the decay, and
    // "decay" is the caption its knob carries on the panel.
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
    // The two knobs keep the numbers they have in adsr, 1 for attack and 4 for the fall, so 2 and
    // 3 are left out here rather than closed up.
    panel.Line("SMALL_BLACK_KNOB", 22, 58, 0, 127, 1);
    panel.Line("SMALL_BLACK_KNOB", 22, 90, 0, 127, 4);
    // The mode selector is control 20, outside the numbers used by the knobs, the curve selector
    // and the LEDs. Its captions "ad" and "ar" stand to its left.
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

void register_vadar(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, vadar_type);
    if (!type)
        return;
    add_message(type, vadar_type, "attack", "Attack", "Set attack parameter");
    add_message(type, vadar_type, "release", "Release", "Set release parameter");
    add_message(type, vadar_type, "mode", "Mode", "Switch the mode of operation between AD and AR");
    add_message(type, vadar_type, "attack_mod", "Attack Modulation", "Set the attack modulation gain");
    add_message(type, vadar_type, "release_mod", "Release Modulation", "Set the release modulation gain");
    add_message(type, vadar_type, "linear", "Lin/Exp", "Switch between linear and exponential curve");
    type->SetDescription("Vadar", "Vadar",
                         "{{\\b Vadar} \\par "
                         "An attack then decay, or attack then release, envelope driven by the gate on its "
                         "first inlet, as adar. \\par "
                         "The attack and the release have modulation inlets, read when the attack starts: a "
                         "positive modulation shortens the stage by the amount set with the knob mod beside "
                         "it. \\par "
                         "Each stage is a straight line or an exponential curve. \\par} ");
    gate_to_envelope(type);
    // Only two stages can be modulated, so the release modulation is inlet 3 here, while in vadsr
    // it is inlet 5.
    type->AddInlet("Input Attack Modulation Signal");
    type->AddInlet("Input Relase Modulation Signal");
    panel.Clear();
    panel.Width(90);
    // The width stays adar's 90: the two stage knobs and their captions move 20 to the right (22
    // to 42, 24 to 44) and the modulation knobs take the space at x 7. The selectors and the LED
    // keep their places.
    panel.Line("SMALL_BLACK_KNOB", 42, 58, 0, 127, 1);
    panel.Line("SMALL_BLACK_KNOB", 42, 90, 0, 127, 4);
    // Numbered as in vadsr, stage plus 5: attack 1 gives 6, release 4 gives 9.
    panel.Line("SMALL_BLACK_KNOB", 7, 58, 0, 127, 6);
    panel.Line("SMALL_BLACK_KNOB", 7, 90, 0, 127, 9);
    panel.Line("SELECTOR2", 16, 31, 0, 3, 20);
    panel.Line("LED", 29, 15, 0, 1, 11, "red");
    panel.Word(44, 81, "attack");
    panel.Word(45, 113, "decay");
    panel.Word(12, 81, "mod");
    panel.Word(12, 113, "mod");
    panel.Word(5, 32, "ad");
    panel.Word(5, 42, "ar");
    panel.Line("SELECTOR2", 53, 31, 0, 2, 5);
    panel.Word(38, 32, "lin");
    panel.Word(38, 40, "exp");
    type->SetPanelLayout(panel.Text());
}

// Set once when built: no control entries, no panel.
void register_rms(KYTCategoryFill* category)
{
    // Doesn't use gate_to_envelope, because the inlet takes the signal to be measured, not a gate.
    KYTModuleTypeFill* type = add_type(category, rms_type);
    if (!type)
        return;
    type->SetDescription("Rms", "Rms",
                         "{{\\b Rms} \\par "
                         "The root mean square of the input: an envelope follower of the signal on its "
                         "inlet. \\par "
                         "Its response time is set, when the module is built, by the cutoff frequency (the "
                         "inverse of the integration time). \\par "
                         "The module has no control panel. \\par} ");
    type->AddInlet("Input Signal");
    type->AddOutlet("Output Signal");
}

// No creator: known to the compiler, not offered in the module tree.
void register_pr(KYTCategoryFill* category)
{
    // Created by name straight from the category, without a type record. That is why no control
    // entries follow, since add_message needs a record, and why the standard arguments are given
    // explicitly at the end.
    KYTModuleTypeFill* type = category->CreateModuleType("pr");
    if (!type)
        return;
    type->SetDescription("Pr", "Polar to rectangular",
                         "{{\\b Polar to rectangular} \\par "
                         "The cosine and the sine of the angle given on the input, mainly for spatialisation "
                         "algorithms. \\par "
                         "The input is the angle in radians: 0 is a zero angle, 1.5708 (pi / 2) a quarter turn, "
                         "3.1416 (pi) a half turn, -1.5708 a quarter turn the other way. \\par "
                         "Output 1 is the cosine, output 2 the sine. \\par} ");
    type->AddInlet("Input Signal");
    // The order of the outlets matters, as the help numbers them: an angle of 0 gives 1 on output
    // 1 and 0 on output 2, an angle of 1.5708 gives about 0 and 1.
    type->AddOutlet("Cos of Input Signal");
    type->AddOutlet("Sin of Input Signal");
    add_arguments(type, kStandardArguments);
}

}  // namespace

void register_envelope_types(KYTTypeRepositoryFill& repository)
{
    // Takes the repository, not the category, and runs before the null test below. If the category
    // can't be had, this call has already been made, while everything after the test, portamento
    // and vca included, is left out.
    register_gain_types(repository);   // the amplitude controls lead the category
    KYTCategoryFill* category = repository.GetCategory("Envelopes");
    if (!category)
        return;
    CPanelText panel;   // one buffer, reused for every layout of the category
    // The order of these calls is the order of the category, so a new envelope goes where it
    // should be listed. Otherwise the calls are independent: they share only the buffer, and each
    // layout clears it first.
    register_adsr(category, panel);
    register_vadsr(category, panel);
    register_adar(category, panel);
    register_vadar(category, panel);
    register_rms(category);
    register_pr(category);
    register_portamento_types(repository);
    register_vca_types(repository);   // last
}
