// "reverberator": lengths against an independent prime_floor, the impulse's
// first samples, the whole network against the Python reference, bypass,
// room-size changes and state text.
#include "tests/modules/delays/delays_test_util.h"

#include "modular/lane_isa.h"
#include "modules/effects/reverberator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>

using namespace delaytest;

namespace {

t_reverberator* as_rv(const ModuleKit& h) { return static_cast<t_reverberator*>(h.m); }

std::vector<int> Lengths(const t_reverberator* r)
{
    std::vector<int> v{r->m_frames, r->n_frames};
    v.insert(v.end(), r->length, r->length + 4);
    v.insert(v.end(), r->allpass_length, r->allpass_length + 4);
    return v;
}

TEST(Reverberator, LengthsArePrimesOfTheRateAndRoomSize)
{
    const char* rates[] = {"44100", "48000", "96000"};
    for (int rate = 0; rate < 3; ++rate) {
        ModuleKit h(create_reverberator((std::string(rates[rate]) + " 1024 r").c_str()));
        ASSERT_TRUE(h);
        for (int size : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << rates[rate] << " size " << size);
            h.Position(1, size);
            EXPECT_EQ(h.Report(1), size);
            const int* e = kReverbLengths[rate][size];
            EXPECT_EQ(Lengths(as_rv(h)), std::vector<int>(e, e + 10));
            // The rings: the smallest powers of two above the longest line and tap.
            EXPECT_EQ(as_rv(h)->line_mask + 1, static_cast<int>(std::bit_ceil(unsigned(*std::max_element(e + 2, e + 6) + 1))));
            EXPECT_EQ(as_rv(h)->predelay_mask + 1, 2 * static_cast<int>(std::bit_ceil(unsigned(std::max(e[0], e[1]) + 1))));
        }
    }
}

TEST(Reverberator, FreshInstanceIsRoomSizeOne)
{
    ModuleKit h(create_reverberator("44100 1024 r"));
    ASSERT_TRUE(h);
    EXPECT_EQ(as_rv(h)->size_ratio, 1.0f);
    EXPECT_EQ(h.Report(1), 1);
    EXPECT_EQ(Lengths(as_rv(h)), (std::vector<int>{1327, 1867, 2579, 3061, 3643, 4337, 257, 337, 631, 883}));
    EXPECT_EQ(h.Report(7), 1);
    EXPECT_EQ(h.Report(6), 64);
    EXPECT_EQ(prime_floor(1.0f), 1);
    EXPECT_EQ(prime_floor(3.9f), 3);
    EXPECT_EQ(prime_floor(4.0f), 3);
    EXPECT_EQ(prime_floor(3066.7f), 3061);
}

// Against trial division by every number up to the root, below the
// buffers' size and past it.
TEST(Reverberator, PrimeFloorIsTheLargestPrimeNotAbove)
{
    const auto prime = [](int n) {
        for (int d = 2; d * d <= n; ++d)
            if (n % d == 0)
                return false;
        return n >= 2;
    };
    int expected = 0;
    for (int n = 0; n < kReverbBufferSize + 300; ++n) {
        if (n < 4 || prime(n))
            expected = n;
        ASSERT_EQ(prime_floor(static_cast<float>(n) + 0.5f), expected) << n;
    }
}

// The lengths follow every change of the rate or the room factor, by a
// rate change, a state read or a reset, and back again.
TEST(Reverberator, LengthsFollowTheRateAndRoomFactorBackAndForth)
{
    ModuleKit h(create_reverberator("44100 1024 r"));
    ASSERT_TRUE(h);
    const auto expect_lengths = [&](int rate, int size) {
        const int* e = kReverbLengths[rate][size];
        EXPECT_EQ(Lengths(as_rv(h)), std::vector<int>(e, e + 10));
    };
    h.m->slots.set_sample_rate(h.m, 48000);
    reverberator_update(h.m);
    expect_lengths(1, 1);
    h.ReadState(" size_ratio       2\n}\n");
    expect_lengths(1, 3);
    h.ReadState(" size_ratio       2\n}\n");
    expect_lengths(1, 3);
    h.m->slots.set_sample_rate(h.m, 96000);
    h.m->slots.reset(h.m);
    expect_lengths(2, 3);
    h.m->slots.set_sample_rate(h.m, 44100);
    h.ReadState(" size_ratio       1\n}\n");
    expect_lengths(0, 1);
}

