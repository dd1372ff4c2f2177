// "audio_send": writes the instrument's signal into the two channel buffers of
// the output bus that plays it. It overwrites them (it does not add), so of
// several sends bound to one bus the one processed last decides the content.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_audio_send : t_module {
    float sample_rate;   // Hz, not used
    int block_size;      // stored, not used
    float* left;         // the bus's left send buffer (1024 samples); null until attached
    float* right;        // the bus's right send buffer
    int on;              // 1 writes, 0 leaves the buffers as they are
};

// UI thread. Creation text: sample rate, block size, instance name; channels 1
// (one input copied to both buffers) or 2 (input 1 left, input 2 right); no
// outputs. Null for another channel count or when memory runs out.
t_module* create_audio_send(const char* text, int channels);
// The catalogue's entry points: "audio_out" (one input), "stereo_audio_out" (two).
t_module* create_audio_out(const char* text);
t_module* create_stereo_audio_out(const char* text);

extern const t_type_record audio_out_type;
extern const t_type_record stereo_audio_out_type;
