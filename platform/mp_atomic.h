// Atomic operations and the microsecond clock, with the multiprocessing
// services' signatures, over std::atomic_ref and steady_clock. Any thread.
#pragma once
#include "platform/mac_types.h"

// Stores newValue when *address equals oldValue; true when it did. Full barrier.
Boolean CompareAndSwap(UInt32 oldValue, UInt32 newValue, UInt32* address);
// As CompareAndSwap, for a pointer-sized word.
Boolean CompareAndSwapPtr(void* oldValue, void* newValue, void** address);
// Adds amount to *address; returns the value before the addition. Full barrier.
SInt32 AddAtomic(SInt32 amount, SInt32* address);
// Adds or subtracts one; returns the value before the change. Full barrier.
SInt32 IncrementAtomic(SInt32* address);
SInt32 DecrementAtomic(SInt32* address);

// Microseconds since an arbitrary start, monotonic, split into two 32-bit halves.
void Microseconds(UnsignedWide* out);
// The same count as one 64-bit number.
UInt64 MicrosecondsNow();
