// The sample player on real sound files that sox makes from samples the test
// chooses: inside the gate the output is the file's samples times the volume,
// outside it the fill value of undelivered samples.
#include "modules/analog/player.h"

#include "framework/kyt_path_variables.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_sound_file_reader.h"
#include "framework/kyt_text_utils.h"
#include "platform/cf_preferences.h"
#include "platform/standard_alert.h"
#include "player_rig.h"
#include "tests/modules/player_library.h"
#include "tests/framework/temp_home.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A stereo 16-bit WAV made by sox from raw samples of a fixed pattern. Its
// samples as floats are the integers / 32768, exactly.
struct SoxWav {
    std::vector<int16_t> left, right;
    std::string path;

    float L(int i) const { return float(left[size_t(i)]) / 32768.0f; }
    float R(int i) const { return float(right[size_t(i)]) / 32768.0f; }

    static SoxWav Make(const std::string& path, int frames, int rate = 44100)
    {
        SoxWav w;
        w.path = path;
        std::string raw;
        for (int i = 0; i < frames; ++i) {
            w.left.push_back(int16_t((i * 37) % 20011 - 10005));
            w.right.push_back(int16_t(8000 - (i * 53) % 16001));
            for (int16_t s : {w.left.back(), w.right.back()}) {
                raw += char(uint16_t(s) & 0xFF);
                raw += char(uint16_t(s) >> 8);
            }
        }
        fs::create_directories(fs::path(path).parent_path());
        const std::string rawPath = path + ".raw";
        std::ofstream(rawPath, std::ios::binary) << raw;
        int status = 0;
        TempHome::Run("sox -D -t raw -r " + std::to_string(rate) +
                          " -e signed-integer -b 16 -c 2 -L '" + rawPath + "' '" + path + "' 2>&1",
                      &status);
        EXPECT_EQ(status, 0) << "sox could not make " << path;
        fs::remove(rawPath);
        return w;
    }
};

// Time for the reader's streaming thread to fill its ring.
void LetTheReaderStream()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

class PlayerFile : public PlayerLibrary {
protected:
    // Loads through a file message and the deferred call, as the panel does.
    void Load(PlayerRig& rig, const std::string& path)
    {
        rig.SendFile(path);
        rig.Pump();
        ASSERT_NE(rig.p->source, nullptr);
        LetTheReaderStream();
    }
    // Compares one output range with the file from a frame on, times gain.
    void ExpectFile(const PlayerRig& rig, const SoxWav& wav, int from, int to, int frame, float gain = 1.0f)
    {
        for (int i = from; i < to; ++i) {
            ASSERT_EQ(rig.left[size_t(i)], wav.L(frame + i - from) * gain) << "sample " << i;
            ASSERT_EQ(rig.right[size_t(i)], wav.R(frame + i - from) * gain) << "sample " << i;
        }
    }
    void ExpectFill(const PlayerRig& rig, int from, int to)
    {
        for (int i = from; i < to; ++i) {
            ASSERT_EQ(rig.left[size_t(i)], kFill) << "sample " << i;
            ASSERT_EQ(rig.right[size_t(i)], kFill) << "sample " << i;
        }
    }
};

}  // namespace

TEST_F(PlayerFile, GateModePlaysOnlyInsideTheGate)
{
    const SoxWav wav = SoxWav::Make(root + "/Music/tone.wav", 3000);
    PlayerRig rig;
    rig.Send(11, 2);
    Load(rig, wav.path);
    EXPECT_STREQ(rig.p->base_name, "tone.wav");

    rig.SetGate(100, 300, 1.0f);
    rig.Process(512);
    ExpectFill(rig, 0, 100);
    ExpectFile(rig, wav, 100, 300, 0);
    ExpectFill(rig, 300, 512);
    EXPECT_EQ(LastInt(rig.Pump(), 1), 0);  // the falling edge stopped it

    // High from the first sample of the next block: a rising edge there.
    LetTheReaderStream();
    rig.SetGate(0, 512, 0.5f);
    rig.Process(512);
    ExpectFile(rig, wav, 0, 512, 0);
    // Still high: playing goes on without a restart.
    rig.Process(256);
    ExpectFile(rig, wav, 0, 256, 512);
    EXPECT_EQ(LastInt(rig.Pump(), 1), 1);
}

