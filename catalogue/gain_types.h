// Registration of the amplitude controls of the "Envelopes" category.
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. Registers "volume", "slider", "knob", "lin_gain", "gain",
// "gain2", "gain3" and "gain4", in this order, in the category "Envelopes"
// (created when missing). Called before register_envelope_types. A type
// whose name is already registered is skipped.
void register_gain_types(KYTTypeRepositoryFill& repository);
// UI thread. Registers "vca" in "Envelopes"; called last for the category,
// after the envelope generators, rms, pr and portamento.
void register_vca_types(KYTTypeRepositoryFill& repository);
