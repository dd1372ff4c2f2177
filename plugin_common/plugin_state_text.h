// What the plug-in state needs of the application state XML: writing it and
// putting a text of it into effect. The application object's own state
// writer and reader are still to come; until then this holds the least of
// it, the root's MIDI channel and omni mode and the program bank's current
// program and slot names, in the form the full writer uses.
#pragma once
#include <cstddef>
#include <ostream>

class Plx;

// UI thread. The plx-state text of app; with currentProgramOnly the program
// bank holds only the current program's slot.
void PlxWriteStateText(Plx& app, std::ostream& out, bool currentProgramOnly);
// UI thread. Reads text (length bytes, no NUL needed) and applies what it
// holds as it is read: after an XML error what came before it has taken
// effect. Reports nothing.
void PlxApplyStateText(Plx& app, const char* text, size_t length);
