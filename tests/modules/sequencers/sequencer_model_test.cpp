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
#include <climits>
#include <cstring>
#include <map>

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

// Input levels of the scenario at each sample. The loops below run for
// millions of samples in a build without optimisation: a sample with no
// change costs a compare here, as one with no new output level does in
// Recorder.
class Inputs {
public:
    explicit Inputs(const SeqScenario& sc) : sc(sc) {}
    void at(int i)
    {
        if (i < soonest)
            return;
        soonest = INT_MAX;
        for (int k = 0; k < 3; ++k) {
            const std::vector<SeqChange>& changes = sc.inputs[k];
            while (next[k] < changes.size() && changes[next[k]].sample == i)
                level[k] = changes[next[k]++].value;
            if (next[k] < changes.size())
                soonest = std::min(soonest, changes[next[k]].sample);
        }
    }
    // The levels of samples from..to - 1 into in[0..2]; to is at most the
    // next sample with a change after from.
    int fill(float* const in[3], int offset, int from, int to)
    {
        at(from);
        const int end = std::max(from + 1, std::min(to, soonest));
        for (int k = 0; k < 3; ++k)
            std::fill(in[k] + (from - offset), in[k] + (end - offset), level[k]);
        return end;
    }
    float level[3] = {0.0f, 0.0f, 0.0f};

private:
    const SeqScenario& sc;
    size_t next[3] = {0, 0, 0};
    int soonest = INT_MIN;   // no change comes before this sample
};

// Every level change of each output, with the last level kept at hand.
struct Recorder {
    Played p;
    float last[kSeqMaxOutputs] = {};
    bool started[kSeqMaxOutputs] = {};

    // Samples first..first + n - 1 of output k.
    void note(int k, const float* values, int n, int first)
    {
        float level = last[k];
        int j = 0;
        if (!started[k] && n > 0) {
            p.outputs[k].push_back(SeqChange{first, values[0]});
            level = values[0];
            started[k] = true;
            j = 1;
        }
        for (; j < n; ++j) {
            if (values[j] != level) {
                p.outputs[k].push_back(SeqChange{first + j, values[j]});
                level = values[j];
            }
        }
        last[k] = level;
    }
};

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
    Recorder rec;
    float* in[3] = {r.in(1), r.in(2), r.in(3)};
    const float* out[kSeqMaxOutputs] = {};
    for (int k = 0; k < outputs; ++k)
        out[k] = r.out(k + 1);
    if (block == 0) {
        for (int i = 0; i < sc.samples; ++i) {
            inputs.at(i);
            r.posts.Clear();
            for (int k = 0; k < 3; ++k)
                in[k][0] = inputs.level[k];
            r.m->slots.tick(r.m);
            for (int k = 0; k < outputs; ++k)
                rec.note(k, out[k], 1, i);
            if (lights && !r.posts.posts.empty())
                for (const auto& [code, value] : r.posts.Ints())
                    if (code >= 144 && code < 160 && value == 1)
                        rec.p.fires.push_back(SeqFire{i, r.s->playing_pattern, code - 144});
        }
        return rec.p;
    }
    for (int start = 0; start < sc.samples; start += block) {
        const int n = std::min(block, sc.samples - start);
        for (int i = start; i < start + n;)
            i = inputs.fill(in, start, i, start + n);
        r.m->slots.process(r.m, n);
        for (int k = 0; k < outputs; ++k)
            rec.note(k, out[k], n, start);
    }
    return rec.p;
}

// The tick slot's play of a scenario, played once for both tests.
const Played& ticks_of(const SeqScenario& sc)
{
    static std::map<const SeqScenario*, Played> played;
    auto it = played.find(&sc);
    if (it == played.end())
        it = played.emplace(&sc, play(sc, 0)).first;
    return it->second;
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
        const Played& p = ticks_of(sc);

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
        const Played& ticks = ticks_of(sc);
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
