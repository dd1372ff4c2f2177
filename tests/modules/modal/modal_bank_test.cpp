// The struck and bowed modal banks: samples against the float32 models of
// modal_golden.py (block path at several block sizes, one-sample path, bowed
// bank), parameter answers, state text, and the edge cases of their laws.
#include "modular/audio_rand.h"
#include "modules/modal/bowed_multi_mode.h"
#include "modules/modal/modal_objects.h"
#include "modules/modal/multi_mode.h"
#include "tests/modules/modal/modal_golden.inc"
#include "tests/support/module_kit.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mg = modal_golden;

namespace {

// Exercises the struck and the bowed modal bank, created from object text, steered by positions or
// state text and read at output 0. The golden tests swap the string's own modes for stored ones
// and compare samples; the others check the laws on modules as built. In the block path the modes
// have no coefficients until an update, which a gate change or a damping message brings, so
// several tests take care to cause one first. Parameter indices are not shared throughout:
// amp_freq is 8 in the struck bank and 10 in the bowed one.
constexpr const char* kStringSpec = "48000 1024 1.0 440 1 0 6 0.3 0.7 golden";

// Replaces the first `count` kept modes with the golden ones.
void load_golden_modes(t_modal_resonator& r, int count)
{
    t_modal_modes& m = r.modes;
    // A failed ASSERT returns from this helper only, so the caller would go on with the string's
    // own modes.
    ASSERT_GE(m.capacity, count);
    m.kept = m.active = count;
    for (int j = 0; j < count; ++j) {
        m.omega_per_sample[j] = mg::kOmega[j];
        m.decay[j] = mg::kDecay[j];
        // Kept in step with decay by hand, since the arrays are written directly and no parameter
        // law runs here.
        m.decay_per_sample[j] = mg::kDecay[j] / mg::kRate;
        m.mode_amplitude[j] = mg::kAmplitude[j];
    }
}

// A struck bank with the golden modes, its high-pass ramps back at their
// initial values, and the scenario's messages sent.
t_module* golden_struck()
{
    t_module* m = create_string(kStringSpec);
    if (!m)
        return nullptr;
    auto* mm = static_cast<t_multi_mode*>(m);
    load_golden_modes(mm->bank, 5);
    // This has to follow creation. hp_a0 starts at 0.1 and the other five coefficients at 0.
    for (t_ramp* ramp : {&mm->hp_b0, &mm->hp_b1, &mm->hp_b2, &mm->hp_a1, &mm->hp_a2})
        ramp_init(ramp, 0.0f, 30);
    ramp_init(&mm->hp_a0, 0.1f, 30);
    return m;
}

// The three inputs are gate, excitation and pitch for the struck bank, but velocity, force and
// pitch for the bowed one.
std::vector<float> run_blocks(ModuleKit& t, int length, int block, const float* in1, const float* in2,
                              const float* in3)
{
    return t.Blocks(length, block, Columns({in1, in2, in3}))[0];
}

std::vector<float> run_ticks(ModuleKit& t, int length, const float* in1, const float* in2, const float* in3)
{
    return t.Ticks(length, Columns({in1, in2, in3}))[0];
}

// An empty range, or a start past the end, gives 0, the same as silence.
float peak(const std::vector<float>& v, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < v.size(); ++i)
        p = std::max(p, std::fabs(v[i]));
    return p;
}

TEST(MultiMode, BlockPathMatchesTheModelAtEveryBlockSize)
{
    // Blocks of 7 put the boundaries out of step with those of 64 and 1024, so a state lost
    // between blocks would show.
    for (int block : {1, 7, 64, 1024}) {
        SCOPED_TRACE(block);
        GuardTable guard(mg::kGuardTable, 0);
        ModuleKit t(golden_struck());
        t.Position(4, mg::kDampFreqPosition);
        t.Position(1, mg::kAmplitudePosition);
        t.Position(9, mg::kHighpassPosition);
        const auto out = run_blocks(t, mg::kStruckLength, block, mg::kStruckGate, mg::kStruckExcitation,
                                    mg::kStruckPitch);
        ExpectSamples(out, mg::kStruckBlock, mg::kStruckLength);
    }
}

