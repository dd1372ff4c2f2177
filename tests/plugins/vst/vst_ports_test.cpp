// The VST ports over hand-made host calls: the host's event lists reach the
// MIDI manager's blocks, its buffers the render callback, its transport the
// sync state.
#include "platform/vst2_audio_effect.h"
#include "modular/midi_state.h"
#include "plugins/vst/vst_ports.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A list of events as a host hands it: the 16-byte head, then the pointers.
struct EventList {
    // Each order slot that isn't the sysex belongs to the next midi record, so the two vectors
    // must grow together.
    std::vector<VstMidiEvent> midi;
    VstMidiSysexEvent sysex{};
    std::vector<VstEvent*> order;
    // Backs the pointer Build returns, which stays good only until the next Build or the end of
    // this object.
    std::vector<char> block;

    void Midi(int32_t delta, int status, int data1, int data2)
    {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof e;
        e.deltaFrames = delta;
        e.midiData[0] = char(status);
        e.midiData[1] = char(data1);
        e.midiData[2] = char(data2);
        midi.push_back(e);
        order.push_back(nullptr);   // filled by Build: midi may move
    }
    // The address can be stored at once because sysex is a member, not a vector element. A second
    // call would list the same record again.
    void Sysex()
    {
        sysex.type = kVstSysExType;
        sysex.byteSize = sizeof sysex;
        order.push_back(reinterpret_cast<VstEvent*>(&sysex));
    }
    VstEvents* Build()
    {
        // Counts only the MIDI slots. For note, sysex, note the slots become &midi[0], &sysex,
        // &midi[1]. Slots filled by an earlier Build are pointed afresh, so more events may be
        // added between calls.
        size_t m = 0;
        for (auto& slot : order)
            if (slot == nullptr || slot != reinterpret_cast<VstEvent*>(&sysex))
                slot = reinterpret_cast<VstEvent*>(&midi[m++]);
        // Sized for the head and all pointers, since the slots written below lie past the fixed
        // struct.
        block.assign(VstEventsBytes(order.size()), 0);
        auto* events = reinterpret_cast<VstEvents*>(block.data());
        events->numEvents = int32_t(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            VstEventSlots(events)[i] = order[i];
        return events;
    }
};

// One delivered event as plain numbers, with an equality that lets a whole block be compared as a
// vector.
struct Seen {
    int time, status, data1, data2;
    bool operator==(const Seen&) const = default;
};

class VstMidiPortTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(manager.Init(nullptr, nullptr, nullptr));
        manager.SetBlockRelativeTimes(true);
        ASSERT_TRUE(port.Open(0, nullptr, nullptr, &manager));
    }
    // The port was opened on the manager's address, so it is closed while the manager is still up.
    void TearDown() override
    {
        port.Close();
        manager.Shutdown();
    }
    // Runs one block from frame 0 and returns what was delivered. The events are copied out before
    // BeginBlock moves the manager on to the next block.
    std::vector<Seen> Block(int frames)
    {
        manager.ProcessEvents(0, frames);
        std::vector<Seen> seen;
        const t_event_list& list = manager.GetMidiState()->block_events;
        for (uint32_t i = 0; i < list.count; ++i)
            seen.push_back({int(list.events[i].time), list.events[i].status, list.events[i].data1,
                            list.events[i].data2});
        manager.BeginBlock();
        return seen;
    }

    CMidiInputPortManager manager;
    CVstMidiInputPort port;
};

TEST_F(VstMidiPortTest, MidiEventsKeepTheirFrameAndOtherKindsAreSkipped)
{
    EventList list;
    list.Midi(17, 0x90, 69, 100);
    list.Sysex();
    list.Midi(30, 0x80, 69, 0);
    list.Midi(-5, 0xB0, 7, 90);   // a negative offset plays at the block's start
    port.ProcessEvents(list.Build());
    // Order follows the frame, not the list: the event queued last, at -5, is clamped to 0 and
    // comes out first.
    EXPECT_EQ(Block(512), (std::vector<Seen>{{0, 0xB0, 7, 90}, {17, 0x90, 69, 100}, {30, 0x80, 69, 0}}));
}

