// The "In/Out" > "Sync" types master_sync_input and master_recorder_trig.
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. "In/Out" > "Sync": master_sync_input, master_recorder_trig.
void register_sync_types(KYTTypeRepositoryFill& repository);
