// corv-render building the catalogue's hold, inverter and panpot from MOM
// text (hold and inverter take the engine's block size in first place): the
// keyboard's pitch, sampled at each gate rise, inverted and panned hard right.
#include "tests/tools/render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rendertest;

namespace {

const std::string kRender = std::string(CORVANE_BIN_DIR) + "/corv-render";

const char kChain[] =
    "module main(0 in, 0 out)(effects)\n"
    "{\n"
    "    keyboard          kb(1)(44100, 1, 1.0, 1);\n"
    "    hold              sh(1)(1024);\n"
    "    inverter          inv(1)(44100, 1024);\n"
    "    panpot            pan(1)(44100, 1024, 1.0, 0.5);\n"
    "    stereo_audio_out  speaker(1)(44100, 1024);\n"
    "    wire(kb, 1, sh, 1);\n"
    "    wire(kb, 2, sh, 2);\n"
    "    wire(sh, 1, inv, 1);\n"
    "    wire(inv, 1, pan, 1);\n"
    "    wire(pan, 1, speaker, 1);\n"
    "    wire(pan, 2, speaker, 2);\n"
    "}\n";

TEST(EffectsChainRender, HeldPitchInvertedAndPannedRight)
{
    TempDir dir;
    const std::string mom = dir.Write("effects.mom", kChain);
    const std::string notes = dir.Write("notes.txt",
                                        "0.0 72 100 0.3\n"    // (72 - 60) / 12 = 1 V
                                        "0.5 66 100 0.3\n");  // 0.5 V
    const std::string out = dir.File("effects.wav");
    const ProgramRun run = RunProgram({kRender, mom, "--notes", notes, "--seconds", "1", "--out", out}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    Wav wav;
    ASSERT_TRUE(ReadWav(out, wav));
    ASSERT_EQ(wav.channels, 2);
    // Angle 1: left gain 0, right gain F(0.25) = 20.785267/64 - 31.177902/16
    // + 10.392633/4 = 0.974310; full scale 32767.
    auto at = [&](double seconds, int channel) {
        return wav.At(static_cast<size_t>(std::lround(seconds * wav.rate)), channel);
    };
    EXPECT_EQ(at(0.2, 0), 0);
    EXPECT_NEAR(at(0.2, 1), -0.974310 * 32767, 2);
    EXPECT_NEAR(at(0.4, 1), -0.974310 * 32767, 2);    // released: the value is held
    EXPECT_NEAR(at(0.7, 1), -0.5 * 0.974310 * 32767, 2);
    EXPECT_EQ(at(0.7, 0), 0);
}

}  // namespace
