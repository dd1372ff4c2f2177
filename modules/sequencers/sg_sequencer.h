// The single-gate sequencers: one gate per step, half a step long (30
// pulses). "sequencer_sg_s" has songs, "sequencer_sg" plays patterns only.
// Inputs 1..3 clock, run gate, reset; outputs 1..3 clock, run, reset pulse,
// 4 the gate (1.0 or 0.0).
#pragma once
#include "modular/type_record.h"
#include "modules/sequencers/step_sequencer.h"

constexpr int kSgGatePulses = 30;   // a gate lasts this many pulses from its fire

// Panel codes of the step buttons (d = step 0..15 of the edited pattern).
enum t_sg_code : int {
    sg_code_step = 96,   // + d
};

struct t_sg_sequencer : t_step_sequencer {
    int steps[kSeqPatterns][kSeqSteps];   // a step is on when it is 1; other values keep silent
};

struct t_sg_sequencer_s : t_sg_sequencer {
    t_seq_song song_storage[kSeqSongs];
};

extern const t_type_record sequencer_sg_s_type;
extern const t_type_record sequencer_sg_type;

// UI thread. Creation text: sample rate (finite, > 0), block size (not used),
// instance name. Null when refused or out of memory.
t_module* create_sequencer_sg_s(const char* spec);
t_module* create_sequencer_sg(const char* spec);