TEST(Reverberator, LengthsStayInsideTheBuffersAtAnyRate)
{
    ModuleKit h(create_reverberator("192000 1024 r"));
    ASSERT_TRUE(h);
    h.Position(1, 3);
    EXPECT_EQ(as_rv(h)->length[3], kReverb192kLongestLine);
    EXPECT_EQ(as_rv(h)->n_frames, kReverb192kTapB);
    for (int rate : {400000, 1000000, 50000000}) {
        SCOPED_TRACE(rate);
        h.m->slots.set_sample_rate(h.m, rate);
        reverberator_update(h.m);
        const t_reverberator* r = as_rv(h);
        EXPECT_LT(r->n_frames, kReverbBufferSize / 2);
        EXPECT_EQ(r->line_mask, kReverbMask);
        EXPECT_EQ(r->predelay_mask, kReverbMask);
        for (int k = 0; k < 4; ++k) {
            EXPECT_LT(r->length[k], kReverbBufferSize);
            EXPECT_LT(r->allpass_length[k], r->length[k]);
            EXPECT_GE(r->allpass_length[k], 1);
        }
        h.Blocks(70000, 1024, [](int i, int k) { return k == 1 ? test_signal(i) : 0.0f; });
    }
}

TEST(Reverberator, ImpulseGivesDryThenBothTapsThenTheLines)
{
    ModuleKit h(create_reverberator("44100 1024 r"));
    ASSERT_TRUE(h);
    const t_reverberator* r = as_rv(h);
    const int m = r->m_frames, n = r->n_frames, first = r->length[0] - r->allpass_length[0];
    const float dry = r->dry.current, wet = r->wet.current;
    const auto out = h.Blocks(first + 1, 1024, [](int i, int k) { return i == 0 && k == 1 ? 1.0f : 0.0f; });
    EXPECT_EQ(out[0][0], dry);
    for (int i = 1; i < first; ++i) {
        const float expected = i == m ? wet * 0.88f : i == n ? wet * 0.88f * 0.2f : 0.0f;
        ASSERT_NEAR(out[0][i], expected, 1e-15) << i;
        ASSERT_NEAR(out[1][i], 0.0f, 1e-15) << i;
    }
    EXPECT_NEAR(out[0][m], 0.88f * wet, 1e-7);
    EXPECT_NEAR(out[0][n], 0.176f * wet, 1e-7);
    EXPECT_GT(std::fabs(out[0][first]), 1e-4f);   // the first line output
}

TEST(Reverberator, SamplesMatchTheReference)
{
    GuardTable zero;   // empty
    {
        ModuleKit h(create_reverberator("44100 1024 r"));
        ASSERT_TRUE(h);
        const auto out = h.Blocks(kReverbImpulseLength, 1024, [](int i, int k) { return i == 0 && k == 1 ? 1.0f : 0.0f; });
        for (const auto& row : kReverbImpulse) {
            const int i = static_cast<int>(row[0]);
            ASSERT_TRUE(SameFloat(row[1], out[0][i])) << "left " << i;
            ASSERT_TRUE(SameFloat(row[2], out[1][i])) << "right " << i;
        }
    }
    {
        ModuleKit h(create_reverberator("48000 1024 r"));
        ASSERT_TRUE(h);
        for (auto [index, v] : {std::pair{1, 3}, {2, 90}, {4, 20}, {3, 70}, {5, 100}, {6, 127}})
            h.Position(index, v);
        const auto out = h.Blocks(kReverbMessagesLength, 500, [](int i, int k) {
            return k == 1 ? (i == 500 ? 1.0f : 0.0f) : (i == 10 ? -0.5f : 0.0f);
        });
        for (const auto& row : kReverbMessages) {
            const int i = static_cast<int>(row[0]);
            ASSERT_TRUE(SameFloat(row[1], out[0][i])) << "left " << i;
            ASSERT_TRUE(SameFloat(row[2], out[1][i])) << "right " << i;
        }
    }
}

