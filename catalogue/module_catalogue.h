// The built-in module types: the catalogue driver and its category order.
// What a program calls once at start-up to fill its module-type repository.
#pragma once

class KYTTypeRepositoryFill;

// UI thread, once while the application initialises, into an empty
// repository. Registers every category in this order: "Default" and its
// types, "Generators" (register_generator_types), "Resonators" and its types,
// then register_filter_types, register_envelope_types,
// register_effect_types, register_in_out_types, register_logic_types,
// register_sequencer_types, register_mixer_types and register_routing_types.
// A type whose name is registered already is skipped whole, so a second call
// changes nothing.
void register_builtin_module_types(KYTTypeRepositoryFill& repository);
