// Catalogue family "Sequencers": the 16-step sequencers.
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. Registers the family into the category "Sequencers" (created
// when missing), in the catalogue's order; a type whose name is taken is
// skipped.
void register_sequencer_types(KYTTypeRepositoryFill& repository);
