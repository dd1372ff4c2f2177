// The custom commands the views send up the command chain for the main window
// to take: open a sub-patch by name, reveal a module type in the library
// browser. The load commands of presets and MIDI link maps and
// the reveal of a tree row are the player view's (app/player.h). UI thread.
#pragma once
#include "toolkit/kyt_command_handler.h"

#include <string>
#include <utility>

// Open the sub-patch of that name from the library.
class PlxOpenSubpatchCmd : public KytCustomCommand {
public:
    explicit PlxOpenSubpatchCmd(std::string subpatchName) : name(std::move(subpatchName)) {}
    std::string name;
};

// Reveal and select the module type of that internal name in the library
// browser, or else the sub-patch named like it with '_' read as blanks.
class PlxRevealTypeName : public KytCustomCommand {
public:
    explicit PlxRevealTypeName(std::string typeName) : name(std::move(typeName)) {}
    std::string name;
};
