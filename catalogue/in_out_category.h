// The "In/Out" category holds no type of its own, only six sub-categories in a
// fixed order. Every registration into one of them goes through here, so the
// order holds whichever family registers first.
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. The named sub-category of "In/Out" ("MIDI", "Inputs", "Outputs",
// "Sync", "Inlets", "Outlets"), after making sure all six exist in that order.
KYTCategoryFill* in_out_sub_category(KYTTypeRepositoryFill& repository, const char* name);

// UI thread. The category function of "In/Out": the six sub-categories, then
// the families in the sub-categories' order: MIDI (register_midi_types),
// Inputs and Outputs (register_level_types ahead of register_audio_io_types,
// so that "level" leads "Outputs"), Sync (register_sync_types), Inlets and
// Outlets (register_sub_patch_types).
void register_in_out_types(KYTTypeRepositoryFill& repository);
