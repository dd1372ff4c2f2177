// "panpot": spreads one signal over a left and a right output by an angle,
// optionally moved by a modulation input; the gains follow a cubic law and
// glide over 100 samples, recomputed once per 101 samples.
#pragma once
#include "modular/linear_ramp.h"
#include "modular/module.h"
#include "modular/type_record.h"

constexpr int kPanRamp = 100;       // samples of a gain glide
constexpr int kPanCountdown = 100;  // targets every kPanCountdown + 1 samples

struct t_panpot : t_module {
    float sample_rate;     // Hz, not used
    t_ramp left;           // left gain
    t_ramp right;          // right gain
    float angle;           // theta, 0 left .. 0.5 centre .. 1 right
    float depth;           // modulation depth d, 0..1
    int countdown;         // samples until the next target computation
};

// The pan gain law F(x) = 20.785267 x^3 - 31.177902 x^2 + 10.392633 x.
float panpot_gain_law(float x);

// UI thread. Creation text: sample rate, block size (not kept), angle,
// a fourth value (read, not used), instance name. Inputs 1 signal,
// 2 modulation; outputs 1 left, 2 right. Null when memory runs out.
t_module* create_panpot(const char* text);

extern const t_type_record panpot_type;
