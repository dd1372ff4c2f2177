// The recorders with their real sound sink: gate and trigger modes, the
// clipping curve as written to the file, the file choice and its sink
// hand-over, state text, lost frames.
#include "modules/analog/recorder.h"

#include "framework/kyt_sound_file_writer.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/module_kit.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the dialog answers next.
std::string g_answer_path;
bool g_answer_wav = true;
int g_dialogs = 0;

bool AnswerDialog(std::string& path, bool& wav)
{
    ++g_dialogs;
    if (g_answer_path.empty())
        return false;
    path = g_answer_path;
    wav = g_answer_wav;
    return true;
}

// The 16-bit samples of a WAV file we wrote (header of 44 bytes), interleaved.
std::vector<int16_t> WavSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> out;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return out;
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = recorder_set_dialog(AnswerDialog);
        g_answer_path.clear();
        g_answer_wav = true;
        g_dialogs = 0;
    }
    void TearDown() override
    {
        kit.reset();
        recorder_set_dialog(previous);
    }

    void Make(bool gated, bool commit = true)
    {
        kit.emplace(gated ? create_recorder2 : create_recorder, "44100.000000 1024 rec", 9, commit ? 1 : 0);
        r = kit->as<t_recorder>();
        r->gui = &gui;
    }
    // The user picks the file, as message 11 and its deferred call would.
    void Choose(const std::string& name, bool wav = true)
    {
        g_answer_path = dir.File(name);
        g_answer_wav = wav;
        recorder_choose_file(r);
    }
    // Left input: frame i carries i / 10000, so a written sample tells its frame.
    void Ramp(int first, int n)
    {
        const int in = r->mode == 1 ? 2 : 1;
        for (int i = 0; i < n; ++i) {
            kit->in(in)[i] = static_cast<float>(first + i) / 10000.0f;
            kit->in(in + 1)[i] = 0.0f;
        }
    }
    void Gate(int from, int to, float value)
    {
        for (int i = from; i < to; ++i)
            kit->in(1)[i] = value;
    }
    // Pops the interface queue; runs the deferred calls.
    int RunDeferred()
    {
        int calls = 0;
        t_message m;
        while (gui.Queue().Pop(m)) {
            if (m.kind == message_deferred_call) {
                KytRunDeferredCall(m, nullptr);
                ++calls;
            } else if (m.kind == message_text_copy) {
                free(m.value.text);
            }
        }
        return calls;
    }
    // The frames the left channel of a finished file holds, as frame numbers.
    std::vector<int> RecordedFrames(const std::string& name)
    {
        kit.reset();   // the sink writes what it has and closes the file
        const std::vector<int16_t> s = WavSamples(dir.File(name));
        std::vector<int> frames;
        for (size_t i = 0; i < s.size(); i += 2)
            frames.push_back(static_cast<int>(std::lround(s[i] / 32767.0 * 10000.0)));
        return frames;
    }

    testsupport::TempDir dir{"recorder"};
    t_recorder_dialog previous = nullptr;
    KytSimpleGuiQueueWriter gui;
    std::optional<ModuleKit> kit;
    t_recorder* r = nullptr;
};

std::vector<int> Range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

TEST_F(RecorderTest, GateModeRecordsTheHighSpanAndStops)
{
    Make(true);
    Choose("gate.wav");
    kit->Position(8, 2);   // gate
    Ramp(0, 1024);
    Gate(0, 1024, 0.0f);
    Gate(100, 300, 1.0f);
    kit->Process(1024);
    EXPECT_EQ(r->flags & recorder_recording, 0u);
    EXPECT_EQ(RecordedFrames("gate.wav"), Range(100, 300));
}