// The one-sample path has stored samples of its own, and no positions are sent before it runs.
TEST(MultiMode, TickPathMatchesTheModel)
{
    ModuleKit t(golden_struck());
    const auto out = run_ticks(t, mg::kStruckLength, mg::kStruckGate, mg::kStruckExcitation, mg::kStruckPitch);
    ExpectSamples(out, mg::kStruckTick, mg::kStruckLength);
}

TEST(BowedMultiMode, BlockPathMatchesTheModelAtEveryBlockSize)
{
    for (int block : {1, 64, 1024}) {
        SCOPED_TRACE(block);
        GuardTable guard(mg::kGuardTable, 0);
        // Seeded anew for each block size, so that the bow noise repeats the same sequence in
        // every pass.
        audio_srand(mg::kBowSeed);
        ModuleKit t(create_bowed_string(kStringSpec));
        load_golden_modes(t.as<t_bowed_multi_mode>()->bank, 4);
        t.Position(7, mg::kForcePosition);
        t.Position(8, mg::kVelocityPosition);
        t.Position(9, mg::kNoisePosition);
        // Sent after the golden modes are loaded, so that the damping acts on them and not on the
        // modes they replace.
        t.Position(3, mg::kDampingPosition);
        const auto out = run_blocks(t, mg::kBowedLength, block, mg::kBowedVelocity, mg::kBowedForce,
                                    mg::kBowedPitch);
        ExpectSamples(out, mg::kBowed, mg::kBowedLength);
    }
}

TEST(ModalBank, AnswersFollowTheLaws)
{
    struct Case {
        t_module* (*create)(const char*);
        const mg::Answer* answers;
        size_t count;
    };
    for (const Case& c : {Case{create_string, mg::kMultiAnswers, std::size(mg::kMultiAnswers)},
                          Case{create_bowed_string, mg::kBowedAnswers, std::size(mg::kBowedAnswers)}}) {
        ModuleKit t(c.create(kStringSpec));
        for (size_t i = 0; i < c.count; ++i) {
            const mg::Answer& a = c.answers[i];
            SCOPED_TRACE(testing::Message() << t.m->type_name << " index " << a.index << " position " << a.position);
            t.Position(a.index, a.position);
            EXPECT_EQ(t.Report(a.index), a.answer);
        }
        t_message out{};
        out.value.i = 99;
        EXPECT_EQ(t.m->slots.get_parameter_message(t.m, 2, &out), 1);
        EXPECT_EQ(out.value.i, 0);
    }
}

// The law is decay = 1024 exp(-position / 14) per second. Position 0 gives 1024 and position 127
// gives about 0.1177, or about 2.45e-6 per sample at 48000. It replaces the decays that came with
// the object, and the per-sample copy must follow.
TEST(ModalBank, DampingLawSetsEveryKeptMode)
{
    ModuleKit t(create_string(kStringSpec));
    const t_modal_modes& m = t.as<t_multi_mode>()->bank.modes;
    ASSERT_GT(m.kept, 1);
    t.Position(3, 0);
    EXPECT_EQ(m.decay[0], 1024.0f);
    t.Position(3, 127);
    for (int j = 0; j < m.kept; ++j) {
        EXPECT_NEAR(m.decay[j], 1024.0 * std::exp(-127.0 / 14.0), 1e-6);
        EXPECT_EQ(m.decay_per_sample[j], m.decay[j] / 48000.0f);
    }
}

TEST(ModalBank, ObjectDecayIsFourTimesTheDecayConstant)
{
    ModuleKit t(create_string("48000 1024 1.0 440 2.5 0 6 0.3 0.7 s"));
    const t_modal_modes& m = t.as<t_multi_mode>()->bank.modes;
    for (int j = 0; j < m.kept; ++j)
        EXPECT_NEAR(m.decay[j], 10.0, 1e-5);
}

// The text is compared to the character, including the amp_freq line, which has one space fewer
// than its column needs. The damping of 4 is four times the decay constant 1 in kStringSpec.
TEST(MultiMode, StateTextIsWrittenWithItsLiterals)
{
    ModuleKit t(create_string(kStringSpec));
    t.Position(4, 48);
    t.Position(8, 96);
    EXPECT_EQ(t.WriteState("  "),
              "   damping      4\n"
              "   damp_freq    0.5\n"
              "   amp_freq    0.5\n"
              "   amplitude    1\n"
              "   modulation   1\n"
              "   freq_dev     0.2\n");
}

