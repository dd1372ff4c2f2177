// The sequencer types against the independent pulse model: every level
// change of their outputs and (control voltage) every step output with its
// sample and position, for the five play modes, swing, glide, songs with
// loops and repeats, once in both modes, a reset through input 3, an
// external clock and the gates of the gate types. Blocks of any size give the
// samples of the tick slot.
#include "seq_scenarios.h"

#include "modular/audio_rand.h"
#include "catalogue/type_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

struct Played {
    std::vector<SeqChange> outputs[kSeqMaxOutputs];
    std::vector<SeqFire> fires;
};

t_module* (*creator(const char* type))(const char*)
{
    const t_type_record* r = module_type_find(type);
    return r ? r->create : nullptr;
}

// Input levels of the scenario at each sample.
class Inputs {
public:
    explicit Inputs(const SeqScenario& sc) : sc(sc) {}
    void at(int i)
    {
        for (int k = 0; k < 3; ++k)
            while (next[k] < sc.inputs[k].size() && sc.inputs[k][next[k]].sample == i)
                level[k] = sc.inputs[k][next[k]++].value;
    }
    float level[3] = {0.0f, 0.0f, 0.0f};

private:
    const SeqScenario& sc;
    size_t next[3] = {0, 0, 0};
};

void note(Played& p, const float* values, int n, int i)
{
    for (int k = 0; k < n; ++k)
        if (p.outputs[k].empty() || p.outputs[k].back().value != values[k])
            p.outputs[k].push_back(SeqChange{i, values[k]});
}

// block 0: the tick slot, sample by sample, with the step lights' posts taken
// as the step outputs; otherwise the process slot in blocks of that size.
Played play(const SeqScenario& sc, int block)
{
    audio_srand(1);
    SeqRig r(creator(sc.type));
    r.read_state(sc.state);
    const int outputs = sc.n_outputs;
    const bool lights = strncmp(sc.type, "sequencer_cv", 12) == 0;
    Inputs inputs(sc);
    Played p;
    if (block == 0) {
        for (int i = 0; i < sc.samples; ++i) {
            inputs.at(i);
            r.posts.Clear();
            r.tick(inputs.level[0], inputs.level[1], inputs.level[2]);
            float values[kSeqMaxOutputs];
            for (int k = 0; k < outputs; ++k)
                values[k] = r.out_now(k + 1);
            note(p, values, outputs, i);
            for (const auto& [code, value] : r.posts.Ints())
                if (lights && code >= 144 && code < 160 && value == 1)
                    p.fires.push_back(SeqFire{i, r.s->playing_pattern, code - 144});
        }
        return p;
    }
    for (int start = 0; start < sc.samples; start += block) {
        const int n = std::min(block, sc.samples - start);
        for (int j = 0; j < n; ++j) {
            inputs.at(start + j);
            for (int k = 0; k < 3; ++k)
                r.in(k + 1)[j] = inputs.level[k];
        }
        r.m->slots.process(r.m, n);
        for (int j = 0; j < n; ++j) {
            float values[kSeqMaxOutputs];
            for (int k = 0; k < outputs; ++k)
                values[k] = r.out(k + 1)[j];
            note(p, values, outputs, start + j);
        }
    }
    return p;
}

std::string show(const std::vector<SeqRun>& runs)
{
    std::string s;
    for (const SeqRun& r : runs)
        s += std::to_string(r.first) + ".." + std::to_string(r.last) + ":" + std::to_string(r.first_value) + "/" +
             std::to_string(r.last_value) + " ";
    return s;
}

TEST(SequencerModel, EveryOutputChangeAndStepOutputLandsOnThePredictedSample)
{
    for (const SeqScenario& sc : kSeqScenarios) {
        SCOPED_TRACE(sc.name);
        const Played p = play(sc, 0);

        const std::vector<SeqChange>& clock = p.outputs[0];
        ASSERT_EQ(static_cast<int>(clock.size()), sc.clock_changes);
        for (size_t k = 0; k + 1 < sc.clock.size(); ++k) {
            EXPECT_EQ(clock[k].sample, sc.clock[k].sample) << k;
            EXPECT_EQ(clock[k].value, sc.clock[k].value) << k;
        }
        EXPECT_EQ(clock.back().sample, sc.clock.back().sample);

        for (int k = 0; k + 1 < sc.n_outputs; ++k) {
            SCOPED_TRACE("output " + std::to_string(k + 2));
            const std::vector<SeqRun> runs = seq_runs(p.outputs[k + 1]);
            EXPECT_EQ(runs, sc.outputs[k]) << "got      " << show(runs) << "\nexpected " << show(sc.outputs[k]);
        }

        ASSERT_EQ(p.fires.size(), sc.fires.size());
        for (size_t k = 0; k < p.fires.size(); ++k) {
            EXPECT_EQ(p.fires[k].sample, sc.fires[k].sample) << k;
            EXPECT_EQ(p.fires[k].pattern, sc.fires[k].pattern) << k;
            EXPECT_EQ(p.fires[k].position, sc.fires[k].position) << k;
        }
    }
}

TEST(SequencerModel, BlocksOfAnySizeGiveTheSamplesOfTheTickSlot)
{
    for (const SeqScenario& sc : kSeqScenarios) {
        SCOPED_TRACE(sc.name);
        const Played ticks = play(sc, 0);
        for (int block : {1, 7, 64, 1024, 4096}) {
            SCOPED_TRACE(block);
            const Played blocks = play(sc, block);
            for (int k = 0; k < sc.n_outputs; ++k) {
                ASSERT_EQ(blocks.outputs[k].size(), ticks.outputs[k].size()) << k;
                for (size_t j = 0; j < ticks.outputs[k].size(); ++j) {
                    EXPECT_EQ(blocks.outputs[k][j].sample, ticks.outputs[k][j].sample);
                    EXPECT_EQ(blocks.outputs[k][j].value, ticks.outputs[k][j].value);
                }
            }
        }
    }
}

}  // namespace
