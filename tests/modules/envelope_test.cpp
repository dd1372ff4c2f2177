// The "adsr" and "adar" modules: golden outputs and states for one gate in
// every form against module_reference.py, segment times in samples,
// retriggering, LED reports, messages, state text, reset and an
// allocation-free audio path.
#include "modules/analog/envelope.h"

#include "tests/support/module_kit.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

#include "tests/modules/module_reference.inc"

// The gate of module_reference.py: high from sample 10 to 139, exactly 0.1
// from 140 to 149, then low.
float gate(int i, int)
{
    if (i >= 10 && i < 140)
        return 1.0f;
    return i >= 140 && i < 150 ? 0.1f : 0.0f;
}

int state_of(t_module* m)
{
    return std::string(m->type_name) == "adsr" ? static_cast<t_adsr*>(m)->state : static_cast<t_adar*>(m)->state;
}

struct Rendered {
    std::vector<float> out;
    std::vector<int> states;
};

// 200 samples; block 0 renders through the tick slot.
Rendered render(ModuleKit& h, int block)
{
    Rendered r;
    for (int first = 0; first < 200;) {
        const int n = block ? std::min(block, 200 - first) : 1;
        const auto part = block ? h.Blocks(n, n, [first](int i, int k) { return gate(first + i, k); })[0]
                                : h.Ticks(1, [first](int, int k) { return gate(first, k); })[0];
        r.out.insert(r.out.end(), part.begin(), part.end());
        if (!block || n == 1)
            r.states.push_back(state_of(h.m));
        first += n;
    }
    return r;
}

void expect_golden(const Rendered& r, const float* out, const int* states)
{
    ASSERT_EQ(r.out.size(), 200u);
    int failures = 0;
    for (int i = 0; i < 200 && failures < 5; ++i)
        if (UlpDistance(r.out[i], out[i]) > 0) {
            ADD_FAILURE() << "sample " << i << ": " << r.out[i] << " expected " << out[i];
            ++failures;
        }
    if (r.states.size() == 200) {
        EXPECT_EQ(r.states, std::vector<int>(states, states + 200));
    }
}

ModuleKit* adsr(bool linear)
{
    auto* h = new ModuleKit(create_adsr("1000 64 0.02 0.03 0.5 0.025 env"));
    h->Position(5, linear ? 1 : 0);
    return h;
}

ModuleKit* adar(bool linear, bool hold)
{
    auto* h = new ModuleKit(create_adar("1000 64 0.02 0.025 env"));
    h->Position(5, linear ? 1 : 0);
    h->Position(20, hold ? 0 : 1);   // position 0 selects AR (hold), anything else AD
    return h;
}

}  // namespace

TEST(Adsr, GoldenOutputAndStatesInBothForms)
{
    const struct {
        bool linear;
        const float* out;
        const int* states;
    } cases[] = {{true, kAdsrLinear, kAdsrLinearStates}, {false, kAdsrExponential, kAdsrExponentialStates}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linear ? "linear" : "exponential");
        for (int block : {0, 1, 16, 64, 200}) {
            SCOPED_TRACE(block);
            std::unique_ptr<ModuleKit> h(adsr(c.linear));
            expect_golden(render(*h, block), c.out, c.states);
        }
    }
}