// The four lines in vector lanes give the plain loop's samples and states,
// the guard offsets included, for every lane set, and both give the samples
// of the plain loop over the whole buffers (the rings widened to them after
// the last update): a table of offsets large enough to be heard (up to
// 3e-4), a signal with an infinite and a NaN sample, then silence, a wet
// mix, blocks of 64 and 1000. In 70000 samples every line, tap and read
// position wraps at the end of its ring at least once (the lane loop works
// in chunks between wraps), with a second stretch of signal across the
// wraps; the cases give the smallest rings (3 kHz in the smallest room,
// short and damped so that it stays stable, where the taps are shorter than
// the lane loop's chunk) up to rings as large as the buffers (the largest
// rate, where the lines barely feed back and the taps are the tail).
TEST(Reverberator, LaneLoopGivesThePlainLoopsSamples)
{
    struct Case {
        const char* creation;
        int size, decay, cutoff;   // positions
        int tail;                  // a sample of the tail
    };
    float table[kDenormalGuardSize];
    for (int k = 0; k < kDenormalGuardSize; ++k)
        table[k] = static_cast<float>(k % 7 - 3) * 1e-4f + (k % 2 ? 1e-30f : -2e-25f);
    const std::string largest = std::to_string(std::numeric_limits<float>::max()) + " 64 r";
    const Case cases[] = {
        {"3000 64 r", 0, 0, 38, 12100},   {"48000 64 r", 0, 90, 20, 14000}, {"48000 64 r", 3, 90, 20, 18000},
        {"96000 64 r", 0, 90, 20, 14000}, {"96000 64 r", 3, 90, 20, 18000}, {largest.c_str(), 0, 90, 20, 11000},
    };
    for (const Case& c : cases) {
        for (int block : {64, 1000}) {
            SCOPED_TRACE(testing::Message() << c.creation << " size " << c.size << ", blocks of " << block);
            std::vector<std::vector<float>> out[2];
            std::vector<float> lines[2];
            const auto run = [&](t_lane_isa isa, bool whole_buffers) {
                const t_lane_isa previous = lane_isa_limit(isa);
                GuardTable guard(table, 5);
                ModuleKit h(create_reverberator(c.creation));
                EXPECT_TRUE(h);
                for (auto [index, v] : {std::pair{1, c.size}, {2, c.decay}, {4, c.cutoff}, {3, 70}, {5, 100}, {6, 90}})
                    h.Position(index, v);
                t_reverberator* r = as_rv(h);
                if (whole_buffers)
                    r->line_mask = r->predelay_mask = kReverbMask;
                auto y = h.Blocks(70000, block, [](int i, int k) {
                    if (i == 300 + k)
                        return k == 0 ? INFINITY : NAN;
                    const bool sounding = i < 12000 || (i >= 54000 && i < 66000);
                    return sounding ? 0.5f * std::sin(0.01f * static_cast<float>(i * (k + 1))) : 0.0f;
                });
                std::vector<float> kept(&r->line[0][0], &r->line[0][0] + sizeof r->line / sizeof(float));
                kept.insert(kept.end(), &r->predelay[0], &r->predelay[0] + kReverbBufferSize);
                kept.insert(kept.end(), {r->damp_state[0], r->damp_state[3], r->hp_state[1], r->previous_out[2],
                                         static_cast<float>(denormal_guard_load_index())});
                lane_isa_limit(previous);
                return std::pair{y, kept};
            };
            const auto whole = run(t_lane_isa::scalar, true);
            for (t_lane_isa isa : kEveryLaneIsa) {
                const int pass = isa == t_lane_isa::scalar ? 0 : 1;
                std::tie(out[pass], lines[pass]) = run(isa, false);
                SCOPED_TRACE(static_cast<int>(isa));
                const auto& reference = pass == 0 ? whole.first : out[0];
                ASSERT_EQ(out[pass].size(), 2u);
                for (int ch = 0; ch < 2; ++ch) {
                    ASSERT_EQ(reference[ch].size(), out[pass][ch].size());
                    EXPECT_EQ(std::memcmp(reference[ch].data(), out[pass][ch].data(), reference[ch].size() * sizeof(float)), 0)
                        << ch;
                }
                if (pass == 1) {
                    EXPECT_EQ(std::memcmp(lines[0].data(), lines[1].data(), lines[0].size() * sizeof(float)), 0);
                }
            }
            EXPECT_GT(std::fabs(out[0][0][c.tail]), 1e-3f);   // the tail is the network's
        }
    }
}

