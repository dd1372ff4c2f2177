// corv-render playing a sample player on WAV files that sox makes from
// samples the test chooses, gated by the notes of a keyboard: inside the gate
// the written WAV holds the file times the volume, outside it silence. The
// files reach the player on the command line (a file message and its deferred
// load) or through a state text (a sound-file location in the user's sound
// folder), both in a throw-away home.
#include "modules/analog/keyboard.h"
#include "tests/framework/temp_home.h"
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace rendertest;

namespace {

constexpr int kRate = 44100;

// The keyboard's gate (output 1) drives the player's gate input; the
// player's outputs go to the speaker unchanged. The player is committed
// (commit value 1), so it takes file messages.
const char kSampler[] =
    "module main(0 in, 0 out)(sampler)\n"
    "{\n"
    "    keyboard          kb(1)(44100, 1, 1.0, 1);\n"
    "    player            p(1)(1024);\n"
    "    player            hidden(0)(1024);\n"
    "    stereo_audio_out  speaker(1)(44100, 1024);\n"
    "    wire(kb, 1, p, 1);\n"
    "    wire(p, 1, speaker, 1);\n"
    "    wire(p, 2, speaker, 2);\n"
    "}\n";

// A stereo 16-bit WAV that sox makes from raw samples of a fixed pattern.
struct SourceWav {
    std::vector<int16_t> samples;   // interleaved left, right

    int16_t At(int frame, int channel) const { return samples[size_t(frame) * 2 + size_t(channel)]; }
    int Frames() const { return int(samples.size() / 2); }

    static SourceWav Make(const std::string& path, int frames, const TempDir& dir)
    {
        SourceWav w;
        std::string raw;
        for (int i = 0; i < frames; ++i) {
            w.samples.push_back(int16_t((i * 37) % 20011 - 10005));
            w.samples.push_back(int16_t(8000 - (i * 53) % 16001));
        }
        for (int16_t s : w.samples) {
            raw += char(uint16_t(s) & 0xFF);
            raw += char(uint16_t(s) >> 8);
        }
        const std::string rawPath = dir.Write("source.raw", raw);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const ProgramRun run = RunProgram({"sox", "-D", "-t", "raw", "-r", std::to_string(kRate), "-e",
                                           "signed-integer", "-b", "16", "-c", "2", "-L", rawPath, path},
                                          dir);
        EXPECT_EQ(run.status, 0) << "sox: " << run.err;
        return w;
    }
};

// The sample a note-on at t seconds starts the gate at: the keyboard holds
// its gate low for its gap before every new highest note.
int GateOn(double seconds)
{
    return int(std::lround(seconds * kRate)) + kKeyboardGateGap;
}
int GateOff(double seconds)
{
    return int(std::lround(seconds * kRate));
}

// What the WAV writer makes of file sample s played at gain g: the float
// s / 32768 * g, times 32767, truncated. Within one step either way.
int Expected(int16_t s, double gain)
{
    return int(std::trunc(double(s) / 32768.0 * gain * 32767.0));
}

// Compares every frame of the render with expect(frame, channel), which
// answers the file sample and gain, or nothing for silence.
template <class F>
void ExpectRender(const Wav& out, F expect)
{
    int wrong = 0;
    for (size_t i = 0; i < out.Frames(); ++i)
        for (int c = 0; c < 2; ++c) {
            const int want = expect(int(i), c);
            if (std::abs(out.At(i, c) - want) > 1 && ++wrong <= 5)
                ADD_FAILURE() << "frame " << i << " channel " << c << ": " << out.At(i, c) << ", expected " << want;
        }
    EXPECT_EQ(wrong, 0);
}

class PlayerRender : public testing::Test {
protected:
    ProgramRun Render(std::vector<std::string> args)
    {
        std::vector<std::string> argv{kRender, dir.Write("sampler.mom", kSampler), "--dry"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, dir);
    }

