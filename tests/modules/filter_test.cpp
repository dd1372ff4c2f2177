// The filter modules highpass1, lowpass1, lowpass2 and bandpass2: golden first
// samples against module_golden.py, both render paths, position laws, ramps,
// state text, frequency response, and the audio path's allocations.
#include "modules/analog/first_order_filter.h"
#include "modules/analog/second_order_filter.h"
#include "modular/lane_isa.h"
#include "tests/support/module_kit.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/modules/module_golden.inc"

namespace {

std::vector<float> vec(const float* p, size_t n) { return std::vector<float>(p, p + n); }

template <size_t N>
std::vector<float> vec(const float (&a)[N]) { return vec(a, N); }

// Amplitude of the steady-state response to a unit sine of `hz`, measured by
// projecting the last half second of a one-second render on sine and cosine.
double measured_gain(t_module* created, double hz, double fs)
{
    ModuleKit t(created);
    const int total = static_cast<int>(fs);
    std::vector<float> input(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
        input[static_cast<size_t>(i)] = static_cast<float>(std::sin(2.0 * M_PI * hz * i / fs));
    const std::vector<float> output = t.Blocks(input, 512);
    double s = 0, c = 0;
    const int from = total / 2;
    for (int i = from; i < total; ++i) {
        const double phase = 2.0 * M_PI * hz * i / fs;
        s += output[static_cast<size_t>(i)] * std::sin(phase);
        c += output[static_cast<size_t>(i)] * std::cos(phase);
    }
    return 2.0 * std::hypot(s, c) / (total - from);
}

}  // namespace

// Golden outputs -----------------------------------------------------------------

TEST(FilterGolden, FirstOrderBothPaths)
{
    const auto input = vec(kNoise64);
    struct Case {
        const char* spec;
        t_module* (*create)(const char*);
        const float* expected;
    };
    const Case cases[] = {
        {"44100 1024 1000 lp", create_lowpass1, kLowpass1Out},
        {"48000 1024 200 hp", create_highpass1, kHighpass1Out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        for (int block : {1, 7, 64}) {
            SCOPED_TRACE(block);
            ModuleKit t(c.create(c.spec));
            ExpectSamples(t.Blocks(input, block), c.expected, 64);
        }
        ModuleKit t(c.create(c.spec));
        ExpectSamples(t.Ticks(input), c.expected, 64);
    }
}

TEST(FilterGolden, Lowpass2RampsBothPaths)
{
    const auto input = vec(kNoise400);
    for (int block : {1, 11, 64, 400}) {
        SCOPED_TRACE(block);
        ModuleKit t(create_lowpass2("44100 1024 1000 2 lp"));
        t.Position(1, 90);
        t.Position(2, 100);
        ExpectSamples(t.Blocks(input, block), kLowpass2Out, 400);
    }
    ModuleKit t(create_lowpass2("44100 1024 1000 2 lp"));
    t.Position(1, 90);
    t.Position(2, 100);
    ExpectSamples(t.Ticks(input), kLowpass2Out, 400);
}

TEST(FilterGolden, Lowpass2ImpulseIsZeroThenC0)
{
    ModuleKit t(create_lowpass2("44100 1024 1000 1 lp"));
    std::vector<float> impulse(16, 0.0f);
    impulse[0] = 1.0f;
    const auto out = t.Blocks(impulse, 16);
    ExpectSamples(out, kLowpass2Impulse, 16);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], t.as<t_lowpass2>()->c0);
}

TEST(FilterGolden, Bandpass2TwoStagesWithGuardValues)
{
    const auto input = vec(kNoise400);
    for (int block : {1, 64, 400}) {
        SCOPED_TRACE(block);
        GuardTable guard(kGuardTable, kGuardStart);
        ModuleKit t(create_bandpass2("44100 1024 2000 5 bp"));
        t.Position(1, 100);
        t.Position(2, 80);
        ExpectSamples(t.Blocks(input, block), kBandpass2Out, 400);
        EXPECT_EQ(denormal_guard_index.load(), kBandpass2GuardEnd);
    }
}

