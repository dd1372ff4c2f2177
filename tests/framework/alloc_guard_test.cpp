// The allocation guard counts this thread's operator new and delete, and
// apart from them the program's own C heap calls.
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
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

// Every C heap call of the program's own code counts once, on this thread
// only, and operator new does not count as C heap.
TEST(AllocGuard, CountsTheCHeapApart)
{
    AllocGuard guard;
    void* a = malloc(16);
    void* b = calloc(4, 8);
    Escape(a);
    Escape(b);
    a = realloc(a, 64);
    Escape(a);
    void* aligned = nullptr;
    ASSERT_EQ(posix_memalign(&aligned, 64, 64), 0);
    Escape(aligned);
    void* wide = aligned_alloc(64, 128);
    Escape(wide);
    char* copy = strdup("corvane");
    char* part = strndup("corvane", 3);
    Escape(copy);
    Escape(part);
    EXPECT_STREQ(part, "cor");
    EXPECT_EQ(guard.c_allocations(), 7);
    EXPECT_EQ(guard.c_deallocations(), 0);
    for (void* p : {a, b, aligned, wide, static_cast<void*>(copy), static_cast<void*>(part)})
        free(p);
    free(nullptr);
    EXPECT_EQ(guard.c_deallocations(), 6);

    AllocGuard only_new;
    int* one = new int(1);
    Escape(one);
    delete one;
    EXPECT_EQ(only_new.allocations(), 1);
    EXPECT_EQ(only_new.c_allocations(), 0);
    EXPECT_EQ(only_new.c_deallocations(), 0);

    AllocGuard quiet;
    std::thread other([] {
        void* p = malloc(8);
        Escape(p);
        free(p);
    });
    other.join();
    // Starting the thread may use the C heap inside libc, which is not
    // seen; the other thread's own calls are not this thread's.
    EXPECT_EQ(quiet.c_allocations(), 0);
}
