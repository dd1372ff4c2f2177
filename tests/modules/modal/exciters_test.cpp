// The plectrum, the noise mallet, the noise damper and the magnetic pickup:
// the pluck's rise against its closed form, the triggers, the laws and
// answers, the noise factor's range, the damper's bursts by key, damper
// input and sustain pedal, the pickup's rest, its doubled frequency at
// a = 0, its refusals and its state text.
#include "modular/midi_state.h"
#include "modules/modal/noise_damper.h"
#include "modules/modal/noise_mallet.h"
#include "modules/modal/pick_up.h"
#include "modules/modal/plectre.h"
#include "tests/support/module_kit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// cutoff 500 Hz, strength 0.75
constexpr const char* kPlectre = "48000 1024 500 0.75 p";

// Runs the plectrum over a gate (inputs 2..4 at 0) in blocks.
std::vector<float> pluck(ModuleKit& t, const std::vector<float>& gate, int block)
{
    std::vector<float> out;
    for (size_t at = 0; at < gate.size(); at += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(gate.size() - at, static_cast<size_t>(block)));
        std::copy(gate.begin() + static_cast<long>(at), gate.begin() + static_cast<long>(at) + n, t.in(1));
        t.m->slots.process(t.m, n);
        out.insert(out.end(), t.out(), t.out() + n);
    }
    return out;
}

std::vector<float> gate(int n, int from, int length)
{
    std::vector<float> g(static_cast<size_t>(n), 0.0f);
    for (int i = from; i < from + length && i < n; ++i)
        g[static_cast<size_t>(i)] = 1.0f;
    return g;
}

// Indices of the non-zero samples.
std::vector<int> sounding(const std::vector<float>& x)
{
    std::vector<int> at;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            at.push_back(static_cast<int>(i));
    return at;
}

// The rise lasts the first n with d (1 - (1 - b)^n) > 0.8 d, b = 500 *
// 4.5323615 / 48000: n = ceil(ln 0.2 / ln(1 - b)).
int rise_length()
{
    const double b = 500.0 * 4.5323615 / 48000.0;
    return static_cast<int>(std::ceil(std::log(0.2) / std::log(1.0 - b)));
}

TEST(Plectre, OnePluckRisesThenDropsAtEveryBlockSize)
{
    const int n = rise_length();
    ASSERT_EQ(n, 34);
    for (int block : {1, 7, 1024}) {
        SCOPED_TRACE(block);
        ModuleKit t(create_plectre(kPlectre));
        // Held high for 200 samples: one pluck from sample 10.
        const auto out = pluck(t, gate(600, 10, 200), block);
        const auto at = sounding(out);
        ASSERT_EQ(static_cast<int>(at.size()), n);
        EXPECT_EQ(at.front(), 10);
        EXPECT_EQ(at.back(), 10 + n - 1);
        EXPECT_GT(out[size_t(10 + n - 1)], 0.8f * 0.75f);
        EXPECT_LE(out[size_t(10 + n - 2)], 0.8f * 0.75f);
        EXPECT_NEAR(out[10], 0.75 * 500.0 * 4.5323615 / 48000.0, 1e-7);
    }
}

TEST(Plectre, AFallenGateStillCompletesTheRiseAndARaisedOneReplucks)
{
    ModuleKit t(create_plectre(kPlectre));
    const int n = rise_length();
    // High for 3 samples only, then high again from sample n + 5 on.
    std::vector<float> g = gate(200, 0, 3);
    for (int i = n + 5; i < 200; ++i)
        g[size_t(i)] = 1.0f;
    const auto at = sounding(pluck(t, g, 64));
    ASSERT_EQ(static_cast<int>(at.size()), 2 * n);
    EXPECT_EQ(at[size_t(n - 1)], n - 1);
    EXPECT_EQ(at[size_t(n)], n + 5);
}

TEST(Plectre, TriggerAndStrengthZero)
{
    ModuleKit t(create_plectre(kPlectre));
    t.Send(message_int, 3, 0.0f);   // plucks whatever its value, the gate low
    const auto out = pluck(t, std::vector<float>(256, 0.0f), 256);
    EXPECT_EQ(sounding(out).size(), size_t(rise_length()));
    EXPECT_EQ(t.in(1)[0], 0.0f);    // the input buffer is never written
    EXPECT_TRUE(sounding(pluck(t, std::vector<float>(256, 0.0f), 256)).empty());   // taken once

    ModuleKit silent(create_plectre("48000 1024 500 0 p"));
    silent.Send(message_int, 3, 1.0f);
    EXPECT_TRUE(sounding(pluck(silent, gate(512, 5, 100), 512)).empty());
}

