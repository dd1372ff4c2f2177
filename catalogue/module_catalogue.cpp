// The catalogue driver: the categories in the catalogue's order. "Default"
// and "Resonators" are the driver's own registrations; every other category
// has its category function (named after it), which calls the family
// functions of its types in the category's order.
#include "catalogue/module_catalogue.h"

#include "catalogue/effect_types.h"
#include "catalogue/envelope_types.h"
#include "catalogue/filter_types.h"
#include "catalogue/generator_types.h"
#include "catalogue/in_out_category.h"
#include "catalogue/logic_types.h"
#include "catalogue/mixer_types.h"
#include "catalogue/resonator_types.h"
#include "catalogue/routing_types.h"
#include "catalogue/sequencer_types.h"
#include "synth/kyt_type_repository.h"

namespace {

// "Default": the untyped helpers of the builder (mover, mult, audio_send)
// register here, in that order, as their entries are written.
void register_default_types(KYTTypeRepositoryFill& repository)
{
    repository.GetCategory("Default");
}

}  // namespace

void register_builtin_module_types(KYTTypeRepositoryFill& repository)
{
    register_default_types(repository);
    register_generator_types(repository);
    register_resonator_types(repository);   // "Resonators", after the generators
    register_filter_types(repository);
    register_envelope_types(repository);
    register_effect_types(repository);
    register_in_out_types(repository);
    register_logic_types(repository);
    register_sequencer_types(repository);
    register_mixer_types(repository);
    register_routing_types(repository);
}
