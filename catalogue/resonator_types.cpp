// The "Resonators" category: the wave-guide tubes first, then the modal
// objects, struck and bowed, the two hidden resonator engines they are built
// on and the hidden tuning fork, with their names, help, inlets, outlets,
// creator arguments, panel controls and layouts.
#include "catalogue/resonator_types.h"

#include "catalogue/help_texts.h"
#include "catalogue/panel_text.h"
#include "catalogue/type_entry.h"
#include "modules/modal/bowed_multi_mode.h"
#include "modules/modal/fork.h"
#include "modules/modal/modal_objects.h"
#include "modules/modal/multi_mode.h"
#include "modules/wave_guide/tube.h"
#include "synth/kyt_type_repository.h"

#include <initializer_list>
#include <string>

using catalogue::help_text;

using catalogue::add_message;
using catalogue::add_type;

namespace {

// The struck panel: amplitude and decay knobs, the pitch modulation knob
// (centre indicator) and the damping-versus-frequency knob.
void modal_panel(CPanelText& panel)
{
    // The callers pass one buffer from type to type, so it has to be emptied first, or this layout
    // would follow the lines of the previous one.
    panel.Clear();
    panel.Width(85);
    // After the keyword come x, y, minimum, maximum and index. The indices 1, 3, 6 and 4 belong to
    // amplitude, decay, modulation and damping versus frequency, so the records that use this
    // panel have to number those parameters alike.
    panel.Line("MEDIUM_BLUE_KNOB", 14, 4, 0, 127, 1);
    panel.Line("MEDIUM_BLUE_KNOB", 14, 50, 0, 127, 3);
    panel.Line("SMALL_BLACK_KNOB", 6, 96, 0, 127, 6, "1");
    panel.Line("SMALL_BLACK_KNOB", 41, 105, 0, 127, 4);
    // The words are plain labels and carry index 0. Each is placed by hand near its knob: "amp" at
    // y 41 belongs to the knob at y 4, so moving a knob means moving its word too.
    panel.Line("WORD", 24, 41, 0, 127, 0, "amp");
    panel.Line("WORD", 22, 88, 0, 127, 0, "decay");
    panel.Line("WORD", 10, 129, 0, 127, 0, "mod");
    panel.Line("WORD", 37, 129, 0, 127, 0, "dampfrq");
}

// The bowed panel: the struck one's four knobs plus bow force, velocity and
// noise.
void bowed_panel(CPanelText& panel)
{
    // Starts from an empty buffer for the same reason as modal_panel.
    panel.Clear();
    panel.Width(103);
    // The four knobs shared with the struck panel keep their indices 1, 3, 6 and 4 and change only
    // their places. That frees a column at x 55 for the bow knobs with indices 7, 8 and 9, and the
    // panel grows from 85 to 103.
    panel.Line("MEDIUM_BLUE_KNOB", 5, 4, 0, 127, 1);
    panel.Line("MEDIUM_BLUE_KNOB", 5, 50, 0, 127, 3);
    panel.Line("SMALL_BLACK_KNOB", 10, 96, 0, 127, 6, "1");
    panel.Line("SMALL_BLACK_KNOB", 55, 105, 0, 127, 4);
    panel.Line("SMALL_BLACK_KNOB", 55, 6, 0, 127, 7);
    panel.Line("SMALL_BLACK_KNOB", 55, 39, 0, 127, 8);
    panel.Line("SMALL_BLACK_KNOB", 55, 71, 0, 127, 9);
    panel.Line("WORD", 15, 42, 0, 127, 0, "amp");
    panel.Line("WORD", 12, 88, 0, 127, 0, "decay");
    panel.Line("WORD", 15, 129, 0, 127, 0, "mod");
    panel.Line("WORD", 51, 129, 0, 127, 0, "dampfrq");
    panel.Line("WORD", 57, 31, 0, 127, 0, "force");
    panel.Line("WORD", 53, 64, 0, 127, 0, "velocity");
    panel.Line("WORD", 57, 96, 0, 127, 0, "noise");
}

// Fills the struck engine with the same four controls as a struck object, but names no inlets or
// outlets. The panel is written last, just before its text is handed to the type.
void register_multi_mode(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, multi_mode_type);
    if (!type)
        return;
    type->SetDescription("", "", help_text("multi_mode"));
    // The key on the left has to match a row of the record; the shown name may differ, as here
    // where "damping" is shown as "decay".
    add_message(type, multi_mode_type, "damping", "decay", "set the damping of the filters");
    add_message(type, multi_mode_type, "damp_freq", "damp/freq", "set the augmentation of the damping versus frequency");
    add_message(type, multi_mode_type, "amplitude", "amp", "set the amplitude");
    add_message(type, multi_mode_type, "modulation", "mod", "set the pitch modulation");
    modal_panel(panel);
    type->SetPanelLayout(panel.Text());
}

