// The "vadsr" and "vadar" modules: every transition of both, in both laws
// (vadar in both modes), with the modulation inputs at 0.5 and 1.5, bit for
// bit against venvelope_reference.py with the LED posts in order; the same
// samples through the tick slot and blocks of every size; edge cases,
// reports and state text.
#include "modules/analog/venvelope.h"

#include "tests/support/module_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

#include "tests/modules/venvelope_reference.inc"

// The array reaches this function as a pointer without its length, so the caller must pass n.
std::vector<std::pair<int, int>> pairs_of(const int (*posts)[2], size_t n)
{
    std::vector<std::pair<int, int>> v;
    for (size_t k = 0; k < n; ++k)
        v.emplace_back(posts[k][0], posts[k][1]);
    return v;
}

// Compares one rendered channel with a reference table of kVenvelopeLength samples. The length
// assertion comes first because the loop would otherwise index past the end of a short output;
// being fatal, it leaves this helper but not the calling test. Reporting stops after five
// mismatches, so one early divergence doesn't flood the log.
void expect_samples(const std::vector<float>& out, const float* expected)
{
    ASSERT_EQ(out.size(), static_cast<size_t>(kVenvelopeLength));
    int failures = 0;
    for (int i = 0; i < kVenvelopeLength && failures < 5; ++i)
        if (UlpDistance(out[i], expected[i]) > 0) {
            ADD_FAILURE() << "sample " << i << ": " << out[i] << " expected " << expected[i];
            ++failures;
        }
}

struct Case {
    const char* name;
    const char* text;         // creation text
    bool vadsr;
    int linear;               // position of parameter 5
    int mode;                 // vadar: position of parameter 20 (0 holds)
    const float* out;
    std::vector<std::pair<int, int>> posts;
};

std::vector<Case> cases()
{
// A macro rather than a function, because sizeof must see the array itself to yield its row count.
#define POSTS(a) pairs_of(a, sizeof(a) / sizeof(a[0]))
    return {
        {"vadsr exp", "1000 64 0.02 0.03 0.5 0.025 env", true, 0, 0, kVadsrExp, POSTS(kVadsrExpPosts)},
        {"vadsr lin", "1000 64 0.02 0.03 0.5 0.025 env", true, 1, 0, kVadsrLin, POSTS(kVadsrLinPosts)},
        {"vadar exp hold", "1000 64 0.02 0.025 env", false, 0, 0, kVadarExpHold, POSTS(kVadarExpHoldPosts)},
        {"vadar lin hold", "1000 64 0.02 0.025 env", false, 1, 0, kVadarLinHold, POSTS(kVadarLinHoldPosts)},
        {"vadar exp fall", "1000 64 0.02 0.025 env", false, 0, 1, kVadarExpFall, POSTS(kVadarExpFallPosts)},
        {"vadar lin fall", "1000 64 0.02 0.025 env", false, 1, 1, kVadarLinFall, POSTS(kVadarLinFallPosts)},
    };
#undef POSTS
}

// Builds a fresh module for one run and hands ownership to the caller, which wraps it in a
// unique_ptr. Parameters 5, 6 and 9 exist in both modules; 7 and 8 are set for vadsr alone, and 20
// for vadar alone.
ModuleKit* make(const Case& c)
{
    auto* h = new ModuleKit(c.vadsr ? create_vadsr(c.text) : create_vadar(c.text), 17, 1);
    h->Position(5, c.linear);
    h->Position(6, 16);   // attack: one doubling per unit
    h->Position(9, 16);   // release
    if (c.vadsr) {
        h->Position(7, 16);   // decay
        h->Position(8, 16);   // sustain: half a doubling per unit
    } else {
        h->Position(20, c.mode);
    }
    // Drops whatever the setup calls above posted, so that the recorded list holds just the posts
    // of the rendering.
    h->posts.Clear();
    return h;
}

// Gate on input 1, 0.5 then 1.5 from sample 150 on every modulation input.
InputFn script(bool vadsr)
{
    // Input 1 is the gate and the other inputs carry modulation. At 0.5 modulation has no effect,
    // whatever the depth, so the step at sample 150 shows a change of depth times one unit. The
    // lambda keeps only a pointer, which stays valid because the gate tables have static storage.
    const float* gates = vadsr ? kVadsrGates : kVadarGates;
    return [gates](int i, int k) { return k == 1 ? gates[i] : i < 150 ? 0.5f : 1.5f; };
}

}  // namespace