TEST(Plectre, LawsAndAnswers)
{
    ModuleKit t(create_plectre(kPlectre));
    t.Position(1, 0);
    EXPECT_EQ(t.as<t_plectre>()->cutoff, 1.0f);
    EXPECT_EQ(t.Report(1), 0);
    t.Position(1, 65);   // 8 2^5 = 256 Hz
    EXPECT_NEAR(t.as<t_plectre>()->cutoff, 256.0f, 0.001f);
    t.Position(2, 64);
    EXPECT_EQ(t.as<t_plectre>()->strength, 1.0f);
    EXPECT_EQ(t.Report(2), 64);
    t.Position(4, 64);   // (e^(64 0.02166) - 1) / 3 = 1
    EXPECT_NEAR(t.as<t_plectre>()->mod1, 1.0f, 1e-5f);
    EXPECT_EQ(t.Report(4), 64);
    t.Position(6, 64);   // 4^(64/64) - 1 = 3
    EXPECT_NEAR(t.as<t_plectre>()->mod3, 3.0f, 1e-5f);
    EXPECT_EQ(t.Report(6), 64);
    EXPECT_EQ(t.Report(3), -1);
    EXPECT_EQ(t.Report(7), -1);
}

TEST(Plectre, StateTextAndRefusals)
{
    ModuleKit t(create_plectre(kPlectre));
    EXPECT_EQ(t.WriteState(""),
              " cutoff       500\n strength     0.75\n mod1         0\n mod2         0\n mod3         0\n");
    t.ReadState("cutoff 800 strength nan mod3 2 }");
    EXPECT_EQ(t.as<t_plectre>()->cutoff, 800.0f);
    EXPECT_EQ(t.as<t_plectre>()->strength, 0.75f);
    EXPECT_EQ(t.as<t_plectre>()->mod3, 2.0f);
    for (const char* bad : {"48000 1024 500 p", "48000 1024 nan 1 p", "0 1024 500 1 p"})
        EXPECT_EQ(create_plectre(bad), nullptr) << bad;
}

// One strike for a held gate; every output sample is the pulse s2 times a
// factor in [1, 2) (blocks of one sample, so s2 can be read after each; the
// product is rounded to float, so the ratio may reach 2 itself).
TEST(NoiseMallet, StrikesOnceWithAFactorFromOneToTwo)
{
    EXPECT_EQ(noise_mallet_factor(0), 1.0);
    EXPECT_LT(noise_mallet_factor(INT_MAX), 2.0);
    ModuleKit t(create_noise_mallet("48000 1024 500 1 nm"));
    const std::vector<float> g = gate(2000, 10, 1000);
    int strikes = 0;
    float last = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        t.in(1)[0] = g[size_t(i)];
        const float before = t.as<t_noise_mallet>()->s1;
        t.m->slots.process(t.m, 1);
        const float s1 = t.as<t_noise_mallet>()->s1, s2 = t.as<t_noise_mallet>()->s2;
        strikes += s1 - before > 1e-3f;   // a strike raises s1, idle steps let it decay
        if (std::fabs(s2) > 1e-6f) {
            const double ratio = double(*t.out()) / double(s2);
            ASSERT_GE(ratio, 1.0) << i;
            ASSERT_LE(ratio, 2.0) << i;
        }
        last = s2;
    }
    EXPECT_EQ(strikes, 1);
    EXPECT_NE(last, 0.0f);
}