TEST(Adar, GoldenOutputAndStatesInEveryForm)
{
    const struct {
        bool linear, tick, hold;
        const float* out;
        const int* states;
    } cases[] = {
        {true, true, false, kAdarLinearTickAd, kAdarLinearTickAdStates},
        {true, true, true, kAdarLinearTickAr, kAdarLinearTickArStates},
        {true, false, false, kAdarLinearBlockAd, kAdarLinearBlockAdStates},
        {true, false, true, kAdarLinearBlockAr, kAdarLinearBlockArStates},
        {false, true, false, kAdarExponentialTickAd, kAdarExponentialTickAdStates},
        {false, true, true, kAdarExponentialTickAr, kAdarExponentialTickArStates},
        {false, false, false, kAdarExponentialBlockAd, kAdarExponentialBlockAdStates},
        {false, false, true, kAdarExponentialBlockAr, kAdarExponentialBlockArStates},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.linear ? "linear" : "exponential") + (c.tick ? " tick" : " block") +
                     (c.hold ? " AR" : " AD"));
        for (int block : c.tick ? std::vector<int>{0} : std::vector<int>{1, 7, 64, 200}) {
            SCOPED_TRACE(block);
            std::unique_ptr<ModuleKit> h(adar(c.linear, c.hold));
            expect_golden(render(*h, block), c.out, c.states);
        }
    }
}

TEST(Adsr, LinearSegmentTimesInSamples)
{
    // 1000 Hz: attack 20 samples, decay 30, release 25. The gate rises at
    // sample 10: the attack starts there (the level moves from the next
    // sample), peaks at 30; the decay starts at 31 and ends at 61; the
    // sustain holds from 62; the release starts at 150 and ends at 175.
    // Each segment lands on its target in the sample after its last step: the
    // float steps alone once left a release short of 0 for good.
    std::unique_ptr<ModuleKit> h(adsr(true));
    const auto out = render(*h, 0).out;
    EXPECT_EQ(out[10], 0.0f);
    EXPECT_NEAR(out[11], 0.05f, 1e-6f);
    EXPECT_LT(out[29], 0.99f);
    EXPECT_NEAR(out[30], 1.0f, 1e-5f);
    EXPECT_EQ(out[31], 1.0f);
    EXPECT_NEAR(out[46], 0.75f, 1e-5f);
    EXPECT_NEAR(out[61], 0.5f, 1e-5f);
    EXPECT_EQ(out[62], 0.5f);
    EXPECT_EQ(out[149], 0.5f);   // an input of exactly 0.1 does not end the sustain
    EXPECT_EQ(out[150], 0.5f);
    EXPECT_NEAR(out[151], 0.48f, 1e-6f);
    EXPECT_NEAR(out[175], 0.0f, 1e-6f);
    EXPECT_EQ(out[176], 0.0f);
    EXPECT_EQ(out[199], 0.0f);
}

TEST(Adsr, ExponentialSegmentsSettleWithinTheirTimes)
{
    // a = 2 pi / n: after n steps within e^-2pi (0.0019) of the target, and
    // exactly on it at the next sample.
    std::unique_ptr<ModuleKit> h(adsr(false));
    const auto out = render(*h, 0).out;
    EXPECT_LT(out[20], 0.99f);   // 1 - (1 - 2 pi / 20)^10 = 0.977
    EXPECT_GT(out[30], 1.0f - 0.0019f);
    EXPECT_EQ(out[31], 1.0f);
    EXPECT_LT(std::fabs(out[61] - 0.5f), 0.0019f * 0.5f);
    EXPECT_EQ(out[62], 0.5f);
    EXPECT_LT(out[175], 0.0019f * 0.5f);
    EXPECT_EQ(out[176], 0.0f);
}

TEST(Adsr, ZeroAttackJumpsToOneWhenTheGateRises)
{
    for (bool linear : {true, false}) {
        ModuleKit h(create_adsr("1000 64 0 0.03 0.5 0.025 env"));
        h.Position(5, linear);
        const auto out = h.Ticks(3, [](int i, int) { return i >= 1 ? 1.0f : 0.0f; })[0];
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(out[1], 1.0f) << linear;
    }
}

TEST(Adsr, AnInputOfExactlyOneTenthEndsTheAttack)
{
    ModuleKit h(create_adsr("1000 64 0.02 0.03 0.5 0.025 env"));
    h.Position(5, 1);
    h.Ticks(5, [](int, int) { return 1.0f; });
    h.Ticks(1, [](int, int) { return 0.1f; });
    EXPECT_EQ(static_cast<t_adsr*>(h.m)->state, envelope_release);
}

