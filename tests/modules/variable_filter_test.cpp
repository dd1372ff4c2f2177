// The variable filters: impulse responses with a cutoff message and a
// resonance change mid-ramp against variable_filter_reference.py, in every
// block size and through the tick slot; DC gains; the 0.9 pi limit; reports,
// the inverter, state text and the damping held inside (0, 1].
#include "modules/analog/variable_filter.h"

#include "modular/denormal_guard.h"
#include "tests/support/module_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

#include "tests/modules/variable_filter_reference.inc"

// One filter under test: the name labels failures in the trace, create makes a fresh module for
// each render.
struct Member {
    const char* name;
    t_module* (*create)(const char*);
    // Must hold at least kVfilterLength samples, since the comparison indexes it up to that length
    // without a bound of its own.
    const float* reference;
};

const Member kMembers[] = {
    {"vlowpass2", create_vlowpass2, k_vlowpass2},
    {"vhighpass2", create_vhighpass2, k_vhighpass2},
    {"vlowpass4", create_vlowpass4, k_vlowpass4},
    {"vbandpass2", create_vbandpass2, k_vbandpass2},
};

// Inputs count from 1 and i is the sample number from the start of the whole render, not of a
// block. Input 1 carries unit impulses at the listed samples, input 2 steps to 0.5 at sample 1500,
// and the remaining input steps to 0.25 at sample 2500.
float impulse_input(int i, int k)
{
    if (k == 1)
        return std::find(std::begin(kVfilterImpulses), std::end(kVfilterImpulses), i) != std::end(kVfilterImpulses)
                   ? 1.0f
                   : 0.0f;
    if (k == 2)
        return i >= 1500 ? 0.5f : 0.0f;
    return i >= 2500 ? 0.25f : 0.0f;
}

// block 0: through the tick slot.
std::vector<float> render(const Member& member, int block)
{
    ModuleKit h(member.create, "44100 64 1000 40 f");
    h.Position(3, 64);
    h.Position(4, 32);
    h.Position(5, 1);
    std::vector<float> out;
    // The marks cut the render into three parts run on one module, so filter state and unfinished
    // ramps carry over. The cutoff message lands exactly between parts one and two, the resonance
    // message between two and three, whatever the block size.
    const int marks[] = {0, kVfilterCutoffAt, kVfilterResonanceAt, kVfilterLength};
    for (int part = 0; part < 3; ++part) {
        if (part == 1)
            h.Position(1, kVfilterCutoffPosition);
        if (part == 2)
            h.Position(2, kVfilterResonancePosition);
        const int first = marks[part], n = marks[part + 1] - first;
        // Each call numbers its samples from 0 again; adding first turns that back into the
        // absolute position impulse_input expects.
        const InputFn in = [first](int i, int k) { return impulse_input(first + i, k); };
        const auto got = block ? h.Blocks(n, block, in)[0] : h.Ticks(n, in)[0];
        out.insert(out.end(), got.begin(), got.end());
    }
    return out;
}

}  // namespace

TEST(VariableFilters, ImpulseResponsesMatchTheReferenceInEveryBlockSize)
{
    GuardTable guard;   // empty: the reference takes the guard values as 0
    for (const Member& member : kMembers) {
        SCOPED_TRACE(member.name);
        for (int block : {0, 1, 7, 64, 1024}) {
            SCOPED_TRACE(block);
            const auto out = render(member, block);
            ASSERT_EQ(out.size(), static_cast<size_t>(kVfilterLength));
            int failures = 0;
            for (int i = 0; i < kVfilterLength && failures < 5; ++i) {
                const float want = member.reference[i];
                // The tolerance is relative, with a floor for small values: 5e-7 for an expected
                // 0.5, but 1e-9 for anything below 0.001 in size. The negated comparison makes a
                // NaN fail, which a plain greater-than test would let through.
                if (!(std::fabs(out[i] - want) <= 1e-6f * std::max(std::fabs(want), 1e-3f))) {
                    ADD_FAILURE() << "sample " << i << ": " << out[i] << " expected " << want;
                    ++failures;
                }
            }
        }
    }
}

