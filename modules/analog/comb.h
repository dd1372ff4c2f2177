// "comb": a tuned feedback comb filter. One line whose length is a period of
// a pitch (coarse, fine, octave range), modulated exponentially by two
// control inputs; unlike glide_read it jumps to a new integer delay at once.
#pragma once
#include "modular/type_record.h"
#include "modules/effects/effect_line.h"


struct t_comb : t_module {
    const t_quadratic_rows* rows;
    float sample_rate;     // Hz
    float coarse;          // log2 of the base frequency in Hz; 8 (256 Hz)
    float fine;            // octaves, -0.25..+0.245
    int range;             // whole octaves, -2..+2 from messages
    float power;           // coarse + fine + range: log2 of the comb frequency
    float sample_fdelay;   // samples: rate / 2^power - 0.5
    int int_delay;         // integer delay of the last sample, 0..kEffectMaxDelay
    int frac_index;        // its row, 0..63
    int write_position;    // 0..8191
    int read_position;     // 0..8191
    float feedback;        // (v/127)^0.125: 1 at the top position
    float modulation1;     // octaves per unit of input 2
    float modulation2;     // octaves per unit of input 3
    float c0, c1, c2;      // weights of row frac_index
    float h0, h1;          // the newest and second newest sample read
    float line[kEffectLineSize];
};

// UI thread. Creation text: rate, block, name. A new comb sits at 256 Hz.
t_module* create_comb(const char* text);
extern const t_type_record comb_type;

// Audio thread. The loop behind the process slot.
void comb_run(t_comb* c, const float* in, const float* mod1, const float* mod2, float* out, int n);
