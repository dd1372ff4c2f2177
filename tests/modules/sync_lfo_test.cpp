// The "sync_lfo": its own clock and cycle starts, the four waves with both
// resets against sync_lfo_reference.py (a float32 model written from the
// oscillator's documented arithmetic), an external clock, messages and
// answers, both state forms and the bounds kept on tempo and steps.
#include "modules/analog/sync_lfo.h"

#include "modular/audio_rand.h"
#include "tests/support/module_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

#include "tests/modules/sync_lfo_reference.inc"

t_sync_lfo* lfo(ModuleKit& kit)
{
    return kit.as<t_sync_lfo>();
}

TEST(SyncLfo, OwnClockAtTheDefaults)
{
    ModuleKit kit(create_sync_lfo("44100 1024 l"));
    ASSERT_TRUE(kit);
    EXPECT_EQ(lfo(kit)->half_period, 45.9375f);
    EXPECT_EQ(lfo(kit)->ticks_per_cycle, 240);
    // The square wave turns from -1 to +1 where a cycle begins.
    kit.Position(5, 1);
    const auto out = kit.Blocks(5 * 44100, 1024);
    std::vector<int> starts;
    for (size_t i = 1; i < out[2].size(); ++i)
        if (out[2][i - 1] < 0.0f && out[2][i] > 0.0f)
            starts.push_back(static_cast<int>(i));
    EXPECT_EQ(starts, std::vector<int>(std::begin(kSyncLfoCycleStarts), std::end(kSyncLfoCycleStarts)));
    // The clock: 240 rising edges a beat (22050 samples).
    int edges = 0;
    for (size_t i = 1; i < 22050; ++i)
        edges += out[0][i - 1] < 0.5f && out[0][i] > 0.5f;
    EXPECT_NEAR(edges, 240, 1);
}

// The waves on a fast cycle with a reset pulse on input 2 at 700 (held for
// 20 samples: one pulse) and a reset message before sample 1300.
TEST(SyncLfo, WavesAndResetsFollowTheModel)
{
    struct Scene {
        const char* name;
        std::vector<std::pair<int, int>> messages;
        const float* expected;
    };
    const Scene scenes[] = {
        {"triangle", {{7, 30}}, kSyncLfoTriangle},
        {"square", {{5, 1}, {7, 100}}, kSyncLfoSquare},
        {"sine", {{5, 2}, {6, 1}}, kSyncLfoSine},
        {"random", {{5, 3}, {6, 1}}, kSyncLfoRandom},
    };
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        ModuleKit kit(create_sync_lfo("44100 1024 l"));
        ASSERT_TRUE(kit);
        kit.Position(2, 998);
        kit.Position(3, 9);
        kit.Position(4, 0);
        for (const auto& [index, value] : s.messages)
            kit.Position(index, value);
        audio_srand(5);
        std::vector<float> pulses;
        std::vector<float> out;
        for (int from : {0, 1300}) {
            if (from == 1300)
                kit.Position(9, 1);
            const auto part = kit.Blocks(from == 0 ? 1300 : 300, 100, [&](int i, int k) {
                const int t = from + i;
                return k == 2 && t >= 700 && t < 720 ? 1.0f : 0.0f;
            });
            out.insert(out.end(), part[2].begin(), part[2].end());
            pulses.insert(pulses.end(), part[1].begin(), part[1].end());
        }
        int failures = 0;
        for (int i = 0; i < 1600 && failures < 5; ++i)
            if (UlpDistance(out[i], s.expected[i]) != 0) {
                ADD_FAILURE() << "sample " << i << ": " << out[i] << " expected " << s.expected[i];
                ++failures;
            }
        std::vector<int> pulse_at;
        for (int i = 0; i < 1600; ++i)
            if (pulses[i] == 1.0f)
                pulse_at.push_back(i);
        EXPECT_EQ(pulse_at, (std::vector<int>{700, 1300}));
    }
}

