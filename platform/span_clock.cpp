// The span clock's source and rate, decided once (see the header).
#include "platform/span_clock.h"

#include <cmath>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

using namespace std::chrono;

#if defined(__x86_64__)
// The counter runs at one rate whatever the core's speed or sleep state.
bool CounterIsInvariant()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a < 0x80000007u)
        return false;
    if (!__get_cpuid(0x80000007u, &a, &b, &c, &d))
        return false;
    return (d & (1u << 8)) != 0;
}

// The kernel keeps its clock on the counter only once it has found the
// counter in step across the cores (a thread may move between them).
bool KernelClockIsCounter()
{
    std::ifstream file("/sys/devices/system/clocksource/clocksource0/current_clocksource");
    std::string source;
    return file && (file >> source) && source == "tsc";
}

struct Pair {
    UInt64 ticks = 0;
    SInt64 nanos = 0;
    UInt64 spread = ~UInt64(0);   // ticks between the two counter reads around the clock read
};

// The counter and the steady clock read as nearly at once as the thread
// manages: the narrowest of a few brackets.
Pair ReadPair()
{
    Pair best;
    for (int k = 0; k < 16; ++k) {
        const UInt64 before = __rdtsc();
        const SInt64 nanos = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
        const UInt64 after = __rdtsc();
        if (after >= before && after - before < best.spread) {
            best.spread = after - before;
            best.ticks = before + (after - before) / 2;
            best.nanos = nanos;
        }
    }
    return best;
}

// At least this long between the two readings: the brackets, a few tens of
// nanoseconds each, are then well inside the 0.1 % they are allowed.
constexpr auto kInterval = milliseconds(2);

// The counter's rate against the steady clock from the reading first to a
// reading taken now, at least kInterval later (sleeping the rest); 0 when a
// bracket is wider than 0.1 % of the interval (the thread was interrupted at
// the wrong moment) or the rate is one no processor has.
double MeasureMicrosPerTick(const Pair& first)
{
    const SInt64 now = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
    const auto elapsed = nanoseconds(now - first.nanos);
    if (elapsed < kInterval)
        std::this_thread::sleep_for(kInterval - elapsed);
    const Pair second = ReadPair();
    if (second.ticks <= first.ticks || second.nanos <= first.nanos)
        return 0.0;
    const double ticks = double(second.ticks - first.ticks);
    const double micros = double(second.nanos - first.nanos) * 1e-3;
    const double hz = ticks / (micros * 1e-6);
    if (double(first.spread + second.spread) > ticks * 0.001 || !(hz > 1e8 && hz < 2e10))
        return 0.0;
    return micros / ticks;
}
#endif

std::once_flag gBeginOnce;
std::once_flag gOnce;
// Whether the counter can be the source, and the first reading of its
// measurement; written once under gBeginOnce.
#if defined(__x86_64__)
bool gCounterUsable = false;
Pair gFirst;
#endif

void Begin()
{
#if defined(__x86_64__)
    gCounterUsable = CounterIsInvariant() && KernelClockIsCounter();
    if (gCounterUsable)
        gFirst = ReadPair();
#endif
}

void Calibrate()
{
    std::call_once(gBeginOnce, Begin);
#if defined(__x86_64__)
    if (!gCounterUsable)
        return;
    Pair first = gFirst;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            first = ReadPair();
        const double microsPerTick = MeasureMicrosPerTick(first);
        if (microsPerTick > 0.0) {
            span_clock_detail::gMicrosPerTick.store(microsPerTick, std::memory_order_relaxed);
            span_clock_detail::gCounter.store(true, std::memory_order_release);
            return;
        }
    }
#endif
}

}  // namespace

void SpanClockCalibrateBegin() { std::call_once(gBeginOnce, Begin); }

void SpanClockCalibrate() { std::call_once(gOnce, Calibrate); }

UInt64 SpanClockTicks(double micros)
{
    if (!(micros > 0.0))
        return 0;
    return UInt64(std::ceil(micros / span_clock_detail::gMicrosPerTick.load(std::memory_order_relaxed)));
}

bool SpanClockUsesCounter() { return span_clock_detail::gCounter.load(std::memory_order_acquire); }
