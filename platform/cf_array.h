// Core Foundation arrays of CF objects: an array retains what it holds and
// releases it when it goes.
#pragma once
#include "platform/cf_base.h"

#include <vector>

struct __CFArray : __CFType {
    __CFArray() : __CFType(kCFTypeIDArray) {}
    ~__CFArray() override;
    std::vector<CFTypeRef> values;
};
typedef const struct __CFArray* CFArrayRef;
typedef struct __CFArray* CFMutableArrayRef;

// Stands for the callbacks that retain and release CF objects, the only kind held here.
struct CFArrayCallBacks {
    int unused;
};
extern const CFArrayCallBacks kCFTypeArrayCallBacks;

CFTypeID CFArrayGetTypeID();
// Any thread. A new empty array (caller releases); capacity is a hint.
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef alloc, CFIndex capacity, const CFArrayCallBacks* callBacks);
// Appends value, retained; null arrays or values are ignored.
void CFArrayAppendValue(CFMutableArrayRef array, const void* value);
// 0 for a null array.
CFIndex CFArrayGetCount(CFArrayRef array);
// The value at index, not retained; null outside the array.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);
