// Atomics and the monotonic microsecond clock on std::atomic_ref and steady_clock.
#include "platform/mp_atomic.h"

#include <atomic>
#include <chrono>

// Wraps caller-owned plain words in a temporary atomic_ref for each operation and reads one steady
// clock for both time formats.
Boolean CompareAndSwap(UInt32 oldValue, UInt32 newValue, UInt32* address)
{
    // On failure the value found goes into oldValue, a by-value parameter, so the caller sees only
    // false.
    return std::atomic_ref<UInt32>(*address).compare_exchange_strong(oldValue, newValue, std::memory_order_seq_cst);
}

Boolean CompareAndSwapPtr(void* oldValue, void* newValue, void** address)
{
    return std::atomic_ref<void*>(*address).compare_exchange_strong(oldValue, newValue, std::memory_order_seq_cst);
}

SInt32 AddAtomic(SInt32 amount, SInt32* address)
{
    return std::atomic_ref<SInt32>(*address).fetch_add(amount, std::memory_order_seq_cst);
}

SInt32 IncrementAtomic(SInt32* address) { return AddAtomic(1, address); }
// A count going from 1 to 0 returns 1.
SInt32 DecrementAtomic(SInt32* address) { return AddAtomic(-1, address); }

UInt64 MicrosecondsNow()
{
    using namespace std::chrono;
    return UInt64(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void Microseconds(UnsignedWide* out)
{
    const UInt64 us = MicrosecondsNow();
    // 4294967301 microseconds gives hi 1 and lo 5.
    out->hi = UInt32(us >> 32);
    out->lo = UInt32(us);
}
