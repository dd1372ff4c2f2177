// Catalogue family "Logic": not, and, nand, or, nor, xor, less, toggle; and
// the "In/Out" > "Sync" types master_sync_input and master_recorder_trig.
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. Registers the family into the category "Logic" (created when
// missing), after "In/Out"; a type whose name is taken is skipped.
void register_logic_types(KYTTypeRepositoryFill& repository);

// UI thread. "In/Out" > "Sync": master_sync_input, master_recorder_trig.
void register_sync_types(KYTTypeRepositoryFill& repository);
