// corv-render playing notes through keyboard -> portamento ->
// stereo_audio_out: the left channel carries the glided pitch voltage, the
// right one the keyboard's gate, both read back from the written WAV.
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rendertest;

namespace {


// The keyboard follows the instrument's channel (channel 1 with a block size
// other than 1); the portamento glides while the gate is on.
const char kChain[] =
    "module main(0 in, 0 out)(chain)\n"
    "{\n"
    "    keyboard          kb(1)(44100, 1, 1.0, 1);\n"
    "    portamento        glide(1)(44100, 1024, 0.01);\n"
    "    stereo_audio_out  speaker(1)(44100, 1024);\n"
    "    wire(kb, 1, glide, 1);\n"
    "    wire(kb, 2, glide, 2);\n"
    "    wire(glide, 1, speaker, 1);\n"
    "    wire(kb, 1, speaker, 2);\n"
    "}\n";

// Volts as 16-bit samples: full scale 1 V.
constexpr double kFull = 32767.0;

double at(const Wav& wav, double seconds, int channel)
{
    return wav.At(static_cast<size_t>(std::lround(seconds * wav.rate)), channel);
}

TEST(KeyboardChainRender, PitchGateGapAndGlideInTheWav)
{
    TempDir dir;
    // start note velocity length
    const std::string notes = dir.Write("notes.txt",
                                        "0.0 63 100 0.3\n"    // 0.25 V
                                        "0.4 69 100 0.8\n"    // 0.75 V, held to 1.2 s
                                        "0.5 66 100 0.2\n"    // lower: nothing changes
                                        "0.7 71 100 0.2\n");  // higher: gap; released at 0.9: falls back
    Wav wav;
    ASSERT_TRUE(RenderMom(dir, "chain.mom", kChain, {"--notes", notes, "--seconds", "1.5"}, "chain.wav", wav));
    ASSERT_EQ(wav.rate, 44100);
    ASSERT_EQ(wav.channels, 2);

    // (note - 60) / 12 V; the gate 0 or 1.
    EXPECT_NEAR(at(wav, 0.2, 0), 0.25 * kFull, 2);
    EXPECT_NEAR(at(wav, 0.2, 1), kFull, 1);
    EXPECT_NEAR(at(wav, 0.35, 1), 0, 1);             // released
    EXPECT_NEAR(at(wav, 0.35, 0), 0.25 * kFull, 2);  // the pitch stays
    EXPECT_NEAR(at(wav, 0.6, 0), 0.75 * kFull, 2);
    EXPECT_NEAR(at(wav, 0.6, 1), kFull, 1);

    // A new highest note: 16 samples of gate 0, then 1.
    const size_t t71 = static_cast<size_t>(std::lround(0.7 * wav.rate));
    int gap = 0;
    for (size_t i = t71 - 8; i < t71 + 40; ++i)
        gap += wav.At(i, 1) == 0;
    EXPECT_EQ(gap, 16);
    EXPECT_NEAR(at(wav, 0.8, 0), 11.0 / 12.0 * kFull, 2);

    // Releasing it falls back to 69 without a gap, gliding (10 ms time
    // constant): a few milliseconds later the pitch is still on its way.
    const size_t t_off = static_cast<size_t>(std::lround(0.9 * wav.rate));
    for (size_t i = t_off - 100; i < t_off + 2000; ++i)
        ASSERT_NEAR(wav.At(i, 1), kFull, 1) << i;
    const double mid = at(wav, 0.902, 0);
    EXPECT_LT(mid, 11.0 / 12.0 * kFull - 200);
    EXPECT_GT(mid, 0.75 * kFull + 200);
    EXPECT_NEAR(at(wav, 1.0, 0), 0.75 * kFull, 2);
}

}  // namespace