TEST(FilterGolden, Bandpass2StepIsOneStageWithoutGuard)
{
    GuardTable guard(kGuardTable, kGuardStart);
    ModuleKit t(create_bandpass2("44100 1024 2000 5 bp"));
    t.Position(1, 100);
    t.Position(2, 80);
    ExpectSamples(t.Ticks(vec(kNoise400)), kBandpass2TickOut, 400);
    EXPECT_EQ(denormal_guard_index.load(), kGuardStart);
}

// Above 0.45 fs the block process uses 0.9 pi from the first control update on.
TEST(FilterGolden, Bandpass2CentreAboveLimit)
{
    GuardTable guard(kGuardTable, kGuardStart);
    ModuleKit t(create_bandpass2("44100 1024 21000 1 bp"));
    ExpectSamples(t.Blocks(vec(kNoise64), 64), kBandpass2HighOut, 64);
}

// Frequency response -------------------------------------------------------------------

TEST(FilterResponse, RenderedSineMatchesDifferenceEquation)
{
    for (const ResponseRow& row : kResponses) {
        SCOPED_TRACE(std::string(row.type) + " at " + std::to_string(row.frequency) + " Hz, resonance " +
                     std::to_string(row.resonance));
        char spec[96];
        t_module* m = nullptr;
        if (std::strcmp(row.type, "lowpass2") == 0 || std::strcmp(row.type, "bandpass2") == 0) {
            std::snprintf(spec, sizeof spec, "44100 1024 1000 %g f", row.resonance);
            m = row.type[0] == 'l' ? create_lowpass2(spec) : create_bandpass2(spec);
        } else {
            m = row.type[0] == 'l' ? create_lowpass1("44100 1024 1000 f") : create_highpass1("44100 1024 1000 f");
        }
        EXPECT_NEAR(measured_gain(m, row.frequency, 44100.0), row.gain, row.gain * 2e-4);
    }
}

// Position laws and reports ---------------------------------------------------------------

TEST(FilterLaws, FirstOrderCutoffs)
{
    ModuleKit t(create_lowpass1("44100 1024 500 lp"));
    t.Position(1, 0);
    EXPECT_EQ(t.as<t_lowpass1>()->fc, 16.0f);
    t.Position(1, 13);
    EXPECT_NEAR(t.as<t_lowpass1>()->fc, 32.0f, 1e-4f);
    t.Position(1, 127);
    EXPECT_NEAR(t.as<t_lowpass1>()->fc, 13962.0f, 1.0f);   // 2^(127/13 + 4)
}

TEST(FilterLaws, SecondOrderCutoffs)
{
    ModuleKit t(create_lowpass2("44100 1024 500 1 lp"));
    t.Position(1, 0);
    EXPECT_EQ(t.as<t_lowpass2>()->fc, 16.0f);
    t.Position(1, 64);
    EXPECT_NEAR(t.as<t_lowpass2>()->fc, 526.0f, 1.0f);
    t.Position(1, 127);
    EXPECT_EQ(t.as<t_lowpass2>()->fc, 16384.0f);
    t.Position(2, 0);
    EXPECT_FLOAT_EQ(t.as<t_lowpass2>()->resonance.target, 0.9901f);
    t.Position(2, 127);
    EXPECT_FLOAT_EQ(t.as<t_lowpass2>()->resonance.target, 0.0001f);
}

