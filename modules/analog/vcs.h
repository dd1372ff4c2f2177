// The "vcs" module: a sine oscillator read without interpolation from a
// process-wide table of 4096 sines. Coarse, fine and range set the base
// pitch; input 1 moves it in octaves (scaled by pitch_mod1), input 2 adds a
// frequency deviation of pitch_mod2 * 0.001 Hz per unit. Output 1: the sine.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

constexpr int kVcsTableSize = 4096;
constexpr int kVcsStepInterval = 201;   // samples between frequency steps within a block

struct t_vcs : t_module {
    float sample_rate;   // Hz
    float coarse;        // octaves above 1 Hz
    float fine;          // octaves
    float pitch;         // coarse + fine + log2(range), octaves above 1 Hz
    float range;         // 0.5 or a whole multiplier 1..25
    float pitch_mod1;    // octaves per unit of input 1
    float pitch_mod2;    // 0.001 Hz per unit of input 2
    float phase;         // table position, 0 <= phase < 4096
    float increment;     // table entries per sample since the last frequency step
};

// Any thread. The shared table, entry i = sinf(i * 0.0015339808f): filled
// once per process (std::call_once) and never written again.
const float* vcs_sine_table();

// Any thread. Brings a phase into [0, 4096): one floor whatever its size, so
// that neither a huge nor an infinite value loops; a value that rounds to
// 4096 (a tiny negative phase plus 4096) or is not finite gives 0. Shared by
// the table oscillators (vcs, tone_wheel).
float wrap_table_phase(float phase);

// UI thread. Creation text: rate, block (not kept), instance name. Null for a
// text without them or when memory runs out.
t_module* create_vcs(const char* text);
extern const t_type_record vcs_type;