TEST_F(VstMidiPortTest, AnEventPastTheBlockEndArrivesAtItsLastFrame)
{
    // Every host block starts at 0: held for a later block, it would never
    // leave, and the manager's nodes would fill.
    EventList list;
    list.Midi(600, 0x90, 60, 1);
    list.Midi(10, 0x90, 61, 1);
    port.ProcessEvents(list.Build());
    // Frame 600 of a 512-frame block is clamped to 511, and so lands behind the event at 10 that
    // was queued after it.
    EXPECT_EQ(Block(512), (std::vector<Seen>{{10, 0x90, 61, 1}, {511, 0x90, 60, 1}}));
    EXPECT_TRUE(Block(512).empty());
    // One late event per block, for as many blocks as there are nodes: a node not given back each
    // time would run the manager short before the loop ends.
    for (int i = 0; i < kMidiEventQueueNodes; ++i) {
        EventList late;
        late.Midi(5000, 0x90, 60, 1);
        port.ProcessEvents(late.Build());
        ASSERT_EQ(Block(64).size(), 1u) << "block " << i;
    }
}

TEST_F(VstMidiPortTest, TheListIsQueuedWithoutAllocating)
{
    EventList list;
    for (int i = 0; i < 64; ++i)
        list.Midi(i, 0x90, i, 1);
    // Built ahead of the guard because the list's own vectors allocate.
    VstEvents* events = list.Build();
    AllocGuard guard;
    port.ProcessEvents(events);
    // The manager is driven directly here: Block would collect into a vector and its allocations
    // would be counted.
    manager.ProcessEvents(0, 512);
    manager.BeginBlock();
    EXPECT_EQ(guard.allocations() + guard.c_allocations(), 0);
}

// A render callback that writes a ramp, or answers failure.
struct RenderRecorder {
    int calls = 0;
    // What Render answers: 1 for success, 0 for failure.
    int result = 1;
    std::vector<int> frames;
    AudioInSource* source = nullptr;
    // Overwritten by each call that has a source, so they show the last piece only.
    std::vector<float> seenLeft, seenRight;

    static int Render(int reserved, int n, float** out, void* self)
    {
        auto* r = static_cast<RenderRecorder*>(self);
        EXPECT_EQ(reserved, 0);
        ++r->calls;
        r->frames.push_back(n);
        // Start sets the cursor and ReadStereoBlock takes it from there, so the two calls must
        // stay in this order.
        const float* cursor = nullptr;
        if (r->source) {
            r->source->Start(cursor);
            r->seenLeft.resize(size_t(n));
            r->seenRight.resize(size_t(n));
            r->source->ReadStereoBlock(cursor, r->seenLeft.data(), r->seenRight.data(), n);
        }
        // The ramp restarts at 0.001 on every call, which makes the seam between two pieces
        // visible, and the opposite signs would expose swapped channels.
        for (int i = 0; i < n; ++i) {
            out[0][i] = 0.001f * float(i + 1);
            out[1][i] = -0.001f * float(i + 1);
        }
        // The ramp is written even when failure is answered, so a port that used the buffers
        // anyway would be caught.
        return r->result;
    }
};

class VstAudioPortTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(port.Open(0, nullptr, nullptr, &RenderRecorder::Render, &recorder, nullptr));
        // With the source set, every render in these tests also reads the inputs, including
        // renders that were given none.
        recorder.source = port.GetInputSource();
    }
    CVstAudioOutputPort port;
    RenderRecorder recorder;
};

