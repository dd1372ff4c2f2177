// Our Audio Unit shared object in a host's real-time loop: ten seconds of
// renders with notes, controllers and parameter calls on a fresh thread
// allocate nothing, take no lock and leave the host's MXCSR as it was, from
// the first block on; two instances on two threads each render what one
// renders alone.
//
// The guard sees inside the shared object: its operator new is this
// program's counting one, and its C heap and locks are counted by the
// LD_PRELOAD counter (tests/bridge/alloc_count_preload.c), which the ctest
// entry au.realtime loads. Without it the counting tests skip. An entry that
// allocates and locks (the state save) on the same thread shows that the
// guard catches it. The two-instance test is the one to run in the
// thread-sanitizer tree.
#include "platform/au_types.h"
#include "platform/cf_base.h"
#include "tests/support/plugin_home.h"
#include "tests/support/realtime_harness.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <thread>

namespace {

using realtime::BlockRun;
using realtime::kBlock;
using realtime::kRate;

AuEntryProc SynthEntry()
{
    static void* object =
        dlopen((std::string(CORVANE_BIN_DIR) + "/Corvane 4 AU.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(object, nullptr) << dlerror();
    return object ? reinterpret_cast<AuEntryProc>(dlsym(object, "CorvaneAuSynthEntry")) : nullptr;
}

struct Unit {
    AuComponentInstanceRecord record;
    bool open = false;

    bool Open()
    {
        record.entry = SynthEntry();
        if (!record.entry)
            return false;
        AuCallParams p;
        p.selector = kAuSelectOpen;
        p.args[0] = intptr_t(&record);
        if (record.entry(&p, nullptr) != 0)
            return false;
        open = true;
        const AuStreamFormat format = AuCanonicalFormat(kRate, 2);
        return Call(kAuSelectSetProperty, {kAuPropertyStreamFormat, kAuScopeOutput, 0, intptr_t(&format), sizeof format}) ==
                   0 &&
               Call(kAuSelectInitialize, {}) == 0;
    }
    ~Unit()
    {
        if (open)
            Call(kAuSelectClose, {});
    }
    OSStatus Call(SInt32 selector, std::initializer_list<intptr_t> args) { return AuCall(&record, selector, args); }
};

// The unit's blocks on the calling thread. With saving, each block also saves
// the state (which allocates and locks).
BlockRun RenderBlocks(Unit& unit, int blocks, bool record, bool saving = false)
{
    return realtime::RenderBlocks(blocks, record, [&](int k, float* left, float* right) {
        // A note every eight blocks, released four later, and a controller
        // sweep whose offset lies past the block's end.
        if (k % 8 == 0)
            unit.Call(kAuSelectMidiEvent, {0x90, 57 + (k / 8) % 12, 100, 17});
        if (k % 8 == 4)
            unit.Call(kAuSelectMidiEvent, {0x80, 57 + (k / 8) % 12, 0, 100});
        unit.Call(kAuSelectMidiEvent, {0xB0, 74, k % 128, 600});
        unit.Call(kAuSelectSetParameter, {0, kAuScopeGlobal, 0, AuFloatArg(float(k % 100)), 0});
        float value = 0.0f;
        unit.Call(kAuSelectGetParameter, {0, kAuScopeGlobal, 0, intptr_t(&value)});
        AuBufferList out;
        out.count = 2;
        out.buffers[0] = AuBuffer{1, UInt32(kBlock * sizeof(float)), left};
        out.buffers[1] = AuBuffer{1, UInt32(kBlock * sizeof(float)), right};
        AudioUnitRenderActionFlags flags = 0;
        AuTimeStamp time;
        time.sampleTime = double(k) * kBlock;
        const bool rendered =
            unit.Call(kAuSelectRender, {intptr_t(&flags), intptr_t(&time), 0, kBlock, intptr_t(&out), 0}) == 0;
        if (saving) {
            CFTypeRef state = nullptr;
            UInt32 size = sizeof state;
            unit.Call(kAuSelectGetProperty, {kAuPropertyClassInfo, kAuScopeGlobal, 0, intptr_t(&state), intptr_t(&size)});
            CFRelease(state);
        }
        return rendered;
    });
}

class AuRealTime : public PluginHome {
protected:
    void SetUp() override
    {
        PluginHome::SetUp();
        home.Unset("DISPLAY");
    }
};

#define NEEDS_COUNTER() REALTIME_NEEDS_COUNTER("au.realtime")

TEST_F(AuRealTime, TenSecondsOnAFreshThreadAllocateNothingAndTakeNoLock)
{
    NEEDS_COUNTER();
    Unit unit;
    ASSERT_TRUE(unit.Open());
    RenderBlocks(unit, 16, false);   // the warm-up, on the thread that opened it
    BlockRun run;
    std::thread audio([&] { run = RenderBlocks(unit, realtime::kTenSeconds, true); });
    audio.join();
    EXPECT_EQ(run.failed, 0);
    realtime::ExpectCleanAndHeard(run);
}

TEST_F(AuRealTime, TheGuardCatchesAnEntryThatAllocatesAndLocks)
{
    NEEDS_COUNTER();
    Unit unit;
    ASSERT_TRUE(unit.Open());
    BlockRun run;
    std::thread audio([&] { run = RenderBlocks(unit, 8, false, true); });
    audio.join();
    EXPECT_GE(run.news, 8);
    EXPECT_GE(run.mallocs, 8);
    EXPECT_GE(run.locks, 8);
}

TEST_F(AuRealTime, TwoInstancesOnTwoThreadsRenderWhatOneRendersAlone)
{
    constexpr int kBlocks = 200;
    BlockRun reference;
    {
        Unit lone;
        ASSERT_TRUE(lone.Open());
        reference = RenderBlocks(lone, kBlocks, true);
    }
    Unit a, b;
    ASSERT_TRUE(a.Open() && b.Open());
    BlockRun ra, rb;
    std::thread ta([&] { ra = RenderBlocks(a, kBlocks, true); });
    std::thread tb([&] { rb = RenderBlocks(b, kBlocks, true); });
    ta.join();
    tb.join();
    realtime::ExpectSameAsAlone(reference, {&ra, &rb});
}

}  // namespace
