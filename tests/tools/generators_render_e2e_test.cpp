// corv-render playing the table oscillators from MOM text: the pitch found
// in the WAV by its zero crossings against the float32 models of
// tests/modules (vcs_reference.py), and the level of the tone.
#include "tests/tools/render_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace rendertest;

namespace {

#include "tests/modules/vcs_reference.inc"

const std::string kRender = std::string(CORVANE_BIN_DIR) + "/corv-render";
constexpr int kRate = 44100;

// Rising zero crossings of the left channel: (count - 1) * rate / (last - first).
double crossing_frequency(const Wav& wav)
{
    int first = -1, last = -1, count = 0;
    for (size_t i = 1; i < wav.Frames(); ++i) {
        if (wav.At(i - 1, 0) < 0 && wav.At(i, 0) >= 0) {
            if (count++ == 0)
                first = static_cast<int>(i);
            last = static_cast<int>(i);
        }
    }
    return count > 1 ? static_cast<double>(count - 1) * kRate / (last - first) : 0.0;
}

// Renders main's text for the seconds with an optional state text.
bool Render(const TempDir& dir, const std::string& body, const std::string& state, double seconds, Wav& wav)
{
    const std::string mom = dir.Write("main.mom", "module main(0 in, 0 out)(gen)\n{\n" + body + "}\n");
    const std::string out = dir.File("out.wav");
    std::vector<std::string> argv = {kRender, mom, "--seconds", std::to_string(seconds), "--out", out};
    if (!state.empty()) {
        argv.push_back("--state");
        argv.push_back(dir.Write("state.txt", state));
    }
    const ProgramRun run = RunProgram(argv, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0 && ReadWav(out, wav);
}

// Ten seconds of a vcs: fresh, an octave up through input 1, and at half
// its frequency from the range in a state text. The sine reaches full scale.
TEST(GeneratorsRender, VcsPitchAndLevel)
{
    struct Case {
        const char* name;
        const char* input;   // a constant on input 1, or nothing
        const char* state;   // the vcs block of a state text, or nothing
        double hz;
    };
    const Case cases[] = {
        {"fresh", "", "", kVcsHz[0]},
        {"input 1 at +1",
         "    constant          up(0)(44100, 1024, 1.0);\n"
         "    wire(up, 1, osc, 1);\n",
         "", kVcsHz[1]},
        {"range 0.5 from state text", "", "main gen\n{\n  vcs osc\n  {\n    range 0.5\n  }\n}\n", kVcsHz[3]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Wav wav;
        ASSERT_TRUE(Render(dir,
                           std::string("    vcs               osc(1)(44100, 1024);\n"
                                       "    stereo_audio_out  speaker(1)(44100, 1024);\n") +
                               c.input + "    wire(osc, 1, speaker, 1);\n    wire(osc, 1, speaker, 2);\n",
                           c.state, 10.0, wav));
        ASSERT_EQ(wav.Frames(), 10u * kRate);
        EXPECT_NEAR(crossing_frequency(wav), c.hz, 0.01);
        int peak = 0;
        for (size_t i = 0; i < wav.Frames(); ++i)
            peak = std::max(peak, std::abs(int(wav.At(i, 0))));
        EXPECT_GE(peak, 32760);   // the table's top entry is within 1e-6 of 1
        EXPECT_LE(peak, 32767);
    }
}

}  // namespace
