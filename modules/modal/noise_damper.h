// "noise_damper": the noise of a piano damper. A key press (gate rising)
// gives a lift burst, a key release a fall burst when the damper comes back
// onto the string; the damper-hold input and the MIDI sustain pedal keep the
// damper up. `balance` shares the strength between the two bursts. Inputs:
// 1 gate (key), 2 damper hold, 3 stiffness modulation, 4 present and never
// read; output 1 white noise shaped by the bursts.
#pragma once
#include "modular/midi_state.h"
#include "modular/module.h"
#include "modular/position_law.h"
#include "modular/type_record.h"

#include <cstdint>

struct t_noise_damper : t_module {
    float sample_rate;    // Hz
    float log2_rate;      // log2(sample_rate)
    float strength;       // burst height (linear gain)
    float a1, b1;         // the two envelope stages
    float a2, b2;         // the two noise stages
    uint8_t previous_gate, previous_damper;   // input states of the previous sample
    uint8_t sounded;      // the key has been down since the last fall burst
    float cutoff;         // stiffness, Hz
    float s1, s2;         // envelope stage outputs
    float z1, z2;         // noise stage outputs
    int midi_channel;     // slot whose sustain pedal is watched; 16 the shared one
    t_midi_state* midi;   // attached by the engine, not owned
    // Share of the fall burst, 0..1: the linear position law
    // (modular/position_law.h) of row 3 "balance".
    LinearFloatLaw balance;
};

// UI thread. Creation text: sample rate, block size,
// cutoff in Hz, strength, instance name. Null, after the report "error when
// creating module %s\n", for a short text, a rate below 1 or values that are
// not finite.
t_module* create_noise_damper(const char* spec);

extern const t_type_record noise_damper_type;
