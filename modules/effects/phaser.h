// "phaser": four first-order all-pass stages in series with feedback, their
// frequency swept exponentially by the effect LFO or an external signal on
// input 2, mixed with the input; an on switch crossfades to the dry input.
// Its settings are position laws its rows serve (served_law_row,
// modules/module_support.h).
#pragma once
#include "modular/position_law.h"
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
    LinearIntLaw on_off;            // 0xFFFF, 0..1
    LinearSmoothLaw modulation;      // 3, 0..4 octaves of sweep
    LinearSmoothLaw depth;           // 4, 0..1 wet share
    LinearIntLaw inverter;           // 6, 0..1: sweep against the LFO
    LinearSmoothLaw feedback;        // 2, 0..0.9921875
    ExponentialFloatLaw frequency;         // 1, 32..4096 Hz
    LinearIntLaw sync_index;         // 7, 0..24: 0 internal clock
    ExponentialFloatLaw speed;       // 8, 9..360 BPM
    LinearIntLaw external_lfo;       // 9, 0..1: input 2 sweeps
    t_tempo_clock clock;
    t_ramp mix;              // effect share of the on/off crossfade, over 0.1 s
    unsigned char active;    // 1 while switched on
    unsigned char fading;    // 1 while the crossfade runs
};

// The four all-pass stages with feedback, one sample: chain = x + feedback
// o4 + guard, then each stage c (its input - its last output) + its last
// input. Returns stage 4's output. x1 is the chain's last input, o1..o4 the
// stages' last outputs.
struct t_phaser_stages {
    float x1, o1, o2, o3, o4;
};
inline float phaser_stages_step(t_phaser_stages& s, float x, float feedback, float guard, float c)
{
    const float chain = x + feedback * s.o4 + guard;
    const float y1 = c * (chain - s.o1) + s.x1;
    const float y2 = c * (y1 - s.o2) + s.o1;
    const float y3 = c * (y2 - s.o3) + s.o2;
    const float y4 = c * (y3 - s.o4) + s.o3;
    s = {chain, y1, y2, y3, y4};
    return y4;
}

// UI thread. Creation text: rate, block, frequency (Hz),
// feedback, modulation, depth, name. Null (reported) when memory runs out.
t_module* create_phaser(const char* text);
extern const t_type_record phaser_type;