TEST(FilterLaws, EveryPositionReadsBackUnchanged)
{
    struct Case {
        t_module* (*create)(const char*);
        const char* spec;
        int parameters;
    };
    const Case cases[] = {
        {create_highpass1, "44100 1024 500 f", 1},
        {create_lowpass1, "44100 1024 500 f", 1},
        {create_lowpass2, "44100 1024 500 1 f", 2},
        {create_bandpass2, "44100 1024 500 1 f", 2},
        {create_bandpass2, "22050 1024 500 1 f", 2},
    };
    for (const Case& c : cases) {
        ModuleKit t(c.create(c.spec));
        SCOPED_TRACE(t.m->type_name);
        for (int index = 1; index <= c.parameters; ++index)
            for (int v = 0; v <= 127; ++v) {
                t.Position(index, v);
                ASSERT_EQ(t.Report(index), v) << "index " << index;
                t.Send(message_float, index, static_cast<float>(v));
                ASSERT_EQ(t.Report(index), v) << "float, index " << index;
            }
    }
}

TEST(FilterLaws, ReportsOfOtherIndices)
{
    ModuleKit lp1(create_lowpass1("44100 1024 500 f"));
    EXPECT_EQ(lp1.Report(7), 0);   // lowpass1 answers every index
    ModuleKit hp1(create_highpass1("44100 1024 500 f"));
    EXPECT_EQ(hp1.Report(2), -1);
    ModuleKit lp2(create_lowpass2("44100 1024 500 1 f"));
    EXPECT_EQ(lp2.Report(3), -1);
    ModuleKit bp2(create_bandpass2("44100 1024 500 1 f"));
    EXPECT_EQ(bp2.Report(0), -1);
}

TEST(FilterLaws, Lowpass1PassesInputAtItsLimit)
{
    const auto input = vec(kNoise64);
    {
        ModuleKit t(create_lowpass1("44100 1024 7019 lp"));
        EXPECT_EQ(t.as<t_lowpass1>()->a, 1.0f);
        EXPECT_EQ(t.Blocks(input, 64), input);
    }
    {
        ModuleKit t(create_lowpass1("96000 1024 7019 lp"));
        EXPECT_LT(t.as<t_lowpass1>()->a, 1.0f);
        t.m->slots.set_sample_rate(t.m, 44100);
        EXPECT_EQ(t.Blocks(input, 64), input);
    }
}

TEST(FilterLaws, SampleRateChange)
{
    ModuleKit hp(create_highpass1("44100 1024 1000 hp"));
    const float g = hp.as<t_highpass1>()->g;
    hp.m->slots.set_sample_rate(hp.m, 22050);
    EXPECT_EQ(hp.as<t_highpass1>()->fs, 22050.0f);
    EXPECT_LT(hp.as<t_highpass1>()->g, g);   // the same cutoff is higher relative to the rate

    ModuleKit lp(create_lowpass2("44100 1024 1000 1 lp"));
    const float w = lp.as<t_lowpass2>()->cutoff.target;
    lp.m->slots.set_sample_rate(lp.m, 22050);
    EXPECT_EQ(lp.as<t_lowpass2>()->fs, 22050.0f);
    EXPECT_EQ(lp.as<t_lowpass2>()->cutoff.target, w);   // w stays until the next cutoff
}

// Ramps and control updates -------------------------------------------------------------

TEST(FilterRamps, CoefficientsMoveEveryTwelfthSampleForAHundredUpdates)
{
    for (auto create : {create_lowpass2, create_bandpass2}) {
        ModuleKit t(create("44100 1024 1000 1 f"));
        SCOPED_TRACE(t.m->type_name);
        auto b1 = [&] {
            return t.m->type_name[0] == 'l' ? t.as<t_lowpass2>()->b1 : t.as<t_bandpass2>()->b1;
        };
        auto cutoff = [&]() -> t_ramp& {
            return t.m->type_name[0] == 'l' ? t.as<t_lowpass2>()->cutoff : t.as<t_bandpass2>()->cutoff;
        };
        t.Position(1, 100);
        EXPECT_EQ(cutoff().count, 100);
        const float start = b1();
        std::vector<float> silence(11, 0.0f);
        t.Blocks(silence, 11);
        EXPECT_EQ(b1(), start) << "nothing moves before the 12th sample";
        t.Blocks(std::vector<float>(1, 0.0f), 1);
        EXPECT_NE(b1(), start);
        EXPECT_EQ(cutoff().count, 99);
        t.Blocks(std::vector<float>(12 * 98, 0.0f), 64);
        EXPECT_EQ(cutoff().count, 1);
        t.Blocks(std::vector<float>(12, 0.0f), 12);
        EXPECT_EQ(cutoff().count, 0);
        EXPECT_EQ(cutoff().current, cutoff().target);
    }
}

