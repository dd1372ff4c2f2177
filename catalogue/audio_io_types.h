// Catalogue family "In/Out" > "Inputs", and the audio sends and recorders of
// "Outputs":
// audio_in, stereo_audio_in, audio_out, stereo_audio_out, recorder and
// recorder2.
#pragma once
#include "synth/kyt_type_repository.h"

// UI thread. Registers the family into the sub-categories "Inputs" and
// "Outputs" of "In/Out" (created when missing); a type whose name is taken is
// skipped.
void register_audio_io_types(KYTTypeRepositoryFill& repository);
