// The control-voltage sequencers: one voltage per step, with an optional
// glide toward the next step. "sequencer_cv_s" has songs, "sequencer_cv"
// plays patterns only. Inputs 1..3 clock, run gate, reset; outputs 1..3
// clock, run, reset pulse, 4 the step voltage ("sequencer_cv" has a fifth
// output slot that is never written).
#pragma once
#include "modular/type_record.h"
#include "modules/sequencers/step_sequencer.h"

constexpr int kCvStepInitial = 64;   // 0 V
constexpr int kCvStepMax = 127;

// Panel codes of the pattern editor (d = step 0..15 of the edited pattern).
enum t_cv_code : int {
    cv_code_step_light = 144,   // + d, answers 0; switched with PostInt
    cv_code_step_value = 160,   // + d
    cv_code_smooth = 10004,
};

struct t_cv_sequencer : t_step_sequencer {
    int steps[kSeqPatterns][kSeqSteps];   // 0..127; the voltage is x / 64 - 1
    float glide_value;                    // V, the gliding voltage
    float glide_target;                   // V
    float glide_step;                     // V added per sample
    int glide_samples;                    // samples of glide left
    float step_seconds;                   // s, one step at the set tempo: 15 / tempo
};

struct t_cv_sequencer_s : t_cv_sequencer {
    t_seq_song song_storage[kSeqSongs];
};

extern const t_type_record sequencer_cv_s_type;
extern const t_type_record sequencer_cv_type;

// UI thread. Creation text: sample rate (finite, > 0), block size (not used),
// instance name. Null when refused or out of memory.
t_module* create_sequencer_cv_s(const char* spec);
t_module* create_sequencer_cv(const char* spec);

// Any thread. The voltage of step value x: x / 64 - 1.
inline float cv_step_voltage(int x)
{
    return static_cast<float>(x) / 64.0f - 1.0f;
}
