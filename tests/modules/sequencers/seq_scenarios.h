// The scenarios of the independent pulse model (sequencer_model.py): the
// state text each starts from, its inputs and what the model predicts.
#pragma once
#include "sequencer_rig.h"

#include <vector>

constexpr int kSeqMaxOutputs = 7;

struct SeqScenario {
    const char* name;
    const char* type;           // the sequencer's type name
    int n_outputs;              // outputs the model predicts: 1..3 and the type's own
    const char* state;          // the sequencer's state block, "}" included
    const char* source_state;   // a second sequencer whose output 4 drives input 3; null
    int samples;
    std::vector<SeqChange> inputs[3];   // level changes of inputs 1..3 (all start at 0)
    int clock_changes;                  // changes of output 1 in all
    std::vector<SeqChange> clock;       // its first 64 changes and its last
    std::vector<SeqRun> outputs[kSeqMaxOutputs - 1];   // outputs 2..n_outputs as runs of changes
    std::vector<SeqFire> fires;         // control voltage: every step output (sample, pattern, position)
    bool rendered;                      // also rendered through corv-render (no input lists)
};

#include "sequencer_model.inc"

// Folds level changes into runs of consecutive samples.
inline std::vector<SeqRun> seq_runs(const std::vector<SeqChange>& changes)
{
    std::vector<SeqRun> out;
    for (const SeqChange& c : changes) {
        if (!out.empty() && out.back().last == c.sample - 1) {
            out.back().last = c.sample;
            out.back().last_value = c.value;
        } else {
            out.push_back(SeqRun{c.sample, c.sample, c.value, c.value});
        }
    }
    return out;
}
