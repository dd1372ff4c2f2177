// Catalogue family "In/Out" > "MIDI".
#include "catalogue/midi_types.h"

#include "catalogue/in_out_category.h"
#include "catalogue/type_entry.h"
#include "modules/analog/keyboard.h"
#include "modules/analog/midi_controllers.h"
#include "modules/analog/polykey.h"
#include "modules/analog/vkeyboard.h"

#include <string>

static const char kTwoKnobPanel[] = "WIDTH 70\n"
                                    "SMALL_BLACK_KNOB 12, 29, 0, 127, 2\n"
                                    "SMALL_BLACK_KNOB 12, 71, 0, 127, 3\n"
                                    "WORD 14, 52, 0, 0, 0, stretch\n"
                                    "WORD 17, 94, 0, 0, 0, error\n";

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
    add_keyboard_controls(type, record, velocity);
    const char* title = velocity ? "Polyvkey" : "Polykey";
    std::string help = std::string("{{\\b ") + title +
                       "} \\par Reads a MIDI keyboard for a polyphonic instrument. It is always used with a "
                       "polymixer: the modules between the two form the polyphonic part of the instrument, with as "
                       "many voices as the Number of Voices parameter sets. \\par "
                       "Each voice has its own outputs. The gate output is 0 V without a key and 1 V with a key. "
                       "\\par The pitch output follows 1 V per octave (1/12 V per semitone), with middle C (C3) at "
                       "0 V. \\par The stretch knob stretches the octaves; the error knob adds a random error to "
                       "the pitch of each new note. \\par ";
    if (velocity)
        help += "The velocity output gives the strength of each key press; the velocity knob sets its curve. "
                "\\par ";
    help += "The pitch wheel range (up to 2 V) and the MIDI channel are set in the module's parameters.\\par} ";
    type->SetDescription(title, title, help.c_str());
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
    type->SetDescription(
        "VKeyboard", "VKeyboard",
        "{{\\b VKeyboard} \\par A monophonic MIDI keyboard with high-note priority and a velocity output. "
        "\\par The gate output is 0 V without a key and 1 V while one or more keys are held. \\par "
        "The pitch output follows 1 V per octave (1/12 V per semitone), with middle C (C3) at 0 V. \\par "
        "The stretch knob stretches the octaves; the error knob adds a random error to the pitch of each "
        "new note; the velocity knob sets the curve of the velocity output. \\par The pitch wheel range "
        "(up to 2 V) and the MIDI channel are set in the module's parameters.\\par} ");
    add_keyboard_outlets(type, true);
    type->SetPanelLayout(kThreeKnobPanel);
}

static void register_keyboard(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, keyboard_type);
    if (!type)
        return;
    add_keyboard_controls(type, keyboard_type, false);
    type->SetDescription(
        "Keyboard", "Keyboard",
        "{{\\b Keyboard} \\par A monophonic MIDI keyboard with high-note priority. \\par "
        "The gate output is 0 V without a key and 1 V while one or more keys are held. \\par "
        "The pitch output follows 1 V per octave (1/12 V per semitone), with middle C (C3) at 0 V. \\par "
        "The stretch knob stretches the octaves; the error knob adds a random error to the pitch of each "
        "new note. \\par The pitch wheel range (up to 2 V) and the MIDI channel are set in the module's "
        "parameters.\\par} ");
    add_keyboard_outlets(type, false);
    type->SetPanelLayout(kTwoKnobPanel);
}

struct t_controller_type {
    const t_type_record& record;
    const char* display;
    const char* help;
    const char* outlet;
};

static const t_controller_type kControllers[] = {
    {damper_type, "Damper",
     "{{\\b Damper} \\par The sustain pedal (MIDI controller 64) of a MIDI channel: the output is 1 while the "
     "pedal is pressed and 0 when it is released. \\par There is no panel control.\\par} ",
     "Output Gate Signal"},
    {mod_wheel_type, "Modulation Wheel",
     "{{\\b Modulation Wheel} \\par The modulation wheel (MIDI controller 1) of a MIDI channel, from 0 to 1. "
     "\\par There is no panel control.\\par} ",
     "Output Signal"},
    {breath_ctrl_type, "Breath Controller",
     "{{\\b Breath Controller} \\par The breath controller (MIDI controller 2) of a MIDI channel, from 0 to 1 "
     "with the blowing strength. \\par There is no panel control.\\par} ",
     "Output Signal"},
    {pitch_wheel_type, "Pitch Wheel",
     "{{\\b Pitch Wheel} \\par The pitch wheel of a MIDI channel, from -1 to 1 and 0 at rest. \\par "
     "No input and no panel control.\\par} ",
     "Output Signal"},
    {after_touch_type, "After Touch",
     "{{\\b After Touch} \\par The after touch (channel pressure) of a MIDI channel, from 0 to 1. \\par "
     "No input and no panel control.\\par} ",
     "Output Signal"},
};

static void register_controller(KYTCategoryFill* category, const t_controller_type& c)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, c.record);
    if (!type)
        return;
    type->SetDescription(c.display, c.display, c.help);
    type->AddOutlet(c.outlet);
}

void register_midi_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = in_out_sub_category(repository, "MIDI");
    if (!category)
        return;
    register_polyphonic_keyboard(category, polyvkey_type, true);
    register_polyphonic_keyboard(category, polykey_type, false);
    register_keyboard(category);
    register_vkeyboard(category);
    for (const t_controller_type& c : kControllers)
        register_controller(category, c);
}