TEST_F(VstAudioPortTest, AccumulatingAddsTheBlockToWhatTheBuffersHold)
{
    // More frames than the scratch holds: rendered in two pieces, each added.
    const int n = CVstAudioOutputPort::kScratchFrames + 100;
    std::vector<float> left(size_t(n), 0.25f), right(size_t(n), 0.25f);
    float* out[2] = {left.data(), right.data()};
    port.SetReplacing(false);
    port.Render(nullptr, out, n);
    EXPECT_EQ(recorder.frames, (std::vector<int>{CVstAudioOutputPort::kScratchFrames, 100}));
    // The first frame, one inside, and the last frame of each piece. Index kScratchFrames + 99
    // gives k = 99, so left is 0.25 + 0.1 and right 0.25 - 0.1.
    for (int i : {0, 99, CVstAudioOutputPort::kScratchFrames - 1, CVstAudioOutputPort::kScratchFrames + 99}) {
        const int k = i < CVstAudioOutputPort::kScratchFrames ? i : i - CVstAudioOutputPort::kScratchFrames;
        EXPECT_FLOAT_EQ(left[size_t(i)], 0.25f + 0.001f * float(k + 1)) << i;
        EXPECT_FLOAT_EQ(right[size_t(i)], 0.25f - 0.001f * float(k + 1)) << i;
    }
}

TEST_F(VstAudioPortTest, AFailedRenderLeavesSilenceOrWhatWasThere)
{
    recorder.result = 0;
    std::vector<float> left(64, 0.5f), right(64, 0.5f);
    float* out[2] = {left.data(), right.data()};
    port.SetReplacing(true);
    port.Render(nullptr, out, 64);
    EXPECT_EQ(left, std::vector<float>(64, 0.0f));
    EXPECT_EQ(right, std::vector<float>(64, 0.0f));
    // Only the left buffer is refilled and checked again; the right still holds the zeros of the
    // replacing render.
    std::fill(left.begin(), left.end(), 0.5f);
    port.SetReplacing(false);
    port.Render(nullptr, out, 64);
    EXPECT_EQ(left, std::vector<float>(64, 0.5f));
}

TEST_F(VstAudioPortTest, InputsReachTheEngineOnlyAsAPair)
{
    std::vector<float> inLeft(32), inRight(32), left(32), right(32);
    for (int i = 0; i < 32; ++i) {
        inLeft[size_t(i)] = float(i);
        // Negated so that a swap of the two channels can't pass.
        inRight[size_t(i)] = float(-i);
    }
    float* out[2] = {left.data(), right.data()};
    float* both[2] = {inLeft.data(), inRight.data()};
    port.Render(both, out, 32);
    EXPECT_EQ(recorder.seenLeft, inLeft);
    EXPECT_EQ(recorder.seenRight, inRight);
    float* one[2] = {inLeft.data(), nullptr};
    port.Render(one, out, 32);
    // The vectors still hold the previous ramp, as a resize to the same 32 keeps contents. Zeros
    // here mean the source wrote silence, even for the left channel that was supplied.
    EXPECT_EQ(recorder.seenLeft, std::vector<float>(32, 0.0f));
    EXPECT_EQ(recorder.seenRight, std::vector<float>(32, 0.0f));
}

// Covers both a missing channel array and an array of missing channels; the callback must not run
// for either.
TEST_F(VstAudioPortTest, NullOutputsRenderNothing)
{
    float* none[2] = {nullptr, nullptr};
    port.Render(nullptr, nullptr, 64);
    port.Render(nullptr, none, 64);
    EXPECT_EQ(recorder.calls, 0);
}