TEST_F(PlayerFile, TriggerModeRestartsOnEveryRiseAndIgnoresFalls)
{
    const SoxWav wav = SoxWav::Make(root + "/Music/tone.wav", 3000);
    PlayerRig rig;  // trigger mode from creation
    Load(rig, wav.path);
    rig.SetGate(50, 150, 1.0f);
    rig.SetGate(300, 400, 1.0f);
    rig.Process(512);
    ExpectFill(rig, 0, 50);
    ExpectFile(rig, wav, 50, 300, 0);
    ExpectFile(rig, wav, 300, 512, 0);
}

TEST_F(PlayerFile, WithoutGateModeOnlyPlayAndStopCount)
{
    const SoxWav wav = SoxWav::Make(root + "/Music/tone.wav", 3000);
    PlayerRig rig;
    rig.Send(11, 0);
    Load(rig, wav.path);
    rig.SetGate(10, 100, 1.0f);
    rig.Process(256);
    ExpectFill(rig, 0, 256);

    rig.Send(1, 1);
    EXPECT_EQ(rig.p->flags & player_playing, 0);  // carried out by the next block
    rig.Process(256);
    ExpectFile(rig, wav, 0, 256, 0);
    rig.Process(256);
    ExpectFile(rig, wav, 0, 256, 256);
    rig.Send(2, 1);
    rig.Process(256);
    ExpectFill(rig, 0, 256);
    EXPECT_EQ(LastInt(rig.Pump(), 1), 0);
}

// Play and stop used to close the gate on the audio thread, beside a loader
// that held it: the reader could be replaced under them. Now they wait for a
// block that gets shared entry.
TEST_F(PlayerFile, PlayAndStopWaitForABlockThatEntersTheGate)
{
    const SoxWav wav = SoxWav::Make(root + "/Music/tone.wav", 3000);
    PlayerRig rig;
    rig.Send(11, 0);
    Load(rig, wav.path);

    rig.p->gate->Enter(false);  // a loader is replacing the reader
    rig.Send(1, 1);
    rig.Process(128);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(rig.left[size_t(i)], 0.0f);
    EXPECT_EQ(rig.p->flags & player_playing, 0);
    rig.p->gate->Leave(false);

    rig.Process(128);
    ExpectFile(rig, wav, 0, 128, 0);
}

TEST_F(PlayerFile, AFileWithoutLoopEndsRewindsAndReports)
{
    const SoxWav wav = SoxWav::Make(root + "/Music/short.wav", 1000);
    PlayerRig rig;
    rig.Send(11, 0);
    Load(rig, wav.path);
    rig.Pump();
    rig.Send(1, 1);
    rig.Process(1500);
    ExpectFile(rig, wav, 0, 1000, 0);
    ExpectFill(rig, 1000, 1500);
    EXPECT_EQ(rig.p->flags & player_playing, 0);
    EXPECT_EQ(LastInt(rig.Pump(), 1), 0);

    LetTheReaderStream();
    rig.Send(3, 1);
    rig.Send(1, 1);
    rig.Process(2500);
    for (int i = 0; i < 2500; ++i)
        ASSERT_EQ(rig.left[size_t(i)], wav.L(i % 1000)) << i;
    EXPECT_NE(rig.p->flags & player_playing, 0);
}

TEST_F(PlayerFile, VolumeGlidesWhilePlayingAndJumpsWhileStopped)
{
    const SoxWav wav = SoxWav::Make(root + "/Music/long.wav", 9000);
    PlayerRig rig;
    rig.Send(11, 0);
    Load(rig, wav.path);
    rig.Send(1, 1);
    rig.Process(512);
    ExpectFile(rig, wav, 0, 512, 0);

    rig.Send(4, 127);  // target 127 * 127 / 8192
    const float target = 16129.0f / 8192.0f;
    rig.Process(4096);
    for (int i = 0; i < 4096; ++i) {
        // Sample i of a 4000-step glide from 1: 1 + (target - 1) * (i + 1) / 4000.
        const double gain = i < 3999 ? 1.0 + (double(target) - 1.0) * (i + 1) / 4000.0 : double(target);
        ASSERT_NEAR(rig.left[size_t(i)], wav.L(512 + i) * gain, 1e-4) << i;
    }
    ExpectFile(rig, wav, 3999, 4096, 512 + 3999, target);

    rig.Send(2, 1);
    rig.Process(64);
    rig.Send(4, 64);  // 0.5, while stopped
    rig.Process(64);
    rig.Send(1, 1);
    LetTheReaderStream();
    rig.Process(512);
    ExpectFile(rig, wav, 0, 512, 0, 0.5f);
}

