// Catalogue families "In/Out" > "Inlets" and "Outlets": inlet_1 to inlet_12
// and outlet_1 to outlet_12, the ports of a sub-patch. They have no creator;
// the builder recognises them by their inlet-type and outlet-type flags.
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. Registers inlet_1 .. inlet_12 into "Inlets", then outlet_1 ..
// outlet_12 into "Outlets" (created when missing); a type whose name is taken
// is skipped.
void register_sub_patch_types(KYTTypeRepositoryFill& repository);
