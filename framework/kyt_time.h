// Microsecond timestamps on the monotonic Microseconds() clock, the local
// time, and calendar dates.
#pragma once
#include <ctime>

#include "platform/cf_date.h"
#include "platform/mac_types.h"

// A Microseconds() count, low word first. Belongs to one thread at a time.
struct KytTimestamp {
    UInt32 lo;
    UInt32 hi;
};

// Any thread. A new timestamp on the heap, contents undefined until set; null
// when memory runs out.
KytTimestamp* KytTimestampNew();
// Any thread. Frees it; null is ignored.
void KytTimestampDelete(KytTimestamp* timestamp);
// Any thread. Stores the current Microseconds() count.
void KytTimestampSet(KytTimestamp* timestamp);
// Any thread. Microseconds from the stored count to now.
double KytTimestampElapsed(const KytTimestamp* timestamp);
// Any thread. Microseconds from the stored count to the count now, continuous
// across a wrap of the low word.
double KytTimestampDifference(const KytTimestamp* timestamp, const UnsignedWide& now);

// UI thread only: the runtime library's shared broken-down local time for now.
struct tm* KytGetLocalTime();
// Any thread. year + 1900, month + 1, day, hour, minute, second.
CFGregorianDate KytTmToGregorianDate(const struct tm& time);
