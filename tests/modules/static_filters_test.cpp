// "sbandpass2" and "rms": the band-pass passes its centre and settles to the
// guard values on a constant, ignores messages, reports its two settings;
// the follower settles to |c| and to 2/pi of a sine, and stays bounded for a
// corner at or above rate / pi.
#include "modules/analog/static_filters.h"

#include "tests/support/module_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Peak of the output over the last half of 8820 samples of a unit sine.
float sine_peak(float hz)
{
    ModuleKit h(create_sbandpass2, "44100 64 1000 0.05 f");
    const auto out = h.Blocks(8820, 64, [hz](int i, int) { return std::sin(6.2831855f * hz * float(i) / 44100.0f); })[0];
    float peak = 0.0f;
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        peak = std::max(peak, std::fabs(out[i]));
    return peak;
}

}  // namespace

TEST(Sbandpass2, PassesItsCentreAndSettlesOnAConstant)
{
    const float centre = sine_peak(1000.0f);
    EXPECT_GT(centre, 4.0f * sine_peak(500.0f));
    EXPECT_GT(centre, 4.0f * sine_peak(2000.0f));

    ModuleKit h(create_sbandpass2, "44100 64 1000 0.05 f");
    const auto out = h.Blocks(20000, 1024, [](int, int) { return 0.7f; })[0];
    EXPECT_LT(std::fabs(out.back()), 1e-12f);
}

TEST(Sbandpass2, IgnoresMessagesAndReportsItsSettings)
{
    ModuleKit h(create_sbandpass2, "44100 64 16 0.9901 f");
    const t_sbandpass2 before = *h.as<t_sbandpass2>();
    for (int kind : {1, 2, 7})
        for (int index : {0, 1, 2, 5})
            EXPECT_EQ(h.Send(kind, index, 64.0f), 0);
    EXPECT_EQ(h.as<t_sbandpass2>()->omega, before.omega);
    EXPECT_EQ(h.as<t_sbandpass2>()->b0, before.b0);
    EXPECT_EQ(h.Report(1), 0);
    EXPECT_EQ(h.Report(2), 0);
    EXPECT_EQ(h.Report(3), -1);
    EXPECT_EQ(h.WriteState(""), "");

    // 16 Hz x 2^(64 / 12.7) = 526 Hz; the strongest resonance answers 127.
    ModuleKit m(create_sbandpass2, "44100 64 526.3 0.0001 f");
    EXPECT_EQ(m.Report(1), 64);
    EXPECT_EQ(m.Report(2), 127);
    // A new rate moves the centre in Hz, and the answer with it.
    m.m->slots.set_sample_rate(m.m, 88200);
    EXPECT_EQ(m.Report(1), 77);
}

TEST(Sbandpass2, DampingOutsideItsRangeIsHeld)
{
    for (const char* text : {"44100 64 1000 50 f", "44100 64 1000 -2 f", "44100 64 1000 1 f"}) {
        ModuleKit h(create_sbandpass2, text);
        ASSERT_TRUE(h) << text;
        const auto out = h.Blocks(4000, 64, [](int i, int) { return i == 0 ? 1.0f : 0.0f; })[0];
        for (float y : out)
            ASSERT_TRUE(std::isfinite(y) && std::fabs(y) < 2.0f) << text;
    }
    ModuleKit silent(create_sbandpass2, "44100 64 1000 50 f");
    EXPECT_LT(std::fabs(silent.as<t_sbandpass2>()->b0), 1e-15f);   // held at 1: the guard values alone
}

TEST(Rms, FollowsTheRectifiedMean)
{
    const struct {
        float (*input)(int);
        float level;
    } cases[] = {
        {[](int) { return -0.5f; }, 0.5f},
        {[](int i) { return std::sin(6.2831855f * 440.0f * float(i) / 44100.0f); }, 0.63662f},
    };
    for (const auto& c : cases) {
        ModuleKit h(create_rms, "44100 64 2 r");
        const auto out = h.Blocks(88200, 1024, [&c](int i, int) { return c.input(i); })[0];
        EXPECT_NEAR(out.back(), c.level, 0.01f);
    }
    // One step from rest: a |x| with a = 2 pi 2 / 44100.
    ModuleKit h(create_rms, "44100 64 2 r");
    EXPECT_FLOAT_EQ(h.Blocks(1, 1, [](int, int) { return -1.0f; })[0][0], 6.2831855f * 2.0f / 44100.0f);
}

TEST(Rms, CornerAtOrAboveRateOverPiStaysBounded)
{
    for (const char* text : {"1000 64 318.4 r", "1000 64 400 r", "1000 64 -5 r"}) {
        ModuleKit h(create_rms, text);
        const auto out = h.Blocks(100000, 1000, [](int, int) { return 1.0f; })[0];
        for (float y : out)
            ASSERT_TRUE(std::fabs(y) < 3.0f) << text;
    }
}
