#include "platform/span_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string FileText(const char* path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

double SteadyMicros()
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The counter is the source exactly where the kernel reports it invariant
// (nonstop_tsc) and keeps its own clock on it; elsewhere the steady clock.
TEST(SpanClock, UsesTheCounterWhereTheKernelTrustsIt)
{
    SpanClockCalibrate();
    bool expected = false;
#if defined(__x86_64__)
    expected = FileText("/proc/cpuinfo").find(" nonstop_tsc") != std::string::npos &&
               FileText("/sys/devices/system/clocksource/clocksource0/current_clocksource") == "tsc\n";
#endif
    EXPECT_EQ(SpanClockUsesCounter(), expected);
}

// A span it times agrees with the steady clock's reading of a span around
// it: a wrong rate would show as a proportional error.
TEST(SpanClock, ASpanReadsAsTheSteadyClockReadsIt)
{
    SpanClockCalibrate();
    for (int milliseconds : {5, 30}) {
        SCOPED_TRACE(milliseconds);
        const double outerStart = SteadyMicros();
        const UInt64 start = SpanClockNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        const UInt64 end = SpanClockNow();
        const double outer = SteadyMicros() - outerStart;
        ASSERT_GE(end, start);
        const double span = SpanClockMicros(end - start);
        EXPECT_GE(span, double(milliseconds) * 1000.0 * 0.995);
        EXPECT_LE(span, outer * 1.005);
        // And back: a charged span reads as itself, to a tick.
        EXPECT_NEAR(SpanClockMicros(SpanClockTicks(span)), span, 0.01);
    }
    EXPECT_EQ(SpanClockTicks(0.0), 0u);
    EXPECT_EQ(SpanClockTicks(-5.0), 0u);
}

// A rate measured across the caller's own work (begun, then 1 to 40 ms of
// something else before the calibration) times spans as the steady clock
// does. Each case runs in a fresh process: the calibration is made once.
TEST(SpanClock, ARateBegunBeforeOtherWorkReadsAsTheSteadyClock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int work : {1, 40}) {
        SCOPED_TRACE(work);
        EXPECT_EXIT(
            {
                SpanClockCalibrateBegin();
                std::this_thread::sleep_for(std::chrono::milliseconds(work));
                SpanClockCalibrate();
                const double outerStart = SteadyMicros();
                const UInt64 start = SpanClockNow();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const UInt64 end = SpanClockNow();
                const double outer = SteadyMicros() - outerStart;
                const double span = SpanClockMicros(end - start);
                std::exit(span >= 20000.0 * 0.995 && span <= outer * 1.005 ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}
