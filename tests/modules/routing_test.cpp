// Mixer, selector, switch, pan, hold and inverter modules.
#include "tests/support/module_kit.h"

#include "modular/denormal_guard.h"
#include "modular/lane_isa.h"
#include "modules/effects/hold.h"
#include "modules/effects/inverter.h"
#include "modules/analog/on_off.h"
#include "modules/effects/panpot.h"
#include "modules/analog/plus.h"
#include "modules/analog/selector.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(Plus, CreatorRefusesCountsOutside1To32)
{
    for (int n : {-5, -1, 0, 33, 1000000}) {
        const std::string text = "44100 1024 " + std::to_string(n) + " mix";
        EXPECT_EQ(create_plus(text.c_str()), nullptr) << n;
        EXPECT_EQ(create_selector(text.c_str()), nullptr) << n;
    }
    for (int n : {1, 2, 32}) {
        ModuleKit p(create_plus, "44100 1024 " + std::to_string(n) + " mix");
        ASSERT_TRUE(p.m);
        EXPECT_EQ(p.m->n_inputs, n);
        EXPECT_STREQ(p.m->type_name, "plus");
    }
}

TEST(Plus, BlockAddsTheGuardThenTheInputsInOrder)
{
    denormal_guard_init_seeded(11);
    ModuleKit p(create_plus, "44100 1024 3 mix");
    for (int i = 0; i < 8; ++i) {
        p.in(1)[i] = 0.5f;
        p.in(2)[i] = 0.25f;
        p.in(3)[i] = 1.0f;
    }
    p.Process(8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p.out(1)[i], 1.75f);   // the guard (below 1e-20) vanishes beside 0.5

    // Silence in gives the guard offsets out: table[(index + 1) mod 128], one per sample.
    ModuleKit q(create_plus, "44100 1024 2 mix");
    const int32_t start = denormal_guard_index.load();
    q.Process(200);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(q.out(1)[i]), std::bit_cast<uint32_t>(denormal_guard_table[(start + 1 + i) & 127].load())) << i;
    EXPECT_EQ(denormal_guard_index.load(), (start + 200) & 127);

    p.in(1)[0] = 0.5f;
    p.in(2)[0] = 0.25f;
    p.in(3)[0] = -2.0f;
    p.Tick();   // the per-sample step adds no guard
    EXPECT_EQ(p.out(1)[0], -1.25f);
}

// Under every lane kernel, inside a render (which copies the guard table
// once) and outside, for blocks around the vector widths and the table's
// length from several guard positions: each sample is input 1 plus the next
// guard offset, then the other inputs in order, rounded at every addition
// (the values span many octaves, so another order rounds otherwise); an
// output wired back to input 2 adds that input's old block.
TEST(Plus, EveryKernelAddsTheGuardThenTheInputsInOrder)
{
    denormal_guard_init_seeded(11);
    float table[kDenormalGuardSize];
    for (int k = 0; k < kDenormalGuardSize; ++k)
        table[k] = denormal_guard_table[k].load();
    // Every fifth sample all inputs are 0, so the guard offset shows.
    const auto value = [](int i, int k) {
        if (i % 5 == 0)
            return 0.0f;
        return static_cast<float>((i * 31 + k * 17) % 23 - 11) * std::ldexp(1.0f, (i * 7 + k * 3) % 41 - 20);
    };
    for (t_lane_isa isa : kEveryLaneIsa) {
        const t_lane_isa previous = lane_isa_limit(isa);
        for (bool render : {false, true})
            for (int inputs : {1, 2, 5, 16, 32})
                for (int n : {1, 3, 8, 13, 32, 61, 64, 127, 128, 129, 300})
                    for (int start : {0, 60, 127})
                        for (bool fed_back : {false, true}) {
                            if (fed_back && inputs < 2)
                                continue;
                            SCOPED_TRACE("kernels " + std::to_string(static_cast<int>(isa)) +
                                         (render ? ", in a render" : "") + ", " + std::to_string(inputs) +
                                         " inputs, " + std::to_string(n) + " samples from " + std::to_string(start) +
                                         (fed_back ? ", fed back" : ""));
                            ModuleKit p(create_plus, "44100 1024 " + std::to_string(inputs) + " mix");
                            std::vector<float> want(static_cast<size_t>(n));
                            for (int i = 0; i < n; ++i) {
                                for (int k = 1; k <= inputs; ++k)
                                    p.in(k)[i] = value(i, k);
                                float sum = value(i, 1) + table[(start + 1 + i) % kDenormalGuardSize];
                                for (int k = 2; k <= inputs; ++k)
                                    sum += value(i, k);
                                want[static_cast<size_t>(i)] = sum;
                            }
                            float* out = fed_back ? p.in(2) : p.out(1);
                            p.table[static_cast<size_t>(inputs)].samples = out;
                            denormal_guard_index.store(start);
                            {
                                float copy[kDenormalGuardRunViewSize];
                                std::optional<DenormalGuardBlock> block;
                                if (render)
                                    block.emplace(copy);
                                p.Process(n);
                            }
                            for (int i = 0; i < n; ++i)
                                ASSERT_EQ(std::bit_cast<uint32_t>(out[i]), std::bit_cast<uint32_t>(want[size_t(i)]))
                                    << "sample " << i;
                            EXPECT_EQ(denormal_guard_index.load(), (start + n) % kDenormalGuardSize);
                        }
        lane_isa_limit(previous);
    }
}

