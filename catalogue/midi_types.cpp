// Catalogue family "In/Out" > "MIDI".
#include "catalogue/midi_types.h"

#include "catalogue/help_texts.h"
#include "catalogue/in_out_category.h"
#include "catalogue/type_entry.h"
#include "modules/analog/keyboard.h"
#include "modules/analog/midi_controllers.h"
#include "modules/analog/polykey.h"
#include "modules/analog/vkeyboard.h"

#include <string>

using catalogue::help_text;

// Registers the keyboards and MIDI controllers, each through a helper that adds the type, stops if
// add_type gives null, and then fills it in. The keyboards share their controls and outlets
// through two common functions, where one velocity flag decides whether the third of each is
// present. The controllers are plain enough to come from a table.
static const char kTwoKnobPanel[] = "WIDTH 70\n"
                                    "SMALL_BLACK_KNOB 12, 29, 0, 127, 2\n"
                                    "SMALL_BLACK_KNOB 12, 71, 0, 127, 3\n"
                                    "WORD 14, 52, 0, 0, 0, stretch\n"
                                    "WORD 17, 94, 0, 0, 0, error\n";

// The knobs stand 37 apart (y 19, 56, 93) instead of 42 (29, 71), to make room for the third one,
// index 4. This panel belongs with velocity true, as the other has no velocity knob.
static const char kThreeKnobPanel[] = "WIDTH 70\n"
                                      "SMALL_BLACK_KNOB 12, 19, 0, 127, 2\n"
                                      "SMALL_BLACK_KNOB 12, 56, 0, 127, 3\n"
                                      "SMALL_BLACK_KNOB 12, 93, 0, 127, 4\n"
                                      "WORD 14, 42, 0, 0, 0, stretch\n"
                                      "WORD 17, 81, 0, 0, 0, error\n"
                                      "WORD 18, 116, 0, 0, 0, velo\n";

// The knobs every keyboard has, and the velocity knob of the "v" keyboards.
static void add_keyboard_controls(KYTModuleTypeFill* type, const t_type_record& record, bool velocity)
{
    catalogue::add_message(type, record, "stretch", "Stretch", "Stretches octaves");
    catalogue::add_message(type, record, "error", "Error", "Adds a random error to the pitch");
    if (velocity)
        catalogue::add_message(type, record, "velocity_curve", "Velocity", "Makes the velocity curve sharper");
}

static void add_keyboard_outlets(KYTModuleTypeFill* type, bool velocity)
{
    // Velocity comes last, so gate and pitch keep the same positions on keyboards with and without
    // it.
    type->AddOutlet("Output Gate Signal");
    type->AddOutlet("Output Pitch Signal");
    if (velocity)
        type->AddOutlet("Output Velocity Signal");
}

static void register_polyphonic_keyboard(KYTCategoryFill* category, const t_type_record& record, bool velocity)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, record);
    if (!type)
        return;
    // The flag must reach the controls, outlets and panel alike. With true, Polyvkey gets three
    // controls, three outlets and the three-knob panel; with false, Polykey gets two of each.
    add_keyboard_controls(type, record, velocity);
    const char* title = velocity ? "Polyvkey" : "Polykey";
    type->SetDescription(title, title, help_text(record.name));
    add_keyboard_outlets(type, velocity);
    type->SetAttribute3();   // polyphonic keyboard
    type->SetPanelLayout(velocity ? kThreeKnobPanel : kTwoKnobPanel);
}

static void register_vkeyboard(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, vkeyboard_type);
    if (!type)
        return;
    add_keyboard_controls(type, vkeyboard_type, true);
    type->SetDescription("VKeyboard", "VKeyboard", help_text("vkeyboard"));
    add_keyboard_outlets(type, true);
    type->SetPanelLayout(kThreeKnobPanel);
}

static void register_keyboard(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, keyboard_type);
    if (!type)
        return;
    add_keyboard_controls(type, keyboard_type, false);
    type->SetDescription("Keyboard", "Keyboard", help_text("keyboard"));
    add_keyboard_outlets(type, false);
    type->SetPanelLayout(kTwoKnobPanel);
}

// The record is held by reference, so it must outlive the table.
struct t_controller_type {
    const t_type_record& record;
    const char* display;
    const char* outlet;
};

// Row order is registration order. A new controller with a single outlet needs only a row here.
static const t_controller_type kControllers[] = {
    {damper_type, "Damper", "Output Gate Signal"},
    {mod_wheel_type, "Modulation Wheel", "Output Signal"},
    {breath_ctrl_type, "Breath Controller", "Output Signal"},
    {pitch_wheel_type, "Pitch Wheel", "Output Signal"},
    {after_touch_type, "After Touch", "Output Signal"},
};

// The help is looked up by the record's own name, not the display name, so the two can differ.
static void register_controller(KYTCategoryFill* category, const t_controller_type& c)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, c.record);
    if (!type)
        return;
    type->SetDescription(c.display, c.display, help_text(c.record.name));
    type->AddOutlet(c.outlet);
}

void register_midi_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = in_out_sub_category(repository, "MIDI");
    if (!category)
        return;
    // The polyphonic pair goes in first, then the monophonic keyboards, then the controllers.
    register_polyphonic_keyboard(category, polyvkey_type, true);
    register_polyphonic_keyboard(category, polykey_type, false);
    register_keyboard(category);
    register_vkeyboard(category);
    for (const t_controller_type& c : kControllers)
        register_controller(category, c);
}