TEST(NoiseMallet, TriggerLawsAndPosts)
{
    ModuleKit t(create_noise_mallet("48000 1024 500 1 nm"));
    t.Send(message_int, 3, 0.0f);   // 0 does nothing
    t.m->slots.process(t.m, 64);
    EXPECT_LT(std::fabs(t.as<t_noise_mallet>()->s1), 1e-12f);
    t.Send(message_int, 3, 1.0f);
    t.m->slots.process(t.m, 64);
    EXPECT_GT(std::fabs(t.as<t_noise_mallet>()->s1), 1e-6f);
    EXPECT_EQ(t.in(1)[0], 0.0f);
    t.Position(1, 0);
    EXPECT_NEAR(t.as<t_noise_mallet>()->cutoff, 16.0f, 1e-4f);
    EXPECT_EQ(t.Report(1), 0);
    t.Position(2, 64);
    EXPECT_EQ(t.Report(2), 64);
    // Reading state posts whether or not the module is committed.
    t.ReadState("cutoff 300 mod2 nan }");
    EXPECT_EQ(t.as<t_noise_mallet>()->cutoff, 300.0f);
    EXPECT_EQ(t.posts.Indices(), (std::vector<int>{1, 2, 4, 5}));
}

struct MidiStateDeleter {
    void operator()(t_midi_state* s) const { midi_state_free(s); }
};
using MidiState = std::unique_ptr<t_midi_state, MidiStateDeleter>;

// A noise damper under an omni MIDI state whose sustain pedal the test
// moves; each step is one block with constant key and damper inputs.
class NoiseDamper : public testing::Test {
protected:
    NoiseDamper() : state(midi_state_new()), t(create_noise_damper("48000 1024 500 1 nd"))
    {
        state->omni = 1;
        midi_state_acquire_channel(state.get(), kMidiOmniSlot);
    }
    ~NoiseDamper() override { midi_state_release_channel(state.get(), kMidiOmniSlot); }

    // One block of n samples; true when its first sample raised the
    // envelope (a burst: quiet steps only let it decay).
    bool step(float key, float damper, int pedal = -1, int n = 64)
    {
        midi_state_begin_block(state.get());
        if (pedal >= 0)
            midi_state_put_event(state.get(), 0, 0xB0, 64, pedal ? 127 : 0);
        t.m->slots.attach(t.m, attach_midi_state, state.get(), 0, 0);
        for (int i = 0; i < n; ++i) {
            t.in(1)[i] = key;
            t.in(2)[i] = damper;
        }
        auto* nd = t.as<t_noise_damper>();
        const float before = nd->s1;
        t.m->slots.process(t.m, 1);
        const bool burst = nd->s1 > before + 1e-4f;
        std::copy(t.in(1) + 1, t.in(1) + n, t.in(1));
        std::copy(t.in(2) + 1, t.in(2) + n, t.in(2));
        t.m->slots.process(t.m, n - 1);
        return burst;
    }

    MidiState state;
    ModuleKit t;
};

