// Catalogue family "Routing": selector2 to selector4 (create_selector) and the
// switches on_off to on_off4.
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. Registers the family into the category "Routing" (created when
// missing); a type whose name is taken is skipped.
void register_routing_types(KYTTypeRepositoryFill& repository);