TEST(Selector, PositionsAreInputNumbers)
{
    ModuleKit s(create_selector, "44100 1024 3 sel");
    ASSERT_TRUE(s.m);
    EXPECT_STREQ(s.m->type_name, "selector3");
    for (int k = 1; k <= 3; ++k)
        std::fill_n(s.in(k), 16, static_cast<float>(k));
    struct Case {
        int kind;
        float position;
        float input;
    } cases[] = {{1, 5, 3}, {1, -1, 1}, {1, 1, 2}, {2, 1.9f, 2}, {2, 0.99f, 1}, {2, 2.0f, 3}, {2, 1e30f, 3},
                 {2, -1e30f, 1}};
    for (const Case& c : cases) {
        if (c.kind == 1)
            s.Position(1, static_cast<int>(c.position));
        else
            s.PositionFloat(1, c.position);
        s.Process(16);
        EXPECT_EQ(s.out(1)[15], c.input) << c.position;
        EXPECT_EQ(s.Report(1), static_cast<int>(c.input) - 1);
    }
}

TEST(Selector, StateLineBeyondTheInputsSelectsTheLast)
{
    ModuleKit s(create_selector, "44100 1024 4 sel");
    s.posts.Clear();
    s.m->commit = 1;
    std::istringstream in("   state      9\n}\n");
    s.m->slots.read_state(s.m, in);
    EXPECT_EQ(s.Report(1), 3);
    EXPECT_EQ(s.posts.Indices(), (std::vector<int>{1}));
    std::ostringstream out;
    s.m->slots.write_state(s.m, out, "   ");
    EXPECT_EQ(out.str(), "    state      3\n");
}

TEST(Switch, TruncatedPositionsAndTheLightReport)
{
    ModuleKit s(create_on_off2, "44100 1024 sw");
    s.posts.Clear();   // not committed: the light is reported all the same
    s.Position(2, 1);
    EXPECT_EQ(s.posts.Indices(), (std::vector<int>{4}));
    EXPECT_EQ(s.posts.posts[0].value.i, 1);
    EXPECT_EQ(s.Report(2), 1);
    EXPECT_EQ(s.Report(4), 1);
    EXPECT_EQ(s.Report(1), 0);
    s.PositionFloat(2, 0.5f);   // truncated to 0: off
    EXPECT_EQ(s.Report(2), 0);
    EXPECT_EQ(s.posts.posts.back().value.i, 0);
}

TEST(Switch, ReportedIndicesPerType)
{
    struct Case {
        t_module* (*creator)(const char*);
        std::vector<int> reported;
        std::vector<int> refused;
    } cases[] = {
        {create_on_off, {1, 2}, {0, 3}},
        {create_on_off2, {1, 2, 3, 4}, {0, 5}},
        {create_on_off3, {1, 2, 3, 5, 6, 7}, {0, 4, 8}},
        {create_on_off4, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 9}},
    };
    for (const Case& c : cases) {
        ModuleKit s(c.creator, "44100 1024 sw");
        for (int i : c.reported)
            EXPECT_EQ(s.Report(i), 0) << i;
        for (int i : c.refused)
            EXPECT_EQ(s.Report(i), -1) << i;
    }
}