TEST(FilterRamps, SameTargetStartsNoRamp)
{
    ModuleKit t(create_lowpass2("44100 1024 1000 1 lp"));
    t.Position(2, 30);
    t.Blocks(std::vector<float>(1300, 0.0f), 256);
    ASSERT_EQ(t.as<t_lowpass2>()->resonance.count, 0);
    t.Position(2, 30);
    EXPECT_EQ(t.as<t_lowpass2>()->resonance.count, 0);
}

TEST(FilterRamps, OtherMessagesChangeNothing)
{
    ModuleKit t(create_lowpass2("44100 1024 1000 1 lp"));
    const t_lowpass2 before = *t.as<t_lowpass2>();
    t.Send(message_value, 1, 3000.0f);
    t.Position(3, 50);
    t.Send(message_float, 1, NAN);
    auto* text = new std::string("owned");
    t_message owned{};
    owned.kind = message_text;
    owned.index = 1;
    owned.value.p = text;
    owned.extra.i = 1;
    t.m->slots.handle_message(t.m, &owned);   // deleted by the module (the sanitizer build sees a leak otherwise)
    EXPECT_EQ(owned.value.p, nullptr);
    EXPECT_EQ(t.as<t_lowpass2>()->fc, before.fc);
    EXPECT_EQ(t.as<t_lowpass2>()->cutoff.count, 0);
}

// State text ---------------------------------------------------------------------------

TEST(FilterState, LinesWritten)
{
    ModuleKit hp(create_highpass1("44100 1024 1000 hp"));
    EXPECT_EQ(hp.WriteState("  "), "  cutoff     1000\n");
    ModuleKit lp1(create_lowpass1("44100 1024 1234.5 lp"));
    EXPECT_EQ(lp1.WriteState("  "), "   cutoff       1234.5\n");
    ModuleKit lp2(create_lowpass2("44100 1024 1000 1 lp"));
    lp2.Position(2, 127);
    EXPECT_EQ(lp2.WriteState(""), " cutoff       1000\n resonance    0.0001\n");
    ModuleKit bp(create_bandpass2("44100 1024 4410 1 bp"));
    bp.Position(2, 0);
    EXPECT_EQ(bp.WriteState(""), " cutoff       0.1\n resonance    0.9901\n");
}

TEST(FilterState, ReadSkipsUnknownKeywordsAndReports)
{
    ModuleKit t(create_lowpass2("44100 1024 1000 1 lp"));
    t.m->commit = 1;
    EXPECT_EQ(t.ReadState("  colour blue\n  cutoff 2000\n  resonance 0.5\n}\nnext"), "\nnext");
    EXPECT_EQ(t.as<t_lowpass2>()->fc, 2000.0f);
    EXPECT_EQ(t.as<t_lowpass2>()->cutoff.count, 100);   // ramps from the old cutoff
    EXPECT_EQ(t.as<t_lowpass2>()->resonance.target, 0.5f);
    ASSERT_EQ(t.posts.posts.size(), 2u);
    EXPECT_EQ(t.posts.posts[0].index, 1);
    EXPECT_EQ(t.posts.posts[0].value.i, t.Report(1));
    EXPECT_EQ(t.posts.posts[1].index, 2);

    ModuleKit uncommitted(create_highpass1("44100 1024 1000 hp"));
    uncommitted.ReadState("cutoff 300 }");
    EXPECT_EQ(uncommitted.as<t_highpass1>()->fc, 300.0f);
    EXPECT_TRUE(uncommitted.posts.posts.empty());
}