// Hidden; no controls and no panel.
void register_fork(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = add_type(category, fork_type);
    if (!type)
        return;
    type->SetDescription("Fork", "Fork", help_text("fork"));
    type->AddOutlet("output signal");
    // The inlets are added in the order of this list, so the list has to follow the order in which
    // the module reads its inputs.
    for (const char* inlet : {"input damper signal", "input force signal", "input pitch signal",
                              "input fine pitch signal", "input noise pitch signal"})
        type->AddInlet(inlet);
}

// The bowed counterpart of register_multi_mode: the four struck controls plus force, velocity and
// noise, which makes seven messages for the seven knobs of bowed_panel.
void register_bowed_multi_mode(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, bowed_multi_mode_type);
    if (!type)
        return;
    const t_type_record& r = bowed_multi_mode_type;
    add_message(type, r, "damping", "decay", "set the damping of the filters");
    add_message(type, r, "damp_freq", "damp/freq", "set the augmentation of the damping versus frequency");
    add_message(type, r, "amplitude", "amp", "set the amplitude");
    add_message(type, r, "force", "force", "set the bow force");
    add_message(type, r, "velocity", "velocity", "set the bow velocity");
    add_message(type, r, "modulation", "mod", "set the pitch modulation");
    add_message(type, r, "noise", "noise", "set the amount of noise");
    type->SetDescription("Bowed Multi Mode", "Bowed Multi Mode", help_text("bowed_multi_mode"));
    bowed_panel(panel);
    type->SetPanelLayout(panel.Text());
}

// What one modal object shows: its record, its name and its struck tooltips.
struct t_object_entry {
    // The one member that differs between a struck object and its bowed twin;
    // register_resonator_types replaces it in a copy of the entry.
    const t_type_record* record;
    const char* name;           // short and long name
    // Both tooltips are read for struck objects only. They are kept by pointer in the type, so
    // they must point to text that lives as long as the process.
    const char* decay_tooltip;
    const char* damp_freq_tooltip;
};

// Registers one object in either form. The flag bowed chooses the controls, the first two inlets,
// the name prefix and the panel; the outlet and the pitch inlet are common to both. The entry
// itself is read only during the call, so it may be a local of the caller, while the record it
// points to must stay alive.
void register_object(KYTCategoryFill* category, CPanelText& panel, const t_object_entry& e, bool bowed)
{
    KYTModuleTypeFill* type = add_type(category, *e.record);
    if (!type)
        return;
    const t_type_record& r = *e.record;
    if (bowed) {
        // The bowed form uses fixed tooltips and ignores those of the entry.
        add_message(type, r, "damping", "Decay", "Set the damping of the filters");
        add_message(type, r, "damp_freq", "Damp/Freq", "Set the augmentation of the damping versus frequency");
        add_message(type, r, "amplitude", "Amp", "Set the amplitude");
        add_message(type, r, "force", "Force", "Set the bow force");
        add_message(type, r, "velocity", "Velocity", "Set the bow velocity");
        add_message(type, r, "modulation", "Mod", "Set the pitch modulation");
        add_message(type, r, "noise", "Noise", "Set the amount of noise");
    } else {
        // The struck form takes these two tooltips from the entry, because string and beam speak
        // of a decay time where the other objects speak of the damping of the filters.
        add_message(type, r, "damping", "Decay", e.decay_tooltip);
        add_message(type, r, "damp_freq", "Damp/Freq", e.damp_freq_tooltip);
        add_message(type, r, "amplitude", "Amp", "Set the amplitude");
        add_message(type, r, "modulation", "Mod", "Set the pitch modulation");
    }
    // The entry for the string gives "String" when struck and "Bowed String" when bowed. The help
    // is looked up by the record's name instead, so the two forms can have different help texts.
    const std::string display = bowed ? std::string("Bowed ") + e.name : std::string(e.name);
    type->SetDescription(display.c_str(), display.c_str(), help_text(r.name));
    type->AddOutlet("Output Signal");
    if (bowed) {
        // Force is the second inlet and pitch the third in both forms; only the first differs, bow
        // velocity here and the damper for a struck object.
        type->AddInlet("Input Bow Velocity Signal");
        type->AddInlet("Input Bow Force Signal");
    } else {
        type->AddInlet("Input Damper Signal");
        type->AddInlet("Input Force Signal");
    }
    type->AddInlet("Input Pitch Signal");
    if (bowed)
        bowed_panel(panel);
    else
        modal_panel(panel);
    type->SetPanelLayout(panel.Text());
}

