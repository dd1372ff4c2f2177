// The allocation guard counts this thread's operator new and delete, and only them.
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {
// The compiler may leave out a new/delete pair whose memory nobody sees; let it escape.
void Escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }
}  // namespace

TEST(AllocGuard, CountsEveryFormOnThisThreadOnly)
{
    struct alignas(64) Wide {
        char bytes[64];
    };
    AllocGuard guard;
    EXPECT_EQ(guard.allocations(), 0);
    int* one = new int(1);
    int* many = new int[8];
    Wide* wide = new Wide;
    int* maybe = new (std::nothrow) int(2);
    for (void* p : {static_cast<void*>(one), static_cast<void*>(many), static_cast<void*>(wide), static_cast<void*>(maybe)})
        Escape(p);
    EXPECT_EQ(guard.allocations(), 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    delete one;
    delete[] many;
    delete wide;
    delete maybe;
    EXPECT_EQ(guard.deallocations(), 4);

    // The other thread allocates while this guard is alive; starting the
    // thread allocates its state on this thread, so that happens before.
    std::atomic<bool> go{false};
    std::thread other([&] {
        while (!go)
            std::this_thread::yield();
        std::vector<int> v(100);
        Escape(v.data());
    });
    AllocGuard quiet;
    go = true;
    other.join();
    EXPECT_EQ(quiet.allocations(), 0);

    AllocGuard inner;
    {
        auto p = std::make_unique<long>(3);
        Escape(p.get());
    }
    EXPECT_EQ(inner.allocations(), 1);
    EXPECT_EQ(inner.deallocations(), 1);
    EXPECT_EQ(guard.allocations(), 6);  // 4 above, the thread's state, the long
}
