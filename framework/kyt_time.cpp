// Microsecond timestamps and calendar dates.
#include "framework/kyt_time.h"

#include <new>

#include "platform/mp_atomic.h"

KytTimestamp* KytTimestampNew()
{
    return new (std::nothrow) KytTimestamp;
}

void KytTimestampDelete(KytTimestamp* timestamp)
{
    delete timestamp;
}

void KytTimestampSet(KytTimestamp* timestamp)
{
    UnsignedWide now;
    Microseconds(&now);
    timestamp->lo = now.lo;
    timestamp->hi = now.hi;
}

double KytTimestampDifference(const KytTimestamp* timestamp, const UnsignedWide& now)
{
    // Doubles let this go negative when the low word has wrapped; the high words' term then makes
    // up for it.
    const double low = double(now.lo) - double(timestamp->lo);
    if (now.hi == timestamp->hi)
        return low;
    // One step of the high word is 2^32 microseconds: from hi 0, lo 4294967290 to hi 1, lo 4, low
    // is -4294967286 and the sum 10.
    return low + (double(now.hi) - double(timestamp->hi)) * 4294967296.0;
}

double KytTimestampElapsed(const KytTimestamp* timestamp)
{
    UnsignedWide now;
    Microseconds(&now);
    return KytTimestampDifference(timestamp, now);
}

struct tm* KytGetLocalTime()
{
    const time_t now = time(nullptr);
    // The result is the library's own storage, which a later call may overwrite: copy what must
    // last, never free it.
    return localtime(&now);
}

CFGregorianDate KytTmToGregorianDate(const struct tm& time)
{
    CFGregorianDate date;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    date.year = SInt32(time.tm_year + 1900);
    date.month = SInt8(time.tm_mon + 1);
    date.day = SInt8(time.tm_mday);
    date.hour = SInt8(time.tm_hour);
    date.minute = SInt8(time.tm_min);
    date.second = double(time.tm_sec);
    return date;
}