TEST(Reverberator, SwitchedOffAfterItsFadeCopiesTheInputs)
{
    ModuleKit h(create_reverberator("48000 1024 r"));
    ASSERT_TRUE(h);
    const auto input = [](int i, int k) { return test_signal(i + 17 * k); };
    h.Blocks(3000, 1024, input);
    h.Position(7, 0);
    EXPECT_EQ(h.Report(7), 0);
    // The fade takes 4800 samples; the block after it copies.
    const auto fading = h.Blocks(4801, 1024, input);
    EXPECT_NE(fading[0][100], input(100, 1));
    EXPECT_EQ(as_rv(h)->dry.current, 1.0f);
    EXPECT_EQ(as_rv(h)->wet.current, 0.0f);
    const auto out = h.Blocks(5000, 333, input);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(out[0][i], input(i, 1)) << i;
        ASSERT_EQ(out[1][i], input(i, 2)) << i;
    }
    // Back on: cleared buffers and a fade in from dry.
    h.Position(7, 1);
    EXPECT_EQ(as_rv(h)->dry.current, 1.0f);
    EXPECT_EQ(as_rv(h)->wet.current, 0.0f);
    EXPECT_EQ(as_rv(h)->dry.count, 4800);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(as_rv(h)->line[k][100], 0.0f);
}

TEST(Reverberator, OnlyAnotherQuarterChangesTheRoom)
{
    ModuleKit h(create_reverberator("44100 1024 r"));
    ASSERT_TRUE(h);
    h.Blocks(5000, 1024, [](int i, int k) { return k == 1 ? test_signal(i) : 0.0f; });
    const float tail = as_rv(h)->line[0][3000];
    ASSERT_NE(tail, 0.0f);
    h.Position(1, 1);   // the quarter it is in: nothing happens
    EXPECT_EQ(as_rv(h)->line[0][3000], tail);
    h.PositionFloat(1, 1.4f);   // trunc(32 x 1.4 + 16) = 60: still the second quarter
    EXPECT_EQ(as_rv(h)->line[0][3000], tail);
    h.Position(1, 2);
    EXPECT_EQ(as_rv(h)->size_ratio, 1.5f);
    EXPECT_EQ(as_rv(h)->line[0][3000], 0.0f);
    EXPECT_EQ(h.Report(1), 2);
    // Outside the selector's 0..3: ignored, the size stays one the state holds.
    for (float outside : {9.0f, 3.01f, -1.0f}) {
        h.PositionFloat(1, outside);
        EXPECT_EQ(as_rv(h)->size_ratio, 1.5f);
        EXPECT_NE(h.WriteState().find("   size             0.629921\n"), std::string::npos) << h.WriteState();
    }
}

TEST(Reverberator, DecayMessageScalesBySquaredRoomSize)
{
    // At room factor 2 a size change computes the line gains with 2^1.5,
    // the decay message with 2^2.
    ModuleKit h(create_reverberator("44100 1024 r"));
    ASSERT_TRUE(h);
    h.Position(1, 3);
    t_reverberator* r = as_rv(h);
    const double decay = r->decay.GetValue();
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(r->gain[k], std::pow(10.0, -3.0 * r->length[k] / (std::pow(2.0, 1.5) * 44100.0 * decay)), 1e-6);
    h.Position(2, 80);
    const double longer = r->decay.GetValue();
    EXPECT_GT(longer, decay);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(r->gain[k], std::pow(10.0, -3.0 * r->length[k] / (4.0 * 44100.0 * longer)), 1e-6);
}

