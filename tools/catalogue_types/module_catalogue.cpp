// Registration of the catalogue's families, each when it is part of the build.
#include "tools/catalogue_types/module_catalogue.h"

#include "synth/kyt_type_repository.h"

#if __has_include("catalogue/generator_types.h")
#include "catalogue/generator_types.h"
#define CORV_HAVE_GENERATORS 1
#endif
#if __has_include("catalogue/filter_types.h")
#include "catalogue/filter_types.h"
#define CORV_HAVE_FILTERS 1
#endif
#if __has_include("catalogue/envelope_types.h")
#include "catalogue/envelope_types.h"
#define CORV_HAVE_ENVELOPES 1
#endif
#if __has_include("catalogue/gain_types.h")
#include "catalogue/gain_types.h"
#define CORV_HAVE_GAINS 1
#endif
#if __has_include("catalogue/midi_types.h")
#include "catalogue/midi_types.h"
#define CORV_HAVE_MIDI 1
#endif
#if __has_include("catalogue/audio_io_types.h")
#include "catalogue/audio_io_types.h"
#define CORV_HAVE_AUDIO_IO 1
#endif
#if __has_include("catalogue/level_types.h")
#include "catalogue/level_types.h"
#define CORV_HAVE_LEVELS 1
#endif
#if __has_include("catalogue/mixer_types.h")
#include "catalogue/mixer_types.h"
#define CORV_HAVE_MIXERS 1
#endif
#if __has_include("catalogue/routing_types.h")
#include "catalogue/routing_types.h"
#define CORV_HAVE_ROUTING 1
#endif

void register_catalogue_families([[maybe_unused]] KYTTypeRepositoryFill& repository)
{
#ifdef CORV_HAVE_GENERATORS
    register_generator_types(repository);
#endif
#ifdef CORV_HAVE_FILTERS
    register_filter_types(repository);
#endif
#ifdef CORV_HAVE_ENVELOPES
    register_envelope_types(repository);
#endif
#ifdef CORV_HAVE_GAINS
    register_gain_types(repository);
    register_vca_types(repository);
#endif
#ifdef CORV_HAVE_MIDI
    register_midi_types(&repository);
#endif
#ifdef CORV_HAVE_AUDIO_IO
    register_audio_io_types(&repository);
#endif
#ifdef CORV_HAVE_LEVELS
    register_level_types(repository);
#endif
#ifdef CORV_HAVE_MIXERS
    register_mixer_types(&repository);
#endif
#ifdef CORV_HAVE_ROUTING
    register_routing_types(&repository);
#endif
}
