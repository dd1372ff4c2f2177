// corv-render playing the generators from MOM text: the vcs's pitch found
// in the WAV by its zero crossings and its level; tone wheels played from a
// keyboard, checked by tests/tools/tone_wheel_render_check.py against the
// float32 model (every sample of one wheel with its seeded contact delay;
// three drawbars' pitches by DFT and their level); the sync_lfo's cycle
// starts against its model, on its own clock and on another's.
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

using namespace rendertest;

namespace {

#include "tests/modules/sync_lfo_reference.inc"
#include "tests/modules/vcs_reference.inc"

const std::string kWheelCheck = std::string(CORVANE_SOURCE_DIR) + "/tests/tools/tone_wheel_render_check.py";
constexpr int kRate = 44100;

// Rising zero crossings of the left channel from 0.1 s on (the instrument's
// first block may still see its inputs at 0): (count - 1) * rate / (last - first).
double crossing_frequency(const Wav& wav)
{
    int first = -1, last = -1, count = 0;
    for (size_t i = kRate / 10; i < wav.Frames(); ++i) {
        if (wav.At(i - 1, 0) < 0 && wav.At(i, 0) >= 0) {
            if (count++ == 0)
                first = static_cast<int>(i);
            last = static_cast<int>(i);
        }
    }
    return count > 1 ? static_cast<double>(count - 1) * kRate / (last - first) : 0.0;
}

// Renders main's text for the seconds with an optional state text.
bool Render(const TempDir& dir, const std::string& body, const std::string& state, double seconds, Wav& wav,
            const std::string& notes = "")
{
    std::vector<std::string> options = {"--seconds", std::to_string(seconds)};
    if (!notes.empty()) {
        options.push_back("--notes");
        options.push_back(dir.Write("notes.txt", notes));
    }
    if (!state.empty()) {
        options.push_back("--state");
        options.push_back(dir.Write("state.txt", state));
    }
    return RenderMom(dir, "main.mom", "module main(0 in, 0 out)(gen)\n{\n" + body + "}\n", options, "out.wav", wav);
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

// Frames where a square wave on the left channel turns from low to high.
std::vector<int> rising(const Wav& wav)
{
    std::vector<int> at;
    for (size_t i = 1; i < wav.Frames(); ++i)
        if (wav.At(i - 1, 0) < 0 && wav.At(i, 0) > 0)
            at.push_back(static_cast<int>(i));
    return at;
}

// A key held from 0.1 s on tone wheels fed by a keyboard; the wheels' sound
// on the left channel, the key gate on the right. The output is declared
// last, so that it takes each wheel's samples of the same block.
std::string Wheels(const std::vector<std::string>& names, const std::string& mixer)
{
    std::string body = "    keyboard          kb(1)(44100, 1, 1.0, 1);\n";
    for (const std::string& w : names)
        body += "    tone_wheel        " + w + "(1)(44100, 1024);\n";
    body += mixer.empty() ? "" : "    mix3              mix(1)(44100, 1024, 3);\n";
    body += "    stereo_audio_out  speaker(1)(44100, 1024);\n";
    for (const std::string& w : names)
        body += "    wire(kb, 1, " + w + ", 1);\n    wire(kb, 2, " + w + ", 2);\n";
    body += mixer + "    wire(kb, 1, speaker, 2);\n";
    return body;
}

void CheckWheels(const std::string& body, const std::string& state, double seconds, const char* mode)
{
    TempDir dir;
    Wav wav;
    ASSERT_TRUE(Render(dir, body, state, seconds, wav, "0.1 60 100 1.5\n"));
    const ProgramRun checked = RunProgram({"python3", kWheelCheck, mode, dir.File("out.wav")}, dir);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

// One wheel: the render thread's numbers start as srand(1), so the model
// reproduces the tables, the contact delay and every sample.
TEST(GeneratorsRender, ToneWheelContactDelayAndSamples)
{
    CheckWheels(Wheels({"w"}, "") + "    wire(w, 1, speaker, 1);\n", "", 0.5, "single");
}

// Three drawbars (16', 8', 4'): their pitches by DFT and their full level.
TEST(GeneratorsRender, ToneWheelDrawbarsPitchAndLevel)
{
    const std::string mixer = "    wire(w1, 1, mix, 1);\n    wire(w2, 1, mix, 2);\n    wire(w3, 1, mix, 3);\n"
                              "    wire(mix, 1, speaker, 1);\n";
    const std::string state = "main gen\n{\n  tone_wheel w1\n  {\n    range_id 10\n  }\n"
                              "  tone_wheel w2\n  {\n    range_id 12\n  }\n"
                              "  tone_wheel w3\n  {\n    range_id 13\n  }\n}\n";
    CheckWheels(Wheels({"w1", "w2", "w3"}, mixer), state, 1.0, "drawbars");
}

// 120 BPM at 44.1 kHz, a beat a cycle: the square wave begins each cycle
// where the model's clock says, 22050 frames apart. A second sync_lfo on
// the first one's clock (tempo 122.5: a period of exactly 90 frames) runs
// cycles of exactly 240 * 90 frames after its first.
TEST(GeneratorsRender, SyncLfoCycles)
{
    {
        TempDir dir;
        Wav wav;
        ASSERT_TRUE(Render(dir,
                           "    sync_lfo          beat(1)(44100, 1024);\n"
                           "    stereo_audio_out  speaker(1)(44100, 1024);\n"
                           "    wire(beat, 3, speaker, 1);\n    wire(beat, 1, speaker, 2);\n",
                           "main gen\n{\n  sync_lfo beat\n  {\nwave_type_param 1\n  }\n}\n", 5.0, wav));
        EXPECT_EQ(rising(wav), std::vector<int>(std::begin(kSyncLfoCycleStarts), std::end(kSyncLfoCycleStarts)));
    }
    TempDir dir;
    Wav wav;
    ASSERT_TRUE(Render(dir,
                       "    sync_lfo          master(1)(44100, 1024);\n"
                       "    sync_lfo          slave(1)(44100, 1024);\n"
                       "    stereo_audio_out  speaker(1)(44100, 1024);\n"
                       "    wire(master, 1, slave, 1);\n"
                       "    wire(slave, 3, speaker, 1);\n    wire(master, 1, speaker, 2);\n",
                       "main gen\n{\n  sync_lfo master\n  {\ntempo_coarse_param 122\ntempo_fine_param 5\n  }\n"
                       "  sync_lfo slave\n  {\nclock_source_param 1\nwave_type_param 1\n  }\n}\n",
                       3.0, wav));
    const std::vector<int> starts = rising(wav);
    ASSERT_GE(starts.size(), 3u);
    for (size_t k = 1; k < starts.size(); ++k)
        EXPECT_EQ(starts[k] - starts[k - 1], 240 * 90) << k;
}

}  // namespace
