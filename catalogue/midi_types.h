// Catalogue family "In/Out" > "MIDI", the monophonic members: keyboard,
// damper, mod_wheel, breath_ctrl, pitch_wheel and after_touch.
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. Registers the family into the sub-category "MIDI" of "In/Out"
// (created when missing); a type whose name is taken is skipped.
void register_midi_types(KYTTypeRepositoryFill& repository);
