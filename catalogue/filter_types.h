// Registration of the "Filters" category.
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. Registers the fixed filters "bandpass2", "lowpass1", "lowpass2"
// and "highpass1" in the category "Filters" (created when missing), in the
// catalogue's order. A type whose name is already registered is skipped.
void register_filter_types(KYTTypeRepositoryFill& repository);
