// Registration of the amplitude controls of the "Envelopes" category.
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. Registers "volume", "slider", "knob", "lin_gain", "gain",
// "gain2", "gain3" and "gain4", in this order, in the category "Envelopes"
// (created when missing). register_envelope_types calls it first. A type
// whose name is already registered is skipped.
void register_gain_types(KYTTypeRepositoryFill& repository);
// UI thread. Registers "vca" in "Envelopes"; register_envelope_types calls it
// last, after the envelope generators (and rms, pr, portamento once they exist).
void register_vca_types(KYTTypeRepositoryFill& repository);