TEST_F(NoiseDamper, BurstsByKeyDamperAndPedal)
{
    t.Position(3, 64);   // balance 0.5: both bursts sound
    const struct {
        const char* what;
        float key, damper;
        int pedal;           // -1 unchanged, 0 up, 1 down
        bool burst;
    } rows[] = {
        {"key press: lift", 1, 0, -1, true},
        {"key release: fall", 0, 0, -1, true},
        {"damper up, key up", 0, 1, -1, false},
        {"damper down again: no second fall", 0, 0, -1, false},
        {"damper up", 0, 1, -1, false},
        {"key press with the damper already up", 1, 1, -1, false},
        {"key release, damper held", 0, 1, -1, false},
        {"damper drops: fall", 0, 0, -1, true},
        {"key press, pedal down", 1, 0, 1, false},
        {"key release, pedal down", 0, 0, -1, false},
        {"pedal up alone", 0, 0, 0, false},
        {"key press: lift", 1, 0, -1, true},
        {"damper only, key held", 1, 1, -1, false},
        {"damper drops, key held", 1, 0, -1, false},
        {"key release: fall", 0, 0, -1, true},
        {"key and damper together: lift", 1, 1, -1, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(step(r.key, r.damper, r.pedal), r.burst) << r.what;
}

TEST_F(NoiseDamper, BalanceSharesTheStrength)
{
    EXPECT_TRUE(step(1, 0));    // balance 0 (the default): all of it lifts
    EXPECT_FALSE(step(0, 0));   // and nothing falls
    t.Position(3, 127);
    EXPECT_FLOAT_EQ(t.as<t_noise_damper>()->balance.GetValue(), 1.0f);
    EXPECT_FALSE(step(1, 0));
    EXPECT_TRUE(step(0, 0));
}

TEST_F(NoiseDamper, WithoutMidiStateThePedalIsIgnored)
{
    EXPECT_EQ(t.m->slots.wants(t.m, attach_midi_state), 17);
    auto* nd = t.as<t_noise_damper>();
    t.m->slots.attach(t.m, attach_midi_state, nullptr, 0, 0);
    t.in(1)[0] = 1.0f;
    const float before = nd->s1;
    t.m->slots.process(t.m, 1);
    EXPECT_GT(nd->s1, before + 1e-4f);
    EXPECT_EQ(t.m->slots.attach(t.m, 5, state.get(), 0, 0), 0);
}

// The stage pairs: the noise stages 22 times the corner at creation and
// reset, 19 times at a key press (h = 2 pi 500 / 48000 with input 3 at 0).
TEST_F(NoiseDamper, NoiseStagesAndOutputAreFinite)
{
    auto* nd = t.as<t_noise_damper>();
    const double x = 2.0 * std::numbers::pi * 500.0 / 48000.0;
    EXPECT_NEAR(nd->a2, 22.0 * x / (1.0 + 22.0 * x), 1e-6);
    EXPECT_NEAR(nd->b2, -1.0 / (1.0 + 22.0 * x), 1e-6);
    EXPECT_NEAR(nd->a1, x / (1.0 + x), 1e-6);
    step(1, 0);
    EXPECT_NEAR(nd->a2, 19.0 * x / (1.0 + 19.0 * x), 1e-6);
    EXPECT_NEAR(nd->a1, std::sqrt(x) / (1.0 + x), 1e-6);
    bool sounds = false;
    for (int i = 0; i < 63; ++i) {
        ASSERT_TRUE(std::isfinite(t.out()[i]));
        sounds = sounds || t.out()[i] != 0.0f;
    }
    EXPECT_TRUE(sounds);
    t.m->slots.reset(t.m);
    EXPECT_NEAR(nd->a2, 22.0 * x / (1.0 + 22.0 * x), 1e-6);
    EXPECT_EQ(nd->s1, 0.0f);
}

TEST_F(NoiseDamper, LawsAnswersAndStateText)
{
    t.Position(1, 0);
    EXPECT_NEAR(t.as<t_noise_damper>()->cutoff, 4.0f, 1e-5f);
    EXPECT_EQ(t.Report(1), 0);
    t.Position(1, 64);
    EXPECT_EQ(t.Report(1), 63);   // trunc of 63.99..: the float law rounds down
    t.Position(2, 0);             // -30 dB
    EXPECT_NEAR(t.as<t_noise_damper>()->strength, 0.0316228f, 1e-6f);
    t.Position(2, 127);           // +5.72 dB
    EXPECT_NEAR(t.as<t_noise_damper>()->strength, 1.93169f, 1e-5f);
    EXPECT_EQ(t.Report(2), 127);
    t.Position(3, 64);
    EXPECT_EQ(t.as<t_noise_damper>()->balance.GetValue(), 0.5f);
    EXPECT_EQ(t.Report(3), 64);
    EXPECT_EQ(t.Report(4), -1);
    t.posts.Clear();
    EXPECT_EQ(t.WriteState(""), " cutoff       121.354\n strength     1.93169\n balance      0.5\n");
    t.ReadState("cutoff 300 balance 7 strength nan }");
    EXPECT_EQ(t.as<t_noise_damper>()->cutoff, 300.0f);
    EXPECT_EQ(t.as<t_noise_damper>()->balance.GetValue(), 1.0f);   // clamped
    EXPECT_EQ(t.Report(3), 127);
    EXPECT_EQ(t.posts.Indices(), (std::vector<int>{1, 3, 2}));   // uncommitted, posted all the same
    for (const char* bad : {"48000 1024 500 nd", "48000 1024 inf 1 nd", "0 1024 500 1 nd"})
        EXPECT_EQ(create_noise_damper(bad), nullptr) << bad;
}

constexpr const char* kPickUp = "48000 1024 0 1 1 1 pu";

TEST(PickUp, RestGivesExactlyZeroInBothModels)
{
    ModuleKit t(create_pick_up("48000 1024 0.5 0.8 2 3 pu"));
    const std::vector<float> rest(300, 0.0f);
    for (float y : t.Blocks(rest, 64))
        ASSERT_EQ(y, 0.0f);
    t.Position(20, 1);
    for (float y : t.Blocks(rest, 64))
        ASSERT_EQ(y, 0.0f);
    for (float y : t.Ticks(std::vector<float>(10, 0.0f)))
        ASSERT_EQ(y, 0.0f);
}

// |DFT| of x at hz, normalised to the amplitude of a sine.
double goertzel(const std::vector<float>& x, size_t from, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    const double w = 2.0 * std::numbers::pi * hz / rate;
    for (size_t i = from; i < x.size(); ++i) {
        re += x[i] * std::cos(w * double(i));
        im -= x[i] * std::sin(w * double(i));
    }
    return 2.0 * std::hypot(re, im) / double(x.size() - from);
}

TEST(PickUp, CentredCoilDoublesTheFrequency)
{
    // 750 Hz: a whole number of periods in the 0.5 s analysed.
    const double f = 750.0, rate = 48000.0;
    std::vector<float> sine(48000);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * f * double(i) / rate));
    ModuleKit centred(create_pick_up(kPickUp));
    const auto out = centred.Blocks(sine, 1024);
    const double at_2f = goertzel(out, 24000, 2.0 * f, rate);
    EXPECT_GT(at_2f, 0.01);
    EXPECT_LT(goertzel(out, 24000, f, rate), at_2f * 1e-3);   // below -60 dB
    ModuleKit offset(create_pick_up("48000 1024 0.5 1 1 1 pu"));
    const auto shifted = offset.Blocks(sine, 1024);
    EXPECT_GT(goertzel(shifted, 24000, f, rate), 0.01);
}

