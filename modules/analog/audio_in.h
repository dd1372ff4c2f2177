// "audio_in" and "stereo_audio_in": captured host or device input brought into
// the patch from the block's audio input source.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

class AudioInSource;

struct t_audio_in : t_module {
    float sample_rate;        // Hz, not used
    int block_size;           // stored, not used
    const float* cursor;      // into the source's captured samples; null
    AudioInSource* source;    // the current block's source; null without one
};

// UI thread. Each reads its creation text: sample rate, block size, instance name.
// "audio_in" has one output, "stereo_audio_in" two. Null when memory runs out.
//
// The synth attaches the source (kind 2) only for blocks that have one, and
// the block's host data (kind 3) before every block, ahead of the source: the
// input modules take kind 3 as the start of a block and forget the previous
// block's source there, so a block without a source gives zeros instead of
// reads from a stale source.
t_module* create_audio_in(const char* text);
t_module* create_stereo_audio_in(const char* text);

extern const t_type_record audio_in_type;
extern const t_type_record stereo_audio_in_type;
