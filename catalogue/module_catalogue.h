// The built-in module types: every catalogue family, in the catalogue's order
// of categories. What a program calls once at start-up to fill its
// module-type repository.
#pragma once

class KYTTypeRepositoryFill;

// UI thread. Registers every family in the catalogue's category order:
// Generators, Filters, Envelopes (gains, envelopes, portamento, vca),
// Effects, In/Out (MIDI, inputs, outputs), Mixers, Routing. A type whose name
// is registered already is skipped, so a second call changes nothing.
void register_builtin_module_types(KYTTypeRepositoryFill& repository);
