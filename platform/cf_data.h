// Core Foundation data: an immutable byte buffer.
#pragma once
#include "platform/cf_base.h"

#include <vector>

struct __CFData : __CFType {
    __CFData() : __CFType(kCFTypeIDData) {}
    bool Equals(const __CFType* other) const override;
    std::vector<UInt8> bytes;
};
typedef const struct __CFData* CFDataRef;

CFTypeID CFDataGetTypeID();
// Any thread. A copy of length bytes (caller releases); null for a negative
// length or null bytes with a positive length.
CFDataRef CFDataCreate(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
// The bytes; valid while the data lives. Null for empty data.
const UInt8* CFDataGetBytePtr(CFDataRef data);
// Copies range (which must lie inside the data) into buffer.
void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer);
