// Catalogue family "Effects": of its types, the tube reverb, the stereo panner,
// the sample and hold and the inverter (the other effect modules are not part
// of this build).
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. Fills the category "Effects", after "Envelopes" and before
// "In/Out".
void register_effect_types(KYTTypeRepositoryFill& repository);