TEST(VariableFilters, DcGains)
{
    const struct {
        t_module* (*create)(const char*);
        float gain;
    } cases[] = {{create_vlowpass2, 1.0f}, {create_vlowpass4, 1.0f}, {create_vhighpass2, 0.0f}, {create_vbandpass2, 0.0f}};
    for (const auto& c : cases) {
        ModuleKit h(c.create, "44100 64 1000 1 f");
        // A constant 1 on input 1 runs for 20000 samples so the transient dies away, and the last
        // sample is then the DC gain itself.
        const auto out = h.Blocks(20000, 1024, [](int, int k) { return k == 1 ? 1.0f : 0.0f; })[0];
        EXPECT_NEAR(out.back(), c.gain, 1e-5f) << h.m->type_name;
    }
}

TEST(VariableFilters, ModulatedCutoffIsHeldAtNineTenthsOfPi)
{
    // Input 2 at +8 octaves with depth 1: w far above 0.9 pi.
    ModuleKit a(create_vlowpass2, "44100 64 5000 1 f");
    // The cutoffs differ, 5000 and 18000 Hz, yet both modulated values lie above the limit: for
    // the first, w is about 0.712, times 256 for eight octaves, about 182. Equal coefficients
    // therefore show that the limit decides them, not the starting cutoff.
    ModuleKit b(create_vlowpass2, "44100 64 18000 1 f");
    for (ModuleKit* h : {&a, &b}) {
        h->Position(3, 64);
        h->Blocks(12, 12, [](int, int k) { return k == 2 ? 8.0f : 0.0f; });
    }
    EXPECT_EQ(a.as<t_vfilter>()->made_w, 2.8274333f);
    EXPECT_EQ(a.as<t_vfilter>()->a1, b.as<t_vfilter>()->a1);
    EXPECT_EQ(a.as<t_vfilter>()->b0, b.as<t_vfilter>()->b0);
}

TEST(VariableFilters, CutoffRampReachesItsTargetOnTheHundredthStep)
{
    ModuleKit h(create_vlowpass2, "44100 64 1000 1 f");
    h.Position(1, 127);
    const float target = h.as<t_vfilter>()->omega.target;
    // This is 1199 samples, one short of a hundred steps of 12, so only 99 steps have been taken.
    // Blocks of 64 do not line up with 12, so the step count also has to carry across block
    // borders.
    h.Blocks(11 + 12 * 99, 64);
    EXPECT_NE(h.as<t_vfilter>()->omega.current, target);
    h.Blocks(12, 12);
    EXPECT_EQ(h.as<t_vfilter>()->omega.current, target);
}

TEST(VariableFilters, Reports)
{
    ModuleKit low(create_vlowpass2, "44100 64 1000 1 f");
    ModuleKit band(create_vbandpass2, "44100 64 1000 1 f");
    const struct {
        int index, position, low, band;
    } rows[] = {
        {1, 0, 0, 0},    {1, 127, 127, 127}, {1, 64, 64, 64},   {2, 0, 0, 0},  {2, 127, 127, 127},
        {2, 50, 50, 50}, {3, 64, 64, 64},    {3, 127, 127, 127}, {4, 100, 100, 99}, {5, 1, 1, 1},
        {5, 0, 0, 0},
    };
    // The rows run in order on the same two modules, so each setting stays in force for the rows
    // after it.
    for (const auto& r : rows) {
        low.Position(r.index, r.position);
        band.Position(r.index, r.position);
        EXPECT_EQ(low.Report(r.index), r.low) << r.index << " at " << r.position;
        EXPECT_EQ(band.Report(r.index), r.band) << r.index << " at " << r.position;
    }
    EXPECT_EQ(low.Report(6), -1);
    // The band-pass keeps no Hz: a new rate moves its answer at once.
    band.Position(1, 64);
    band.m->slots.set_sample_rate(band.m, 88200);
    // The kept value is relative to the rate, so doubling the rate doubles the Hz it stands for:
    // one octave, 13 positions up from 64.
    EXPECT_EQ(band.Report(1), 77);
    low.m->slots.set_sample_rate(low.m, 88200);
    EXPECT_EQ(low.Report(1), 64);
}