TEST(Switch, StateValueBelowTenthWritesZerosAboveItPassesTheInput)
{
    for (float level : {0.05f, 0.5f}) {
        ModuleKit s(create_on_off, "44100 1024 sw");
        std::istringstream in("   on_off       " + std::to_string(level) + "\n}\n");
        s.m->slots.read_state(s.m, in);
        for (int i = 0; i < 64; ++i) {
            s.in(1)[i] = 0.3f + static_cast<float>(i);
            s.out(1)[i] = 99.0f;
        }
        s.Process(64);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(s.out(1)[i], level < 0.1f ? 0.0f : s.in(1)[i]) << level;
    }
}

TEST(Switch, SwitchedOffFadesToZerosAndStaysThere)
{
    ModuleKit s(create_on_off, "44100 1024 sw");
    std::istringstream in("   on_off       1\n}\n");
    s.m->slots.read_state(s.m, in);
    s.Position(1, 0);
    std::fill_n(s.in(1), 1024, 1.0f);
    for (int block = 0; block < 4; ++block)
        s.Process(1000);
    EXPECT_EQ(s.out(1)[999], 0.0f);   // the 4000th step lands on 0
    EXPECT_GT(s.out(1)[998], 0.0f);
    s.Process(1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(s.out(1)[i], 0.0f);
}

TEST(Switch, StateTextKeywordAndPositionalForms)
{
    ModuleKit two(create_on_off2, "44100 1024 sw");
    std::istringstream positional("1 0\n}\n");
    two.m->slots.read_state(two.m, positional);
    auto* t = static_cast<t_on_off*>(two.m);
    EXPECT_EQ(t->gains[0].current, 1.0f);   // jumps
    EXPECT_EQ(t->gains[1].current, 0.0f);

    ModuleKit three(create_on_off3, "44100 1024 sw");
    three.posts.Clear();
    three.m->commit = 1;
    std::istringstream ramps("1 0 1\n}\n");
    three.m->slots.read_state(three.m, ramps);
    auto* r = static_cast<t_on_off*>(three.m);
    EXPECT_EQ(r->gains[0].current, 0.0f);   // fades
    EXPECT_EQ(r->gains[0].count, 4000);
    EXPECT_EQ(r->gains[2].target, 1.0f);
    EXPECT_EQ(three.posts.Indices(), (std::vector<int>{1, 2, 3, 5, 6, 7}));

    std::ostringstream out;
    two.m->slots.write_state(two.m, out, "   ");
    EXPECT_EQ(out.str(), "   on_off      1\n   on_off2     0\n");
    ModuleKit back(create_on_off2, "44100 1024 sw");
    std::istringstream keywords(out.str() + "}\n");
    back.m->slots.read_state(back.m, keywords);
    EXPECT_EQ(static_cast<t_on_off*>(back.m)->gains[0].current, 1.0f);
    EXPECT_EQ(static_cast<t_on_off*>(back.m)->gains[1].current, 0.0f);

    ModuleKit one(create_on_off, "44100 1024 sw");
    std::ostringstream single;
    one.m->slots.write_state(one.m, single, "   ");
    EXPECT_EQ(single.str(), "    on_off       0\n");
}

TEST(Panpot, GainLawAtTheEdgesAndCentre)
{
    // F(0.25) = 0.97431 and F(0.125) = 0.85252 (about -1.39 dB)
    EXPECT_NEAR(panpot_gain_law(0.25f), 0.97431f, 1e-5f);
    EXPECT_NEAR(panpot_gain_law(0.125f), 0.85252f, 1e-5f);
    EXPECT_EQ(panpot_gain_law(0.0f), 0.0f);
    struct Case {
        int angle;
        float left, right;
    } cases[] = {{0, 0.97431f, 0.0f}, {127, 0.0f, 0.97431f}};
    for (const Case& c : cases) {
        ModuleKit p(create_panpot, "44100 1024 0 0 pan");
        p.Position(1, c.angle);
        std::fill_n(p.in(1), 256, 1.0f);
        std::fill_n(p.in(2), 256, 1.0f);   // depth 0: ignored
        p.Process(256);
        EXPECT_NEAR(p.out(1)[255], c.left, 1e-4f) << c.angle;
        EXPECT_NEAR(p.out(2)[255], c.right, 1e-4f) << c.angle;
        EXPECT_EQ(p.out(1)[99], 0.0f);   // silent until the first targets
        EXPECT_EQ(p.Report(1), c.angle);
        EXPECT_EQ(p.Report(2), 0);
    }
}

TEST(Panpot, StateTextRoundTrips)
{
    ModuleKit p(create_panpot, "44100 1024 0.5 0 pan");
    p.Position(2, 127);
    std::ostringstream out;
    p.m->slots.write_state(p.m, out, "   ");
    EXPECT_EQ(out.str(), "    angle        0.5\n    modulation   1\n");
    ModuleKit q(create_panpot, "44100 1024 0 0 pan");
    q.posts.Clear();
    q.m->commit = 1;
    std::istringstream in(out.str() + "}\n");
    q.m->slots.read_state(q.m, in);
    EXPECT_EQ(q.Report(1), 64);
    EXPECT_EQ(q.Report(2), 127);
    EXPECT_EQ(q.posts.Indices(), (std::vector<int>{1, 2}));
}

TEST(Hold, ManualFlagReport)
{
    ModuleKit h(create_hold, "1024 sh");
    EXPECT_EQ(h.Report(1), 0);
    h.Position(1, 3);
    EXPECT_EQ(h.Report(1), 1);
    EXPECT_EQ(h.Report(2), -1);
}

TEST(Inverter, FlipsTheSignBitPlusZeroGivesMinusZero)
{
    ModuleKit v(create_inverter, "1024 0 inv");
    const float in[4] = {0.0f, -0.0f, 1.5f, -2.25f};
    std::copy_n(in, 4, v.in(1));
    v.Process(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(v.out(1)[i]), std::bit_cast<uint32_t>(in[i]) ^ 0x80000000u) << i;
    v.in(1)[0] = 3.0f;
    v.Tick();
    EXPECT_EQ(v.out(1)[0], -3.0f);
}

// A trigger that rises above 0.1 and stays samples once; it samples again only
// after falling below 0.1. The manual flag samples once and then holds even
// when the trigger falls.
TEST(Hold, SamplesOnRisingTriggerAndByHand)
{
    ModuleKit h(create_hold, "1024 sh");
    const float trigger[] = {0, 1, 1, 1, 0, 0, 0.5f, 0.5f, 0.05f, 0};
    for (int i = 0; i < 10; ++i) {
        h.in(1)[i] = trigger[i];
        h.in(2)[i] = static_cast<float>(i + 1);
    }
    h.Process(10);
    const float held[] = {0, 2, 2, 2, 2, 2, 7, 7, 7, 7};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(h.out(1)[i], held[i]) << i;

    h.Position(1, 1);
    for (int i = 0; i < 4; ++i) {
        h.in(1)[i] = 0.0f;
        h.in(2)[i] = 20.0f + static_cast<float>(i);
    }
    h.Process(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(h.out(1)[i], 20.0f) << i;
    h.Position(1, 0);
    h.in(1)[0] = 1.0f;   // still high from the manual sample: no new sample until it falls
    h.in(2)[0] = 30.0f;
    h.Process(1);
    EXPECT_EQ(h.out(1)[0], 20.0f);
}

// e = theta * 0.25 * (d * m + 1) below theta 0.5: depth 1, theta 0.25 (position
// 32 gives 0.2519685, depth position 127 gives 0.99999) and a modulation of 1
// give e = 0.1259843; the right gain is F(e) and the left F(0.25 - e), with
// F(x) = 20.785267 x^3 - 31.177902 x^2 + 10.392633 x: python3 gives
// F(0.1259843) = 0.8560142 and F(0.1240157) = 0.8489817.
TEST(Panpot, ModulationMovesThePositionByItsDepth)
{
    ModuleKit p(create_panpot, "44100 1024 0 0 pan");
    p.Position(1, 32);
    p.Position(2, 127);
    std::fill_n(p.in(1), 256, 1.0f);
    std::fill_n(p.in(2), 256, 1.0f);
    p.Process(256);
    EXPECT_NEAR(p.out(2)[255], 0.8560142f, 1e-4f);
    EXPECT_NEAR(p.out(1)[255], 0.8489817f, 1e-4f);
}

}  // namespace
