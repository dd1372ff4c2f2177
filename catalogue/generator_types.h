// Registration of the "Generators" category: the sources that start a
// patch's signals.
#pragma once

class KYTTypeRepositoryFill;

// UI thread, once while the application initialises. Asks the repository for
// the category "Generators" (created when missing) and registers, in the
// catalogue's order, the generator types whose modules this build has:
// constant, lfo, plectre, noise_mallet, mallet, noise_damper (hidden), vco,
// noise, player. A type whose name is already registered
// is skipped whole, so a second call adds and changes nothing.
void register_generator_types(KYTTypeRepositoryFill& repository);
