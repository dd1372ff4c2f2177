// Core Foundation base: reference-counted objects behind opaque refs, with the
// retain/release rules of the Mac interface. Every CF type of ours derives from
// __CFType, so CFRelease, CFRetain and CFGetTypeID work on any of them.
#pragma once
#include <atomic>
#include <cstddef>

#include "platform/mac_types.h"

typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFHashCode;
typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;  // always null here: one allocator

#define kCFAllocatorDefault ((CFAllocatorRef) nullptr)

struct CFRange {
    CFIndex location;
    CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

typedef CFIndex CFComparisonResult;
enum : CFIndex { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

// Type ids of every CF type the platform layer may offer, fixed here so that
// types added later need no change to this list.
enum : CFTypeID {
    kCFTypeIDString = 7,
    kCFTypeIDURL = 29,
    kCFTypeIDUUID = 36,
    kCFTypeIDData = 20,
    kCFTypeIDArray = 19,
    kCFTypeIDDictionary = 18,
    kCFTypeIDNumber = 22,
    kCFTypeIDBoolean = 21,
    kCFTypeIDDate = 42,
    kCFTypeIDBundle = 31,
    kCFTypeIDHIObject = 60,  // HIViews (controls) of the HIToolbox stand-in
    kCFTypeIDMenu = 61,
};

// Base of all CF objects. A new object has a retain count of 1; the release that
// brings it to 0 deletes it. Immortal objects (constant strings) ignore both.
struct __CFType {
    explicit __CFType(CFTypeID id) : type_id(id) {}
    virtual ~__CFType() = default;
    __CFType(const __CFType&) = delete;
    __CFType& operator=(const __CFType&) = delete;

    // Value equality for CFEqual; the base compares identity.
    virtual bool Equals(const __CFType* other) const { return this == other; }
    virtual CFHashCode Hash() const { return CFHashCode(reinterpret_cast<uintptr_t>(this)); }
    // Runs when the last reference goes, before the object is deleted, with
    // one reference held for it, so that the object may still be used (and
    // retained and released in balance) while it says farewell.
    virtual void WillDeallocate() const {}

    const CFTypeID type_id;
    mutable std::atomic<CFIndex> retain_count{1};
    bool immortal = false;
};

// The object behind a ref. Refs always point at the start of a __CFType-derived
// object (single inheritance, base first), so the address is the base's address.
inline const __CFType* CFObjectFromRef(CFTypeRef ref) { return static_cast<const __CFType*>(ref); }

// Any thread. Adds one reference; returns ref. Null is returned unchanged.
CFTypeRef CFRetain(CFTypeRef ref);
// Any thread. Drops one reference; the last one deletes the object. Null is ignored.
void CFRelease(CFTypeRef ref);
CFIndex CFGetRetainCount(CFTypeRef ref);
CFTypeID CFGetTypeID(CFTypeRef ref);
// True when both are null, the same object, or equal values of one type.
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef ref);
