// Registration of the "level" meter in the "Outputs" sub-category of "In/Out".
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. Makes sure "In/Out" holds its sub-categories in their order
// (MIDI, Inputs, Outputs, Sync, Inlets, Outlets), then registers "level" in
// "Outputs", ahead of the audio outputs and recorders that the in/out
// registration adds there. Skipped when the name is already registered.
void register_level_types(KYTTypeRepositoryFill& repository);
