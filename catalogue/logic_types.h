// Catalogue category "Logic": not, and, nand, or, nor, xor, less, toggle.
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. Registers the family into the category "Logic" (created when
// missing), after "In/Out"; a type whose name is taken is skipped.
void register_logic_types(KYTTypeRepositoryFill& repository);
