// The block the output port asks for: the de-click ramp of a silent block
// (bit for bit against tests/support/float32.py), the overload guard under
// an injected clock, zero-frame blocks, and a render with MIDI flowing that
// neither allocates nor locks.
//
// The lock count: this program puts itself in front of the C library's mutex
// and spin-lock calls (they keep working) and counts them per thread, as
// framework_lock_tests does (tests/support/lock_counter.h); std::mutex goes
// through the same calls. Not under the thread sanitizer, which owns these calls.
#include "tests/app/plx_fixture.h"

#include "port_manager/midi/midi_input_port_manager.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/lock_counter.h"
#include "tests/support/run_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

using namespace plxtest;
using testsupport::RunCommand;

constexpr int kRate = 44100;

// The bit patterns of floats, so a comparison is exact and a failure shows them.
std::vector<uint32_t> Bits(const float* samples, int n)
{
    std::vector<uint32_t> bits(size_t(n), 0);
    memcpy(bits.data(), samples, sizeof(float) * size_t(n));
    return bits;
}

// The de-click ramp from `last` over `frames`, worked out by the float32
// model: the value plus -last/(frames-1) per frame, the last frame 0.
std::vector<uint32_t> PythonRamp(float last, int frames)
{
    std::ostringstream script;
    script.precision(9);
    script << "import struct,sys; sys.path.insert(0, '" CORVANE_SOURCE_DIR "/tests/support'); "
           << "from float32 import f32, add, div; "
           << "n=" << frames << "; v=f32(" << last << "); s=div(-v, float(n - 1)); out=[]\n"
           << "for i in range(n - 1): out.append(v); v = add(v, s)\n"
           << "out.append(0.0); print(' '.join(str(struct.unpack('<I', struct.pack('<f', x))[0]) for x in out))";
    int status = -1;
    std::istringstream in(RunCommand("python3 -c \"" + script.str() + "\"", &status));
    std::vector<uint32_t> bits;
    for (uint32_t b; in >> b;)
        bits.push_back(b);
    EXPECT_EQ(status, 0);
    return bits;
}

class Render : public Home {
protected:
    void Start(TestPlx& app)
    {
        ASSERT_TRUE(app.Init());
        ASSERT_TRUE(app.NewDocument());
        doc = dynamic_cast<RecordingDocument*>(app.GetCurrentDocument());
        ASSERT_NE(doc, nullptr);
        app.HoldClock();
    }
    void Block(TestPlx& app, int frames = 64)
    {
        app.Port()->RenderBlock(frames, channels);
        app.HoldClock();
    }
    // A block's real-time length at 44100, in microseconds.
    static double BlockMicros(int frames) { return double(frames) * 1e6 / kRate; }

    RecordingDocument* doc = nullptr;
    float left[1536] = {}, right[1536] = {};
    float* channels[2] = {left, right};
};

TEST_F(Render, ASilentBlockRampsTheLastSampleDownToZero)
{
    TestPlx app(log);
    Start(app);
    doc->leftLevel = 0.5f;
    doc->rightLevel = 0.0f;
    Block(app);
    app.SuspendAudio();
    for (int frames : {64, 7, 2}) {
        SCOPED_TRACE(frames);
        // Each silent block ramps what the block before it ended on: first
        // 0.5, then 0, so a second silent block is all zeros.
        Block(app, frames);
        EXPECT_EQ(Bits(left, frames), PythonRamp(0.5f, frames));
        EXPECT_EQ(Bits(right, frames), std::vector<uint32_t>(size_t(frames), 0));
        EXPECT_EQ(left[frames - 1], 0.0f);
        Block(app, frames);
        EXPECT_EQ(Bits(left, frames), std::vector<uint32_t>(size_t(frames), 0));
        app.ResumeAudio(false);
        Block(app);
        app.SuspendAudio();
    }
    // A block of one frame keeps the last sample.
    Block(app, 1);
    EXPECT_EQ(left[0], 0.5f);
    EXPECT_EQ(right[0], 0.0f);
    EXPECT_EQ(doc->renders, 4);  // the four open blocks only
    app.ResumeAudio(false);
}

