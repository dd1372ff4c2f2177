// "phaser": four first-order all-pass stages in series with feedback, their
// frequency swept exponentially by the effect LFO or an external signal on
// input 2, mixed with the input; an on switch crossfades to the dry input.
// Its settings are registered parameter objects served by the engine's
// parameter-list message handler, state writer and reader.
#pragma once
#include "modular/parameter.h"
#include "modular/type_record.h"
#include "modular/linear_ramp.h"
#include "modules/tempo_sync.h"

struct t_phaser : t_module {
    float sample_rate;       // Hz
    t_ramp base;             // rate / (8 * frequency), 100 steps of 10 samples
    float coefficient;       // all-pass coefficient (1 - G) / (1 + G)
    float last_input;        // the chain's last input
    float last_output[4];    // each stage's last output
    int control_countdown;   // samples to the next coefficient, 1..10
    LinearIntParameter on_off;       // 0xFFFF, 0..1
    SmoothParameter modulation;      // 3, 0..4 octaves of sweep
    SmoothParameter depth;           // 4, 0..1 wet share
    LinearIntParameter inverter;     // 6, 0..1: sweep against the LFO
    SmoothParameter feedback;        // 2, 0..0.9921875
    ExponentialFloatParameter frequency;   // 1, 32..4096 Hz
    LinearIntParameter sync_index;   // 7, 0..24: 0 internal clock
    ExponentialFloatParameter speed; // 8, 9..360 BPM
    LinearIntParameter external_lfo; // 9, 0..1: input 2 sweeps
    t_tempo_clock clock;
    t_ramp mix;              // effect share of the on/off crossfade, over 0.1 s
    unsigned char active;    // 1 while switched on
    unsigned char fading;    // 1 while the crossfade runs
};

// UI thread. "%f %d %f %f %f %f %63s": rate, block, frequency (Hz),
// feedback, modulation, depth, name. Null (reported) when memory runs out.
t_module* create_phaser(const char* text);
extern const t_type_record phaser_type;
