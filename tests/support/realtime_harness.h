// The plug-in builds' real-time proofs (au_tests, vst_tests): a run of host
// blocks on the calling thread, counted from its first block on: operator new
// and delete (AllocGuard), the C heap and lock calls (the LD_PRELOAD counter
// tests/bridge/alloc_count_preload.c, which the ctest entries au.realtime and
// vst.realtime load; without it those counts stay 0 and the counting tests
// skip), and the blocks that left the host's MXCSR changed. Each test keeps
// its own block: its events, parameter calls and render.
#pragma once
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace realtime {

constexpr int kRate = 48000;
constexpr int kBlock = 512;
constexpr int kTenSeconds = 10 * kRate / kBlock + 1;

using ThreadCounts = void (*)(long*, long*, long*);

// The preloaded counter's totals for the calling thread; null without it.
inline ThreadCounts PreloadCounter()
{
    return reinterpret_cast<ThreadCounts>(dlsym(RTLD_DEFAULT, "corv_alloc_count_thread"));
}

struct BlockRun {
    int64_t news = 0, mallocs = 0, locks = 0;
    int mxcsrChanged = 0, failed = 0;
    std::vector<float> left, right;   // every block's output, when recorded
};

// Renders blocks on the calling thread: render(k, left, right) renders block k
// (kBlock frames) into left and right and answers false when the plug-in
// refused it. MXCSR is put back after each block. With record, the output is
// kept (its room reserved before the counting starts).
template <class Render>
BlockRun RenderBlocks(int blocks, bool record, Render&& render)
{
    BlockRun run;
    float left[kBlock], right[kBlock];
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
        run.failed += !render(k, left, right);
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

// A recorded run that allocated nothing, took no lock, kept MXCSR and was heard.
inline void ExpectCleanAndHeard(const BlockRun& run)
{
    EXPECT_EQ(run.news, 0) << "operator new or delete in the render";
    EXPECT_EQ(run.mallocs, 0) << "C heap in the render";
    EXPECT_EQ(run.locks, 0) << "locks in the render";
    EXPECT_EQ(run.mxcsrChanged, 0) << "blocks that left MXCSR changed";
    double energy = 0.0;
    for (float v : run.left)
        energy += double(v) * v;
    EXPECT_GT(std::sqrt(energy / double(run.left.size())), 0.01) << "the notes were not heard";
}

// Each run renders what the lone reference rendered, within -120 dB.
inline void ExpectSameAsAlone(const BlockRun& reference, std::initializer_list<const BlockRun*> runs)
{
    double signal = 0.0;
    for (float v : reference.left)
        signal += double(v) * v;
    ASSERT_GT(signal, 0.0);
    for (const BlockRun* r : runs) {
        double error = 0.0;
        for (size_t i = 0; i < reference.left.size(); ++i) {
            error += std::pow(double(r->left[i]) - reference.left[i], 2);
            error += std::pow(double(r->right[i]) - reference.right[i], 2);
        }
        const double db = error == 0.0 ? -400.0 : 10.0 * std::log10(error / (2.0 * signal));
        EXPECT_LT(db, -120.0) << "an instance strays from the lone render";
    }
}

}  // namespace realtime

// The counting tests skip unless run through their ctest entry.
#define REALTIME_NEEDS_COUNTER(entry)                                                                      \
    if (!realtime::PreloadCounter())                                                                        \
    GTEST_SKIP() << "run through the ctest entry " entry " (LD_PRELOAD counter)"
