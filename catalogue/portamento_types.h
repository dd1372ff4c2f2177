// Catalogue family "Envelopes" › portamento, registered after the envelope
// generators, rms and pr, and before vca.
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. Registers "portamento" into the category "Envelopes" (created
// when missing); skipped when the name is taken.
void register_portamento_types(KYTTypeRepositoryFill& repository);