    TempHome home;   // the user's folders and preferences, for the registry corv-render makes
    TempDir dir;
};

// Trigger mode (a fresh player's): each rising gate edge plays the file from
// frame 0, a falling edge changes nothing, and the file ends in silence.
TEST_F(PlayerRender, TriggerPatternPlaysTheFileFromEveryRisingEdge)
{
    const std::string tone = dir.File("sounds/tone.wav");
    const SourceWav wav = SourceWav::Make(tone, 6615, dir);   // 0.15 s
    // Two short notes: the second restarts the file before it has ended.
    const std::string notes = dir.Write("notes.txt", "0.1 60 100 0.02\n0.2 62 100 0.02\n");
    const std::string out = dir.File("out.wav");
    for (const std::string module : {"p", "sampler/p"}) {
        SCOPED_TRACE(module);
        const ProgramRun run = Render({"--notes", notes, "--block", "100", "--seconds", "0.5", "--player-file",
                                       module + "=" + tone, "--out", out});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Wav got;
        ASSERT_TRUE(ReadWav(out, got));
        ASSERT_EQ(got.Frames(), 22050u);
        const int edges[] = {GateOn(0.1), GateOn(0.2)};
        ExpectRender(got, [&](int i, int c) {
            const int from = i >= edges[1] ? edges[1] : edges[0];
            return i < from || i - from >= wav.Frames() ? 0 : Expected(wav.At(i - from, c), 1.0);
        });
    }
}

// A file three times longer than the reader's ring: the render waits for the
// streaming thread, so every frame arrives.
TEST_F(PlayerRender, LongFileStreamsWithoutGaps)
{
    const std::string tone = dir.File("long.wav");
    const SourceWav wav = SourceWav::Make(tone, 3 * 32768 + 20000, dir);
    const std::string notes = dir.Write("notes.txt", "0.05 60 100 0.1\n");
    const std::string out = dir.File("out.wav");
    const ProgramRun run =
        Render({"--notes", notes, "--seconds", "2.8", "--player-file", "p=" + tone, "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    Wav got;
    ASSERT_TRUE(ReadWav(out, got));
    const int on = GateOn(0.05);
    ExpectRender(got, [&](int i, int c) {
        return i < on || i - on >= wav.Frames() ? 0 : Expected(wav.At(i - on, c), 1.0);
    });
}

// Gate mode, loop and volume from a state text, the file named by a
// "usersound://" location in the user's sound folder (the Music folder of
// the home): the file plays only while the gate is high, looping, at half
// gain.
TEST_F(PlayerRender, GatePatternFromAStateTextWithLoopAndVolume)
{
    const SourceWav wav = SourceWav::Make(home.root + "/Music/tone one.wav", 6615, dir);
    const std::string state = dir.Write("state.txt",
                                        "main sampler version 1\n"
                                        "{\n"
                                        "  player p version 1\n"
                                        "  {\n"
                                        "     volume   0.5\n"
                                        "     loop     1\n"
                                        "     gate     2\n"
                                        "     uri usersound://tone%20one.wav\n"
                                        "  }\n"
                                        "}\n");
    // The first gate is shorter than the file, the second holds it twice over.
    const std::string notes = dir.Write("notes.txt", "0.1 60 100 0.05\n0.3 62 100 0.3\n");
    const std::string out = dir.File("out.wav");
    const ProgramRun run = Render({"--notes", notes, "--state", state, "--seconds", "0.8", "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Wav got;
    ASSERT_TRUE(ReadWav(out, got));
    const int gates[2][2] = {{GateOn(0.1), GateOff(0.15)}, {GateOn(0.3), GateOff(0.6)}};
    ExpectRender(got, [&](int i, int c) {
        for (const auto& g : gates)
            if (i >= g[0] && i < g[1])
                return Expected(wav.At((i - g[0]) % wav.Frames(), c), 0.5);
        return 0;
    });
}

// A state names the file, the command line another one: the command line's
// comes later and plays.
TEST_F(PlayerRender, PlayerFileComesAfterTheState)
{
    const SourceWav first = SourceWav::Make(home.root + "/Music/first.wav", 3000, dir);
    const std::string second = dir.File("second.wav");
    const SourceWav wav = SourceWav::Make(second, 5000, dir);
    ASSERT_NE(first.At(0, 0), wav.At(1, 0));
    const std::string state = dir.Write("state.txt", "main sampler\n{\n  player p\n  {\n     uri usersound://first.wav\n  }\n}\n");
    const std::string notes = dir.Write("notes.txt", "0.01 60 100 0.5\n");
    const std::string out = dir.File("out.wav");
    const ProgramRun run = Render({"--notes", notes, "--state", state, "--player-file", "p=" + second, "--seconds",
                                   "0.3", "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    Wav got;
    ASSERT_TRUE(ReadWav(out, got));
    const int on = GateOn(0.01);
    ExpectRender(got, [&](int i, int c) {
        return i < on || i - on >= wav.Frames() ? 0 : Expected(wav.At(i - on, c), 1.0);
    });
}

TEST_F(PlayerRender, RefusesFilesNoPlayerCanTake)
{
    const std::string tone = dir.File("tone.wav");
    SourceWav::Make(tone, 100, dir);
    const std::string text = dir.Write("text.wav", "not a sound file");
    const std::string out = dir.File("out.wav");
    struct Case {
        std::string value;
        std::string message;
    } cases[] = {
        {"nobody=" + tone, "no module nobody in the instrument\n"},
        {"sampler/p/deeper=" + tone, "no module sampler/p/deeper in the instrument\n"},
        {"kb=" + tone, "kb is a keyboard, not a player\n"},
        {"hidden=" + tone, "the player hidden is not committed (commit value 0), so it takes no file\n"},
        {"p=" + text, "the player p could not open " + text + "\n"},
        {"p=" + dir.File("missing.wav"), "the player p could not open " + dir.File("missing.wav") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const ProgramRun run = Render({"--player-file", c.value, "--out", out});
        EXPECT_EQ(run.status, 1);
        const std::string tail = "corv-render: " + dir.File("sampler.mom") + ": " + c.message;
        ASSERT_GE(run.err.size(), tail.size()) << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail) << run.err;
    }
    // The player says why it could not open the file before corv-render gives up.
    const ProgramRun run = Render({"--player-file", "p=" + text, "--out", out});
    EXPECT_NE(run.err.find("Can't open audio file " + text + "."), std::string::npos) << run.err;
}

}  // namespace
