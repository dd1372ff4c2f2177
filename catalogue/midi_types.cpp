// Catalogue family "In/Out" > "MIDI".
#include "catalogue/midi_types.h"

#include "catalogue/in_out_category.h"
#include "modules/analog/keyboard.h"
#include "modules/analog/midi_controllers.h"

// Every MIDI type starts with the sample rate and the new-channel-handling
// marker, which the creators read where other types have the block size.
static void add_midi_pair(KYTModuleTypeFill* type)
{
    type->AddIntArgument("Sampling Rate", 44100, 4000, 44100, false);
    type->AddIntArgument("New MIDI Channel Handling", 1, 0, 4096, false);
}

static void register_keyboard(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = category->CreateModuleType("keyboard");
    if (!type)
        return;
    type->AddMessage(2, "Stretch", "Stretches octaves");
    type->AddMessage(3, "Error", "Adds a random error to the pitch");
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
    add_midi_pair(type);
    type->AddFloatArgument("Pitch Wheel Range", 1.0f, -2.0f, 2.0f, true);
    type->AddIntArgument("MIDI Channel", 0, 0, 16, true);
    type->SetPanelLayout("WIDTH 70\n"
                         "SMALL_BLACK_KNOB 12, 29, 0, 127, 2\n"
                         "SMALL_BLACK_KNOB 12, 71, 0, 127, 3\n"
                         "WORD 14, 52, 0, 0, 0, stretch\n"
                         "WORD 17, 94, 0, 0, 0, error\n");
    type->SetCreator(create_keyboard);
}

struct t_controller_type {
    const char* type_name;
    const char* display;
    const char* help;
    const char* outlet;
    t_module_creator creator;
};

static const t_controller_type kControllers[] = {
    {"damper", "Damper",
     "{{\\b Damper} \\par The sustain pedal (MIDI controller 64) of a MIDI channel: the output is 1 while the "
     "pedal is pressed and 0 when it is released. \\par There is no panel control.\\par} ",
     "Output Gate Signal", create_damper},
    {"mod_wheel", "Modulation Wheel",
     "{{\\b Modulation Wheel} \\par The modulation wheel (MIDI controller 1) of a MIDI channel, from 0 to 1. "
     "\\par There is no panel control.\\par} ",
     "Output Signal", create_mod_wheel},
    {"breath_ctrl", "Breath Controller",
     "{{\\b Breath Controller} \\par The breath controller (MIDI controller 2) of a MIDI channel, from 0 to 1 "
     "with the blowing strength. \\par There is no panel control.\\par} ",
     "Output Signal", create_breath_ctrl},
    {"pitch_wheel", "Pitch Wheel",
     "{{\\b Pitch Wheel} \\par The pitch wheel of a MIDI channel, from -1 to 1 and 0 at rest. \\par "
     "No input and no panel control.\\par} ",
     "Output Signal", create_pitch_wheel},
    {"after_touch", "After Touch",
     "{{\\b After Touch} \\par The after touch (channel pressure) of a MIDI channel, from 0 to 1. \\par "
     "No input and no panel control.\\par} ",
     "Output Signal", create_after_touch},
};

static void register_controller(KYTCategoryFill* category, const t_controller_type& c)
{
    KYTModuleTypeFill* type = category->CreateModuleType(c.type_name);
    if (!type)
        return;
    type->SetDescription(c.display, c.display, c.help);
    type->AddOutlet(c.outlet);
    add_midi_pair(type);
    type->AddIntArgument("MIDI Channel", 0, 0, 16, true);
    type->SetCreator(c.creator);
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
