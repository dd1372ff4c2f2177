// The built-in module types a developer tool can build instruments from:
// every family of the module catalogue that is part of this build.
#pragma once

class KYTTypeRepositoryFill;

// UI thread. Registers the families in the catalogue's category order.
void register_catalogue_families(KYTTypeRepositoryFill& repository);
