// corv-render playing the delay and the reverberator from MOM text, each WAV
// checked by tests/tools/delays_render_check.py against the float32 models:
// a keyboard gate goes through the effect to the left channel and straight
// to the right one.
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rendertest;

namespace {

const std::string kCheck = std::string(CORVANE_SOURCE_DIR) + "/tests/tools/delays_render_check.py";

std::string Instrument(const std::string& effect, int rate)
{
    const std::string r = std::to_string(rate);
    return "module main(0 in, 0 out)(effects)\n"
           "{\n"
           "    keyboard          kb(1)(" + r + ", 1, 1.0, 1);\n"
           "    " + effect + "\n"
           "    stereo_audio_out  speaker(1)(" + r + ", 1024);\n"
           "    wire(kb, 1, fx, 1);\n"
           "    wire(fx, 1, speaker, 1);\n"
           "    wire(kb, 1, speaker, 2);\n"
           "}\n";
}

std::string State(const std::string& type, const std::string& lines)
{
    return "main effects\n{\n  " + type + " fx\n  {\n" + lines + "  }\n}\n";
}

// Renders the instrument with the state text and the extra options, then
// runs the check with its arguments on the WAV.
void RenderAndCheck(const std::string& mom, const std::string& state, std::vector<std::string> options,
                    const std::vector<std::string>& check)
{
    TempDir dir;
    options.insert(options.begin(), {"--notes", dir.Write("notes.txt", "0.05 60 100 0.002\n"), "--state",
                                     dir.Write("state.txt", state)});
    Wav wav;
    ASSERT_TRUE(RenderMom(dir, "fx.mom", mom, options, "out.wav", wav));
    std::vector<std::string> command = {"python3", kCheck, check[0], dir.File("out.wav")};
    command.insert(command.end(), check.begin() + 1, check.end());
    const ProgramRun checked = RunProgram(command, dir);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

// At 120 BPM and 48 kHz a synced one-beat delay echoes 24000 samples later.
TEST(DelaysRender, SyncedDelayFollowsTheHostTempo)
{
    RenderAndCheck(Instrument("delay fx(1)(48000, 1024, 1.0, 0.3);", 48000),
                   State("delay", "    feedback 0.5\n    on 1\n    sync_on_off 1\n    sync_value 1\n"),
                   {"--rate", "48000", "--host-tempo", "120", "--seconds", "0.7"},
                   {"echo", "--sync", "48000", "120", "1"});
}

// A free delay of D samples echoes at D + 1.
TEST(DelaysRender, FreeDelayEchoesOneSampleAfterItsTime)
{
    RenderAndCheck(Instrument("delay fx(1)(48000, 1024, 1.0, 0.3);", 48000),
                   State("delay", "    feedback 0.5\n    on 1\n    delay 0.25\n"),
                   {"--rate", "48000", "--seconds", "0.4"}, {"echo", "--free", "48000", "1.0", "0.25"});
}

// The reverberator's samples against the model, and its tail's decay.
TEST(DelaysRender, ReverberatorMatchesTheModel)
{
    RenderAndCheck(Instrument("reverberator fx(1)(44100, 1024);", 44100),
                   State("reverberator", "    decay 1.5\n    mix 0.3\n"), {"--seconds", "1.5"},
                   {"reverb", "44100", "1.5", "0.3", "1.5"});
}

}  // namespace
