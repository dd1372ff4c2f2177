// Catalogue family "Mixers": plus, mix2 to mix5 and polymixer, all built by
// create_plus.
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. Registers the family into the category "Mixers" (created when
// missing); a type whose name is taken is skipped.
void register_mixer_types(KYTTypeRepositoryFill& repository);