TEST(VoltageEnvelopes, EveryTransitionMatchesTheReference)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        {
            // An envelope carries its state from one rendering to the next, so each run needs its
            // own module.
            std::unique_ptr<ModuleKit> h(make(c));
            expect_samples(h->Blocks(kVenvelopeLength, kVenvelopeBlock, script(c.vadsr))[0], c.out);
            EXPECT_EQ(h->posts.Ints(), c.posts);
        }
        // Sample 150, where the modulation steps, begins a block at size 1 but falls inside one at
        // the others: with 7 it is the fourth sample of block 21, counting from 0. The results
        // must not depend on that.
        for (int block : {1, 7, 64, 1024}) {
            SCOPED_TRACE(block);
            std::unique_ptr<ModuleKit> h(make(c));
            expect_samples(h->Blocks(kVenvelopeLength, block, script(c.vadsr))[0], c.out);
        }
        std::unique_ptr<ModuleKit> h(make(c));
        expect_samples(h->Ticks(kVenvelopeLength, script(c.vadsr))[0], c.out);
    }
}

TEST(VoltageEnvelopes, UncommittedModulesPostNothing)
{
    ModuleKit h(create_vadsr("1000 64 0.02 0.03 0.5 0.025 env"));
    h.Blocks(kVenvelopeLength, kVenvelopeBlock, script(true));
    EXPECT_TRUE(h.posts.posts.empty());
    // The transitions are still tracked without posts: the last reported state has caught up with
    // the current one.
    EXPECT_EQ(h.as<t_vadsr>()->last_reported, h.as<t_vadsr>()->state);
}

TEST(Vadsr, SegmentEdgeCases)
{
    // Makes an input script whose gate rises at sample first and stays high, with the other inputs
    // at the neutral 0.5.
    const auto on_at = [](int first) { return [first](int i, int k) { return k == 1 ? (i >= first ? 1.0f : 0.0f) : 0.5f; }; };
    {
        // Attack 0, decay 0: 1.0 in the sample the gate rises, the sustain level after.
        ModuleKit h(create_vadsr("1000 64 0 0 0.5 0.025 env"));
        const auto out = h.Ticks(5, on_at(2))[0];
        EXPECT_EQ(out[1], 0.0f);
        EXPECT_EQ(out[2], 1.0f);
        EXPECT_EQ(out[3], 0.5f);
        EXPECT_EQ(out[4], 0.5f);
    }
    {
        // Release 0: silent in the sample the gate falls.
        ModuleKit h(create_vadsr("1000 64 0 0 0.5 0 env"));
        const auto out = h.Ticks(6, [](int i, int k) { return k == 1 ? (i < 4 ? 1.0f : 0.0f) : 0.5f; })[0];
        EXPECT_EQ(out[3], 0.5f);
        EXPECT_EQ(out[4], 0.0f);
    }
    {
        // sustain_mod 1 with input 4 at 1.5 doubles the peak and the level.
        ModuleKit h(create_vadsr("1000 64 0 0 0.25 0.025 env"));
        // Position 32 is a depth of 1, and the factor is 2 to the power (input - 0.5) * depth.
        // Here that is 2^1, so the peak goes from 1 to 2 and the sustain level from 0.25 to 0.5.
        h.Position(8, 32);
        const auto out = h.Ticks(4, [](int, int k) { return k == 1 ? 1.0f : k == 4 ? 1.5f : 0.5f; })[0];
        EXPECT_EQ(out[0], 2.0f);
        EXPECT_EQ(out[1], 0.5f);
    }
    {
        // Unconnected modulation (0) with depth 2 (position 32): a time
        // twice as long, the level halved.
        ModuleKit h(create_vadsr("1000 64 0.01 0 1 0.025 env"));
        // In the linear law the halfway value is easy to predict. The 0.01 s attack, doubled,
        // takes 20 samples at 1000 per second and climbs to 1 * 0.5, so sample 10 should stand at
        // 0.25.
        h.Position(5, 1);
        h.Position(6, 32);
        h.Position(8, 64);
        const auto out = h.Ticks(25, [](int, int k) { return k == 1 ? 1.0f : 0.0f; })[0];
        EXPECT_NEAR(out[20], 0.5f, 1e-6f);
        EXPECT_NEAR(out[10], 0.25f, 1e-6f);
    }
}

