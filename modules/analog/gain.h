// Square-law gains "gain", "gain2", "gain3", "gain4" (one to four channels,
// each with its own 4000-sample gain ramp and a unity command) and the
// linear-law "lin_gain" between two bounds.
#pragma once
#include "modular/module.h"
#include "modular/linear_ramp.h"
#include "modular/type_record.h"

constexpr int kGainRampLength = 4000;
constexpr int kGainMaxChannels = 4;

struct t_gain : t_module {
    float fs;                        // sample rate, Hz
    t_ramp ramp[kGainMaxChannels];   // channel 1 first; gain 0..2 (position 127 gives 2)
    int channels;                    // 1..4: inputs and outputs
};

struct t_lin_gain : t_module {
    float fs;            // sample rate, Hz
    float scale;         // one 128th of hi - lo
    float offset;        // lo
    float ratio;         // 0..1, stored, saved and reported only
    float granularity;   // 0..1, likewise
    t_ramp ramp;         // the gain; starts at 0, not at lo
};

// UI thread. Creation text: sample rate, block size, the "Smooth" flag
// (optional: an older text leaves it out) and instance name. The flag is
// read and not used: the gain always ramps. Null when memory runs out
// or the sample rate is not above 0.
t_module* create_gain(const char* spec);
t_module* create_gain2(const char* spec);
t_module* create_gain3(const char* spec);
t_module* create_gain4(const char* spec);
// UI thread. Creation text: sample rate, block size, lower bound lo,
// upper bound hi, instance name (missing bounds: 0 and 1). Null when memory
// runs out, the sample rate is not above 0 or a bound is not finite.
t_module* create_lin_gain(const char* spec);

extern const t_type_record gain_type;
extern const t_type_record gain2_type;
extern const t_type_record gain3_type;
extern const t_type_record gain4_type;
extern const t_type_record lin_gain_type;
