// Core Foundation numbers and booleans: a number holds a 64-bit integer or a
// double; reading it as another type answers whether the value survived.
#pragma once
#include "platform/cf_base.h"

typedef CFIndex CFNumberType;
enum : CFNumberType {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
    kCFNumberIntType = 9,
    kCFNumberLongType = 10,
    kCFNumberLongLongType = 11,
    kCFNumberFloatType = 12,
    kCFNumberDoubleType = 13,
};

struct __CFNumber : __CFType {
    __CFNumber() : __CFType(kCFTypeIDNumber) {}
    bool Equals(const __CFType* other) const override;
    CFHashCode Hash() const override;

    bool isFloat = false;
    SInt64 integer = 0;  // when !isFloat
    double real = 0;     // when isFloat
};
typedef const struct __CFNumber* CFNumberRef;

CFTypeID CFNumberGetTypeID();
// Any thread. A new number from *valuePtr read as theType (caller releases);
// null for an unknown type or a null pointer.
CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType theType, const void* valuePtr);
// Writes the number as theType into *valuePtr; false when the value does not
// fit exactly (a fraction lost, out of range), the nearest value is written
// then; false with nothing written for a null number or an unknown type.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);
Boolean CFNumberIsFloatType(CFNumberRef number);
CFNumberType CFNumberGetType(CFNumberRef number);  // kCFNumberSInt64Type or kCFNumberFloat64Type

struct __CFBoolean : __CFType {
    explicit __CFBoolean(bool v) : __CFType(kCFTypeIDBoolean), value(v) { immortal = true; }
    const bool value;
};
typedef const struct __CFBoolean* CFBooleanRef;

// The two booleans: immortal, compared by identity.
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
CFTypeID CFBooleanGetTypeID();
Boolean CFBooleanGetValue(CFBooleanRef boolean);
