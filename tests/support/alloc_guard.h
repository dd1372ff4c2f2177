// Counts the allocations of the current thread, so a test can prove that
// audio-thread code neither allocates nor frees:
//
//     AllocGuard guard;
//     queue.Push(m);
//     EXPECT_EQ(guard.allocations(), 0);
//
// Linking corv_test_support replaces the global operator new and delete (every
// form) with malloc-based ones that count per thread. The C heap is counted
// apart (c_allocations, c_deallocations): the linker routes the program's own
// calls of malloc, calloc, realloc, posix_memalign, aligned_alloc, strdup,
// strndup and free through counting wrappers. Calls made inside the shared
// system libraries (libc, libstdc++) are not seen.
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
    // C heap allocations (realloc counts as one) and frees of a non-null
    // block on the constructing thread since construction.
    int64_t c_allocations() const;
    int64_t c_deallocations() const;

private:
    int64_t allocationsAtStart;
    int64_t deallocationsAtStart;
    int64_t cAllocationsAtStart;
    int64_t cDeallocationsAtStart;
};

// The current thread's totals since it started.
int64_t AllocGuardThreadAllocations();
int64_t AllocGuardThreadDeallocations();
int64_t AllocGuardThreadCAllocations();
int64_t AllocGuardThreadCDeallocations();
