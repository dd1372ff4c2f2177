// A cheap clock for timing short spans on the audio thread (the load of one
// block): the processor's time-stamp counter where it runs at one rate on
// every core and the kernel keeps its own clock on it, else the steady clock.
// One read costs about 13 ns against the steady clock's 31.
#pragma once
#include "platform/mac_types.h"

#include <atomic>
#include <chrono>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace span_clock_detail {
// Set once by SpanClockCalibrate, before any span it times is read.
inline std::atomic<bool> gCounter{false};
inline std::atomic<double> gMicrosPerTick{1e-3};   // the steady clock counts nanoseconds
}  // namespace span_clock_detail

// UI thread, once before the first span is timed (later calls do nothing).
// Decides the source and, for the counter, measures its rate against the
// steady clock over at least 2 ms: from SpanClockCalibrateBegin where that
// was called, so work done in between is the interval; else (or when the
// interval was shorter) it sleeps the rest, not spinning.
void SpanClockCalibrate();
// Any thread, optional, before SpanClockCalibrate (later calls do nothing):
// takes the first reading of the measurement, so a start-up that has other
// work to do before its first span need not sleep for the rate.
void SpanClockCalibrateBegin();

// Any thread. A tick count on a monotonic scale; only differences mean anything.
inline UInt64 SpanClockNow()
{
#if defined(__x86_64__)
    if (span_clock_detail::gCounter.load(std::memory_order_relaxed))
        return __rdtsc();
#endif
    return UInt64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// Any thread. A span of ticks in microseconds, and back (for tests that
// charge a span to a clock).
inline double SpanClockMicros(UInt64 ticks)
{
    return double(ticks) * span_clock_detail::gMicrosPerTick.load(std::memory_order_relaxed);
}
UInt64 SpanClockTicks(double micros);

// Any thread. True when the time-stamp counter is the source.
bool SpanClockUsesCounter();
