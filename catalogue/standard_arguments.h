// The pair of creator arguments most module types begin with: the engine
// puts its own sample rate and block size in their place when it builds a
// module.
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. Integer "Sampling Rate" 44100 (4000..44100) and integer
// "Buffer Size" 1024 (256..4096), neither set by the user.
void add_standard_pair(KYTModuleTypeFill* type);
