// Our Synth shared object in a host's real-time loop: ten seconds of blocks
// with notes, controllers and automation on a fresh thread allocate nothing,
// take no lock and leave the host's MXCSR as it was, from the first block on;
// two instances on two threads each render what one renders alone, and every
// opening renders the same samples, whenever it comes.
//
// The guard sees inside the shared object: its operator new is this
// program's counting one, and its C heap and locks are counted by the
// LD_PRELOAD counter (tests/bridge/alloc_count_preload.c), which the ctest
// entry vst.realtime loads. Without it the counting tests skip. A fixture
// plug-in that allocates in its render shows that the guard catches it. The
// two-instance test is the one to run in the thread-sanitizer tree.
#include "platform/vst2_module.h"
#include "tests/support/plugin_home.h"
#include "tests/support/realtime_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using realtime::BlockRun;
using realtime::kBlock;
using realtime::kRate;

VstTimeInfo gTime{};

intptr_t Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetTime:
        return reinterpret_cast<intptr_t>(&gTime);
    case audioMasterGetSampleRate:
        return kRate;
    case audioMasterGetBlockSize:
        return kBlock;
    default:
        return 0;
    }
}

// The events of block k: a note every eight blocks, released four later,
// and a controller sweep whose offset lies past the block's end.
struct BlockEvents {
    VstMidiEvent midi[3]{};
    alignas(VstEvents) char block[VstEventsBytes(3)]{};

    VstEvents* For(int k)
    {
        auto* events = reinterpret_cast<VstEvents*>(block);
        int n = 0;
        auto add = [&](int32_t delta, int status, int data1, int data2) {
            VstMidiEvent& e = midi[n];
            e = VstMidiEvent{};
            e.type = kVstMidiType;
            e.byteSize = sizeof e;
            e.deltaFrames = delta;
            e.midiData[0] = char(status);
            e.midiData[1] = char(data1);
            e.midiData[2] = char(data2);
            VstEventSlots(events)[n++] = reinterpret_cast<VstEvent*>(&e);
        };
        if (k % 8 == 0)
            add(17, 0x90, 57 + (k / 8) % 12, 100);
        if (k % 8 == 4)
            add(100, 0x80, 57 + (k / 8) % 12, 0);
        add(600, 0xB0, 74, k % 128);
        events->numEvents = n;
        return events;
    }
};

// The effect's blocks on the calling thread.
BlockRun RenderBlocks(AEffect* e, int blocks, bool record)
{
    BlockEvents events;
    return realtime::RenderBlocks(blocks, record, [&](int k, float* left, float* right) {
        float* out[2] = {left, right};
        e->dispatcher(e, effProcessEvents, 0, 0, events.For(k), 0.0f);
        e->setParameter(e, 0, float(k % 100) / 100.0f);
        (void)e->getParameter(e, 0);
        e->processReplacing(e, nullptr, out, kBlock);
        return true;
    });
}

class VstRealTime : public PluginHome {
protected:
    void SetUp() override
    {
        PluginHome::SetUp();
        gTime = VstTimeInfo{};
        gTime.tempo = 120.0;
        gTime.sampleRate = kRate;
        gTime.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid;
    }

    AEffect* Open(const std::string& file)
    {
        Vst2Module module;
        std::string error;
        EXPECT_TRUE(Vst2LoadModule(file.c_str(), &module, &error)) << error;
        AEffect* e = module.entry ? Vst2CreateEffect(module, &Host, &error) : nullptr;
        EXPECT_NE(e, nullptr) << error;
        if (!e)
            return nullptr;
        Vst2Dispatch(e, effOpen);
        Vst2Dispatch(e, effSetSampleRate, 0, 0, nullptr, float(kRate));
        Vst2Dispatch(e, effSetBlockSize, 0, kBlock);
        Vst2Dispatch(e, effMainsChanged, 0, 1);
        return e;
    }
    static void Close(AEffect* e)
    {
        Vst2Dispatch(e, effMainsChanged, 0, 0);
        Vst2Dispatch(e, effClose);
    }

    const std::string synth = std::string(CORVANE_BIN_DIR) + "/Corvane 4 VST Synth.so";
};

#define NEEDS_COUNTER() REALTIME_NEEDS_COUNTER("vst.realtime")