TEST(Vadar, HighGateAtCreationStartsNothingUntilItFallsAndRises)
{
    ModuleKit h(create_vadar("1000 64 0.01 0.01 env"));
    h.Position(20, 1);   // fall right after the attack
    // The gate is high from the first sample, drops for samples 100 to 109 and rises again at 110.
    // Only that rise may start the attack, which lasts 10 samples, so sample 115 lies within it.
    const auto out = h.Blocks(200, 64, [](int i, int k) { return k == 1 ? (i < 100 || i >= 110 ? 1.0f : 0.0f) : 0.5f; })[0];
    for (int i = 0; i < 110; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_GT(out[115], 0.5f);
    EXPECT_LT(out[199], 0.01f);   // the gate is still high: no second attack
}

TEST(VoltageEnvelopes, ReportsFollowTheLaws)
{
    ModuleKit a(create_vadsr("1000 64 0.1 0.1 1 0.1 env"));
    // Sends a position, then reads it back through the report. For parameter 5 any non-zero
    // position counts as on, which is why 3 is answered with 1.
    const struct {
        int index, position, answer;
    } rows[] = {
        {1, 127, 127}, {1, 32, 32}, {2, 0, 0}, {3, 127, 127}, {3, 64, 64}, {4, 64, 64},
        {5, 3, 1},     {5, 0, 0},   {6, 64, 64}, {7, 17, 17}, {8, 100, 100}, {9, 127, 127},
    };
    for (const auto& r : rows) {
        a.Position(r.index, r.position);
        EXPECT_EQ(a.Report(r.index), r.answer) << r.index << " at " << r.position;
    }
    // The rows left the attack at position 32, so it is set again. Times follow (position / 32)
    // squared: 127 gives 16129 / 1024, which a float holds exactly.
    a.Position(1, 127);
    EXPECT_EQ(a.as<t_vadsr>()->attack, 15.7509765625f);
    EXPECT_EQ(a.Report(11), -1);

    ModuleKit b(create_vadar("1000 64 0.1 0.1 env"));
    // The mode field is the inverse of the position: 0 stores 1, and a non-zero position such as 5
    // stores 0. The state text writes the field, not the position.
    b.Position(20, 0);
    EXPECT_EQ(b.as<t_vadar>()->mode, 1);
    EXPECT_EQ(b.Report(20), 0);
    b.Position(20, 5);
    EXPECT_EQ(b.as<t_vadar>()->mode, 0);
    EXPECT_EQ(b.Report(20), 1);
}

TEST(VoltageEnvelopes, StateTextRoundTripsAndPostsInIndexOrder)
{
    ModuleKit a(create_vadsr("1000 64 0.1 0.2 0.5 0.3 env"), 17, 1);
    a.Position(5, 1);
    a.Position(8, 40);
    const std::string text = a.WriteState("");
    EXPECT_EQ(text,
              " attack       0.1\n decay        0.2\n sustain      0.5\n release      0.3\n"
              " attack_mod   0\n decay_mod    0\n sustain_mod  1.25\n release_mod  0\n linear       1\n");
    // Created with different times, so matching text afterwards proves that the values came from
    // the state.
    ModuleKit b(create_vadsr("1000 64 1 1 1 1 env"), 17, 1);
    // WriteState("") leaves out the closing brace that ends the block for ReadState, so it is
    // added here.
    b.ReadState(text + "}");
    EXPECT_EQ(b.WriteState(""), text);
    EXPECT_EQ(b.posts.Indices(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    ModuleKit c(create_vadar("1000 64 0.1 0.2 env"), 17, 1);
    c.Position(20, 0);
    const std::string vadar_text = c.WriteState("");
    EXPECT_EQ(vadar_text, " attack       0.1\n release      0.2\n attack_mod   0\n release_mod  0\n"
                          " mode         1\n linear       0\n");
    ModuleKit d(create_vadar("1000 64 1 1 env"), 17, 1);
    d.ReadState(vadar_text + "}");
    EXPECT_EQ(d.WriteState(""), vadar_text);
    // The text puts mode before linear, yet 5 is posted before 20: posts follow the parameter
    // index, not the order of the keys.
    EXPECT_EQ(d.posts.Indices(), (std::vector<int>{1, 4, 5, 6, 9, 20}));
}

TEST(VoltageEnvelopes, StateTimesAtOrBelowZeroEndTheirSegmentAtOnceAndNonFiniteOnesAreRefused)
{
    ModuleKit h(create_vadsr("1000 64 0.1 0.1 0.5 0.1 env"));
    // The refused values leave 0.1 from the creation text in place, while -3 is stored as it is
    // and takes effect as zero only when the segment runs.
    h.ReadState("attack -3 decay nan release inf sustain 0.75 }");
    EXPECT_EQ(h.as<t_vadsr>()->attack, -3.0f);
    EXPECT_EQ(h.as<t_vadsr>()->decay, 0.1f);
    EXPECT_EQ(h.as<t_vadsr>()->release, 0.1f);
    const auto out = h.Ticks(3, [](int, int k) { return k == 1 ? 1.0f : 0.5f; })[0];
    EXPECT_EQ(out[0], 1.0f);   // a negative attack acts as 0
    // At 1000 samples per second the kept decay of 0.1 s is 100 steps; 99 left shows it has begun
    // with that length.
    EXPECT_EQ(h.as<t_vadsr>()->exponential.remaining, 99);   // the decay runs on
}
