// The dual-gate sequencers: two gates per step, each switched on or off and
// started at its own delay inside the step (0 to 127/128 of its 60 pulses,
// swing added on odd positions), each 30 pulses long from its fire.
// "sequencer_dg_s" has songs, "sequencer_dg" plays patterns only. Inputs 1..3
// clock, run gate, reset; outputs 1..3 clock, run, reset pulse, 4 the first
// gate, 5 the second.
#pragma once
#include "modular/type_record.h"
#include "modules/sequencers/step_sequencer.h"

constexpr int kDgGatePulses = 30;          // a gate lasts this many pulses from its fire
constexpr float kDgDelayMax = 127.0f / 128.0f;

// Panel codes of the pattern editor (s = step 0..15 of the edited pattern).
enum t_dg_code : int {
    dg_code_gate_a = 176,    // + s
    dg_code_gate_b = 192,    // + s
    dg_code_delay_a = 208,   // + s, position 0..127 = delay * 128
    dg_code_delay_b = 224,   // + s
};

struct t_dual_gate_step {
    int gate_a;      // 1: the first gate fires in this step; other values: it does not
    int gate_b;
    float delay_a;   // 0..127/128 of the step's 60 pulses
    float delay_b;
};

// One gate's timer and output.
struct t_dg_gate {
    float count;    // pulses since the gate last fired
    float length;   // pulses it stays high
    float out;      // 0.0 or 1.0
};

struct t_dg_sequencer : t_step_sequencer {
    t_dual_gate_step steps[kSeqPatterns][kSeqSteps];
    t_dg_gate gates[2];   // first and second gate
};

struct t_dg_sequencer_s : t_dg_sequencer {
    t_seq_song song_storage[kSeqSongs];
};

extern const t_type_record sequencer_dg_s_type;
extern const t_type_record sequencer_dg_type;

// UI thread. Creation text: sample rate (finite, > 0), block size (not used),
// instance name. Null when refused or out of memory.
t_module* create_sequencer_dg_s(const char* spec);
t_module* create_sequencer_dg(const char* spec);