// The overload guard with the block's cost injected: a standalone block
// above 95 % mutes floor((load - 95) * 0.02) + 1 blocks, keeping the figure
// it had; each muted block reports 100. A plug-in never mutes.
TEST_F(Render, AnOverrunBlockMutesTheNextOnesUnlessAPlugin)
{
    const struct {
        bool plugin;
        double percent;
        int muted;
    } cases[] = {{false, 300, 5}, {false, 160, 2}, {false, 96, 1}, {false, 50, 0},
                 {true, 300, 0},  {true, 96, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + (c.plugin ? " % plug-in" : " %"));
        Log caseLog;
        TestPlx app(caseLog, c.plugin);
        Start(app);
        doc->leftLevel = doc->rightLevel = 0.25f;
        Block(app);  // a cheap block: the figure before the overrun
        const float before = app.GetProcessorLoad();
        ASSERT_LT(before, 95.0f);
        bool charge = true;
        doc->onRender = [&](int frames) {
            if (charge)
                app.ChargeBlock(c.percent / 100.0 * BlockMicros(frames));
            charge = false;
        };
        const int renders = doc->renders;
        Block(app);
        EXPECT_EQ(left[63], 0.25f);  // the overrun block itself plays
        if (c.plugin) {
            if (c.percent > 100)
                EXPECT_EQ(app.GetProcessorLoad(), 100.0f);
            else
                EXPECT_GE(app.GetProcessorLoad(), float(c.percent));
        } else if (c.muted > 0) {
            EXPECT_EQ(app.GetProcessorLoad(), before);
        } else {
            EXPECT_GE(app.GetProcessorLoad(), float(c.percent));
            EXPECT_LT(app.GetProcessorLoad(), 95.0f);
        }
        EXPECT_EQ(app.GetOverloadCountdown(), c.muted);
        for (int k = 0; k < c.muted; ++k) {
            SCOPED_TRACE(k);
            Block(app);
            EXPECT_EQ(app.GetProcessorLoad(), 100.0f);
            // The first muted block ramps from 0.25, the others are zeros.
            EXPECT_EQ(left[0], k == 0 ? 0.25f : 0.0f);
            EXPECT_EQ(left[63], 0.0f);
            EXPECT_EQ(right[63], 0.0f);
        }
        EXPECT_EQ(doc->renders, renders + 1);
        Block(app);
        EXPECT_EQ(doc->renders, renders + 2);
        EXPECT_EQ(left[0], 0.25f);
        EXPECT_LT(app.GetProcessorLoad(), 95.0f);
        EXPECT_EQ(app.GetOverloadCountdown(), 0);
    }
}

// No frames: nothing read or written, and the last samples, the countdown and
// the load figure stay (a zero-frame block used to read left[-1]).
TEST_F(Render, ABlockWithoutFramesChangesNothing)
{
    TestPlx app(log);
    Start(app);
    doc->leftLevel = 0.5f;
    doc->onRender = [&](int frames) { app.ChargeBlock(3.0 * BlockMicros(frames)); };
    Block(app);
    doc->onRender = nullptr;
    ASSERT_EQ(app.GetOverloadCountdown(), 5);
    const float load = app.GetProcessorLoad();
    for (int frames : {0, -1}) {
        SCOPED_TRACE(frames);
        float l[1] = {7.0f}, r[1] = {8.0f};
        float* ch[2] = {l + 1, r + 1};  // one past: a read or write of [-1] is in bounds but shows
        app.Port()->RenderBlock(frames, ch);
        EXPECT_EQ(l[0], 7.0f);
        EXPECT_EQ(r[0], 8.0f);
        EXPECT_EQ(PlxRenderCallback(0, frames, ch, &app), 1);
        EXPECT_EQ(app.GetOverloadCountdown(), 5);
        EXPECT_EQ(app.GetProcessorLoad(), load);
        EXPECT_EQ(app.GetLastLeft(), 0.5f);
        EXPECT_EQ(app.GetLastRight(), 1.0f);
    }
    EXPECT_EQ(doc->renders, 1);
    // The gate was left: a suspension goes through.
    app.SuspendAudio();
    app.ResumeAudio(false);
}