TEST(Reverberator, AnswersOfTheKnobs)
{
    ModuleKit h(create_reverberator("44100 1024 r"));
    ASSERT_TRUE(h);
    h.Position(4, 0);
    EXPECT_EQ(as_rv(h)->cutoff.GetValue(), 0.5f);
    EXPECT_EQ(h.Report(4), 0);
    h.Position(4, 127);
    EXPECT_FLOAT_EQ(as_rv(h)->cutoff.GetValue(), 0.05f);
    EXPECT_EQ(h.Report(4), 127);
    for (int index : {2, 3, 5, 6}) {
        h.Position(index, 33);
        EXPECT_EQ(h.Report(index), 33) << index;
    }
    t_message out{};
    EXPECT_EQ(h.m->slots.get_parameter_message(h.m, 8, &out), 1);
    EXPECT_EQ(h.m->slots.get_parameter_message(h.m, 0, &out), 1);
    // A message of another kind counts as position 0.
    t_message text{};
    text.kind = message_value;
    text.index = 6;
    text.value.f = 90.0f;
    h.m->slots.handle_message(h.m, &text);
    EXPECT_EQ(h.Report(6), 0);
}

TEST(Reverberator, StateTextRoundTripsAndSwitchesOnWithoutBypass)
{
    ModuleKit a(create_reverberator("44100 1024 a"));
    ASSERT_TRUE(a);
    for (auto [index, v] : {std::pair{1, 2}, {2, 100}, {3, 20}, {4, 60}, {5, 10}, {6, 100}, {7, 0}})
        a.Position(index, v);
    const std::string text = a.WriteState();
    EXPECT_EQ(text.substr(text.size() - 22), "   bypass           1\n");
    ModuleKit b(create_reverberator("44100 1024 b"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b.ReadState(text + "}"), "");
    EXPECT_EQ(b.WriteState(), text);
    EXPECT_EQ(Lengths(as_rv(b)), Lengths(as_rv(a)));
    for (int index = 1; index <= 7; ++index)
        EXPECT_EQ(b.Report(index), a.Report(index)) << index;

    // No "bypass" line: on again.
    EXPECT_EQ(b.ReadState("  decay 2\n}"), "");
    EXPECT_EQ(b.Report(7), 1);
    // A room factor is snapped to the four sizes; a non-finite one is refused.
    for (auto [saved, ratio] : {std::pair{"0.7", 0.65f}, {"1.2", 1.0f}, {"1.8", 2.0f}, {"100", 2.0f}, {"-4", 0.65f},
                                {"nan", 0.65f}, {"1.5", 1.5f}}) {
        EXPECT_EQ(b.ReadState(std::string("  size_ratio ") + saved + "\n}"), "");
        EXPECT_EQ(as_rv(b)->size_ratio, ratio) << saved;
        EXPECT_LT(as_rv(b)->length[3], kReverbBufferSize);
    }
    // Unknown names alone change nothing.
    const std::string before = b.WriteState();
    EXPECT_EQ(b.ReadState("  colour 3\n}"), "");
    EXPECT_EQ(b.WriteState(), before);
}

TEST(Reverberator, TheOutputBusCreatesItDirectly)
{
    // The bus's name form: "%d 1024 <prefix>Reverb", up to 41 characters.
    const std::string name = std::string(35, 'x') + "Reverb";
    ModuleKit h(create_reverberator(("48000 1024 " + name).c_str()));
    ASSERT_TRUE(h);
    EXPECT_EQ(std::string(h.m->name), name);
    EXPECT_STREQ(h.m->type_name, "reverberator");
    EXPECT_EQ(h.m->n_inputs, 2);
    EXPECT_EQ(h.m->n_outputs, 2);
    EXPECT_EQ(create_reverberator("0 1024 r"), nullptr);
    EXPECT_EQ(create_reverberator("abc"), nullptr);
}

}  // namespace