TEST(FilterState, RoundTripEveryType)
{
    for (auto create : {create_highpass1, create_lowpass1}) {
        ModuleKit a(create("44100 1024 1000 f"));
        a.Position(1, 77);
        ModuleKit b(create("44100 1024 1000 f"));
        b.ReadState(a.WriteState() + "}\n");
        EXPECT_EQ(b.Report(1), 77);
    }
    for (auto create : {create_lowpass2, create_bandpass2}) {
        ModuleKit a(create("44100 1024 1000 1 f"));
        a.Position(1, 77);
        a.Position(2, 33);
        ModuleKit b(create("44100 1024 1000 1 f"));
        b.ReadState(a.WriteState() + "}\n");
        EXPECT_EQ(b.Report(1), 77);
        EXPECT_EQ(b.Report(2), 33);
    }
}

// The cutoff is kept in cycles per sample, so it moves in Hz with the rate.
TEST(FilterState, Bandpass2CutoffSurvivesAnotherRate)
{
    ModuleKit a(create_bandpass2("44100 1024 4410 1 bp"));
    ModuleKit b(create_bandpass2("22050 1024 500 1 bp"));
    b.ReadState(a.WriteState() + "}");
    b.Blocks(std::vector<float>(1300, 0.0f), 512);
    EXPECT_NEAR(b.as<t_bandpass2>()->cutoff.current, a.as<t_bandpass2>()->cutoff.current, 1e-6f);
}

// Regression: a damping above 1 read from a preset put NaN on the output; it
// is now held at 1. Non-finite values from state text are refused.
TEST(FilterState, DampingAboveOneIsClampedAndNonFiniteRefused)
{
    for (auto create : {create_lowpass2, create_bandpass2}) {
        ModuleKit t(create("44100 1024 1000 1 f"));
        SCOPED_TRACE(t.m->type_name);
        t.ReadState("resonance 3 }");
        auto& d = t.m->type_name[0] == 'l' ? t.as<t_lowpass2>()->resonance : t.as<t_bandpass2>()->resonance;
        EXPECT_EQ(d.target, 1.0f);
        t.ReadState("resonance -2 }");
        EXPECT_EQ(d.target, 0.0001f);
        t.ReadState("resonance nan cutoff inf cutoff -300 resonance 1e999 }");
        EXPECT_EQ(d.target, 0.0001f);
        t.ReadState("resonance 3 }");
        const auto out = t.Blocks(vec(kNoise400), 100);
        const auto more = t.Blocks(std::vector<float>(2000, 0.5f), 256);
        for (float y : out)
            ASSERT_TRUE(std::isfinite(y));
        for (float y : more)
            ASSERT_TRUE(std::isfinite(y));
    }
    ModuleKit lp1(create_lowpass1("44100 1024 1000 f"));
    lp1.ReadState("cutoff inf cutoff nan cutoff -5 }");
    EXPECT_EQ(lp1.as<t_lowpass1>()->fc, 1000.0f);
    ModuleKit hp1(create_highpass1("44100 1024 1000 f"));
    hp1.ReadState("cutoff -1 }");
    EXPECT_EQ(hp1.as<t_highpass1>()->fc, 1000.0f);
}

TEST(FilterState, ResonanceBelowMinusHalfFromTheCreationTextIsClamped)
{
    ModuleKit t(create_lowpass2("44100 1024 1000 -3 lp"));
    EXPECT_EQ(t.as<t_lowpass2>()->resonance.current, 1.0f);
    for (float y : t.Blocks(vec(kNoise400), 400))
        ASSERT_TRUE(std::isfinite(y));
}