TEST_F(RecorderTest, TrigModeStartsAtTheRiseAndAFallDoesNotStop)
{
    Make(true);
    Choose("trig.wav");
    kit->Position(8, 1);   // trig
    Ramp(0, 512);
    Gate(0, 512, 0.0f);
    Gate(100, 300, 1.0f);
    kit->Process(512);
    EXPECT_NE(r->flags & recorder_recording, 0u);
    Ramp(512, 512);
    Gate(0, 512, 0.0f);
    kit->Process(512);
    EXPECT_EQ(RecordedFrames("trig.wav"), Range(100, 1024));
}

TEST_F(RecorderTest, ClippingAsWrittenToTheFile)
{
    struct Case {
        int clipping;   // message 3: 1 soft, 0 hard
        float in;
        int16_t written;
    };
    // 1 - 0.3 / 2^3 = 0.9625, times 32767 = 31538.2
    for (const Case c : {Case{1, 0.7f, 22937}, Case{1, 1.6f, 31538}, Case{0, 1.6f, 32767}, Case{1, -1.6f, -31538}}) {
        SCOPED_TRACE(c.in);
        Make(false);
        Choose("clip.wav");
        kit->Position(3, c.clipping);
        kit->Position(1, 1);
        kit->in(1)[0] = c.in;
        kit->in(2)[0] = 0.0f;
        kit->Process(1);
        const std::vector<int16_t> s = [&] {
            kit.reset();
            return WavSamples(dir.File("clip.wav"));
        }();
        ASSERT_EQ(s.size(), 2u);
        EXPECT_NEAR(s[0], c.written, 1);
        std::remove(dir.File("clip.wav").c_str());
    }
}

TEST_F(RecorderTest, ClipLightIsPostedOnceUntilTheNextRecord)
{
    Make(false, false);
    Choose("light.wav");
    RunDeferred();
    kit->Position(1, 1);
    int posts = 0;
    for (int block = 0; block < 3; ++block) {
        kit->in(1)[0] = 1.01f;
        kit->Process(1);
        t_message m;
        while (gui.Queue().Pop(m))
            posts += m.kind == message_int && m.index == 9 && m.value.i == 1;
    }
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(kit->Report(9), 1);
    kit->Position(1, 1);   // record again: the light goes out
    EXPECT_EQ(kit->Report(9), 0);
}

TEST_F(RecorderTest, AiffIsChosenByTheSecondFileType)
{
    Make(false);
    Choose("take.aiff", false);
    kit->Position(1, 1);
    kit->Process(64);
    kit.reset();
    std::ifstream in(dir.File("take.aiff"), std::ios::binary);
    char head[12] = {};
    in.read(head, sizeof head);
    EXPECT_EQ(std::string(head, 4), "FORM");
    EXPECT_EQ(std::string(head + 8, 4), "AIFF");
}

TEST_F(RecorderTest, StateTextKeepsTheFlagsWithoutRecordingAndNoFile)
{
    Make(true);
    EXPECT_EQ(kit->WriteState(""), " filename empty\n format   0\n flags    0\n");
    Choose("a b%c\xC3\xA9.wav");
    const std::string state = kit->WriteState("");
    EXPECT_NE(state.find(" filename " + dir.path + "/a%20b%25c%C3%A9.wav\n format   10\n"), std::string::npos)
        << state;

    Make(true);
    kit->ReadState(" filename /x/y.wav\n format   10\n flags    3\n}\n");
    EXPECT_EQ(r->flags, 2u);
    EXPECT_EQ(r->sink.load(), nullptr);
    EXPECT_STREQ(r->file_name, "empty");
}

