// "pick_up": a magnetic pickup coil in front of a vibrating tine or string.
// The input is the displacement of the object; the output depends on it
// non-linearly through the pickup's vertical offset a and distance b.
// Model 0 outputs the change of flux through the coil, high-passed; model 1
// a voltage proportional to the object's velocity, shaped by the same
// geometry. Input 1 the displacement; output 1 the pickup signal.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_pick_up : t_module {
    float sample_rate;   // Hz; model 1 uses it
    float a;             // vertical offset (symmetry)
    float b;             // distance, above 0
    float b_squared;     // b b, kept with b
    float rest_flux;     // 1/(a^2 + b^2), kept with a and b
    float amp_in;        // linear input gain
    float amp_out;       // linear output gain
    float saturation;    // saved and reported only
    int model;           // 0 flux, 1 velocity
    float previous;      // model 0: previous flux; model 1: previous scaled input
    float highpass;      // output state of the model-0 high-pass
    float coefficient;   // 1/(1 + 439.6/rate), fixed at creation
};

// UI thread. Creation text: sample rate, block
// size, a, b, amp_in, amp_out, instance name. Null, after the report "error
// when creating module %s\n", for a short text, a rate below 1, values that
// are not finite or a distance b that is not above 0.
t_module* create_pick_up(const char* spec);

extern const t_type_record pick_up_type;