TEST(FilterState, ReaderStopsAtTheEndOfTheText)
{
    ModuleKit t(create_bandpass2("44100 1024 1000 1 bp"));
    EXPECT_EQ(t.ReadState("cutoff 0.01 resonance"), "");
    EXPECT_FLOAT_EQ(t.as<t_bandpass2>()->fc, 0.01f);
}

// Creators ---------------------------------------------------------------------------------

TEST(FilterCreate, NamesAndDefaults)
{
    ModuleKit lp(create_lowpass2("48000 512 800 2 my_filter"));
    EXPECT_STREQ(lp.m->type_name, "lowpass2");
    EXPECT_STREQ(lp.m->name, "my_filter");
    EXPECT_EQ(lp.m->n_inputs, 1);
    EXPECT_EQ(lp.m->n_outputs, 1);
    EXPECT_EQ(lp.as<t_lowpass2>()->countdown, 10);
    EXPECT_EQ(lp.as<t_lowpass2>()->cutoff.length, 100);
    ModuleKit missing(create_bandpass2("48000"));
    EXPECT_EQ(missing.as<t_bandpass2>()->fc, 500.0f);
    EXPECT_STREQ(missing.m->name, "");
}

TEST(FilterCreate, RefusesUnusableValues)
{
    for (const char* spec : {"0 1024 500 1 f", "-44100 1024 500 1 f", "nan 1024 500 1 f", "44100 1024 inf 1 f",
                             "44100 1024 -20 1 f", "44100 1024 500 nan f"}) {
        SCOPED_TRACE(spec);
        EXPECT_EQ(create_lowpass2(spec), nullptr);
        EXPECT_EQ(create_bandpass2(spec), nullptr);
    }
    EXPECT_EQ(create_lowpass1("0 1024 500 f"), nullptr);
    EXPECT_EQ(create_highpass1("44100 1024 -1 f"), nullptr);
}

