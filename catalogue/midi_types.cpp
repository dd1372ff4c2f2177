// Catalogue family "In/Out" > "MIDI".
#include "catalogue/midi_types.h"

#include "catalogue/in_out_category.h"
#include "catalogue/type_entry.h"
#include "modules/analog/keyboard.h"
#include "modules/analog/midi_controllers.h"

static void register_keyboard(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, keyboard_type);
    if (!type)
        return;
    catalogue::add_message(type, keyboard_type, "stretch", "Stretch", "Stretches octaves");
    catalogue::add_message(type, keyboard_type, "error", "Error", "Adds a random error to the pitch");
    type->SetDescription(
        "Keyboard", "Keyboard",
        "{{\\b Keyboard} \\par A monophonic MIDI keyboard with high-note priority. \\par "
        "The gate output is 0 V without a key and 1 V while one or more keys are held. \\par "
        "The pitch output follows 1 V per octave (1/12 V per semitone), with middle C (C3) at 0 V. \\par "
        "The stretch knob stretches the octaves; the error knob adds a random error to the pitch of each "
        "new note. \\par The pitch wheel range (up to 2 V) and the MIDI channel are set in the module's "
        "parameters.\\par} ");
    type->AddOutlet("Output Gate Signal");
    type->AddOutlet("Output Pitch Signal");
    type->SetPanelLayout("WIDTH 70\n"
                         "SMALL_BLACK_KNOB 12, 29, 0, 127, 2\n"
                         "SMALL_BLACK_KNOB 12, 71, 0, 127, 3\n"
                         "WORD 14, 52, 0, 0, 0, stretch\n"
                         "WORD 17, 94, 0, 0, 0, error\n");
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
    register_keyboard(category);
    for (const t_controller_type& c : kControllers)
        register_controller(category, c);
}