TEST(VstPortFactory, MakesTheHostPortsAndListsOneDevice)
{
    CVstPortFactory factory;
    EXPECT_TRUE(factory.Initialize());
    EXPECT_EQ(factory.GetOutputDeviceCount(), 1);
    EXPECT_EQ(factory.CreateAudioInputPort(0), nullptr);
    EXPECT_EQ(factory.CreateMidiOutputPort(), nullptr);
    // The factory hands over raw pointers that the caller owns. The casts below also fail on null,
    // so they check creation and type together.
    std::unique_ptr<CAudioPort> audio(factory.CreateAudioPort(0));
    std::unique_ptr<CMidiInputPort> midi(factory.CreateMidiInputPort());
    std::unique_ptr<CSyncInputPort> sync(factory.CreateSyncInputPort());
    EXPECT_NE(dynamic_cast<CVstAudioOutputPort*>(audio.get()), nullptr);
    EXPECT_NE(dynamic_cast<CVstMidiInputPort*>(midi.get()), nullptr);
    EXPECT_NE(dynamic_cast<CVstSyncInputPort*>(sync.get()), nullptr);
    CAudioPortProperties* p = audio->GetProperties();
    EXPECT_EQ(p->GetBufferFrameSize(), 1024);
    EXPECT_EQ(p->GetSampleRate(), 44100);
    EXPECT_EQ(p->GetMaxBufferFrameSize(), 4096);
    // The host's rate arrives as an event, and the properties object fetched earlier must show it
    // once acknowledged: 44100 becomes 48000.
    const CAudioPortEvent rate{kAudioPortEventPending, 48000, 0, 0};
    EXPECT_TRUE(audio->AckPendingEvent(&rate));
    EXPECT_EQ(p->GetSampleRate(), 48000);
}

// An effect whose host answers getTime with a record the test sets.
struct TimeHost {
    // Static because the callback gets no pointer to the test's data. The values outlive a test,
    // so the test sets them before use.
    static VstTimeInfo info;
    static bool answers;
    static int32_t lastFilter;
    static intptr_t Callback(AEffect*, int32_t opcode, int32_t, intptr_t value, void*, float)
    {
        if (opcode == audioMasterVersion)
            return kVstVersion;
        if (opcode == audioMasterGetTime) {
            lastFilter = int32_t(value);
            // The host returns its record's address as an integer, and 0 stands for no time info.
            return answers ? reinterpret_cast<intptr_t>(&info) : 0;
        }
        return 0;
    }
};
VstTimeInfo TimeHost::info{};
bool TimeHost::answers = true;
int32_t TimeHost::lastFilter = 0;

// Just enough of an effect to carry the host callback to the port; it renders nothing.
struct BareEffect : AudioEffectX {
    BareEffect() : AudioEffectX(&TimeHost::Callback, 1, 1) {}
    void processReplacing(float**, float**, int32_t) override {}
};

TEST(VstSyncPort, FollowsTheHostsTransport)
{
    BareEffect effect;
    CVstSyncInputPort port;
    port.SetEffect(&effect);
    TimeHost::answers = true;
    TimeHost::info = VstTimeInfo{};
    TimeHost::info.tempo = 120.0;
    TimeHost::info.ppqPos = 8.0;
    TimeHost::info.flags = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
    port.Advance(512, 48000.0f);
    // The request names the three flags set above: playing 0x2, beat position 0x200 and tempo
    // 0x400.
    EXPECT_EQ(TimeHost::lastFilter, 0x602);
    EXPECT_TRUE(port.GetState()->playing);
    EXPECT_FLOAT_EQ(port.GetState()->tempo, 120.0f);
    EXPECT_DOUBLE_EQ(port.GetState()->position, 8.0);
    // 512 frames at 120 beats a minute and 48 kHz: 512 * 2 / 48000 beats on.
    EXPECT_NEAR(port.GetNextState()->position, 8.0 + 1024.0 / 48000.0, 1e-9);

    // Stopped at another position: the position stays where it was.
    TimeHost::info.flags = kVstTempoValid | kVstPpqPosValid;
    TimeHost::info.ppqPos = 20.0;
    port.Advance(512, 48000.0f);
    EXPECT_FALSE(port.GetState()->playing);
    // Neither the host's 20.0 nor the position prepared for the next block is taken while stopped.
    EXPECT_DOUBLE_EQ(port.GetState()->position, 8.0);

    // No answer: the port runs free from its prepared state.
    TimeHost::answers = false;
    // Read before Advance, which makes this state the current one and prepares another.
    const double next = port.GetNextState()->position;
    port.Advance(512, 48000.0f);
    EXPECT_DOUBLE_EQ(port.GetState()->position, next);
}

}  // namespace