// Shared by the marimba, membrane and plate entries, whose type keeps the pointer.
constexpr const char* kDampFilters = "Set the damping of the filters";

}  // namespace

void catalogue::register_wave_guide_type(KYTCategoryFill* category, const t_type_record& record, const char* name,
                                         const char* help, const char* tooltip, CPanelText& panel)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, record);
    if (!type)
        return;
    // The row is called damping_coef but the user sees "decay"; a record passed here must have a
    // row of that name, or the control is reported and left out.
    catalogue::add_message(type, record, "damping_coef", "decay", tooltip);
    type->SetDescription(name, name, help);
    type->AddInlet("Input Signal");
    type->AddOutlet("Output Signal");
    // Clears what the caller's last layout left in the shared buffer.
    panel.Clear();
    panel.Width(70);
    // The single knob carries index 1 and runs from 0 to 127.
    panel.Line("MEDIUM_BLUE_KNOB", 6, 30, 0, 127, 1);
    panel.Line("WORD", 15, 70, 0, 1, 0, "decay");
    type->SetPanelLayout(panel.Text());
}

void register_resonator_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Resonators");
    if (!category)
        return;
    CPanelText panel;   // one buffer, reused for every layout of the category
    // Static because add_message keeps the pointer instead of a copy, so the text has to outlive
    // this function.
    static const char kTubeTooltip[] = "changes the damping coefficient in tubes";
    catalogue::register_wave_guide_type(category, tube_type, "Tube", help_text("tube"), kTubeTooltip,
                                       panel);
    catalogue::register_wave_guide_type(category, tube4_type, "Tube4", help_text("tube4"), kTubeTooltip,
                                       panel);
    // Static for the same reason: it reaches add_message through the entries below.
    static const char kDampFreq[] = "Set the augmentation of the damping versus frequency";
    const t_object_entry string{&string_type, "String", "Set the decay time", kDampFreq};
    const t_object_entry beam{&beam_type, "Beam", "Set the decay time", kDampFreq};
    const t_object_entry marimba{&marimba_type, "Marimba", kDampFilters, kDampFreq};
    const t_object_entry membrane{&membrane_type, "Membrane", kDampFilters, kDampFreq};
    const t_object_entry plate{&plate_type, "Plate", kDampFilters,
                               "set the augmentation of the damping versus frequency"};   // small initial

    // The calls run in catalogue order, the struck engine and the fork before the struck objects,
    // and the bowed engine before the bowed ones.
    register_multi_mode(category, panel);
    register_fork(category);
    for (const t_object_entry* e : {&string, &beam, &marimba, &membrane, &plate})
        register_object(category, panel, *e, false);
    register_bowed_multi_mode(category, panel);
    // This array and struck are paired by position and must keep the same order and length: at k 2
    // the name "Marimba" meets bowed_marimba_type and becomes "Bowed Marimba".
    const t_type_record* const bowed[] = {&bowed_string_type, &bowed_beam_type, &bowed_marimba_type,
                                          &bowed_membrane_type, &bowed_plate_type};
    const t_object_entry* const struck[] = {&string, &beam, &marimba, &membrane, &plate};
    for (int k = 0; k < 5; ++k) {
        // A copy, so that changing the record leaves the struck entry as it was. The type stores
        // the address of the record, not of this entry, so the copy may end with the loop pass.
        t_object_entry e = *struck[k];
        e.record = bowed[k];
        register_object(category, panel, e, true);
    }
}
