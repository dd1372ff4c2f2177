// The tuning fork against the float32 model of fork_golden.py (update rules,
// release at the previous pitch, pitch changes at the countdown), its laws
// and answers, the state text with its old_new mapping, the MIDI channel it
// learns, reset and refusals.
#include "modules/modal/fork.h"
#include "tests/modules/modal/fork_golden.inc"
#include "tests/support/module_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace fg = fork_golden;

namespace {

constexpr const char* kFork = "48000 1024 f";

// The generator's inputs: gate, force and pitch at sample i.
float gate_at(int i) { return (i >= 5 && i < 1800) || i >= 2400 ? 1.0f : 0.0f; }
float force_at(int i) { return (i >= 10 && i < 30) || (i >= 2410 && i < 2420) ? 0.5f : 0.0f; }
float pitch_at(int i) { return i < 1799 ? 0.0f : (i < 2700 ? 0.5f : -0.25f); }

std::vector<float> play(ModuleKit& t, int block)
{
    return t.Blocks(fg::kLength, block, [](int i, int k) {
        switch (k) {
        case 1: return gate_at(i);
        case 2: return force_at(i);
        case 3: return pitch_at(i);
        case 4: return 100.0f;   // never read
        default: return -100.0f;
        }
    })[0];
}

TEST(Fork, PlaysAsTheModelAtEveryBlockSize)
{
    float peak = 0.0f;
    for (float y : fg::kSamples)
        peak = std::max(peak, std::fabs(y));
    ASSERT_GT(peak, 0.1f);
    for (int block : {1, 64, 1024}) {
        SCOPED_TRACE(block);
        ModuleKit t(create_fork(kFork));
        const std::vector<float> out = play(t, block);
        for (int i = 0; i < fg::kLength; ++i)
            ASSERT_NEAR(out[size_t(i)], fg::kSamples[i], 1e-3f * peak) << "sample " << i;
    }
}

// The module has the catalogue's five inlets; the fourth and fifth (fine
// pitch, noise pitch) are read by nothing: whatever they carry, finite or not,
// the output is the same to the bit as with them silent.
TEST(Fork, InputsFourAndFiveChangeNothing)
{
    ModuleKit quiet(create_fork(kFork));
    ASSERT_EQ(quiet.m->n_inputs, 5);
    ASSERT_EQ(quiet.m->n_outputs, 1);
    auto main_inputs = [](int i, int k) {
        return k == 1 ? gate_at(i) : k == 2 ? force_at(i) : k == 3 ? pitch_at(i) : 0.0f;
    };
    const std::vector<float> reference = quiet.Blocks(fg::kLength, 64, main_inputs)[0];
    ModuleKit busy(create_fork(kFork));
    const std::vector<float> out = busy.Blocks(fg::kLength, 64, [&](int i, int k) {
        if (k <= 3)
            return main_inputs(i, k);
        switch (i % 4) {
        case 0: return k == 4 ? 3.0f : -7.0f;   // octaves up and down
        case 1: return std::nanf("");
        case 2: return k == 4 ? INFINITY : -INFINITY;
        default: return float(i) * 0.01f;
        }
    })[0];
    for (int i = 0; i < fg::kLength; ++i)
        ASSERT_EQ(std::memcmp(&out[size_t(i)], &reference[size_t(i)], sizeof(float)), 0) << "sample " << i;
}

TEST(Fork, SilentUntilTheFirstUpdate)
{
    ModuleKit t(create_fork(kFork));
    for (int i = 0; i < 256; ++i)
        t.in(2)[i] = 0.5f;   // force, but no gate and no pitch change
    t.m->slots.process(t.m, 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t.out()[i], 0.0f);
}

TEST(Fork, LawsAndAnswers)
{
    ModuleKit t(create_fork(kFork));
    for (const auto& row : fg::kAnswers) {
        t.Position(row[0], row[1]);
        EXPECT_EQ(t.Report(row[0]), row[2]) << "index " << row[0] << " position " << row[1];
    }
    // Unlisted indices answer position 0 with result 0.
    for (int index : {0, 2, 12, 41}) {
        t_message out{};
        EXPECT_EQ(t.m->slots.get_parameter_message(t.m, index, &out), 0);
        EXPECT_EQ(out.value.i, 0);
    }
    auto* f = t.as<t_fork>();
    t.Position(11, 64);
    t.Position(17, 0);    // balance 0: all of the tine amplitude to the first partial
    EXPECT_EQ(f->tine1_amplitude, f->amplitude_tine);
    EXPECT_EQ(f->tine2_amplitude, 0.0f);
    t.Position(17, 64);   // 0.5: cos(0.7853975) of it to each
    EXPECT_FLOAT_EQ(f->tine1_amplitude, f->amplitude_tine * std::cos(0.7853975f));
    EXPECT_EQ(t.Report(17), 64);
    t.Position(20, 127);
    EXPECT_FLOAT_EQ(f->noise_pitch.GetValue(), 5.5f);
    // old_new by message selects the tine at once.
    t.Position(40, 127);
    EXPECT_EQ(f->tine_omega, 10257.3466796875f / 48000.0f);
    t.Position(40, 0);
    EXPECT_EQ(f->tine_omega, 12081.970703125f / 48000.0f);
}

TEST(Fork, StateText)
{
    ModuleKit t(create_fork(kFork));
    EXPECT_EQ(t.WriteState(""),
              " release_time     1\n"
              " damping_tone     40\n"
              " amplitude_tone   1\n"
              " damping_tine     40\n"
              " damp_freq_tine   0\n"
              " amplitude_tine   1\n"
              " tine_balance     0.5\n"
              " noise_pitch      0\n"
              " damping_noise    40\n"
              " damp_freq_noise  0\n"
              " amplitude_noise  1\n"
              " old_new      0\n");
    auto* f = t.as<t_fork>();
    const struct {
        const char* text;
        float tine_omega;
    } cases[] = {
        {"release_time 2 }", 11671.01953125f / 48000.0f},
        {"old_new 1 }", 10257.3466796875f / 48000.0f},
        {"old_new 0 }", 12081.970703125f / 48000.0f},
    };
    for (const auto& c : cases) {
        t.Position(40, 127);
        t.ReadState(c.text);
        EXPECT_EQ(f->tine_omega, c.tine_omega) << c.text;
    }
    EXPECT_EQ(f->release_time, 2.0f);
    EXPECT_EQ(f->old_new.value, 0);

    t.posts.Clear();
    module_set_commit(t.m, 1);
    t.ReadState("damping_tone 80 tine_balance 1 amplitude_tine 2 bogus 3 }");
    EXPECT_EQ(f->tone_decay_per_sample, 80.0f / 48000.0f);
    EXPECT_EQ(f->tine1_amplitude, 2.0f * std::cos(1.570795f));
    EXPECT_EQ(f->tine2_amplitude, 2.0f * std::sin(1.570795f));
    EXPECT_EQ(t.posts.Indices(), (std::vector<int>{37, 3, 1, 13, 14, 11, 17, 20, 23, 24, 21, 40}));
}

struct MidiStateDeleter {
    void operator()(t_midi_state* s) const { midi_state_free(s); }
};

TEST(Fork, LearnsTheChannelOnlyAndResets)
{
    ModuleKit t(create_fork(kFork));
    EXPECT_EQ(t.m->slots.wants(t.m, attach_midi_state), 17);
    EXPECT_EQ(t.m->slots.wants(t.m, 5), 0);
    std::unique_ptr<t_midi_state, MidiStateDeleter> state(midi_state_new());
    state->omni = 0;
    midi_state_set_channel(state.get(), 3);
    EXPECT_EQ(t.m->slots.attach(t.m, attach_midi_state, state.get(), 0, 0), 1);
    EXPECT_EQ(t.m->slots.wants(t.m, attach_midi_state), 4);
    state->omni = 1;
    t.m->slots.attach(t.m, attach_midi_state, state.get(), 0, 0);
    EXPECT_EQ(t.m->slots.wants(t.m, attach_midi_state), 17);
    EXPECT_EQ(t.m->slots.attach(t.m, 5, state.get(), 0, 0), 0);

    play(t, 512);
    t.m->slots.reset(t.m);
    auto* f = t.as<t_fork>();
    EXPECT_EQ(f->gate, 0);
    EXPECT_EQ(f->countdown, 0);
    EXPECT_EQ(f->x1, 0.0f);
    EXPECT_EQ(f->tone.y1, 0.0f);
    EXPECT_EQ(f->noise.y2, 0.0f);
    for (const char* bad : {"48000 1024", "0 1024 f", "nan 1024 f"})
        EXPECT_EQ(create_fork(bad), nullptr) << bad;
}

}  // namespace