TEST(Adsr, SustainFollowsChangesWhileTheGateIsOn)
{
    std::unique_ptr<ModuleKit> h(adsr(false));
    const InputFn on = [](int, int) { return 1.0f; };
    EXPECT_EQ(h->Ticks(80, on)[0].back(), 0.5f);
    h->Position(3, 127);   // 127 x 0.007874016
    EXPECT_FLOAT_EQ(h->Ticks(1, on)[0][0], 1.0f);
    h->Position(3, 32);
    EXPECT_FLOAT_EQ(h->Ticks(1, on)[0][0], 32 * 0.007874016f);
}

TEST(Adsr, SwitchingTheCurveJumpsToTheOtherSegmentLevel)
{
    std::unique_ptr<ModuleKit> h(adsr(true));
    const InputFn on = [](int, int) { return 1.0f; };
    const float linear = h->Ticks(11, on)[0].back();   // half way up the attack
    EXPECT_NEAR(linear, 0.5f, 1e-6f);
    h->Position(5, 0);
    EXPECT_EQ(h->Ticks(1, on)[0][0], 0.0f);   // the exponential level never moved
}

TEST(Adar, TickRetriggersWhileTheGateStaysOnButBlockWaitsForANewGate)
{
    for (int block : {0, 64}) {
        SCOPED_TRACE(block);
        ModuleKit h(create_adar("1000 64 0.01 0.01 env"));
        int attacks = 0, previous = envelope_release;
        for (int i = 0; i < 400; ++i) {
            // The block form's first attack, too, needs the gate seen low first.
            const float g = i < 5 ? 0.0f : 1.0f;
            if (block)
                h.Blocks(1, 1, [g](int, int) { return g; });
            else
                h.Ticks(1, [g](int, int) { return g; });
            const int state = static_cast<t_adar*>(h.m)->state;
            attacks += state == envelope_attack && previous != envelope_attack;
            previous = state;
        }
        if (block)
            EXPECT_EQ(attacks, 1);
        else
            EXPECT_GT(attacks, 10);
    }
}

TEST(Adar, HoldKeepsThePeakUntilTheGateFallsBelowOneTenth)
{
    std::unique_ptr<ModuleKit> h(adar(true, true));
    const auto out = h->Ticks(100, [](int i, int) { return i < 60 ? 1.0f : 0.1f; })[0];
    EXPECT_NEAR(out[25], 1.0f, 1e-5f);
    EXPECT_NEAR(out[99], out[25], 1e-5f);
    EXPECT_EQ(static_cast<t_adar*>(h->m)->state, envelope_sustain);
}

TEST(Envelope, LedReportsFollowTheSegments)
{
    {
        std::unique_ptr<ModuleKit> h(adsr(true));
        h->posts.Clear();
        render(*h, 0);
        EXPECT_TRUE(h->posts.posts.empty());   // not committed
    }
    using Pairs = std::vector<std::pair<int, int>>;
    const Pairs adsrLeds{{14, 0}, {11, 1}, {11, 0}, {12, 1}, {12, 0}, {13, 1}, {13, 0}, {14, 1}};
    for (int block : {0, 1}) {
        std::unique_ptr<ModuleKit> h(adsr(true));
        h->posts.Clear();
        h->m->commit = 1;
        render(*h, block);
        EXPECT_EQ(h->posts.Ints(), adsrLeds) << block;
    }
    {
        std::unique_ptr<ModuleKit> h(adar(true, true));
        h->posts.Clear();
        h->m->commit = 1;
        render(*h, 1);
        // The gate is low for the first samples: state 5 before the attack.
        EXPECT_EQ(h->posts.Ints(), (Pairs{{14, 0}, {15, 1}, {15, 0}, {11, 1}, {11, 0}, {13, 1}, {13, 0}, {14, 1}, {14, 0},
                                     {15, 1}}));
    }
    {
        // The exponential block form drives its one LED alone: on in every state but 5.
        std::unique_ptr<ModuleKit> h(adar(false, true));
        h->posts.Clear();
        h->m->commit = 1;
        render(*h, 1);
        EXPECT_EQ(h->posts.Ints(), (Pairs{{11, 0}, {11, 1}, {11, 1}, {11, 1}, {11, 0}}));
    }
}

