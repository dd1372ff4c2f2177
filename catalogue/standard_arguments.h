// Creator arguments that many module types share.
#pragma once
#include "synth/kyt_type_repository.h"

namespace catalogue {

// The pair most types begin their argument list with; the engine puts its own
// sample rate and block size in their place when it creates a module.
inline void add_standard_pair(KYTModuleTypeFill* type)
{
    type->AddIntArgument("Sampling Rate", 44100, 4000, 44100, false);
    type->AddIntArgument("Buffer Size", 1024, 256, 4096, false);
}

}  // namespace catalogue
