// Core Foundation UUIDs: version-4 random identifiers from the kernel's random
// source (getrandom). The fake backend lets tests supply the bytes or fail.
#pragma once
#include "platform/cf_string.h"

struct CFUUIDBytes {
    UInt8 byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
    UInt8 byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
};

struct __CFUUID : __CFType {
    __CFUUID() : __CFType(kCFTypeIDUUID) {}
    bool Equals(const __CFType* other) const override;

    UInt8 bytes[16] = {};
};
typedef const struct __CFUUID* CFUUIDRef;

CFTypeID CFUUIDGetTypeID();
// Any thread. A new random UUID (caller releases); null when no random bytes
// can be had.
CFUUIDRef CFUUIDCreate(CFAllocatorRef alloc);
CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper-case hexadecimal digits.
CFStringRef CFUUIDCreateString(CFAllocatorRef alloc, CFUUIDRef uuid);

// Fake backend: while set, CFUUIDCreate takes its 16 bytes from source instead
// of the kernel (unchanged: no version bits are set), and fails when source
// returns false. Null restores the kernel. Any thread.
typedef bool (*CFUUIDTestSource)(UInt8 bytes[16]);
void CFUUIDSetTestSource(CFUUIDTestSource source);