TEST(Envelope, PositionsReadBackAsSent)
{
    ModuleKit s(create_adsr("44100 64 0.1 0.1 1 0.1 env"));
    ModuleKit r(create_adar("44100 64 0.1 0.1 env"));
    for (int position = 0; position <= 127; ++position) {
        for (int index : {1, 2, 3, 4}) {
            s.Position(index, position);
            ASSERT_EQ(s.Report(index), position) << index;
        }
        for (int index : {1, 4}) {
            r.Position(index, position);
            ASSERT_EQ(r.Report(index), position) << index;
        }
    }
    s.Position(1, 64);
    EXPECT_EQ(static_cast<t_adsr*>(s.m)->attack, 4.0f);   // (64/32)^2 s
    for (ModuleKit* h : {&s, &r}) {
        h->Position(5, 1);
        EXPECT_EQ(h->Report(5), 1);
        h->Position(5, 0);
        EXPECT_EQ(h->Report(5), 0);
        EXPECT_EQ(h->Report(7), -1);
    }
    r.Position(20, 0);
    EXPECT_EQ(static_cast<t_adar*>(r.m)->hold, 1);
    EXPECT_EQ(r.Report(20), 0);
    r.PositionFloat(20, 2.0f);
    EXPECT_EQ(r.Report(20), 1);
    static_cast<t_adsr*>(s.m)->attack = 400.0f;   // beyond the panel's range: clamped
    EXPECT_EQ(s.Report(1), 127);
}

TEST(Envelope, StateTextRoundTrips)
{
    ModuleKit s(create_adsr("44100 64 0.5 0.25 0.75 2 env"));
    s.Position(5, 1);
    EXPECT_EQ(s.WriteState(),
              "   attack     0.5\n"
              "   decay      0.25\n"
              "   sustain    0.75\n"
              "   release    2\n"
              "   linear     1\n");
    ModuleKit s2(create_adsr("44100 64 0.1 0.1 1 0.1 copy"));
    s2.posts.Clear();
    s2.m->commit = 1;
    EXPECT_EQ(s2.ReadState(s.WriteState() + "  }\nrest"), "\nrest");
    for (int index = 1; index <= 5; ++index)
        EXPECT_EQ(s2.Report(index), s.Report(index)) << index;
    std::vector<int> reported;
    for (const PostLog::Post& m : s2.posts.posts)
        reported.push_back(m.index);
    EXPECT_EQ(reported, (std::vector<int>{1, 2, 3, 4, 5}));

    ModuleKit r(create_adar("44100 64 1.5 3 env"));
    r.Position(20, 0);
    EXPECT_EQ(r.WriteState(),
              "   attack     1.5\n"
              "   release    3\n"
              "   mode       1\n"
              "   linear     0\n");
    ModuleKit r2(create_adar("44100 64 0.1 0.1 copy"));
    r2.posts.Clear();
    r2.m->commit = 1;
    EXPECT_EQ(r2.ReadState("attack 1.5 release 3 mode 1 linear 1 other 9 }"), "");
    EXPECT_EQ(static_cast<t_adar*>(r2.m)->hold, 1);
    EXPECT_EQ(r2.Report(5), 1);
    reported.clear();
    for (const PostLog::Post& m : r2.posts.posts)
        reported.push_back(m.index);
    EXPECT_EQ(reported, (std::vector<int>{1, 4, 5, 20}));
}

