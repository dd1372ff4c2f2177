// The mallet: its pulse against the float32 model of modal_golden.py, the
// contact delay, the trigger message, answers and state text.
#include "modular/module_tree.h"
#include "modules/modal/mallet.h"
#include "tests/modules/modal/modal_golden.inc"
#include "tests/support/module_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mg = modal_golden;

namespace {

// Checks the mallet by feeding gate and stiffness buffers through a ModuleKit and reading output
// 0, either against stored model samples or by looking for the first sample with force. The
// helpers below build a gate edge, run it and find that sample. With this text an edge at sample n
// is heard at n + 111 while input two is zero, and the later tests build on that count. A module
// keeps its ringing and its countdown from block to block, so cases that need a clean start create
// a module of their own.
constexpr const char* kSpec = "48000 1024 500 0.75 m";

// Input 1 takes the gate and input 2 the stiffness; an empty stiffness means zero throughout. The
// buffers are indexed unchecked, so they need at least length samples.
std::vector<float> run(ModuleKit& t, int length, int block, const std::vector<float>& gate,
                       const std::vector<float>& stiffness = {})
{
    return t.Blocks(length, block, [&](int i, int k) {
        return k == 1 ? gate[i] : k == 2 && !stiffness.empty() ? stiffness[i] : 0.0f;
    })[0];
}

// First sample whose force is more than the guard offsets make.
int first_strike(const std::vector<float>& out, int from = 0)
{
    for (int i = from; i < static_cast<int>(out.size()); ++i)
        if (std::fabs(out[i]) > 1e-12f)
            return i;
    return -1;
}

std::vector<float> edge_at(int n, int sample, int length = 1)
{
    std::vector<float> g(n, 0.0f);
    for (int i = sample; i < sample + length && i < n; ++i)
        g[i] = 1.0f;
    return g;
}

TEST(Mallet, PulseMatchesTheModelAtEveryBlockSize)
{
    for (int block : {1, 64, 1024}) {
        SCOPED_TRACE(block);
        GuardTable guard(mg::kGuardTable, 0);
        ModuleKit t(create_mallet(kSpec));
        for (int k = 0; k < 3; ++k)
            t.Position(4 + k, mg::kMalletMod[k]);
        const auto out = t.Blocks(mg::kMalletLength, block,
                                  Columns({mg::kMalletGate, mg::kMalletStiffness, mg::kMalletSoftness,
                                           mg::kMalletStrengthIn}))[0];
        ExpectSamples(out, mg::kMallet, mg::kMalletLength);
    }
}

// Each unit on input two halves the delay and the fraction is dropped: 111 / 2 gives 55, 111 / 4
// gives 27 and 111 / 256 gives 0. At stiffness 0 the edge at 30 and the first force at 141 lie in
// different blocks of 100, so the countdown has to carry over.
TEST(Mallet, ContactDelayFollowsInputTwo)
{
    struct Case {
        float stiffness;
        int delay;
    };
    for (const Case c : {Case{0.0f, 111}, Case{1.0f, 55}, Case{2.0f, 27}, Case{8.0f, 0}}) {
        SCOPED_TRACE(c.stiffness);
        ModuleKit t(create_mallet(kSpec));
        const auto out = run(t, 512, 100, edge_at(512, 30, 300), std::vector<float>(512, c.stiffness));
        EXPECT_EQ(first_strike(out), 30 + c.delay);
    }
}

TEST(Mallet, GateMustFallBeforeTheNextStrike)
{
    ModuleKit t(create_mallet(kSpec));
    // Held high from 10 for 1000 samples: one strike only.
    const auto held = run(t, 4000, 1024, edge_at(4000, 10, 1000));
    EXPECT_EQ(first_strike(held), 121);
    ModuleKit level(create_mallet(kSpec));
    // A gate that starts at 0.1 and stays there makes no strike, though 1024 samples leave ample
    // room for the delay.
    EXPECT_EQ(first_strike(run(level, 1024, 1024, std::vector<float>(1024, 0.1f))), -1);
}

TEST(Mallet, TriggerMessageMakesTheNextFirstSampleAnEdge)
{
    ModuleKit t(create_mallet(kSpec));
    t.Send(message_int, 3, 0.0f);
    std::vector<float> low(1024, 0.0f);
    EXPECT_EQ(first_strike(run(t, 1024, 1024, low)), -1);
    t.Send(message_int, 3, 5.0f);
    // Processed directly instead of through run, so both buffers can be read afterwards. The
    // message puts the edge at sample 0, hence the first force at 111.
    t.m->slots.process(t.m, 1024);
    EXPECT_GT(std::fabs(t.out()[111]), 1e-6f);
    EXPECT_LT(std::fabs(t.out()[110]), 1e-12f);
    EXPECT_EQ(t.in(1)[0], 0.0f);   // the input buffer is never written
    // The request was taken once: the next block only rings out.
    EXPECT_EQ(first_strike(run(t, 1024, 1024, low)), -1);
}

TEST(Mallet, ANewStrikeAddsToTheRingingPulse)
{
    ModuleKit once(create_mallet(kSpec));
    ModuleKit twice(create_mallet(kSpec));
    ModuleKit fresh(create_mallet(kSpec));
    std::vector<float> two = edge_at(1024, 0, 5);
    // The gate is low from 5 to 149, which lets it rise again at 150. That strike is heard from
    // 150 + 111 = 261, so sample 260 must still be identical with and without it.
    for (int i = 150; i < 155; ++i)
        two[i] = 1.0f;
    const auto single = run(once, 1024, 1024, edge_at(1024, 0, 5));
    const auto both = run(twice, 1024, 1024, two);
    const auto alone = run(fresh, 1024, 1024, edge_at(1024, 150, 5));
    EXPECT_EQ(both[260], single[260]);
    // The stages are linear and keep their states: the second pulse is the
    // first one's tail plus a pulse of its own.
    for (int i = 261; i < 400; ++i)
        EXPECT_NEAR(both[i] - single[i], alone[i], 1e-6f * std::fabs(alone[i]) + 1e-15f) << i;
}

TEST(Mallet, AnswersFollowTheLaws)
{
    ModuleKit t(create_mallet(kSpec));
    for (const mg::Answer& a : mg::kMalletAnswers) {
        SCOPED_TRACE(testing::Message() << "index " << a.index << " position " << a.position);
        t.Position(a.index, a.position);
        EXPECT_EQ(t.Report(a.index), a.answer);
    }
    t.Position(1, 0);
    EXPECT_EQ(t.as<t_mallet>()->cutoff, 10.0f);
    for (int index : {0, 3, 7}) {
        t_message out{};
        // Preset to 5 so that the zero answer is seen to be written.
        out.value.i = 5;
        EXPECT_EQ(t.m->slots.get_parameter_message(t.m, index, &out), 1);
        EXPECT_EQ(out.value.i, 0);
    }
}

TEST(Mallet, StateTextRoundTripsAndRefusesBadValues)
{
    ModuleKit t(create_mallet(kSpec));
    t.Position(4, 64);
    EXPECT_EQ(t.WriteState("  "),
              "   cutoff       500\n"
              "   strength     0.75\n"
              "   mod1         1\n"
              "   mod2         0\n"
              "   mod3         0\n");
    module_set_commit(t.m, 1);
    t.ReadState("cutoff -3 strength nan mod2 0.5 mod3 inf other 1 }");
    EXPECT_EQ(t.WriteState("  "),
              "   cutoff       500\n"
              "   strength     0.75\n"
              "   mod1         1\n"
              "   mod2         0.5\n"
              "   mod3         0\n");
    // The refused values leave the old ones in place, yet all five parameters are posted, mod1
    // included, which the text never names.
    EXPECT_EQ(t.posts.Indices(), (std::vector<int>{1, 2, 4, 5, 6}));
}

TEST(Mallet, ResetAndSampleRate)
{
    ModuleKit t(create_mallet(kSpec));
    // 300 samples carry the strike past its delay of 111, so the stages hold a signal that reset
    // has to clear.
    run(t, 300, 300, edge_at(300, 0, 10));
    t_mallet* ml = t.as<t_mallet>();
    const float a2 = ml->a2;
    t.m->slots.set_sample_rate(t.m, 96000);
    EXPECT_EQ(ml->log2_rate, std::log2(96000.0f));
    EXPECT_EQ(ml->a2, a2);   // the fast stages keep the last strike's
    t.m->slots.reset(t.m);
    EXPECT_EQ(ml->s4, 0.0f);
    EXPECT_EQ(ml->delay_counter, 111);
    EXPECT_EQ(ml->counting, 0);
}

TEST(Mallet, CreatorRefusesBadText)
{
    for (const char* text : {"48000 1024 500", "48000 1024 -1 0.5 m", "48000 1024 nan 0.5 m", "0 1024 500 0.5 m",
                             "48000 1024 500 inf m"}) {
        t_module* m = create_mallet(text);
        EXPECT_EQ(m, nullptr) << text;
        module_free_tree(m);
    }
}

}  // namespace