TEST(BowedMultiMode, StateTextIsWrittenWithItsLiterals)
{
    ModuleKit t(create_bowed_string(kStringSpec));
    t.Position(7, 2);
    EXPECT_EQ(t.WriteState("  "),
              "   damping      4\n"
              "   damp_freq    0\n"
              "   amp_freq     0\n"
              "   amplitude    1\n"
              "   modulation   1\n"
              "   freq_dev     0.2\n"
              "   force        9.375\n"
              "   velocity     0\n"
              "   noise        0\n");
}

TEST(ModalBank, StateTextRoundTrips)
{
    for (auto create : {create_string, create_bowed_string}) {
        ModuleKit a(create(kStringSpec));
        // One list serves both banks although some indices differ in meaning: 8 sets amp_freq in
        // the struck bank and velocity in the bowed one.
        for (auto [index, position] : {std::pair{1, 70}, {3, 50}, {4, 20}, {6, 90}, {7, 33}, {8, 11}, {9, 100},
                                       {10, 77}, {32, 12}})
            a.Position(index, position);
        const std::string text = a.WriteState();
        ModuleKit b(create(kStringSpec));
        // The writer leaves out the closing brace that ends the reader's input, so it is added
        // here.
        b.ReadState(text + "}\n");
        EXPECT_EQ(b.WriteState(), text) << a.m->type_name;
    }
}

TEST(ModalBank, StateReadingRefusesNonFiniteValuesAndPostsItsParameters)
{
    ModuleKit t(create_string(kStringSpec));
    module_set_commit(t.m, 1);
    t.ReadState("damping nan amplitude inf damp_freq 0.25 unknown 3 modulation 2 }");
    const t_modal_resonator& r = t.as<t_multi_mode>()->bank;
    EXPECT_EQ(r.modes.decay[0], 4.0f);
    EXPECT_EQ(r.amplitude, 1.0f);
    EXPECT_EQ(r.damp_freq, 0.25f);
    EXPECT_EQ(r.modulation, 2.0f);
    // The posts follow the order of the state text, not that of the indices: damping, damp_freq,
    // amp_freq, amplitude, modulation. Refused values are posted too, while freq_dev is not.
    EXPECT_EQ(t.posts.Indices(), (std::vector<int>{3, 4, 8, 1, 6}));
}

// Position 96 sets amp_freq to 0.5 in both banks. Reading a text that does not name it puts the
// struck bank back to 0 and leaves 0.5 in the bowed one.
TEST(ModalBank, OnlyTheStruckReaderClearsAmpFreq)
{
    ModuleKit struck(create_string(kStringSpec));
    ModuleKit bowed(create_bowed_string(kStringSpec));
    struck.Position(8, 96);
    bowed.Position(10, 96);
    struck.ReadState("amplitude 1 }");
    bowed.ReadState("amplitude 1 }");
    EXPECT_EQ(struck.as<t_multi_mode>()->bank.amp_freq, 0.0f);
    EXPECT_EQ(bowed.as<t_bowed_multi_mode>()->bank.amp_freq, 0.5f);
}

TEST(MultiMode, BlockPathIsSilentUntilItsFirstUpdate)
{
    ModuleKit t(create_plate("48000 1024 1.0 0.7 300 1 8 0.3 0.2 0.6 0.5 p"));
    std::vector<float> excitation(2048, 0.0f);
    excitation[5] = 1.0f;
    std::vector<float> zero(2048, 0.0f);
    // The gate stays at 0 and no message has been sent, so nothing causes an update and the
    // impulse at sample 5 is not heard.
    const auto quiet = run_blocks(t, 2048, 512, zero.data(), excitation.data(), zero.data());
    EXPECT_EQ(peak(quiet), 0.0f);
    // A gate change is an update in its own sample.
    std::vector<float> gate(2048, 1.0f);
    const auto sounding = run_blocks(t, 2048, 512, gate.data(), excitation.data(), zero.data());
    EXPECT_GT(peak(sounding), 1e-3f);
}

