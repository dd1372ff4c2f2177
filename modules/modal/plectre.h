// "plectre": the force of a plectrum or finger plucking a string. A rising
// gate starts a pluck: the force grows toward a target until it passes 80 %
// of it, then the plectrum slips off and the force drops to 0 at once.
// Inputs: 1 gate, 2 stiffness modulation, 3 inverse stiffness modulation,
// 4 strength modulation; output 1 the force.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_plectre : t_module {
    float sample_rate;      // Hz
    float cutoff;           // stiffness, Hz
    float strength;         // target force before modulation
    float mod1, mod2, mod3; // depths of inputs 2, 3 and 4
    int trigger;            // message 3: the next block's first sample is an edge
    int phase;              // 0 idle, 1 pressing, 2 slipped off with the gate still high
    float step;             // approach rate b of the current pluck
    float step_minus_one;   // c = b - 1
    float target;           // target force d of the current pluck
    float force;            // current output y
};

// UI thread. Creation text: sample rate, block size,
// cutoff in Hz, strength, instance name. Null, after the report "error when
// creating module %s\n", for a short text, a rate below 1 or values that are
// not finite.
t_module* create_plectre(const char* spec);

extern const t_type_record plectre_type;

// The laws of messages 1 (cutoff) and 4..6 (modulation depths), for tests.
float plectre_cutoff_law(float v);
float plectre_depth_law(float v);     // mod1, mod2
float plectre_strength_depth_law(float v);   // mod3
