// The "vcs" sine oscillator: samples against vcs_reference.py (a float32
// model written from the oscillator's documented arithmetic), its frequency
// over ten seconds, the laws and answers, what it posts, state text that is
// not limited, and pitch inputs that neither hang nor leave the table.
#include "modules/analog/vcs.h"

#include "tests/support/module_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace {

#include "tests/modules/vcs_reference.inc"

constexpr int kRate = 44100;

// Rising zero crossings of out: (count - 1) * rate / (last - first).
double crossing_frequency(const std::vector<float>& out)
{
    int first = -1, last = -1, count = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        if (out[i - 1] < 0.0f && out[i] >= 0.0f) {
            if (count++ == 0)
                first = static_cast<int>(i);
            last = static_cast<int>(i);
        }
    }
    return count > 1 ? static_cast<double>(count - 1) * kRate / (last - first) : 0.0;
}

TEST(Vcs, SamplesFollowTheModel)
{
    struct Scene {
        const char* name;
        std::vector<std::pair<int, int>> messages;   // (index, position)
        int block;
        InputFn inputs;
        const float* expected;
    };
    const Scene scenes[] = {
        {"fresh", {}, 512, nullptr, kVcsFresh},
        {"input 1 step at 300", {}, 1024, [](int i, int k) { return k == 1 && i >= 300 ? 1.0f : 0.0f; },
         kVcsInputStep},
        {"backwards through the wrap", {{6, 127}}, 256,
         [](int i, int k) { return k == 1 ? static_cast<float>(i % 50) / 100.0f : -1.0f; }, kVcsBackwards},
        {"half range, deviation", {{3, 0}, {6, 40}}, 333,
         [](int i, int k) { return k == 1 ? 0.0f : static_cast<float>(i % 37 - 18) / 9.0f; }, kVcsHalfDeviation},
    };
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        ModuleKit kit(create_vcs("44100 1024 v"));
        ASSERT_TRUE(kit);
        for (const auto& [index, position] : s.messages)
            kit.Position(index, position);
        const std::vector<float> out = kit.Blocks(1200, s.block, s.inputs)[0];
        int failures = 0;
        for (int i = 0; i < 1200 && failures < 5; ++i)
            if (UlpDistance(out[i], s.expected[i]) != 0) {
                ADD_FAILURE() << "sample " << i << ": " << out[i] << " expected " << s.expected[i];
                ++failures;
            }
    }
}

// Ten seconds: 261.6 Hz fresh, an octave up and down with input 1 at +-1,
// half with range position 0, each the fast_exp2 frequency of the model.
TEST(Vcs, TenSecondsAtTheModelFrequency)
{
    struct Case {
        const char* name;
        int range;   // range position, -1: fresh
        float input1;
        double hz;
    };
    for (const Case& c : {Case{"fresh", -1, 0.0f, kVcsHz[0]}, Case{"input 1 at +1", -1, 1.0f, kVcsHz[1]},
                          Case{"input 1 at -1", -1, -1.0f, kVcsHz[2]}, Case{"range 0", 0, 0.0f, kVcsHz[3]}}) {
        SCOPED_TRACE(c.name);
        ModuleKit kit(create_vcs("44100 1024 v"));
        ASSERT_TRUE(kit);
        if (c.range >= 0)
            kit.Position(3, c.range);
        const auto out = kit.Blocks(10 * kRate, 1024, [&](int, int k) { return k == 1 ? c.input1 : 0.0f; });
        EXPECT_NEAR(crossing_frequency(out[0]), c.hz, 0.005);
    }
}

TEST(Vcs, LawsAndAnswers)
{
    ModuleKit kit(create_vcs("44100 1024 v"));
    ASSERT_TRUE(kit);
    t_vcs* s = kit.as<t_vcs>();
    EXPECT_EQ(s->coarse, 8.0313597f);
    EXPECT_EQ(s->pitch_mod1, 1.0f);
    EXPECT_EQ(kit.Report(1), 64);
    EXPECT_EQ(kit.Report(2), 64);
    EXPECT_EQ(kit.Report(5), 64);
    EXPECT_EQ(kit.Report(6), 0);
    EXPECT_EQ(kit.Report(9), 261);
    EXPECT_EQ(kit.Report(10), 1);
    for (int unanswered : {0, 4, 7, 8, 11})
        EXPECT_EQ(kit.Report(unanswered), -1) << unanswered;

    // Range positions in fives: 0..4 half, 10..14 twice, 125..127 25 times.
    struct Range {
        int position;
        float range;
        int answer;
        int display;
    };
    for (const Range& r : {Range{0, 0.5f, 2, 0}, Range{4, 0.5f, 2, 0}, Range{5, 1.0f, 7, 1}, Range{14, 2.0f, 12, 2},
                           Range{127, 25.0f, 127, 25}}) {
        kit.Position(3, r.position);
        EXPECT_EQ(s->range, r.range) << r.position;
        EXPECT_EQ(kit.Report(3), r.answer) << r.position;
        EXPECT_EQ(kit.Report(10), r.display) << r.position;
    }

    // Fine at 0: -((64 * 0.036375)^1.3)/12 = -0.249975, answered 0.
    kit.Position(2, 0);
    EXPECT_EQ(s->fine, -0.249975026f);
    EXPECT_EQ(kit.Report(2), 0);
    kit.Position(2, 127);
    EXPECT_EQ(s->fine, 0.244909346f);
    EXPECT_EQ(kit.Report(2), 127);

    kit.Position(6, 127);
    EXPECT_EQ(s->pitch_mod2, 1000000.0f);
    EXPECT_EQ(kit.Report(6), 127);
    kit.Position(5, 127);
    EXPECT_EQ(kit.Report(5), 127);

    // Coarse 127, fine 127 and range 25 make 16.89 octaves: messages keep 14.
    kit.Position(1, 127);
    EXPECT_EQ(s->coarse, 11.9998627f);
    EXPECT_EQ(kit.Report(1), 127);
    EXPECT_EQ(s->pitch, 14.0f);
}