TEST(MultiMode, ClosedGateDampsFiveHundredTimesFaster)
{
    // One mode's envelope: ln(peak) falls by decay * S per second.
    auto slope = [](float gate_value) {
        ModuleKit t(create_string("48000 1024 1.0 440 0.5 0 1 0.5 0.5 s"));
        const int n = 4800;
        std::vector<float> gate(n, gate_value), excitation(n, 0.0f), pitch(n, 0.0f);
        excitation[1] = 1.0f;
        // With the gate at 0 there is no gate change to cause an update, so this message has to do
        // it.
        t.Position(3, 127);   // decay about 0.117 per second
        const auto out = run_blocks(t, n, 1024, gate.data(), excitation.data(), pitch.data());
        // Each window of 200 samples spans more than one period of 440 Hz (about 109 samples), so
        // its peak lies on the envelope. The windows start 4200 samples apart, which is 0.0875 s:
        // ln(a / b) is about 0.01 with the gate open and about 5.15 with it closed.
        const float a = peak(std::vector<float>(out.begin() + 200, out.begin() + 400));
        const float b = peak(std::vector<float>(out.begin() + 4400, out.begin() + 4600));
        return std::log(a / b) / (4200.0 / 48000.0);
    };
    const double open = slope(1.0f);
    const double closed = slope(0.0f);
    const double decay = 1024.0 * std::exp(-127.0 / 14.0);
    EXPECT_NEAR(open, decay, 0.05 * decay);
    EXPECT_NEAR(closed, 500.0 * decay, 0.02 * 500.0 * decay);
}

TEST(MultiMode, NoModeKeptIsSilent)
{
    t_modal_data* data = m_create_string(4, 0.1f, 100.0f, 0.01f, 1.0f, 0.0f);
    ASSERT_NE(data, nullptr);
    // The shapes are stored by grid point, then mode, so this clears the row of point 1, one of
    // the two points passed below.
    for (int i = 0; i < data->n; ++i)
        data->shapes[1 * data->n + i] = 0.0;   // grid point 1 lies on a node of every mode
    ModuleKit t(multi_mode_create(48000.0f, 4, data, 1, 2, 0, "nodes"));
    const t_multi_mode* mm = t.as<t_multi_mode>();
    EXPECT_EQ(mm->bank.modes.kept, 0);
    t.Position(9, 64);
    std::vector<float> gate(256, 1.0f), excitation(256, 0.5f), pitch(256, 0.0f);
    EXPECT_EQ(peak(run_blocks(t, 256, 256, gate.data(), excitation.data(), pitch.data())), 0.0f);
}

TEST(ModalBank, AnswersOfZeroOrExtremeValuesSaturate)
{
    for (auto create : {create_string, create_bowed_string}) {
        ModuleKit t(create(kStringSpec));
        // The answers invert the laws: -14 ln(damping / 1024) is infinite at 0 and negative at
        // 1e30, so it is held to 127 and 0. These values are finite, so the reader accepts them,
        // even the negative amplitude.
        t.ReadState("damping 0 amplitude 1e30 }");
        EXPECT_EQ(t.Report(3), 127);   // ln 0: infinity is not converted to int
        EXPECT_EQ(t.Report(1), 127);
        t.ReadState("damping 1e30 amplitude -1 }");
        EXPECT_EQ(t.Report(3), 0);
        EXPECT_EQ(t.Report(1), 0);     // the root of a negative gain
    }
}

// Both per-sample values are per-second quantities divided by the rate, so going from 48000 to
// 96000 halves them in place while the update flag stays 0.
TEST(MultiMode, SampleRateScalesTheModesWithoutAnUpdate)
{
    ModuleKit t(create_string(kStringSpec));
    const t_modal_modes& m = t.as<t_multi_mode>()->bank.modes;
    const float omega = m.omega_per_sample[0];
    const float dps = m.decay_per_sample[0];
    t.m->slots.set_sample_rate(t.m, 96000);
    EXPECT_EQ(m.omega_per_sample[0], omega * 0.5f);
    EXPECT_EQ(m.decay_per_sample[0], dps * 0.5f);
    EXPECT_EQ(t.as<t_multi_mode>()->bank.update, 0);
}