TEST_F(VstRealTime, TenSecondsOnAFreshThreadAllocateNothingAndTakeNoLock)
{
    NEEDS_COUNTER();
    AEffect* e = Open(synth);
    ASSERT_NE(e, nullptr);
    RenderBlocks(e, 16, false);   // the warm-up, on the thread that opened it
    BlockRun run;
    std::thread audio([&] { run = RenderBlocks(e, realtime::kTenSeconds, true); });
    audio.join();
    Close(e);
    realtime::ExpectCleanAndHeard(run);
}

TEST_F(VstRealTime, TheGuardCatchesAPlugInThatAllocates)
{
    NEEDS_COUNTER();
    home.Set("CORV_FIXTURE_ALLOCATE", "1");
    AEffect* e = Open(std::string(CORVANE_BIN_DIR) + "/corv_fixture_vst.so");
    ASSERT_NE(e, nullptr);
    BlockRun run;
    std::thread audio([&] { run = RenderBlocks(e, 8, false); });
    audio.join();
    Close(e);
    EXPECT_GE(run.news, 8);
    EXPECT_GE(run.mallocs, 8);
    EXPECT_GE(run.locks, 8);
}

TEST_F(VstRealTime, TwoInstancesOnTwoThreadsRenderWhatOneRendersAlone)
{
    constexpr int kBlocks = 200;
    AEffect* lone = Open(synth);
    ASSERT_NE(lone, nullptr);
    const BlockRun reference = RenderBlocks(lone, kBlocks, true);
    Close(lone);
    AEffect* a = Open(synth);
    AEffect* b = Open(synth);
    ASSERT_TRUE(a && b);
    BlockRun ra, rb;
    std::thread ta([&] { ra = RenderBlocks(a, kBlocks, true); });
    std::thread tb([&] { rb = RenderBlocks(b, kBlocks, true); });
    ta.join();
    tb.join();
    Close(a);
    Close(b);
    realtime::ExpectSameAsAlone(reference, {&ra, &rb});
}

// The same instrument with the same events, parameters and time info renders
// the same samples every time it is opened, however long the host waited:
// the last opening comes after the wall clock's second has moved on, as a
// host's later session would.
TEST_F(VstRealTime, EveryOpeningRendersTheSameSamples)
{
    constexpr int kBlocks = 40;
    const std::time_t first = std::time(nullptr);
    std::vector<BlockRun> runs;
    for (int opening = 0; opening < 3; ++opening) {
        if (opening == 2)
            while (std::time(nullptr) == first)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        AEffect* e = Open(synth);
        ASSERT_NE(e, nullptr);
        runs.push_back(RenderBlocks(e, kBlocks, true));
        Close(e);
    }
    for (size_t r = 1; r < runs.size(); ++r) {
        SCOPED_TRACE(r);
        size_t at = 0;
        while (at < runs[0].left.size() && runs[r].left[at] == runs[0].left[at] && runs[r].right[at] == runs[0].right[at])
            ++at;
        EXPECT_EQ(at, runs[0].left.size()) << "the first sample that differs, block " << at / kBlock;
    }
}

}  // namespace

// The host's UI thread changes programs while its audio thread renders: each
// change closes the audio gate and fades back in, and the audio thread still
// allocates nothing and takes no lock.
TEST_F(VstRealTime, ProgramChangesDuringRenderingLeaveTheAudioThreadWithoutAllocations)
{
    NEEDS_COUNTER();
    AEffect* e = Open(synth);
    ASSERT_NE(e, nullptr);
    RenderBlocks(e, 16, false);
    std::atomic<bool> stop{false};
    int64_t news = 0, mallocs = 0, locks = 0, rounds = 0;
    std::thread audio([&] {
        while (!stop) {
            const BlockRun run = RenderBlocks(e, 20, false);
            news += run.news;
            mallocs += run.mallocs;
            locks += run.locks;
            ++rounds;
        }
    });
    for (int change = 0; change < 20; ++change) {
        Vst2Dispatch(e, effSetProgram, 0, change % 128);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    audio.join();
    Close(e);
    EXPECT_GT(rounds, 2);
    EXPECT_EQ(news, 0) << "operator new or delete in the render";
    EXPECT_EQ(mallocs, 0) << "C heap in the render";
    EXPECT_EQ(locks, 0) << "locks in the render";
}
