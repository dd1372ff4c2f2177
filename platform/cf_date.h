// Core Foundation calendar dates: a broken-down Gregorian date and time.
#pragma once
#include "platform/mac_types.h"

struct CFGregorianDate {
    SInt32 year;    // e.g. 2026
    SInt8 month;    // 1..12
    SInt8 day;      // 1..31
    SInt8 hour;     // 0..23
    SInt8 minute;   // 0..59
    double second;  // 0..<61
};
