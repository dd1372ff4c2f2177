// The envelope modules "adsr" (attack, decay, sustain, release) and "adar"
// (attack, then release at once or after holding while the gate is on). Input
// 1 is the gate (on above 0.1), output 1 the envelope, 0..1. Each segment is a
// straight line or an exponential approach, chosen by parameter 5; the panel
// LEDs 10 + state show the current segment.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

// Segment states.
enum t_envelope_state : int {
    envelope_attack = 1,
    envelope_decay = 2,          // adsr only
    envelope_sustain = 3,        // adsr sustain, adar hold
    envelope_release = 4,
    envelope_release_low = 5,    // adar block operation: release after the gate was seen low
};

// Straight-line segment.
struct t_envelope_linear {
    float level;      // 0..1, the output while the linear operations run
    float target;
    float step;       // added per sample
    int remaining;    // samples left in the segment
};

// Exponential approach: y = target * a - y * (a - 1), a = 2 pi / samples.
struct t_envelope_exponential {
    float y;          // the output while the exponential operations run
    float target;
    float a_minus_1;
    float a;
    int remaining;    // samples left; at 0 the next visit sets y = target
};

struct t_adar : t_module {
    float sample_rate;       // fs, Hz
    float attack;            // seconds
    float release;           // seconds
    int hold;                // non-zero: hold at the peak while the gate is on (mode AR); 0: mode AD
    int state;               // t_envelope_state
    int last_reported;       // state shown on the panel
    t_envelope_linear linear;
    t_envelope_exponential exponential;
};

struct t_adsr : t_module {
    float sample_rate;       // fs, Hz
    float attack;            // seconds
    float decay;             // seconds
    float sustain;           // level 0..1
    float release;           // seconds
    int state;               // t_envelope_state (never 5)
    int last_reported;
    t_envelope_linear linear;
    t_envelope_exponential exponential;
};

// UI thread. Makes an "adar" from its creation text (sample rate, block size,
// not kept, attack s, release s, instance name); exponential segments, mode
// AD, silent. Null when the text does not scan or memory runs out.
t_module* create_adar(const char* spec);
// UI thread. Makes an "adsr" from its creation text (sample rate, block
// size, not kept, attack s, decay s, sustain level, release s, instance name);
// exponential segments, silent. Null when the text does not scan or memory runs out.
t_module* create_adsr(const char* spec);

extern const t_type_record adar_type;
extern const t_type_record adsr_type;
