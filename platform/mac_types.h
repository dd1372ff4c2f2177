// Scalar types and status codes of the Mac interfaces the system was written
// against, so code above platform/ keeps its shape. Sizes match the originals.
#pragma once
#include <cstdint>

typedef uint8_t  UInt8;
typedef int8_t   SInt8;
typedef uint16_t UInt16;
typedef int16_t  SInt16;
typedef uint32_t UInt32;
typedef int32_t  SInt32;
typedef uint64_t UInt64;
typedef int64_t  SInt64;
typedef int32_t  OSStatus;
typedef int16_t  OSErr;
typedef uint32_t OSType;      // four-character code, first character in the top byte
typedef unsigned char Boolean;

struct UnsignedWide {
    UInt32 hi;
    UInt32 lo;
};

enum : OSStatus {
    noErr = 0,
    paramErr = -50,        // a bad argument (too long a name, null where a value is needed)
    fnfErr = -43,          // file or folder not found
    memFullErr = -108,     // out of memory
    errAENoUserInteraction = -1713,
    eventLoopTimedOutErr = -9875,
    eventNotHandledErr = -9874,
};

// Builds a four-character code from its text, 'abcd' order.
constexpr OSType FourCC(const char (&s)[5])
{
    return (OSType(UInt8(s[0])) << 24) | (OSType(UInt8(s[1])) << 16) | (OSType(UInt8(s[2])) << 8) | OSType(UInt8(s[3]));
}
