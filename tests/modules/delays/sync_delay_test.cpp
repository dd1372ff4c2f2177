// "sync_delay" and "sync_ping_pong_delay": clock measurements, samples
// against the Python reference, restarts without clearing, bypass, state.
#include "tests/modules/delays/delays_test_util.h"

#include "modules/effects/sync_delay.h"
#include "modules/effects/sync_ping_pong_delay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace delaytest;

namespace {

t_sync_delay* as_sync(const ModuleKit& h) { return static_cast<t_sync_delay*>(h.m); }
t_ping_pong_delay* as_pp(const ModuleKit& h) { return static_cast<t_ping_pong_delay*>(h.m); }

// --------------------------------------------------------------- sync_delay ----

TEST(SyncDelay, SamplesMatchTheReference)
{
    ModuleKit h(create_sync_delay("8000 1024 s"));
    ASSERT_TRUE(h);
    const auto out = h.Blocks(12000, 700, [](int i, int k) { return k == 1 ? clock_square(i, 25) : test_signal(i); });
    for (const auto& row : kSyncDelay)
        ASSERT_TRUE(SameFloat(row[1], out[0][static_cast<int>(row[0])])) << "sample " << row[0];
}

TEST(SyncDelay, MeasuresEvery62ndEdgeOfA100SampleClock)
{
    // The first measurement at the 62nd edge (sample 6100), then 6200 x
    // division; division 64 is too long for five seconds and takes the longest.
    struct Case {
        int steps;
        const float (*rows)[3];
        size_t count;
    };
    for (const Case& c : {Case{7, kSyncDelay100Steps7, std::size(kSyncDelay100Steps7)},
                          Case{24, kSyncDelay100Steps24, std::size(kSyncDelay100Steps24)}}) {
        SCOPED_TRACE(c.steps);
        ModuleKit h(create_sync_delay("48000 1024 s"));
        ASSERT_TRUE(h);
        h.Position(1, c.steps);
        ASSERT_GE(c.count, 2u);
        EXPECT_EQ(c.rows[0][0], 6100.0f);
        EXPECT_EQ(c.rows[1][1], c.steps == 7 ? 6200.0f * 4.0f : 240000.0f);
        int sample = 0;
        for (size_t r = 0; r < c.count; ++r) {
            const int edge = static_cast<int>(c.rows[r][0]);
            const auto clock = [&sample](int i, int k) { return k == 1 ? clock_square(sample + i, 100) : 0.0f; };
            h.Blocks(edge - sample, 1024, clock);
            sample = edge;
            h.Blocks(1, 1, clock);
            sample = edge + 1;
            EXPECT_TRUE(SameFloat(c.rows[r][1], as_sync(h)->line.glide.target)) << "edge " << edge;
            EXPECT_EQ(as_sync(h)->line.glide.ramp_left, 48000 - 1);
            // The lamp is posted after every block, whatever the commit flag.
            ASSERT_FALSE(h.posts.posts.empty());
            EXPECT_EQ(h.posts.posts.back().index, 2);
            EXPECT_EQ(h.posts.posts.back().value.i, static_cast<int>(c.rows[r][2]));
        }
    }
}

TEST(SyncDelay, MeasurementsMatchTheReference)
{
    ModuleKit h(create_sync_delay("8000 1024 s"));
    ASSERT_TRUE(h);
    std::vector<float> targets;
    for (int i = 0; i < 12000; ++i) {
        h.Blocks(1, 1, [i](int, int k) { return k == 1 ? clock_square(i, 25) : test_signal(i); });
        // A measurement starts a glide of 8000 samples, one of them taken.
        if (as_sync(h)->line.glide.ramp_left == 8000 - 1)
            targets.push_back(as_sync(h)->line.glide.target);
    }
    ASSERT_EQ(targets.size(), std::size(kSyncDelayMeasurements));
    for (size_t k = 0; k < targets.size(); ++k)
        EXPECT_TRUE(SameFloat(kSyncDelayMeasurements[k][1], targets[k]));
}

TEST(SyncDelay, StepsOutsideTheDivisionsAreIgnored)
{
    ModuleKit h(create_sync_delay("44100 1024 s"));
    ASSERT_TRUE(h);
    for (int steps : {-1, 25, 127, 100000}) {
        h.Position(1, steps);
        EXPECT_EQ(h.Report(1), 7);
    }
    EXPECT_EQ(h.ReadState("  steps_param 40\n}"), "");
    EXPECT_EQ(h.ReadState("99\n}"), "");
    EXPECT_EQ(h.Report(1), 7);
    EXPECT_EQ(as_sync(h)->division, 4.0f);
    EXPECT_EQ(h.ReadState("3 24\n}"), "");   // bare numbers, the last one counts
    EXPECT_EQ(h.Report(1), 24);
    EXPECT_EQ(as_sync(h)->division, 64.0f);
    EXPECT_EQ(h.WriteState(), "  steps_param 24\n");
    EXPECT_EQ(h.ReadState("steps_param 0\n}"), "");
    EXPECT_EQ(as_sync(h)->division, 0.25f);
}

// -------------------------------------------------------------- ping-pong ----

TEST(PingPong, FreeDelayMatchesTheReferenceThroughARestart)
{
    GuardTable zero;   // empty
    ModuleKit h(create_sync_ping_pong_delay("8000 1024 p"));
    ASSERT_TRUE(h);
    for (auto [index, v] : {std::pair{5, 10}, {4, 40}, {3, 30}, {6, 90}, {9, 50}, {10, 100}})
        h.Position(index, v);
    const auto input = [](int i, int k) {
        if (k == 2)
            return i == 100 || i == 3500 ? 1.0f : 0.0f;
        if (k == 3)
            return i == 1500 || i == 3100 ? -0.75f : 0.0f;
        return 0.0f;
    };
    auto out = h.Blocks(3000, 256, input);
    // The restart: earlier samples read as silence although the lines keep them.
    h.Position(5, 14);
    const auto rest = h.Blocks(3000, 256, [&](int i, int k) { return input(i + 3000, k); });
    for (int k = 0; k < 2; ++k)
        out[k].insert(out[k].end(), rest[k].begin(), rest[k].end());
    for (const auto& row : kPingPongFree) {
        const int i = static_cast<int>(row[0]);
        ASSERT_TRUE(SameFloat(row[1], out[0][i])) << "left " << i;
        ASSERT_TRUE(SameFloat(row[2], out[1][i])) << "right " << i;
    }
}

TEST(PingPong, SyncedDelayMatchesTheReference)
{
    GuardTable zero;   // empty
    ModuleKit h(create_sync_ping_pong_delay("8000 1024 p"));
    ASSERT_TRUE(h);
    h.Position(8, 1);
    h.Position(6, 100);
    const auto out = h.Blocks(8000, 512, [](int i, int k) {
        return k == 1 ? clock_square(i, 20) : k == 2 && i < 2000 ? test_signal(i) : 0.0f;
    });
    for (const auto& row : kPingPongSync) {
        const int i = static_cast<int>(row[0]);
        ASSERT_TRUE(SameFloat(row[1], out[0][i])) << "left " << i;
        ASSERT_TRUE(SameFloat(row[2], out[1][i])) << "right " << i;
    }
}

TEST(PingPong, MeasuresSixtyPeriodsTheFirstJumping)
{
    // A 100-sample clock at 48 kHz: the first measurement (at the 60th edge,
    // 5901 samples counted from creation) sets the delay at once, the next
    // ones glide to 6000 x division.
    ModuleKit h(create_sync_ping_pong_delay("48000 1024 p"));
    ASSERT_TRUE(h);
    h.Position(8, 1);
    const auto clock = [](int first) { return [first](int i, int k) { return k == 1 ? clock_square(first + i, 100) : 0.0f; }; };
    h.Blocks(5900, 1024, clock(0));
    EXPECT_EQ(as_pp(h)->glide.current, 24000.0f);   // still the free 0.5 s
    h.Blocks(1, 1, clock(5900));
    EXPECT_EQ(as_pp(h)->measured, 5901);
    EXPECT_EQ(as_pp(h)->glide.current, 5901.0f * 4.0f);
    EXPECT_EQ(as_pp(h)->glide.ramp_left, 0);
    h.Blocks(6000, 1024, clock(5901));
    EXPECT_EQ(as_pp(h)->measured, 6000);
    EXPECT_EQ(as_pp(h)->glide.target, 24000.0f);
    EXPECT_EQ(as_pp(h)->glide.ramp_left, 48000 - 1);
    h.Position(1, 4);   // division 2
    h.Blocks(6000, 1024, clock(11901));
    EXPECT_EQ(as_pp(h)->glide.target, 12000.0f);
    // After a reset the next measurement jumps again.
    h.m->slots.reset(h.m);
    h.Blocks(6000, 1024, clock(17901));
    EXPECT_EQ(as_pp(h)->glide.current, 12000.0f);
    EXPECT_EQ(as_pp(h)->glide.ramp_left, 0);
}

TEST(PingPong, BypassCopiesTheInputsBitForBit)
{
    ModuleKit h(create_sync_ping_pong_delay("44100 1024 p"));
    ASSERT_TRUE(h);
    const auto input = [](int i, int k) { return k == 1 ? clock_square(i, 30) : test_signal(i * k); };
    h.Blocks(3000, 1024, input);
    h.Position(kParameterOnOffIndex, 0);
    EXPECT_EQ(h.Report(kParameterOnOffIndex), 0);
    const auto out = h.Blocks(3000, 700, input);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(out[0][i], input(i, 2));
        ASSERT_EQ(out[1][i], input(i, 3));
    }
    // Back on: restarted, silent lines, the free time at once.
    h.Position(kParameterOnOffIndex, 1);
    EXPECT_EQ(h.Report(kParameterOnOffIndex), 1);
    EXPECT_EQ(as_pp(h)->glide.current, 22050.0f);
    EXPECT_EQ(as_pp(h)->jump, 1);
}

