// "portamento": a one-pole integrator that smooths a control signal (usually a
// keyboard's pitch) so that jumps glide; the glide time is constant or grows
// with the square root of the jump, optionally only while playing legato.
#pragma once
#include "modular/module.h"
#include "modular/position_law.h"
#include "modular/type_record.h"

#include <cstdint>

constexpr int kPortamentoLegatoRelease = 100;         // samples of legato gate low before jumps are taken at once
constexpr int kPortamentoLegatoReleaseAlways = 150;   // the same in constant-time mode with on_off 1

struct t_portamento : t_module {
    float sample_rate;          // fs, Hz
    float time;                 // s, glide time constant
    uint8_t legato;             // glide only while the legato gate is held
    int prop_cst;               // 1: constant time; 0: time grows with sqrt(jump)
    LinearIntLaw on_off;  // index 1, 0..1: 1 glides always, 0 only while the gate is on
    float a;                    // one-pole coefficient, 0 < a <= 1
    float b;                    // a - 1
    float y;                    // previous output
    float previous_input;       // last input sample
    float jump;                 // size of the last input jump (absolute)
    int legato_counter;         // samples since the legato gate went low
};

// UI thread. Creation text: sample rate, block size (not kept), glide time
// (s), instance name. Inputs 1 gate (on above 0.1), 2 signal, 3 legato gate;
// output 1 the smoothed signal. Null when memory runs out.
t_module* create_portamento(const char* text);

extern const t_type_record portamento_type;
