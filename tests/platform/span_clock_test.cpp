#include "platform/span_clock.h"

#include <gtest/gtest.h>

#include <chrono>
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
