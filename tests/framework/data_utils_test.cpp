/*
 * Checks three small helpers: swapping bytes in place, measuring time between stamps, and turning
 * broken-down time into calendar dates. The tests share no state, and most use fixed values; two
 * read the real clock and therefore allow a margin.
 */
#include "framework/kyt_byte_swap.h"
#include "framework/kyt_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

TEST(ByteSwap, ReversesEachValueEvenUnaligned)
{
    unsigned char raw[1 + 8] = {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    KytSwapBytes16(raw + 1, 4);
    const unsigned char swapped16[] = {0xEE, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07};
    EXPECT_EQ(std::memcmp(raw, swapped16, sizeof raw), 0);
    // Works on the result of the 16-bit swap, not on the original bytes: 02 01 04 03 becomes 03 04
    // 01 02. The leading EE keeps the data at an odd offset and must survive.
    KytSwapBytes32(raw + 1, 2);
    const unsigned char swapped32[] = {0xEE, 0x03, 0x04, 0x01, 0x02, 0x07, 0x08, 0x05, 0x06};
    EXPECT_EQ(std::memcmp(raw, swapped32, sizeof raw), 0);
    uint32_t v = 0x11223344;
    KytSwapBytes32(&v, 1);
    EXPECT_EQ(v, 0x44332211u);
    KytSwapBytes16(&v, 0);
    EXPECT_EQ(v, 0x44332211u);
}

TEST(Timestamp, DifferenceIsContinuousAcrossTheLowWord)
{
    // The stored stamp lists its low word first, while UnsignedWide lists the high word first.
    const KytTimestamp stored{0xFFFFFFFFu, 7};
    EXPECT_EQ(KytTimestampDifference(&stored, UnsignedWide{8, 0}), 1.0);
    EXPECT_EQ(KytTimestampDifference(&stored, UnsignedWide{7, 0xFFFFFFFFu}), 0.0);
    const KytTimestamp low{100, 7};
    EXPECT_EQ(KytTimestampDifference(&low, UnsignedWide{7, 350}), 250.0);
    // Two steps of the high word, less the 50 by which the low word fell from 100.
    EXPECT_EQ(KytTimestampDifference(&low, UnsignedWide{9, 50}), 2.0 * 4294967296.0 - 50.0);
}

TEST(Timestamp, ElapsedFollowsTheClock)
{
    KytTimestamp* t = KytTimestampNew();
    ASSERT_NE(t, nullptr);
    KytTimestampSet(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double elapsed = KytTimestampElapsed(t);
    // 20 ms are 20000 units, so the result is in microseconds.
    EXPECT_GE(elapsed, 20000.0);
    EXPECT_LT(elapsed, 10e6);
    KytTimestampDelete(t);
    KytTimestampDelete(nullptr);
}

TEST(Dates, BrokenDownTimeToGregorian)
{
    struct tm t = {};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 60;  // a leap second
    const CFGregorianDate d = KytTmToGregorianDate(t);
    EXPECT_EQ(d.year, 2026);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 31);
    EXPECT_EQ(d.hour, 23);
    EXPECT_EQ(d.minute, 59);
    EXPECT_EQ(d.second, 60.0);

    const time_t before = time(nullptr);
    const struct tm* now = KytGetLocalTime();
    ASSERT_NE(now, nullptr);
    // mktime may adjust its argument, hence the copy.
    struct tm copy = *now;
    const time_t back = mktime(&copy);
    EXPECT_LE(before, back);
    EXPECT_LE(back - before, 2);
}
