// The "Generators" category: player, with its names, help, inlet, outlets,
// creator argument, panel controls and layout.
#include "catalogue/generator_types.h"

#include "modules/analog/player.h"
#include "synth/kyt_type_repository.h"

namespace {

// The player's panel: file name display and drop target, volume knob, eject
// (load), play, stop and loop buttons, the trigger-source selector, the
// preload button, and four LEDs for mono, stereo, 8-bit and 16-bit files.
constexpr const char* kPlayerPanel =
    "WIDTH 98\n"
    "ACCEPT_FILE_DROP 12\n"
    "TEXT 0, 6, 0, 127, 5, empty______________\n"
    "SMALL_BLACK_KNOB 0, 17, 0, 127, 4, 1\n"
    "INTELLIGENT_EJECT_BUTTON 43, 37, 0, 1, 12, load\n"
    "PLAY_ROUNDED_BUTTON 43, 60, 0, 3, 1\n"
    "STOP_ROUNDED_BUTTON 43, 83, 0, 1, 2\n"
    "LOOP_ROUNDED_BUTTON 43, 106, 0, 3, 3\n"
    "LED 22, 95, 0, 1, 8, red\n"
    "LED 22, 105, 0, 1, 9, red\n"
    "LED 22, 115, 0, 1, 6, red\n"
    "LED 22, 125, 0, 1, 7, red\n"
    "SELECTOR3 17, 65, 0, 0, 11\n"
    "MINI_ROUNDED_BUTTON 65, 17, 0, 3, 13\n"
    "WORD 0, 44, 0, 0, 0, volume\n"
    "WORD 0, 65, 0, 0, 0, gate\n"
    "WORD 0, 73, 0, 0, 0, trig\n"
    "WORD 0, 81, 0, 0, 0, none\n"
    "WORD 30, 95, 0, 0, 0, mono\n"
    "WORD 30, 105, 0, 0, 0, stereo\n"
    "WORD 30, 115, 0, 0, 0, 8\n"
    "WORD 30, 125, 0, 0, 0, 1\n"
    "WORD 35, 125, 0, 0, 0, 6\n"
    "WORD 62, 30, 0, 0, 0, preload\n";

void register_player(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = category->CreateModuleType("player");
    if (!type)
        return;
    type->AddMessage(1, "On/Off", "Switch the player on/off");
    type->AddMessage(2, "Off", "Turn the player off");
    type->AddMessage(3, "Loop", "Loop the sample played by the player");
    type->AddMessage(4, "Volume", "Change the volume of the player");
    type->AddMessage(13, "Preload", "Preload the sound in memory");
    type->AddMessage(11, "Trig source", "Change the player trigger source");
    type->SetDescription("Player", "Player",
                         "{{\\b Player} \\par "
                         "Plays an AIFF or WAV file from disk on its left and right outlets; a mono file "
                         "plays on both. \\par "
                         "The gate inlet starts it as the Gate / Trig / None selector says: "
                         "{\\i Gate } starts on a low-to-high transition and stops on a high-to-low one, "
                         "{\\i Trig } starts on a low-to-high transition, {\\i None } ignores the inlet "
                         "(use the play and stop buttons). \\par "
                         "Every start plays the file again from its beginning. \\par "
                         "Load a file with the eject button or drop it on the panel. \\par} ");
    type->AddInlet("Input Trig Signal");
    type->AddOutlet("Output Left Signal");
    type->AddOutlet("Output Right Signal");
    // The engine supplies the sample rate and the block size for this creator.
    type->AddIntArgument("Buffer Size", 1024, 256, 4096, false);
    type->SetPanelLayout(kPlayerPanel);
    type->SetCreator(create_player);
}

}  // namespace

void register_generator_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Generators");
    if (!category)
        return;
    register_player(category);
}