TEST(FilterCreate, NumbersReadInTheCLocale)
{
    const std::string saved = setlocale(LC_ALL, nullptr);
    if (!setlocale(LC_ALL, "de_DE.UTF-8") && !setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale installed";
    t_module* m = create_lowpass1("44100.000000 1024 1234.500000 lp");
    std::ostringstream text;
    if (m)
        m->slots.write_state(m, text, "");
    setlocale(LC_ALL, saved.c_str());
    ModuleKit t(m);
    EXPECT_EQ(t.as<t_lowpass1>()->fc, 1234.5f);
    EXPECT_EQ(text.str(), " cutoff       1234.5\n");
}

// Group pass -------------------------------------------------------------------

// Sixteen idle lowpass2 filters with different coefficients, states and
// countdowns (every value -1 .. 10) in one group: under every lane kernel,
// with and without a run's block for the pass to keep its lanes in, each
// filter ends every block with the samples, state and countdown its own
// process slot gives, non-finite inputs included, and a cutoff change
// afterwards falls on the same samples.
TEST(FilterGroup, SixteenIdleLowpass2KeepEachFiltersStateAndCountdown)
{
    constexpr int kFilters = 16;
    const auto signal = [](int k, int i) { return std::sin(0.05f * static_cast<float>((k + 1) * i)) * 0.7f; };
    ASSERT_GT(lowpass2_type.group_state_bytes, 0u);
    const size_t state_bytes = (lowpass2_type.group_state_bytes + 63) / 64 * 64;
    for (const bool with_state : {false, true})
    for (t_lane_isa isa : kEveryLaneIsa) {
        SCOPED_TRACE(static_cast<int>(isa));
        SCOPED_TRACE(with_state);
        std::unique_ptr<void, decltype(&std::free)> state(with_state ? std::aligned_alloc(64, state_bytes) : nullptr,
                                                          &std::free);
        if (state)
            std::memset(state.get(), 0, state_bytes);
        const t_lane_isa previous = lane_isa_limit(isa);
        std::vector<std::unique_ptr<ModuleKit>> alone, grouped;
        std::vector<t_module*> modules;
        std::vector<int> countdowns;
        for (int k = 0; k < kFilters; ++k) {
            const std::string text = "44100 64 " + std::to_string(300 + 170 * k) + " " + std::to_string(1 + k % 5) + " lp";
            for (auto* kits : {&alone, &grouped}) {
                kits->push_back(std::make_unique<ModuleKit>(create_lowpass2(text.c_str())));
                // Past the ramps, each filter a different number of samples.
                kits->back()->Blocks(3000 + k, 64, [&](int i, int) { return signal(k, i); });
            }
            modules.push_back(grouped.back()->m);
            const t_lowpass2* f = grouped.back()->as<t_lowpass2>();
            ASSERT_EQ(f->cutoff.count, 0);
            ASSERT_EQ(f->resonance.count, 0);
            countdowns.push_back(f->countdown);
        }
        for (int c = -1; c <= kFilterControlReload; ++c)
            EXPECT_NE(std::find(countdowns.begin(), countdowns.end(), c), countdowns.end()) << c;
        int done = 0;
        for (int n : {64, 61, 5, 1, 64, 30}) {
            SCOPED_TRACE(n);
            if (done == 130)   // the fifth block: every filter's cutoff moves
                for (int k = 0; k < kFilters; ++k) {
                    alone[static_cast<size_t>(k)]->Position(1, 40 + 3 * k);
                    grouped[static_cast<size_t>(k)]->Position(1, 40 + 3 * k);
                }
            for (int k = 0; k < kFilters; ++k)
                for (int i = 0; i < n; ++i) {
                    float x = signal(k, done + i);
                    if (done == 0 && i == 3 * k)
                        x = k % 2 ? INFINITY : NAN;
                    alone[static_cast<size_t>(k)]->in(1)[i] = x;
                    grouped[static_cast<size_t>(k)]->in(1)[i] = x;
                }
            for (auto& kit : alone)
                kit->Process(n);
            lowpass2_type.group(modules.data(), kFilters, n, state.get());
            for (int k = 0; k < kFilters; ++k) {
                SCOPED_TRACE(k);
                const t_lowpass2* a = alone[static_cast<size_t>(k)]->as<t_lowpass2>();
                const t_lowpass2* g = grouped[static_cast<size_t>(k)]->as<t_lowpass2>();
                EXPECT_EQ(std::memcmp(alone[static_cast<size_t>(k)]->out(1), grouped[static_cast<size_t>(k)]->out(1),
                                      sizeof(float) * static_cast<size_t>(n)),
                          0);
                const float a_words[] = {a->c0, a->b1, a->b2, a->x1, a->y1, a->y2};
                const float g_words[] = {g->c0, g->b1, g->b2, g->x1, g->y1, g->y2};
                EXPECT_EQ(std::memcmp(a_words, g_words, sizeof a_words), 0);
                EXPECT_EQ(a->countdown, g->countdown);
                EXPECT_EQ(a->cutoff.current, g->cutoff.current);
            }
            done += n;
        }
        lane_isa_limit(previous);
    }
}

// Audio path ---------------------------------------------------------------------------------

TEST(FilterAudio, ProcessTickAndMessagesAllocateNothing)
{
    for (auto create : {create_highpass1, create_lowpass1, create_lowpass2, create_bandpass2}) {
        ModuleKit t(create("44100 1024 1000 2 f"));
        SCOPED_TRACE(t.m->type_name);
        t.m->commit = 1;
        std::copy(kNoise400, kNoise400 + 400, t.in());
        AllocGuard guard;
        t.Position(1, 100);
        t.Send(message_float, 2, 64.5f);
        t.m->slots.process(t.m, 400);
        for (int i = 0; i < 50; ++i)
            t.m->slots.tick(t.m);
        t_message report{};
        t.m->slots.get_parameter_message(t.m, 1, &report);
        EXPECT_EQ(guard.allocations(), 0);
        EXPECT_EQ(guard.deallocations(), 0);
    }
}
