// The "flute_resonator" module (the catalogue's Flute): the jet drive blowing
// into a recorder-like bore of 13 sections and 12 tone holes whose keyholes
// follow the played note's fingering. Inputs: gate, driving pressure, pitch
// (1 per octave, 0 at note 60); output: 0.01 x the mouth pressure. Notes 60
// to 91 are played; others get no blowing pressure.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

// One note of the fingering table: the chimneys closed, in list order.
struct t_flute_fingering {
    int note;
    int n_closed;
    int closed[12];
    float pressure_scale;
    float delta_d;   // m
};
// Notes 60..91 in order.
extern const t_flute_fingering kFluteFingerings[32];

// UI thread. Creation text: sample rate, block size, name. Null, reported,
// on a bad text or when memory runs out.
t_module* create_flute_resonator(const char* text);

extern const t_type_record flute_resonator_type;
