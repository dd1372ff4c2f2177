// The voltage-controlled envelopes "vadsr" and "vadar": adsr and adar whose
// segment times (and vadsr's sustain level and peak) are scaled per note by
// modulation inputs, sampled once when an attack starts: a time is divided,
// a level multiplied, by 2^((m - 0.5) depth). Input 1 is the gate (on above
// 0.1), output 1 the envelope. Each keeps the segment of both laws (straight
// or exponential, parameter 5); switching the law swaps the tick and process
// slots and the state carries over.
#pragma once
#include "modules/analog/envelope.h"

struct t_vadsr : t_module {
    float sample_rate;                      // Hz
    float attack, decay, sustain, release;  // seconds, level 0..1, seconds
    float attack_mod, decay_mod, sustain_mod, release_mod;   // doublings per unit of input
    // Fixed at the last attack start: the times and level in use, and the
    // attack's target.
    float eff_attack, eff_decay, eff_sustain, eff_release, peak;
    int state;          // t_envelope_state 1..4 (4 also at rest)
    int last_reported;  // the state the panel LEDs show
    t_envelope_linear linear;
    t_envelope_exponential exponential;
};

struct t_vadar : t_module {
    float sample_rate;           // Hz
    float attack, release;       // seconds
    float attack_mod, release_mod;
    float eff_attack, eff_release;
    int mode;           // 1: hold the peak while the gate is on (AR); 0: fall at once (AD)
    int state;          // 1 attack, 3 hold, 4 falling with the gate on, 5 falling or resting with it off
    int last_reported;
    t_envelope_linear linear;
    t_envelope_exponential exponential;
};

// UI thread. Creation text: sample rate, block size (not kept),
// attack s, decay s, sustain level, release s, instance name; 5 inputs (gate,
// attack, decay, sustain and release modulation), exponential law, at rest.
// Null when the text does not scan or memory runs out.
t_module* create_vadsr(const char* spec);
// UI thread. Creation text: sample rate, block size (not kept), attack
// s, release s, instance name; 3 inputs (gate, attack and release
// modulation), mode AD, exponential law, at rest.
t_module* create_vadar(const char* spec);

extern const t_type_record vadsr_type;
extern const t_type_record vadar_type;
