/*
 * Keeps CF references in a vector: an append takes one reference, and the destructor, run when
 * CFRelease drops the array's last reference, gives it back.
 */
#include "platform/cf_array.h"

const CFArrayCallBacks kCFTypeArrayCallBacks{0};

__CFArray::~__CFArray()
{
    for (CFTypeRef v : values)
        CFRelease(v);
}

CFTypeID CFArrayGetTypeID() { return kCFTypeIDArray; }

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks*)
{
    auto* a = new __CFArray();
    // Reserving sets aside room only; an array made with capacity 8 still has a count of 0.
    if (capacity > 0)
        a->values.reserve(size_t(capacity));
    return a;
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value)
{
    if (!array || !value)
        return;
    array->values.push_back(CFRetain(value));
}

CFIndex CFArrayGetCount(CFArrayRef array) { return array ? CFIndex(array->values.size()) : 0; }

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index)
{
    if (!array || index < 0 || size_t(index) >= array->values.size())
        return nullptr;
    return array->values[size_t(index)];
}
