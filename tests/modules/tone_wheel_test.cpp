// The "tone_wheel": its waves, contact envelopes and a seeded key scene
// against tone_wheel_reference.py (a float32 model written from the wheel's
// documented arithmetic, with the C library's rand), the footage controls
// and their posts, state text, and pitch inputs that neither hang nor leave
// the wave.
#include "modules/analog/tone_wheel.h"

#include "modular/audio_rand.h"
#include "tests/support/module_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

#include "tests/modules/tone_wheel_reference.inc"

void expect_same(const float* got, const float* want, int n, int stride = 1)
{
    int failures = 0;
    for (int i = 0; i < n && failures < 5; ++i)
        if (UlpDistance(got[i * stride], want[i]) != 0) {
            ADD_FAILURE() << "entry " << i * stride << ": " << got[i * stride] << " expected " << want[i];
            ++failures;
        }
}

TEST(ToneWheel, WavesAtEqualLevel)
{
    tone_wheel_tables();
    const float* expected[4] = {kToneWheelWave0, kToneWheelWave1, kToneWheelWave2, kToneWheelWave3};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const float* wave = tone_wheel_wave(k);
        expect_same(wave, expected[k], 256, 16);
        double sum = 0;
        for (int i = 0; i < kToneWheelWaveSize; ++i)
            sum += double(wave[i]) * wave[i];
        EXPECT_NEAR(std::sqrt(sum / kToneWheelWaveSize), 1.0 / (4.0 * std::sqrt(2.0)), 1e-6);
    }
}

TEST(ToneWheel, ContactEnvelopes)
{
    float table[kToneWheelEnvelopeSize];
    audio_srand(11);
    make_attack_envelope(314, 113, 113, 500, table);
    expect_same(table, kToneWheelAttack1, kToneWheelEnvelopeSize);
    audio_srand(12);
    make_release_envelope(350, 153, 73, 400, table);
    expect_same(table, kToneWheelRelease3, kToneWheelEnvelopeSize);
}

// The seeded scene of the model: contact delays, attack, a release with its
// delay, a re-press inside that delay, a release during the attack, a press
// shorter than its contact delay, and a pitch change, sample for sample.
// The noise parameter changes nothing.
TEST(ToneWheel, KeySceneFollowsTheModel)
{
    tone_wheel_tables();   // filled before seeding: filling draws numbers
    const float* wave = tone_wheel_wave(0);
    const float* attack = tone_wheel_attack(0);
    const float* release = tone_wheel_release(0);
    const int n = static_cast<int>(sizeof kToneWheelScene / sizeof kToneWheelScene[0]);
    for (int noise : {-1, 100}) {
        SCOPED_TRACE(noise);
        ModuleKit kit(create_tone_wheel("44100 256 w"));
        ASSERT_TRUE(kit);
        if (noise >= 0)
            kit.Position(6, noise);
        audio_srand(kToneWheelSceneSeed);
        const auto out = kit.Blocks(n, 256, [](int i, int k) {
            if (k == 2)
                return i >= 7000 ? 0.5f : 0.0f;
            return (100 <= i && i < 2500) || (2510 <= i && i < 2700) || (5000 <= i && i < 5005) || i >= 6000 ? 1.0f
                                                                                                          : 0.0f;
        })[0];
        int failures = 0;
        for (int i = 0; i < n && failures < 5; ++i) {
            const auto& c = kToneWheelScene[i];
            const float w = wave[c[2]];
            const float want = c[0] == 0 ? 0.0f : c[0] == 1 ? w : c[0] == 2 ? w * attack[c[1]] : w * release[c[1]];
            if (UlpDistance(out[i], want) != 0) {
                ADD_FAILURE() << "sample " << i << ": " << out[i] << " expected " << want << " (kind " << c[0]
                              << ", envelope " << c[1] << ", wave " << c[2] << ")";
                ++failures;
            }
        }
    }
}