TEST(PickUp, AnswersAndLaws)
{
    ModuleKit t(create_pick_up("48000 1024 1 0.5 1 1 pu"));
    t.Position(1, 64);
    t.Position(2, 64);
    EXPECT_EQ(t.as<t_pick_up>()->a, 0.0f);
    EXPECT_EQ(t.as<t_pick_up>()->b, 1.0f);
    EXPECT_EQ(t.Report(1), 64);
    EXPECT_EQ(t.Report(2), 64);
    t.Send(message_float, 2, 200.0f);   // the coil on the object: ignored
    EXPECT_EQ(t.as<t_pick_up>()->b, 1.0f);
    EXPECT_EQ(t.Report(9), 14);         // 0.11 at creation
    EXPECT_EQ(t.Report(4), -1);
}

TEST(PickUp, ModelChangeClearsOnlyByMessage)
{
    ModuleKit t(create_pick_up(kPickUp));
    t.Blocks(std::vector<float>(16, 0.5f), 16);
    ASSERT_NE(t.as<t_pick_up>()->previous, 0.0f);
    t.ReadState("model 1 }");
    EXPECT_EQ(t.as<t_pick_up>()->model, 1);
    EXPECT_NE(t.as<t_pick_up>()->previous, 0.0f);
    t.Position(20, 0);
    EXPECT_EQ(t.as<t_pick_up>()->model, 0);
    EXPECT_EQ(t.as<t_pick_up>()->previous, 0.0f);
    EXPECT_EQ(t.as<t_pick_up>()->highpass, 0.0f);
}

TEST(PickUp, StateTextAndRefusals)
{
    ModuleKit t(create_pick_up(kPickUp));
    EXPECT_EQ(t.WriteState(""),
              " a           0\n b           1\n saturation  0.11\n amp_in      1\n amp_out     1\n model       0\n");
    t.ReadState("b 0 srate -5 a 0.25 }");
    EXPECT_EQ(t.as<t_pick_up>()->b, 1.0f);
    EXPECT_EQ(t.as<t_pick_up>()->sample_rate, 48000.0f);
    EXPECT_EQ(t.as<t_pick_up>()->a, 0.25f);
    EXPECT_EQ(t.as<t_pick_up>()->rest_flux, 1.0f / (0.0625f + 1.0f));
    for (const char* bad : {"48000 1024 0 0 1 1 pu", "48000 1024 0 -1 1 1 pu", "48000 1024 0 inf 1 1 pu",
                            "48000 1024 0 1 1 pu"})
        EXPECT_EQ(create_pick_up(bad), nullptr) << bad;
    // A distance so small that its square underflows: the samples stay finite.
    ModuleKit tiny(create_pick_up("48000 1024 0 1e-30 1 1 pu"));
    for (float y : tiny.Blocks(std::vector<float>(64, 0.0f), 64))
        ASSERT_TRUE(std::isfinite(y));
}

}  // namespace