TEST(PingPong, SavedDelayIsInSamplesAt44100Hz)
{
    // 22050 is half a second; 2 is an older text's two seconds; 100 is
    // neither and becomes the shortest delay, 0.05 s.
    for (auto [text, seconds] : {std::pair{"22050", 0.5f}, {"2", 2.0f}, {"100", 0.05f}, {"132300", 3.0f}}) {
        SCOPED_TRACE(text);
        ModuleKit h(create_sync_ping_pong_delay("48000 1024 p"));
        ASSERT_TRUE(h);
        EXPECT_EQ(h.ReadState(std::string("delay ") + text + "\n}"), "");
        EXPECT_FLOAT_EQ(as_pp(h)->delay.GetValue(), seconds);
        EXPECT_EQ(as_pp(h)->glide.target, std::trunc(as_pp(h)->delay.GetValue() * 48000.0f));
    }
}

TEST(PingPong, StateTextRoundTripsAndReadingRestarts)
{
    ModuleKit a(create_sync_ping_pong_delay("44100 1024 a"));
    ASSERT_TRUE(a);
    for (auto [index, v] : {std::pair{1, 12}, {3, 20}, {4, 90}, {5, 70}, {6, 50}, {9, 100}, {10, 33}, {8, 1}})
        a.Position(index, v);
    const std::string text = a.WriteState();
    EXPECT_EQ(text.substr(0, 18), "  steps_param  12\n");
    EXPECT_EQ(a.m->version, 2);
    ModuleKit b(create_sync_ping_pong_delay("44100 1024 b"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b.ReadState(text + "}"), "");
    EXPECT_EQ(b.WriteState(), text);
    // Synced: the restart takes the truncated division times the last measurement.
    EXPECT_EQ(as_pp(b)->glide.target, 9.0f * 22050.0f);   // division 12 is 9 beats
    // (The cutoff's six digits may answer one position lower: 1941.66 Hz is 89.)
    for (int index : {1, 3, 5, 6, 7, 8, 9, 10, kParameterOnOffIndex})
        EXPECT_EQ(b.Report(index), a.Report(index)) << index;
    EXPECT_NEAR(b.Report(4), a.Report(4), 1);
    // Without "sync" and "bypass" lines both switch off.
    EXPECT_EQ(b.ReadState("feedback 0.5\n}"), "");
    EXPECT_EQ(b.Report(8), 0);
    EXPECT_EQ(b.Report(kParameterOnOffIndex), 1);
    // An older text's mix: wet, and dry the rest.
    EXPECT_EQ(b.ReadState("mix 0.25\n}"), "");
    EXPECT_EQ(as_pp(b)->wet.GetValue(), 0.25f);
    EXPECT_EQ(as_pp(b)->dry.GetValue(), 0.75f);
    // Steps outside the divisions are ignored.
    EXPECT_EQ(b.ReadState("steps_param 25\n}"), "");
    b.Position(1, -3);
    EXPECT_EQ(b.Report(1), 12);
}

TEST(PingPong, AnswersInvertTheMessageLaws)
{
    ModuleKit h(create_sync_ping_pong_delay("44100 1024 p"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h.Report(4), 103);   // 4000 Hz
    EXPECT_EQ(h.Report(3), 64);
    for (int v : {0, 13, 64, 100, 127}) {
        h.Position(3, v);
        h.Position(6, v);
        EXPECT_EQ(h.Report(3), v);
        EXPECT_EQ(h.Report(6), v);
    }
    h.Position(4, 52);   // 2^(52/13 + 4) = 256 Hz, whose answer truncates to 51
    EXPECT_EQ(as_pp(h)->cutoff, 256.0f);
    EXPECT_EQ(h.Report(4), 51);
    h.Position(4, 90);
    EXPECT_EQ(h.Report(4), 90);
    h.PositionFloat(7, 31.75f);   // the mix keeps the float position
    EXPECT_EQ(as_pp(h)->wet.GetValue(), 31.75f / 127.0f);
    EXPECT_EQ(h.Report(7), 31);
    t_message out{};
    EXPECT_EQ(h.m->slots.get_parameter_message(h.m, 2, &out), 1);
}

// Lines of 1024 samples wrap five times in 6000 samples; lines of 65536 never
// do. With the same settings, the same guard offsets and a delay shorter
// than the short lines, both must give the same samples bit for bit, through
// a pan glide and a restart, whatever the block lengths.
TEST(PingPong, ShortLinesThatWrapGiveWhatLongLinesGive)
{
    float table[kDenormalGuardSize];
    for (int k = 0; k < kDenormalGuardSize; ++k)
        table[k] = (k % 2 ? 1e-24f : -3e-25f) * static_cast<float>(k + 1);
    // Two samples that are not finite: the lines take them as 0.
    const auto input = [](int i, int k) {
        if (k == 2 && i == 1234)
            return std::numeric_limits<float>::infinity();
        if (k == 3 && i == 4321)
            return std::numeric_limits<float>::quiet_NaN();
        return k == 1 ? 0.0f : test_signal(i * k + 5);
    };
    std::vector<float> out[2][2];
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        GuardTable guard(table, 40);
        const int length = run == 0 ? 1024 : 65536;
        std::vector<float> left(static_cast<size_t>(length)), right(static_cast<size_t>(length));
        ModuleKit h(make_ping_pong_delay("p", 8000.0f, left.data(), right.data(), length, 0));
        ASSERT_TRUE(h);
        h.Position(5, 0);     // 0.05 s: 400 samples
        h.Position(6, 100);   // feedback
        h.Position(3, 20);    // a pan glide from the centre
        const int block = run == 0 ? 256 : 7;
        auto first = h.Blocks(3000, block, input);
        h.Position(5, 10);   // restarts at 0.068 s: 546 samples, the earlier samples silent
        const auto rest = h.Blocks(3000, block, [&](int i, int k) { return input(i + 3000, k); });
        for (int k = 0; k < 2; ++k) {
            first[k].insert(first[k].end(), rest[k].begin(), rest[k].end());
            out[run][k] = first[k];
        }
    }
    for (int k = 0; k < 2; ++k)
        for (size_t i = 0; i < out[0][k].size(); ++i) {
            ASSERT_EQ(std::bit_cast<uint32_t>(out[0][k][i]), std::bit_cast<uint32_t>(out[1][k][i]))
                << (k ? "right " : "left ") << i;
            // Only the dry sample itself is not finite.
            ASSERT_EQ(std::isfinite(out[0][k][i]), i != (k ? 4321u : 1234u)) << (k ? "right " : "left ") << i;
        }
    EXPECT_NE(out[0][0][2000], 0.0f);   // the echoes are there
}

// A settled delay shorter than a block's stretch reads, within the stretch,
// what the stretch itself wrote: blocks of up to 1024 samples give what
// blocks of one give, for delays shorter and longer than a stretch and for
// a delay of one sample.
TEST(PingPong, DelaysShorterThanAStretchGiveWhatSingleSamplesGive)
{
    float table[kDenormalGuardSize];
    for (int k = 0; k < kDenormalGuardSize; ++k)
        table[k] = (k % 2 ? 2e-24f : -5e-25f) * static_cast<float>(k + 1);
    const auto input = [](int i, int k) { return k == 1 ? 0.0f : test_signal(i * k + 11); };
    // Rates at which the shortest free delay (0.05 s) is 1, 50 and 150 samples.
    for (const char* text : {"20 1024 p", "1000 1024 p", "3000 1024 p"}) {
        std::vector<std::vector<float>> out[2];
        for (int run = 0; run < 2; ++run) {
            GuardTable guard(table, 17);
            ModuleKit h(create_sync_ping_pong_delay(text));
            ASSERT_TRUE(h);
            h.Position(5, 0);
            h.Position(6, 100);   // feedback
            const int block = run == 0 ? 1 : 1024;
            out[run] = h.Blocks(2000, run == 0 ? 1 : 613, input);
            auto rest = h.Blocks(3000, block, [&](int i, int k) { return input(i + 2000, k); });
            for (int k = 0; k < 2; ++k)
                out[run][k].insert(out[run][k].end(), rest[k].begin(), rest[k].end());
        }
        for (int k = 0; k < 2; ++k)
            for (size_t i = 0; i < out[0][k].size(); ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(out[0][k][i]), std::bit_cast<uint32_t>(out[1][k][i]))
                    << text << (k ? " right " : " left ") << i;
    }
}

// Each sample takes two guard offsets, the left line's first. One offset
// made non-zero after the lines have filled (400 samples at 0.05 s and 8 kHz)
// marks the sample and side that took it: its echo leaves that side first,
// 400 samples later, and the other side only 400 samples after that. The
// guard index moves on two a sample.
TEST(PingPong, EachSampleTakesTheNextTwoGuardOffsets)
{
    for (int side : {0, 1})
        for (int block : {256, 7}) {
            SCOPED_TRACE(testing::Message() << "side " << side << " block " << block);
            GuardTable zero;
            ModuleKit h(create_sync_ping_pong_delay("8000 1024 p"));
            ASSERT_TRUE(h);
            h.Position(5, 0);   // 400 samples
            h.Position(4, 40);  // a cutoff of 135 Hz: the low-pass takes in its guarded state
            h.Blocks(448, block, nullptr);
            const int32_t index = denormal_guard_index.load();
            constexpr int kMarked = 10;   // the sample after the 448 that takes the marked offset
            denormal_guard_table[(index + 1 + 2 * kMarked + side) & kDenormalGuardMask].store(1e-3f);
            const auto out = h.Blocks(1300, block, nullptr);
            EXPECT_EQ(denormal_guard_index.load(), (index + 2 * 1300) & kDenormalGuardMask);
            const auto first_sound = [](const std::vector<float>& x) {
                return static_cast<int>(std::find_if(x.begin(), x.end(), [](float v) { return v != 0.0f; }) - x.begin());
            };
            EXPECT_EQ(first_sound(out[side]), kMarked + 400);
            EXPECT_EQ(first_sound(out[1 - side]), kMarked + 800);
        }
}

TEST(PingPong, MadeOverTheCallersLines)
{
    const int length = 1 << 16;
    float* left = static_cast<float*>(malloc(length * sizeof(float)));
    float* right = static_cast<float*>(malloc(length * sizeof(float)));
    for (int i = 0; i < length; ++i)
        left[i] = right[i] = 1.0f;   // stale: must read as silence
    {
        ModuleKit h(make_ping_pong_delay("MasterDelay", 8000.0f, left, right, length, 0));
        ASSERT_TRUE(h);
        EXPECT_STREQ(h.m->name, "MasterDelay");
        EXPECT_STREQ(h.m->type_name, "sync_ping_pong_delay");
        h.Position(9, 0);   // dry 0: only what the lines give
        const auto out = h.Blocks(4001, 1024, nullptr);
        for (int i = 0; i < 4001; ++i)
            ASSERT_EQ(out[0][i], 0.0f) << i;
    }
    // The module is gone; the lines are still the caller's.
    left[0] = right[0] = 2.0f;
    EXPECT_EQ(make_ping_pong_delay("d", 8000.0f, left, nullptr, length, 0), nullptr);
    EXPECT_EQ(make_ping_pong_delay("d", 8000.0f, left, right, length - 1, 0), nullptr);
    free(left);
    free(right);
}

}  // namespace
