// "shifter": pitch shifting in the manner of a rotating two-head tape delay.
// Two taps one window apart drift through a history of the input; a linear
// crossfade hides the jump when the drift passes the window, and the window
// is one period of the pitch input 2 announces.
#pragma once
#include "modular/type_record.h"
#include "modules/effects/effect_line.h"

constexpr float kShifterMinWindow = 3.0f;      // samples
// Both taps (the drift plus up to two windows and the two older samples
// read) stay inside the history.
constexpr float kShifterMaxWindow = 4094.0f;

struct t_shifter : t_module {
    const t_quadratic_rows* rows;   // the weights at x = i/64 + 0.5
    float sample_rate;     // Hz
    float coarse;          // octaves
    float fine;            // octaves
    int range;             // whole octaves, -2..+2 from the selector
    float total;           // coarse + fine + range
    float modulation1;     // octaves per unit of input 3
    float modulation2;     // octaves per unit of input 4
    float drift;           // common delay of the taps, 0..window samples
    int write_position;    // 0..8191
    float buffer[kEffectLineSize];
};

// UI thread. Creation text: rate, block, name. No shift, empty history.
t_module* create_shifter(const char* text);
extern const t_type_record shifter_type;

// Audio thread. The loop behind the process slot: audio, pitch estimate
// (volts per octave, 0 at middle C), modulation 1 and 2.
void shifter_run(t_shifter* s, const float* in, const float* pitch, const float* mod1, const float* mod2, float* out,
                 int n);