// adar's mode is 1 (hold) or 0; other numbers, the extremes of int among
// them, keep the mode it had, and the panel position stays 1 - hold.
TEST(Envelope, AdarModeOutsideItsValuesKeepsThePreviousMode)
{
    for (const char* mode : {"-2147483648", "2147483647", "99999999999", "2", "-1"}) {
        ModuleKit r(create_adar("44100 64 0.1 0.1 env"));
        EXPECT_EQ(r.ReadState("mode 1 }"), "");
        EXPECT_EQ(r.ReadState(std::string("mode ") + mode + " }"), "") << mode;
        EXPECT_EQ(static_cast<t_adar*>(r.m)->hold, 1) << mode;
        EXPECT_EQ(r.Report(20), 0) << mode;
    }
}

TEST(Envelope, ResetSilencesMidSegment)
{
    ModuleKit s(create_adsr("1000 64 0.02 0.03 0.5 0.025 env"));
    ModuleKit r(create_adar("1000 64 0.02 0.025 env"));
    r.Position(20, 0);
    for (ModuleKit* h : {&s, &r}) {
        h->Ticks(15, [](int, int) { return 1.0f; });
        h->m->slots.reset(h->m);
        EXPECT_EQ(state_of(h->m), envelope_release);
        EXPECT_EQ(h->Ticks(1)[0][0], 0.0f);
    }
    EXPECT_EQ(static_cast<t_adar*>(r.m)->hold, 0);
    s.m->slots.set_sample_rate(s.m, 2000);
    EXPECT_EQ(static_cast<t_adsr*>(s.m)->sample_rate, 2000.0f);
}

TEST(Envelope, CreatorsRejectIncompleteStrings)
{
    EXPECT_EQ(create_adsr("44100 64 0.1 0.1 1 env"), nullptr);
    EXPECT_EQ(create_adar("44100 64 0.1 env"), nullptr);
    ModuleKit h(create_adar("44100 64 0.1 0.2 env"));
    EXPECT_STREQ(h.m->type_name, "adar");
    EXPECT_EQ(h.m->n_inputs, 1);
    EXPECT_EQ(h.m->n_outputs, 1);
}

TEST(Envelope, AudioPathAllocatesNothing)
{
    ModuleKit s(create_adsr("44100 64 0.01 0.01 0.5 0.01 env"));
    ModuleKit r(create_adar("44100 64 0.01 0.01 env"));
    KytSimpleGuiQueueWriter gui;
    for (ModuleKit* h : {&s, &r}) {
        h->m->gui = &gui;
        h->m->commit = 1;
        for (int i = 0; i < 4096; ++i)
            h->in(1)[i] = (i / 700) % 2 ? 1.0f : 0.0f;
    }
    AllocGuard guard;
    for (ModuleKit* h : {&s, &r})
        for (int linear : {0, 1}) {
            h->Position(5, linear);
            for (int block = 0; block < 4; ++block)
                h->m->slots.process(h->m, 4096);
            for (int i = 0; i < 2000; ++i)
                h->m->slots.tick(h->m);
        }
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_EQ(guard.deallocations(), 0);
}

// The block form runs whole segments and sustains at once; sample for sample
// it stays the tick form's state machine, whatever the gate holds (exactly
// one tenth, NaN, infinities, -0, a denormal), in blocks of any length.
TEST(Adsr, BlockFormFollowsTheTickFormWithOddGates)
{
    const auto odd_gate = [](int i, int) {
        static const float kOdd[] = {std::nanf(""), INFINITY, -INFINITY, -0.0f, 1e-40f, 0.1f, 0.099999994f};
        if (i % 53 == 17)
            return kOdd[(i / 53) % 7];
        return (i / 300) % 3 == 2 ? 0.0f : 1.0f;
    };
    for (bool linear : {true, false})
        for (int block : {1, 7, 61, 512}) {
            SCOPED_TRACE(std::string(linear ? "linear" : "exponential") + " block " + std::to_string(block));
            ModuleKit ticked(create_adsr("1000 64 0.05 0.08 0.5 0.12 env"));
            ModuleKit blocked(create_adsr("1000 64 0.05 0.08 0.5 0.12 env"));
            ticked.Position(5, linear ? 1 : 0);
            blocked.Position(5, linear ? 1 : 0);
            const auto want = ticked.Ticks(4096, odd_gate)[0];
            const auto got = blocked.Blocks(4096, block, odd_gate)[0];
            ASSERT_EQ(want.size(), got.size());
            for (size_t i = 0; i < want.size(); ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(want[i]), std::bit_cast<uint32_t>(got[i])) << "sample " << i;
        }
}