TEST(BowedMultiMode, ForceAndNoiseAtZeroAreSilent)
{
    ModuleKit t(create_bowed_string(kStringSpec));
    // Velocity is raised on purpose and both inputs are held at 1: with the force and noise
    // parameters at their initial 0, neither may reach the output.
    t.Position(8, 100);
    t.Position(3, 40);   // an update, so the modes have coefficients
    std::vector<float> ones(4096, 1.0f), zero(4096, 0.0f);
    EXPECT_EQ(peak(run_blocks(t, 4096, 1024, ones.data(), ones.data(), zero.data())), 0.0f);
}

// The period of the strongest repetition of x with a lag between lo and hi
// samples, by autocorrelation with parabolic interpolation.
double period(const std::vector<float>& x, int lo, int hi)
{
    // Two lags beyond the range are needed, lo - 1 and hi + 1, because the parabola uses both
    // neighbours of the best lag. So lo must be at least 1, and x must not be all zeros, which
    // would end in 0 / 0.
    std::vector<double> r(static_cast<size_t>(hi + 2), 0.0);
    for (int lag = lo - 1; lag <= hi + 1; ++lag)
        for (size_t i = 0; i + static_cast<size_t>(lag) < x.size(); ++i)
            r[static_cast<size_t>(lag)] += static_cast<double>(x[i]) * x[i + static_cast<size_t>(lag)];
    int best = lo;
    for (int lag = lo; lag <= hi; ++lag)
        if (r[static_cast<size_t>(lag)] > r[static_cast<size_t>(best)])
            best = lag;
    const double a = r[static_cast<size_t>(best - 1)], b = r[static_cast<size_t>(best)], c = r[static_cast<size_t>(best + 1)];
    // The vertex of the parabola through the three points, shifted towards the larger neighbour:
    // for 1, 3, 2 the shift is 0.5 * (1 - 2) / (1 - 6 + 2) = 1/6.
    return best + 0.5 * (a - c) / (a - 2.0 * b + c);
}

TEST(BowedMultiMode, BowedStringSelfOscillatesAtItsPitch)
{
    ModuleKit t(create_bowed_string("48000 1024 1.0 220 10 0 11 0.2 0.2 bs"));
    t.ReadState("force 300 velocity 0.1 damping 10 }");
    const int n = 2 * 48000;
    std::vector<float> ones(n, 1.0f), zero(n, 0.0f);
    const auto out = run_blocks(t, n, 1024, ones.data(), ones.data(), zero.data());
    // After a second the level holds still, window after window.
    std::vector<double> rms;
    for (int w = 10; w < 20; ++w) {
        double s = 0.0;
        for (int i = w * 4800; i < (w + 1) * 4800; ++i)
            s += static_cast<double>(out[size_t(i)]) * out[size_t(i)];
        rms.push_back(std::sqrt(s / 4800.0));
    }
    const auto [low, high] = std::minmax_element(rms.begin(), rms.end());
    EXPECT_GT(*low, 0.05);
    EXPECT_LT(*high / *low, 1.02);
    const std::vector<float> tail(out.end() - 24000, out.end());
    // 220 Hz is a period of about 218.2 samples. Lags from 150 to 330 include it but neither half
    // of it (109) nor twice it (436), so the search cannot settle an octave away.
    EXPECT_NEAR(48000.0 / period(tail, 150, 330), 220.0, 0.02 * 220.0);
}

TEST(BowedMultiMode, TickLeavesTheOutputAlone)
{
    ModuleKit t(create_bowed_string(kStringSpec));
    *t.out() = 0.25f;
    t.m->slots.tick(t.m);
    EXPECT_EQ(*t.out(), 0.25f);
}

TEST(ModalBank, ProcessingAndMessagesAllocateNothing)
{
    for (auto create : {create_plate, create_bowed_plate}) {
        ModuleKit t(create("48000 1024 1.0 0.7 300 1 25 0.3 0.2 0.6 0.5 p"));
        std::vector<float> ones(1024, 1.0f);
        std::copy(ones.begin(), ones.end(), t.in(1));
        std::copy(ones.begin(), ones.end(), t.in(2));
        // Starts after the kit and the buffers exist, so that only the messages, one block and one
        // tick are counted.
        AllocGuard guard;
        t.Position(3, 40);
        t.Position(7, 50);
        t.Position(9, 64);
        t.m->slots.process(t.m, 1024);
        t.m->slots.tick(t.m);
        EXPECT_EQ(guard.allocations() + guard.c_allocations(), 0);
    }
}

}  // namespace