// With a panel: a tuning message posts the frequency (9), the range its
// display (10); state text posts every parameter and both displays.
TEST(Vcs, PostsToThePanel)
{
    ModuleKit kit(create_vcs("44100 1024 v"), 17, 1);
    ASSERT_TRUE(kit);
    EXPECT_TRUE(kit.posts.posts.empty());   // creation posts nothing
    kit.Position(1, 70);
    kit.Position(2, 60);
    kit.Position(3, 10);
    kit.Position(5, 20);
    kit.Position(6, 20);
    EXPECT_EQ(kit.posts.Indices(), (std::vector<int>{9, 9, 10}));
    kit.posts.Clear();
    kit.ReadState(" coarse_tune 9 fine_tune 0 range 2 pitch_mod1 1 pitch_mod2 0\n}");
    EXPECT_EQ(kit.posts.Indices(), (std::vector<int>{1, 2, 3, 5, 6, 9, 10}));
    EXPECT_EQ(kit.posts.LastInt(9), 512);
    EXPECT_EQ(kit.posts.LastInt(10), 2);
}

TEST(Vcs, StateTextIsTakenAsWritten)
{
    ModuleKit kit(create_vcs("44100 1024 v"));
    ASSERT_TRUE(kit);
    EXPECT_EQ(kit.WriteState(""), " coarse_tune  8.03136\n fine_tune    0\n range        1\n pitch_mod1   1\n"
                                  " pitch_mod2   0\n");
    kit.ReadState(" coarse_tune 11.99986 fine_tune 0.245 range 25 }");
    EXPECT_NEAR(kit.as<t_vcs>()->pitch, 11.99986 + 0.245 + std::log2(25.0), 1e-4);   // past 14
}

// A NaN, an infinity or 1e30 on either input, or a pitch of 1e30 from state
// text: no endless wrap, every sample from the table, the phase inside it.
TEST(Vcs, HostilePitchesStayInTheTable)
{
    for (float bad : {NAN, INFINITY, -INFINITY, 1e30f, -1e30f}) {
        for (int input : {1, 2}) {
            SCOPED_TRACE(testing::Message() << bad << " on input " << input);
            ModuleKit kit(create_vcs("44100 1024 v"));
            ASSERT_TRUE(kit);
            kit.Position(6, 127);
            const auto out =
                kit.Blocks(3000, 512, [&](int i, int k) { return k == input && i % 7 == 3 ? bad : 0.25f; });
            for (float y : out[0])
                ASSERT_TRUE(y >= -1.0f && y <= 1.0f);
            const float phase = kit.as<t_vcs>()->phase;
            EXPECT_TRUE(phase >= 0.0f && phase < 4096.0f) << phase;
        }
    }
    ModuleKit kit(create_vcs("44100 1024 v"));
    ASSERT_TRUE(kit);
    kit.ReadState(" coarse_tune 1e30\n}");
    kit.Blocks(1000, 256);
    EXPECT_TRUE(kit.as<t_vcs>()->phase >= 0.0f && kit.as<t_vcs>()->phase < 4096.0f);
}

// The wrap of every table oscillator: whole turns, 0 for what rounds to
// 4096 or is not finite.
TEST(Vcs, PhaseWrap)
{
    const std::pair<float, float> cases[] = {
        {0.0f, 0.0f},          {4095.5f, 4095.5f}, {4096.0f, 0.0f},     {4100.25f, 4.25f},
        {-0.5f, 4095.5f},      {-1e-9f, 0.0f},     {-4096.0f, 0.0f},    {12288.75f, 0.75f},
        {1e30f, 0.0f},         {-1e30f, 0.0f},     {INFINITY, 0.0f},    {NAN, 0.0f},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(wrap_table_phase(in), want) << in;
}

}  // namespace
