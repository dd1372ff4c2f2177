// Two fixed-setting filters: "sbandpass2", a two-pole band-pass whose centre
// and damping are set once at creation (it ignores messages and only reports
// its two settings), and "rms", a level follower: a one-pole low-pass of the
// rectified input (a smoothed mean of |x|, despite the name). One input, one
// output each; no state text.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_sbandpass2 : t_module {
    float sample_rate;   // Hz
    float centre_hz;     // from the creation text
    float omega;         // centre w, radians per sample
    float damping;       // d, as given
    float b0, a1, a2;
    float y1, y2;        // previous outputs
    float x1;            // previous input
};

struct t_rms : t_module {
    float sample_rate;   // Hz
    float a;             // input gain 2 pi corner / rate
    float b;             // a - 1
    float y;             // the level
};

// UI thread. Creation text: sample rate, block size (not kept), centre
// in Hz, damping d, instance name. Null when the text does not scan, the rate
// is not above 0, a value is not finite or memory runs out.
t_module* create_sbandpass2(const char* spec);
// UI thread. Creation text: sample rate, block size (not kept), corner in
// Hz, instance name. A corner at or above rate / pi (where the follower grows
// without bound) is held just below it. Null as create_sbandpass2.
t_module* create_rms(const char* spec);

extern const t_type_record sbandpass2_type;
extern const t_type_record rms_type;
