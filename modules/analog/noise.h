// The "noise" module: white noise, uniform in (-0.9, 0.9], from the C
// library generator. No inputs, no parameters, no state; output 1.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_noise : t_module {
    float sample_rate;   // Hz; kept, not used by the noise itself
};

// UI thread. Makes a "noise" from its creation text (sample rate, block size, not
// kept, instance name). Null when the text does not scan or memory runs out.
t_module* create_noise(const char* spec);

extern const t_type_record noise_type;
