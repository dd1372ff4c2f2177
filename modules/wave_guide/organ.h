// The "organ" module: a street pipe organ whose every note sounds a flue
// pipe of its own, driven by the jet drive. One instance plays one pipe at a
// time (polyphony comes from the voices); a note change starts the new pipe
// from silence. Inputs: gate, driving pressure, pitch; output: the note's
// output gain x the mouth pressure. Notes 36 to 96 sound.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

// The voicing of one pipe.
struct t_organ_pipe {
    int note;
    float radius, length;   // m
    float pressure_scale, output_gain;
    float jet_width, flue_labium_dist, delta_d;   // m
};
// Notes 36..96 in order.
extern const t_organ_pipe kOrganPipes[61];

// UI thread. Creation text: sample rate, block size, name. Null, reported,
// on a bad text or when memory runs out.
t_module* create_organ(const char* text);

extern const t_type_record organ_type;