// The group pass runs envelopes side by side (segments interleaved where all
// of them run); each still gives what its tick form gives, sample for
// sample, with mixed curves and times, gates that rise and fall together or
// not, and odd gate values.
TEST(Adsr, GroupPassFollowsTheTickFormOfEachEnvelope)
{
    struct Envelope {
        const char* creation;
        bool linear;
        int offset;   // samples the voice's gate pattern lags
    };
    // Runs of one curve, as the group pass takes them: six linear (four in
    // SSE lanes, two alone), four exponential, one linear.
    const Envelope kEnvelopes[] = {
        {"1000 64 0.05 0.08 0.5 0.12 env", true, 0},   {"1000 64 0.02 0.3 0.7 0.2 env", true, 0},
        {"1000 64 0.2 0.01 0.2 0.05 env", true, 0},    {"1000 64 0 0 1 0 env", true, 0},
        {"1000 64 0.05 0.08 0.5 0.12 env", true, 40},  {"1000 64 0.3 0.2 0.6 0.3 env", true, 0},
        {"1000 64 0.05 0.08 0.5 0.12 env", false, 0},  {"1000 64 0.09 0.09 0.3 0.4 env", false, 0},
        {"1000 64 0.01 0.5 0.1 0.01 env", false, 3},   {"1000 64 0.15 0.05 0.9 0.25 env", false, 0},
        {"1000 64 0.15 0.05 0.9 0.25 env", true, 0},
    };
    const auto gate = [](int i, int voice) {
        static const float kOdd[] = {std::nanf(""), INFINITY, -0.0f, 1e-40f, 0.1f};
        if (voice % 4 == 3 && i % 131 == 50)
            return kOdd[(i / 131) % 5];
        return (i / 400) % 3 == 2 ? 0.0f : 1.0f;
    };
    for (int block : {64, 1, 7, 300}) {
        SCOPED_TRACE("block " + std::to_string(block));
        std::vector<std::unique_ptr<ModuleKit>> ticked, grouped;
        std::vector<t_module*> modules;
        for (const Envelope& e : kEnvelopes)
            for (auto* kits : {&ticked, &grouped}) {
                kits->push_back(std::make_unique<ModuleKit>(create_adsr(e.creation)));
                kits->back()->Position(5, e.linear ? 1 : 0);
            }
        for (auto& h : grouped)
            modules.push_back(h->m);
        const int count = static_cast<int>(modules.size());
        for (int done = 0; done < 3000; done += block) {
            std::vector<std::vector<float>> want;
            for (int v = 0; v < count; ++v) {
                const int lag = kEnvelopes[v].offset;
                const auto at = [&](int i, int) { return gate(done + i + lag, v); };
                for (int i = 0; i < block; ++i)
                    grouped[size_t(v)]->in(1)[i] = at(i, 1);
                want.push_back(ticked[size_t(v)]->Ticks(block, at)[0]);
            }
            adsr_type.group(modules.data(), count, block, nullptr);
            for (int v = 0; v < count; ++v)
                for (int i = 0; i < block; ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(want[size_t(v)][size_t(i)]),
                              std::bit_cast<uint32_t>(grouped[size_t(v)]->out(1)[i]))
                        << "envelope " << v << " sample " << done + i;
        }
    }
}

