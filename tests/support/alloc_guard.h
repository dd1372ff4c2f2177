// Counts the allocations of the current thread, so a test can prove that
// audio-thread code neither allocates nor frees:
//
//     AllocGuard guard;
//     queue.Push(m);
//     EXPECT_EQ(guard.allocations(), 0);
//
// Linking corv_test_support replaces the global operator new and delete (every
// form) with malloc-based ones that count per thread. malloc, strdup and free
// called directly are not counted.
#pragma once
#include <cstdint>

class AllocGuard {
public:
    AllocGuard();
    AllocGuard(const AllocGuard&) = delete;
    AllocGuard& operator=(const AllocGuard&) = delete;

    // Calls of operator new (any form) on the constructing thread since construction.
    int64_t allocations() const;
    // Calls of operator delete (any form) with a non-null pointer, likewise.
    int64_t deallocations() const;

private:
    int64_t allocationsAtStart;
    int64_t deallocationsAtStart;
};

// The current thread's totals since it started.
int64_t AllocGuardThreadAllocations();
int64_t AllocGuardThreadDeallocations();
