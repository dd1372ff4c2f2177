// Registration of the "Resonators" category: the physical models of
// vibrating objects.
#pragma once

class KYTTypeRepositoryFill;

// UI thread, once while the application initialises. Asks the repository for
// the category "Resonators" (created when missing) and registers, in the
// catalogue's order, the resonator types this build has: the hidden
// multi_mode engine, the struck string, beam, marimba, membrane and plate,
// the hidden bowed_multi_mode engine and the five bowed objects. A type whose
// name is already registered is skipped whole.
void register_resonator_types(KYTTypeRepositoryFill& repository);