TEST(ToneWheel, ControlsAndAnswers)
{
    ModuleKit kit(create_tone_wheel("44100 256 w"));
    ASSERT_TRUE(kit);
    t_tone_wheel* s = kit.as<t_tone_wheel>();
    EXPECT_EQ(s->range_id, 12);
    EXPECT_EQ(s->pitch, 8.03133f);

    // Footage by value and by button; values outside 1..18 are ignored.
    struct Footage {
        int index, value;
        int range_id;
        float log2_ratio;
    };
    for (const Footage& f : {Footage{2, 1, 1, -1.0f}, Footage{13, 0, 13, 1.0f}, Footage{2, 0, 13, 1.0f},
                             Footage{2, 19, 13, 1.0f}, Footage{2, 9, 9, 3.0f}, Footage{10, 5, 10, -1.0f},
                             Footage{2, 2, 2, 0.584962487f}}) {
        kit.Position(f.index, f.value);
        EXPECT_EQ(s->range_id, f.range_id) << f.index << " " << f.value;
        EXPECT_EQ(s->log2_ratio, f.log2_ratio) << f.index << " " << f.value;
        EXPECT_EQ(s->pitch, f.log2_ratio + 8.03133f);
        EXPECT_EQ(kit.Report(2), f.range_id);
    }
    kit.Position(12, 0);
    for (int button = 10; button <= 18; ++button)
        EXPECT_EQ(kit.Report(button), button == 12 ? 1 : 0) << button;

    // Switch and wave numbers outside 0..3 are stored and answered but keep
    // the tables selected before.
    kit.Position(3, 2);
    kit.Position(4, 3);
    kit.Position(3, 7);
    kit.Position(4, -1);
    EXPECT_EQ(kit.Report(3), 7);
    EXPECT_EQ(kit.Report(4), -1);
    EXPECT_EQ(s->attack, tone_wheel_attack(2));
    EXPECT_EQ(s->release, tone_wheel_release(2));
    EXPECT_EQ(s->wave, tone_wheel_wave(3));

    kit.PositionFloat(5, 0.5f);
    kit.PositionFloat(6, 33.25f);
    EXPECT_EQ(s->pitch_mod, 0.5f);
    EXPECT_EQ(s->noise, 33.25f);
    EXPECT_EQ(kit.Report(5), 1);
    EXPECT_EQ(kit.Report(6), 1);
    kit.Position(1, 0);
    EXPECT_EQ(kit.Report(1), 0);
    for (int unanswered : {0, 7, 8, 9, 19})
        EXPECT_EQ(kit.Report(unanswered), -1) << unanswered;

    // A gate of exactly 0.1f (0.1000000015) is a key press.
    kit.Blocks(1, 1, [](int, int k) { return k == 1 ? 0.1f : 0.0f; });
    EXPECT_EQ(s->key_state, tone_wheel_transition);
}

// With a panel: a footage button first switches the previous one off (or
// on, when it is the same), then selects itself; state text posts 1, 2, the
// nine buttons, 3, 4, 6 and 5.
TEST(ToneWheel, ButtonsAndStatePost)
{
    ModuleKit kit(create_tone_wheel("44100 256 w"), 17, 1);
    ASSERT_TRUE(kit);
    kit.ReadState(" range_id 15\n}");
    kit.posts.Clear();
    kit.Position(12, 0);
    EXPECT_EQ(kit.posts.Ints(), (std::vector<std::pair<int, int>>{{15, 0}}));
    EXPECT_EQ(kit.as<t_tone_wheel>()->range_id, 12);
    kit.posts.Clear();
    kit.Position(12, 0);
    EXPECT_EQ(kit.posts.Ints(), (std::vector<std::pair<int, int>>{{12, 1}}));

    kit.posts.Clear();
    kit.ReadState(" fine_tune 0.1 range_id 4 switch 1 sin_quality 2 noise 3 pitch_mod 0.5 unknown 7\n}");
    EXPECT_EQ(kit.posts.Indices(), (std::vector<int>{1, 2, 10, 11, 12, 13, 14, 15, 16, 17, 18, 3, 4, 6, 5}));
    EXPECT_EQ(kit.WriteState(""), " fine_tune       0.1\n range_id        4\n switch          1\n"
                                  " sin_quality     2\n noise           3\n pitch_mod       0.5\n");
    const t_tone_wheel* s = kit.as<t_tone_wheel>();
    EXPECT_EQ(s->pitch, 0.1f + 1.0f + 8.03133f);
    EXPECT_EQ(s->attack, tone_wheel_attack(1));
    EXPECT_EQ(s->wave, tone_wheel_wave(2));
    // A footage outside 1..18 in state text is ignored.
    kit.ReadState(" range_id 40\n}");
    EXPECT_EQ(s->range_id, 4);
}

// A NaN, an infinity or 1e30 on the pitch input of a held key: no endless
// wrap, every sample from the wave, the phase inside it.
TEST(ToneWheel, HostilePitchesStayInTheWave)
{
    for (float bad : {NAN, INFINITY, -INFINITY, 1e30f, -1e30f}) {
        SCOPED_TRACE(bad);
        ModuleKit kit(create_tone_wheel("44100 256 w"));
        ASSERT_TRUE(kit);
        const auto out = kit.Blocks(4000, 256, [&](int i, int k) { return k == 1 ? 1.0f : i % 5 == 0 ? bad : 0.3f; });
        for (float y : out[0])
            ASSERT_TRUE(std::abs(y) <= 0.3f) << y;
        const float phase = kit.as<t_tone_wheel>()->phase;
        EXPECT_TRUE(phase >= 0.0f && phase < 4096.0f) << phase;
    }
}

}  // namespace
