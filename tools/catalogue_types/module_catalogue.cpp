// Registration of the catalogue's families, each when it is part of the build
// (CMakeLists.txt defines CORV_HAVE_<family> for the headers it finds).
#include "tools/catalogue_types/module_catalogue.h"

#include "synth/kyt_type_repository.h"

#ifdef CORV_HAVE_GENERATORS
#include "catalogue/generator_types.h"
#endif
#ifdef CORV_HAVE_FILTERS
#include "catalogue/filter_types.h"
#endif
#ifdef CORV_HAVE_GAINS
#include "catalogue/gain_types.h"
#endif
#ifdef CORV_HAVE_ENVELOPES
#include "catalogue/envelope_types.h"
#endif
#ifdef CORV_HAVE_PORTAMENTO
#include "catalogue/portamento_types.h"
#endif
#ifdef CORV_HAVE_EFFECTS
#include "catalogue/effect_types.h"
#endif
#ifdef CORV_HAVE_MIDI
#include "catalogue/midi_types.h"
#endif
#ifdef CORV_HAVE_AUDIO_IO
#include "catalogue/audio_io_types.h"
#endif
#ifdef CORV_HAVE_LEVELS
#include "catalogue/level_types.h"
#endif
#ifdef CORV_HAVE_MIXERS
#include "catalogue/mixer_types.h"
#endif
#ifdef CORV_HAVE_ROUTING
#include "catalogue/routing_types.h"
#endif

// In the catalogue's order of categories: Generators, Filters, Envelopes
// (gains, envelopes, portamento, vca), Effects, In/Out (MIDI, inputs, outputs),
// Mixers, Routing.
void register_catalogue_families([[maybe_unused]] KYTTypeRepositoryFill& repository)
{
#ifdef CORV_HAVE_GENERATORS
    register_generator_types(repository);
#endif
#ifdef CORV_HAVE_FILTERS
    register_filter_types(repository);
#endif
#ifdef CORV_HAVE_GAINS
    register_gain_types(repository);
#endif
#ifdef CORV_HAVE_ENVELOPES
    register_envelope_types(repository);
#endif
#ifdef CORV_HAVE_PORTAMENTO
    register_portamento_types(repository);
#endif
#ifdef CORV_HAVE_GAINS
    register_vca_types(repository);
#endif
#ifdef CORV_HAVE_EFFECTS
    register_effect_types(repository);
#endif
#ifdef CORV_HAVE_MIDI
    register_midi_types(repository);
#endif
#ifdef CORV_HAVE_LEVELS
    register_level_types(repository);   // level leads "Outputs"
#endif
#ifdef CORV_HAVE_AUDIO_IO
    register_audio_io_types(repository);
#endif
#ifdef CORV_HAVE_MIXERS
    register_mixer_types(repository);
#endif
#ifdef CORV_HAVE_ROUTING
    register_routing_types(repository);
#endif
}