// Voices of a clone set read one gate buffer, which the group pass scans once
// for all the lanes that read it. With 1..8 envelopes of one curve in one
// pass, some on the shared gate and some on their own, the gate falls at
// every offset of a block while they sustain or decay and rises again
// while they release; each envelope still gives its tick form's samples.
TEST(Adsr, GroupPassOnASharedGateFollowsTheTickForm)
{
    constexpr int kBlock = 64;
    constexpr int kBlocks = 6;
    // Attack, decay and release in samples at 1 kHz: some lanes reach the
    // sustain before the fall, others are still in their decay.
    const char* kCreations[] = {"1000 64 0.01 0.02 0.5 0.05 env", "1000 64 0.02 0.3 0.7 0.2 env",
                                "1000 64 0.005 0.05 0.2 0.03 env", "1000 64 0.03 0.25 0.6 0.3 env"};
    // The shared gate: high, falling at `fall` of block 3 (three samples of
    // exactly 0.1 first: they end a decay, not a sustain), rising at another
    // offset of block 4. A lane on its own gate falls and rises at other
    // offsets, earlier or later.
    const auto gate = [](int i, int fall, bool own) {
        if (own)
            fall = (fall + 37) % kBlock;
        const int down = 3 * kBlock + fall;
        const int up = 4 * kBlock + (fall * 7 + 5) % kBlock;
        if (i < down || i >= up)
            return 1.0f;
        return i < down + 3 ? 0.1f : 0.0f;
    };
    for (bool linear : {true, false})
        for (int lanes = 1; lanes <= 8; ++lanes)
            for (int fall = 0; fall < kBlock; ++fall) {
                SCOPED_TRACE(std::string(linear ? "linear" : "exponential") + ", " + std::to_string(lanes) +
                             " lanes, fall at " + std::to_string(fall));
                std::vector<std::unique_ptr<ModuleKit>> ticked, grouped;
                std::vector<t_module*> modules;
                std::vector<float> shared(kBlock);
                for (int v = 0; v < lanes; ++v)
                    for (auto* kits : {&ticked, &grouped}) {
                        kits->push_back(std::make_unique<ModuleKit>(create_adsr(kCreations[v % 4])));
                        kits->back()->Position(5, linear ? 1 : 0);
                    }
                // Lanes 2 and 5 read their own gate; the others the shared one
                // (so the shared buffer comes back after another).
                const auto own = [](int v) { return v == 2 || v == 5; };
                for (int v = 0; v < lanes; ++v) {
                    if (!own(v))
                        grouped[size_t(v)]->m->buffers[0].samples = shared.data();
                    modules.push_back(grouped[size_t(v)]->m);
                }
                for (int done = 0; done < kBlocks * kBlock; done += kBlock) {
                    for (int i = 0; i < kBlock; ++i)
                        shared[size_t(i)] = gate(done + i, fall, false);
                    std::vector<std::vector<float>> want;
                    for (int v = 0; v < lanes; ++v) {
                        const auto at = [&](int i, int) { return gate(done + i, fall, own(v)); };
                        for (int i = 0; i < kBlock; ++i)
                            grouped[size_t(v)]->in(1)[i] = at(i, 1);
                        want.push_back(ticked[size_t(v)]->Ticks(kBlock, at)[0]);
                    }
                    adsr_type.group(modules.data(), lanes, kBlock, nullptr);
                    for (int v = 0; v < lanes; ++v)
                        for (int i = 0; i < kBlock; ++i)
                            ASSERT_EQ(std::bit_cast<uint32_t>(want[size_t(v)][size_t(i)]),
                                      std::bit_cast<uint32_t>(grouped[size_t(v)]->out(1)[i]))
                                << "envelope " << v << " sample " << done + i;
                }
            }
}
