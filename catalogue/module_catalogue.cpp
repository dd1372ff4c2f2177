// The catalogue's families in the catalogue's order.
#include "catalogue/module_catalogue.h"

#include "catalogue/audio_io_types.h"
#include "catalogue/effect_types.h"
#include "catalogue/envelope_types.h"
#include "catalogue/filter_types.h"
#include "catalogue/gain_types.h"
#include "catalogue/generator_types.h"
#include "catalogue/level_types.h"
#include "catalogue/midi_types.h"
#include "catalogue/mixer_types.h"
#include "catalogue/portamento_types.h"
#include "catalogue/resonator_types.h"
#include "catalogue/routing_types.h"
#include "catalogue/sequencer_types.h"

void register_builtin_module_types(KYTTypeRepositoryFill& repository)
{
    register_generator_types(repository);
    register_resonator_types(repository);
    register_filter_types(repository);
    register_gain_types(repository);
    register_envelope_types(repository);
    register_portamento_types(repository);
    register_vca_types(repository);
    register_effect_types(repository);
    register_midi_types(repository);
    register_level_types(repository);   // level leads "Outputs"
    register_audio_io_types(repository);
    register_sequencer_types(repository);   // after the logic types, before the mixers
    register_mixer_types(repository);
    register_routing_types(repository);
}