TEST(VariableFilters, TheInverterCarriesTheSignOfTheSecondDepth)
{
    ModuleKit h(create_vlowpass4, "44100 64 1000 1 f");
    t_vfilter* f = h.as<t_vfilter>();
    h.Position(4, 64);
    EXPECT_FLOAT_EQ(f->mod2, 1.0f);
    h.Position(5, 1);
    EXPECT_FLOAT_EQ(f->mod2, -1.0f);
    // Setting the depth again while inverted must keep the minus sign, and the report below gives
    // the size of the depth without it.
    h.Position(4, 64);
    EXPECT_FLOAT_EQ(f->mod2, -1.0f);
    EXPECT_EQ(h.Report(4), 64);
    h.Position(5, 0);
    EXPECT_FLOAT_EQ(f->mod2, 1.0f);
}

TEST(VariableFilters, StateTextRoundTripsAndHoldsTheDamping)
{
    ModuleKit a(create_vlowpass2, "44100 64 1000 1 f", 17, 1);
    a.Position(3, 64);
    a.Position(4, 64);
    a.Position(5, 1);
    const std::string text = a.WriteState("");
    EXPECT_EQ(text, " cutoff       1000\n resonance    0.97032\n modulation1  1\n modulation2  -1\n inv          -1\n");
    ModuleKit b(create_vlowpass2, "22050 64 50 20 f", 17, 1);
    // The text holds both a negative modulation2 and inv -1; reading must not apply the sign
    // twice, or the rewritten text would show 1.
    b.ReadState(text + "}");
    EXPECT_EQ(b.WriteState(""), text);
    EXPECT_EQ(b.posts.Indices(), (std::vector<int>{1, 2, 3, 4, 5}));
    // The Hz value is restored and converted at the reader's own rate, 22050, not the writer's
    // 44100.
    EXPECT_FLOAT_EQ(b.as<t_vfilter>()->omega.target, 6.2831855f * 1000.0f / 22050.0f);

    ModuleKit band(create_vbandpass2, "44100 64 441 1 f");
    const std::string band_text = band.WriteState("");
    // The band-pass writes its cutoff as a fraction of the rate: 441 / 44100 = 0.01.
    EXPECT_EQ(band_text.rfind(" cutoff       0.01\n resonance    0.97032\n", 0), 0u);
    EXPECT_NE(band_text.find(" mod1         0\n mod2         0\n"), std::string::npos);

    // Outside (0, 1] the damping goes to the ends of the laws' range; values
    // that are not finite are refused.
    const struct {
        const char* text;
        float damping, cutoff;
    } cases[] = {
        {"resonance 5 }", 0.9901f, 1000.0f},
        {"resonance -1 }", 0.0001f, 1000.0f},
        {"resonance 0 }", 0.0001f, 1000.0f},
        {"resonance 0.995 }", 0.995f, 1000.0f},
        {"resonance nan cutoff inf }", 0.9901f, 1000.0f},
        {"cutoff -5 modulation1 nan }", 0.9901f, 1000.0f},
    };
    for (const auto& c : cases) {
        // The last creation argument, 0.001, starts the damping at 0.9901, so that is what the
        // rows with a refused or absent resonance still expect.
        ModuleKit h(create_vlowpass2, "44100 64 1000 0.001 f");
        h.ReadState(c.text);
        EXPECT_EQ(h.as<t_vfilter>()->damping.target, c.damping) << c.text;
        EXPECT_EQ(h.as<t_vfilter>()->cutoff_hz, c.cutoff) << c.text;
        EXPECT_EQ(h.as<t_vfilter>()->mod1, 0.0f) << c.text;
        const auto out = h.Blocks(2000, 64, [](int i, int k) { return k == 1 && i == 0 ? 1.0f : 0.0f; })[0];
        for (float y : out)
            ASSERT_TRUE(std::isfinite(y)) << c.text;
    }
}