// A steady clock of period P on input 1: after the first, every cycle
// lasts exactly S * P samples.
TEST(SyncLfo, ExternalClockGivesWholeCycles)
{
    ModuleKit kit(create_sync_lfo("44100 1024 l"));
    ASSERT_TRUE(kit);
    kit.Position(1, 1);
    kit.Position(4, 2);   // a division of one beat: 60 ticks
    kit.Position(5, 1);
    constexpr int kPeriod = 37;
    const auto out = kit.Blocks(60 * kPeriod * 5 + 100, 512, [](int i, int k) {
        return k == 1 && i % kPeriod < 9 ? 1.0f : 0.0f;
    });
    std::vector<int> starts;
    for (size_t i = 1; i < out[2].size(); ++i)
        if (out[2][i - 1] < 0.0f && out[2][i] > 0.0f)
            starts.push_back(static_cast<int>(i));
    ASSERT_GE(starts.size(), 3u);
    for (size_t k = 1; k < starts.size(); ++k)
        EXPECT_EQ(starts[k] - starts[k - 1], 60 * kPeriod);
}

TEST(SyncLfo, MessagesAnswersAndBounds)
{
    ModuleKit kit(create_sync_lfo("44100 1024 l"));
    ASSERT_TRUE(kit);
    t_sync_lfo* s = lfo(kit);
    EXPECT_EQ(s->square_threshold, 0.50354331f);
    EXPECT_EQ(s->pulse_fraction, 0.50393701f);
    const int defaults[] = {0, 119, 0, 7, 0, 0, 64};
    for (int index = 1; index <= 7; ++index)
        EXPECT_EQ(kit.Report(index), defaults[index - 1]) << index;
    EXPECT_EQ(kit.Report(8), -1);   // refused
    EXPECT_EQ(kit.Report(9), -1);

    // Tempo coarse within 1..999 and fine within 0..9; steps outside 0..24
    // are ignored; a float position is truncated.
    struct Case {
        int index;
        float position;
        int answer;
    };
    for (const Case& c : {Case{2, -5, 0}, Case{2, 5000, 998}, Case{2, 59.9f, 59}, Case{3, 12, 9}, Case{3, -1, 0},
                          Case{4, 25, 7}, Case{4, -1, 7}, Case{4, 24, 24}, Case{6, 1, 1}}) {
        kit.PositionFloat(c.index, c.position);
        EXPECT_EQ(kit.Report(c.index), c.answer) << c.index << " " << c.position;
    }
    EXPECT_EQ(s->tempo, 60.0f);
    EXPECT_EQ(s->ticks_per_cycle, 3840);
    EXPECT_EQ(s->amplitude, -1.0f);
    kit.Position(6, 5);   // neither polarity: the amplitude stays
    EXPECT_EQ(s->amplitude, -1.0f);

    // Reset messages 1, 1, 0, 1: two resets.
    int requests = 0;
    for (int v : {1, 1, 0, 1}) {
        kit.Position(9, v);
        requests += s->reset_request;
        s->reset_request = 0;
    }
    EXPECT_EQ(requests, 2);
}

TEST(SyncLfo, StateForms)
{
    ModuleKit kit(create_sync_lfo("44100 1024 l"), 17, 1);
    ASSERT_TRUE(kit);
    EXPECT_EQ(kit.WriteState(""), "clock_source_param   0\ntempo_coarse_param   120\ntempo_fine_param     0\n"
                                  "steps_param          7\nwave_type_param      0\nwave_polarity_param  0\n"
                                  "pulse_width_param    64\n");
    kit.ReadState("clock_source_param 1 tempo_coarse_param 0 tempo_fine_param 20 steps_param 30 "
                  "wave_type_param 2 pulse_width_param 10\n}");
    t_sync_lfo* s = lfo(kit);
    EXPECT_EQ(s->clock_source, 1);
    EXPECT_EQ(s->tempo_coarse, 1);
    EXPECT_EQ(s->tempo_fine, 9);
    EXPECT_EQ(s->steps, 7);
    EXPECT_EQ(s->wave_type, 2);
    EXPECT_EQ(s->tempo, 1.90000010f);   // 1 + float(9 * 0.1f)
    EXPECT_EQ(kit.posts.Indices(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

    // The older form restores the defaults.
    kit.ReadState("0 120 0 7 0 0 64\n}");
    EXPECT_EQ(kit.WriteState(""), "clock_source_param   0\ntempo_coarse_param   120\ntempo_fine_param     0\n"
                                  "steps_param          7\nwave_type_param      0\nwave_polarity_param  0\n"
                                  "pulse_width_param    64\n");
    EXPECT_EQ(s->half_period, 45.9375f);
    // Its bounds too: tempo 0 and steps 99 cannot reach the clock.
    kit.ReadState("0 0 0 99 0 0 64\n}");
    EXPECT_EQ(s->tempo_coarse, 1);
    EXPECT_EQ(s->steps, 7);
}

}  // namespace
