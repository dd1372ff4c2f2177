// "noise_mallet": a mallet strike (no contact delay, a two-stage pulse)
// whose pulse is multiplied by a fresh random factor in [1, 2) on every
// sample: the noisy part of an impact. Inputs: 1 gate, 2 stiffness
// modulation, 3 strength modulation; output 1 the force.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_noise_mallet : t_module {
    float sample_rate;   // Hz
    float log2_rate;     // log2(sample_rate)
    float strength;      // impulse height
    float mod1, mod2;    // depths of inputs 2 and 3
    float a, b;          // gain and feedback of both pulse stages
    int trigger;         // message 3: the next block's first sample is an edge
    int gate;            // 1 while the gate input is held above 0.1
    float cutoff;        // stiffness: base corner, Hz
    float s1, s2;        // stage outputs
};

// UI thread. Creation text: sample rate, block size,
// cutoff in Hz, strength, instance name. Null, after the report "error when
// creating module %s\n", for a short text, a rate below 1 or values that are
// not finite.
t_module* create_noise_mallet(const char* spec);

extern const t_type_record noise_mallet_type;

constexpr double kNoiseMalletScale = 4.656612873077393e-10;   // 2^-31

// The random factor of a draw r (0 .. 2^31 - 1): r 2^-31 + 1, in [1, 2).
inline double noise_mallet_factor(int32_t r)
{
    return static_cast<double>(r) * kNoiseMalletScale + 1.0;
}