TEST_F(RecorderTest, ChoosingAFileStopsTheRecordingFirstAndDefersTheDialog)
{
    Make(false);
    Choose("first.wav");
    g_dialogs = 0;
    kit->Position(1, 1);
    ASSERT_NE(r->flags & recorder_recording, 0u);
    kit->Position(11, 0);
    EXPECT_EQ(r->flags & recorder_recording, 0u);   // stopped on the audio thread
    EXPECT_EQ(g_dialogs, 0);                        // the dialog waits for the interface thread
    g_answer_path = dir.File("second.wav");
    EXPECT_EQ(RunDeferred(), 1);
    EXPECT_EQ(g_dialogs, 1);
    EXPECT_STREQ(r->file_name, "second.wav");
    EXPECT_EQ(r->pending_action.load(), 0);
    // A cancelled dialog keeps the file.
    kit->Position(11, 0);
    g_answer_path.clear();
    RunDeferred();
    EXPECT_STREQ(r->file_name, "second.wav");
    // A place that cannot be written keeps it too.
    kit->Position(11, 0);
    g_answer_path = dir.File("missing/x.wav");
    RunDeferred();
    EXPECT_STREQ(r->file_name, "second.wav");
}

// The old sink is freed only once a block has echoed the generation it was
// replaced at; until then it is retired.
TEST_F(RecorderTest, AReplacedSinkWaitsForTheAudioThreadsEcho)
{
    Make(false);
    Choose("one.wav");
    kit->Process(16);
    Choose("two.wav");
    int retired = 0;
    for (KytGenericSoundSink* s : r->retired)
        retired += s != nullptr;
    EXPECT_EQ(retired, 1);
    kit->Process(16);   // echoes the new generation and asks for a reap
    EXPECT_GE(RunDeferred(), 1);
    for (KytGenericSoundSink* s : r->retired)
        EXPECT_EQ(s, nullptr);
}

TEST_F(RecorderTest, ProcessingAllocatesNothing)
{
    Make(true, false);
    Choose("quiet.wav");
    RunDeferred();
    kit->Position(8, 2);
    Gate(0, 1024, 0.0f);
    Gate(10, 900, 1.0f);
    AllocGuard guard;
    kit->Process(1024);
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_EQ(guard.c_allocations(), 0);
}

// Frames the sink refused were lost without a word. The recording's end now
// posts one log call carrying how many; a second stop posts none.
TEST_F(RecorderTest, LostFramesAreLoggedOnceAtTheRecordingsEnd)
{
    // A pipe nobody reads: the sink's writer waits to open it, so its ring fills.
    const std::string pipe = dir.File("pipe.wav");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    Make(false, false);
    g_answer_path = pipe;
    recorder_choose_file(r);
    ASSERT_NE(r->sink.load(), nullptr);
    kit->Position(1, 1);
    // 307200 frames: more than the ring (131072), the writer's block and the pipe take
    for (int block = 0; block < 300; ++block)
        kit->Process(1024);
    EXPECT_GT(r->dropped_frames, 0);
    kit->Position(2, 1);
    kit->Position(2, 1);
    int logs = 0;
    t_message m;
    while (gui.Queue().Pop(m)) {
        if (m.kind == message_deferred_call && m.extra.p == reinterpret_cast<void*>(static_cast<intptr_t>(r->dropped_frames)))
            ++logs;
        if (m.kind == message_text_copy)
            free(m.value.text);
    }
    EXPECT_EQ(logs, 1);
    // Let the writer finish into a reader, so the sink can go.
    std::thread reader([&] {
        const int fd = open(pipe.c_str(), O_RDONLY);
        char buffer[65536];
        while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
        }
        if (fd >= 0)
            close(fd);
    });
    kit.reset();
    reader.join();
}

// File choices while another thread renders: the hand-over never lets a
// block write to a freed sink (run under the sanitizers).
TEST_F(RecorderTest, FileChoicesWhileAThreadRenders)
{
    Make(false, false);
    Choose("0.wav");
    kit->Position(1, 1);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done.load()) {
            kit->Process(64);
            kit->Position(1, 1);
        }
    });
    for (int k = 1; k < 6; ++k) {
        Choose(std::to_string(k % 4) + ".wav");
        recorder_reap(r);
    }
    done.store(true);
    audio.join();
    RunDeferred();
}

}  // namespace