TEST_F(PlayerFile, RenderingAllocatesNothing)
{
    const SoxWav wav = SoxWav::Make(root + "/Music/tone.wav", 3000);
    PlayerRig rig;
    rig.Send(11, 2);
    Load(rig, wav.path);
    rig.SetGate(10, 60, 1.0f);
    rig.SetGate(80, 90, 1.0f);
    AllocGuard guard;
    rig.Process(512);
    rig.Send(3, 1);
    rig.Send(4, 100);
    rig.Send(1, 1);
    rig.Process(512);
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_EQ(guard.deallocations(), 0);
}

TEST_F(PlayerFile, LoadingReportsTheFormatAndWarnsOfAnotherRate)
{
    const SoxWav wav = SoxWav::Make(root + "/Music/slow.wav", 500, 22050);
    PlayerRig rig("48000 1024 p1");
    rig.SendFile(wav.path);
    const auto reports = rig.Pump();
    ASSERT_NE(rig.p->source, nullptr);
    EXPECT_EQ(LastInt(reports, 6), 0);
    EXPECT_EQ(LastInt(reports, 7), 1);
    EXPECT_EQ(LastInt(reports, 8), 0);
    EXPECT_EQ(LastInt(reports, 9), 1);
    EXPECT_EQ(reports.back().text, "slow.wav");
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Sampling rate of slow.wav differs from the current sampling "
                                                   "rate. The sound will be played out of tune."});

    // A file that is no sound file: the old reader stays.
    TempHome::Write(root + "/Music/text.wav", "not a sound file at all");
    KytGenericSoundSource* before = rig.p->source;
    rig.SendFile(root + "/Music/text.wav");
    rig.Pump();
    EXPECT_EQ(rig.p->source, before);
    EXPECT_STREQ(rig.p->base_name, "slow.wav");
    EXPECT_EQ(Warnings().back(), "Can't open audio file " + root + "/Music/text.wav.");
}

TEST_F(PlayerFile, VoiceClonesOpenAReaderEach)
{
    const SoxWav wav = SoxWav::Make(root + "/Music/tone.wav", 3000);
    PlayerRig master, first("44100 1024 v1", 6, false), second("44100 1024 v2", 7, false);
    module_link_clone(master.p, first.p);
    module_link_clone(master.p, second.p);
    master.SendFile(wav.path);
    master.Pump();
    ASSERT_NE(master.p->source, nullptr);
    ASSERT_NE(first.p->source, nullptr);
    ASSERT_NE(second.p->source, nullptr);
    EXPECT_NE(first.p->source, master.p->source);
    EXPECT_NE(second.p->source, first.p->source);
    EXPECT_STREQ(first.p->file_name, wav.path.c_str());
    EXPECT_STREQ(second.p->file_name, wav.path.c_str());
}

TEST_F(PlayerFile, StateTextKeepsTheFileInAPortableFormAndFindsItWhenMoved)
{
    const SoxWav wav = SoxWav::Make(root + "/Documents/Kits/tone.wav", 3000);
    PlayerRig rig;
    Load(rig, wav.path);
    const std::string text = rig.WriteState();
    std::string stored;
    const std::string line = " file ";
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    ASSERT_TRUE(KytBase64DecodeString(text.substr(at + line.size(), text.find('\n', at) - at - line.size()), stored));
    EXPECT_EQ(stored, "%user_documents%/Kits/tone.wav");

    PlayerRig same;
    same.ReadState(text);
    EXPECT_STREQ(same.p->file_name, wav.path.c_str());
    EXPECT_NE(same.p->source, nullptr);

    fs::create_directories(root + "/Documents/Moved");
    fs::rename(wav.path, root + "/Documents/Moved/tone.wav");
    PlayerRig moved;
    moved.ReadState(text);
    EXPECT_EQ(std::string(moved.p->file_name), root + "/Documents/Moved/tone.wav");
    ASSERT_NE(moved.p->source, nullptr);
    LetTheReaderStream();
    moved.Send(11, 0);
    moved.Send(1, 1);
    moved.Process(256);
    ExpectFile(moved, wav, 0, 256, 0);
    EXPECT_TRUE(Warnings().empty());
}
