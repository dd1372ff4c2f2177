/*
 * Checks that the atomic operations return the value from before the change, that four threads
 * adding to one counter lose nothing, and that the microsecond clock does not run backwards.
 */
#include "platform/mp_atomic.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(MpAtomic, OperationsReturnThePreviousValue)
{
    SInt32 v = 5;
    EXPECT_EQ(AddAtomic(3, &v), 5);
    EXPECT_EQ(IncrementAtomic(&v), 8);
    EXPECT_EQ(DecrementAtomic(&v), 9);
    EXPECT_EQ(v, 8);
    UInt32 u = 1;
    EXPECT_FALSE(CompareAndSwap(2, 7, &u));
    EXPECT_EQ(u, 1u);
    EXPECT_TRUE(CompareAndSwap(1, 7, &u));
    EXPECT_EQ(u, 7u);
}

TEST(MpAtomic, ConcurrentIncrementsAreNotLost)
{
    SInt32 v = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] { for (int i = 0; i < 100000; ++i) IncrementAtomic(&v); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(v, 400000);
}

TEST(MpAtomic, MicrosecondsIsMonotonic)
{
    UnsignedWide a, b;
    Microseconds(&a);
    Microseconds(&b);
    // Joins the two 32-bit halves, since comparing the low halves alone would fail when they wrap.
    const UInt64 ua = (UInt64(a.hi) << 32) | a.lo, ub = (UInt64(b.hi) << 32) | b.lo;
    EXPECT_LE(ua, ub);
    // The first character takes the highest byte: C is 0x43.
    EXPECT_EQ(FourCC("Crv4"), 0x43727634u);
}
