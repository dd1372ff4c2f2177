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
#include "tests/framework/temp_home.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;
constexpr int kTenSeconds = 10 * kRate / kBlock + 1;

using ThreadCounts = void (*)(long*, long*, long*);

ThreadCounts PreloadCounter()
{
    return reinterpret_cast<ThreadCounts>(dlsym(RTLD_DEFAULT, "corv_alloc_count_thread"));
}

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

struct BlockRun {
    int64_t news = 0, mallocs = 0, locks = 0;
    int mxcsrChanged = 0, failed = 0;
    std::vector<float> left, right;
};

// Renders blocks on the calling thread; counts from the first block on. With
// saving, each block also saves the state (which allocates and locks).
BlockRun RenderBlocks(Unit& unit, int blocks, bool record, bool saving = false)
{
    BlockRun run;
    float left[kBlock], right[kBlock];
    AuBufferList out;
    out.count = 2;
    out.buffers[0] = AuBuffer{1, sizeof left, left};
    out.buffers[1] = AuBuffer{1, sizeof right, right};
    if (record) {
        run.left.reserve(size_t(blocks) * kBlock);
        run.right.reserve(size_t(blocks) * kBlock);
    }
    const ThreadCounts counter = PreloadCounter();
    long allocations0 = 0, frees0 = 0, locks0 = 0;
    if (counter)
        counter(&allocations0, &frees0, &locks0);
    AllocGuard guard;
    const unsigned mxcsr = _mm_getcsr();
    for (int k = 0; k < blocks; ++k) {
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
        AudioUnitRenderActionFlags flags = 0;
        AuTimeStamp time;
        time.sampleTime = double(k) * kBlock;
        run.failed += unit.Call(kAuSelectRender, {intptr_t(&flags), intptr_t(&time), 0, kBlock, intptr_t(&out), 0}) != 0;
        if (saving) {
            CFTypeRef state = nullptr;
            UInt32 size = sizeof state;
            unit.Call(kAuSelectGetProperty, {kAuPropertyClassInfo, kAuScopeGlobal, 0, intptr_t(&state), intptr_t(&size)});
            CFRelease(state);
        }
        run.mxcsrChanged += _mm_getcsr() != mxcsr;
        _mm_setcsr(mxcsr);
        if (record) {
            run.left.insert(run.left.end(), left, left + kBlock);
            run.right.insert(run.right.end(), right, right + kBlock);
        }
    }
    run.news = guard.allocations() + guard.deallocations();
    if (counter) {
        long allocations = 0, frees = 0, locks = 0;
        counter(&allocations, &frees, &locks);
        run.mallocs = (allocations - allocations0) + (frees - frees0);
        run.locks = locks - locks0;
    }
    return run;
}

class AuRealTime : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(home.root + "/resources");
        std::filesystem::copy_file(std::string(CORVANE_BIN_DIR) + "/resources/OriginalDatabase.cvl",
                                   home.root + "/resources/OriginalDatabase.cvl");
        home.Unset("DISPLAY");
    }
    TempHome home;
};

#define NEEDS_COUNTER()                                                                                    \
    if (!PreloadCounter())                                                                                  \
    GTEST_SKIP() << "run through the ctest entry au.realtime (LD_PRELOAD counter)"

TEST_F(AuRealTime, TenSecondsOnAFreshThreadAllocateNothingAndTakeNoLock)
{
    NEEDS_COUNTER();
    Unit unit;
    ASSERT_TRUE(unit.Open());
    RenderBlocks(unit, 16, false);   // the warm-up, on the thread that opened it
    BlockRun run;
    std::thread audio([&] { run = RenderBlocks(unit, kTenSeconds, true); });
    audio.join();
    EXPECT_EQ(run.failed, 0);
    EXPECT_EQ(run.news, 0) << "operator new or delete in the render";
    EXPECT_EQ(run.mallocs, 0) << "C heap in the render";
    EXPECT_EQ(run.locks, 0) << "locks in the render";
    EXPECT_EQ(run.mxcsrChanged, 0) << "blocks that left MXCSR changed";
    double energy = 0.0;
    for (float v : run.left)
        energy += double(v) * v;
    EXPECT_GT(std::sqrt(energy / double(run.left.size())), 0.01) << "the notes were not heard";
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
    double signal = 0.0;
    for (float v : reference.left)
        signal += double(v) * v;
    ASSERT_GT(signal, 0.0);
    for (const BlockRun* r : {&ra, &rb}) {
        double error = 0.0;
        for (size_t i = 0; i < reference.left.size(); ++i) {
            error += std::pow(double(r->left[i]) - reference.left[i], 2);
            error += std::pow(double(r->right[i]) - reference.right[i], 2);
        }
        const double db = error == 0.0 ? -400.0 : 10.0 * std::log10(error / (2.0 * signal));
        EXPECT_LT(db, -120.0) << "an instance strays from the lone render";
    }
}

}  // namespace