// A failing document render or none at all answers false and leaves the
// buffers and the figures alone.
TEST_F(Render, WithoutARenderingDocumentTheBuffersStay)
{
    TestPlx app(log);
    Start(app);
    doc->leftLevel = 0.5f;
    Block(app);
    doc->renderSucceeds = false;
    doc->leftLevel = 0.75f;  // written by the failing render, and left so
    EXPECT_EQ(PlxRenderCallback(0, 64, channels, &app), 0);
    EXPECT_EQ(left[0], 0.75f);
    EXPECT_EQ(app.GetLastLeft(), 0.5f);
    {
        PlxAudioSuspension held(app);
        app.CloseCurrentDocument(true);
    }
    if (app.GetCurrentDocument() == nullptr) {
        left[0] = 3.0f;
        EXPECT_EQ(PlxRenderCallback(0, 64, channels, &app), 0);
        EXPECT_EQ(left[0], 3.0f);
    }
    EXPECT_EQ(PlxRenderCallback(0, 64, channels, nullptr), -1);
}

// The output port's events reach the request entry through the adapter
// Init binds: a rate change (kind 2) re-rates the documents and the port;
// the acknowledgements and the reset answer 0; a value of -1 is refused.
// Requests 5 to 7 answer 0 with result 0.
TEST_F(Render, ThePortsEventsReachTheRequestEntry)
{
    TestPlx app(log);
    Start(app);
    log.clear();
    app.Port()->RaisePendingEvent(48000);
    EXPECT_EQ(log, (Log{"doc1.SetSampleRate(48000, current)"}));
    EXPECT_EQ(app.GetOutputSampleRate(), 48000);
    EXPECT_EQ(app.GetSuspendCount(), 0);
    EXPECT_EQ(app.Port()->RaiseResetEvent(), 0);
    EXPECT_EQ(app.Port()->RaiseValueEvent(3), 0);
    EXPECT_EQ(app.Port()->RaiseRequestEvent(4), 0);
    EXPECT_EQ(app.Port()->RaiseValueEvent(-1), -1);
    for (int32_t type : {5, 6, 7}) {
        PlxPortRequest request{type, 0, 0, 0, 99};
        EXPECT_EQ(PlxPortRequestCallback(&request, &app), 0);
        EXPECT_EQ(request.result, 0);
    }
    CAudioPortEvent none{kAudioPortEventPending, 44100, 0, 0};
    EXPECT_EQ(PlxAudioPortEventCallback(nullptr, &app), -1);
    EXPECT_EQ(PlxAudioPortEventCallback(&none, nullptr), -1);
}

// Blocks with MIDI flowing, a fade, an all-notes-off and a silent block: no
// heap use and no lock on the audio thread.
TEST_F(Render, WithMidiFlowingABlockNeitherAllocatesNorLocks)
{
    TestPlx app(log);
    Start(app);
    Block(app);
    app.SuspendAudio();
    app.ResumeAudio(true);
    app.RequestAllNotesOff();
    AllocGuard guard;
    const int locks = threadLocks;
    for (int block = 0; block < 20; ++block) {
        // Queued from this thread (the MIDI reader's side), taken by the block.
        app.GetMidiManager()->QueueEvent(midi_event_make(0, 0x90, 60 + block % 12, 100));
        app.GetMidiManager()->QueueEvent(midi_event_make(0, 0xB0, 1, block));
        Block(app, block % 2 ? 256 : 64);
        if (block == 10)
            app.GetAudioGate().Enter(false);  // a closer: the next blocks are silent
        if (block == 12)
            app.GetAudioGate().Leave(false);
    }
    EXPECT_EQ(threadLocks - locks, 0);
    EXPECT_EQ(guard.allocations() + guard.c_allocations(), 0);
    EXPECT_TRUE(app.TakeMidiActivity());
}

}  // namespace
