// Core Foundation numbers and booleans.
#include "platform/cf_number.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace {

// One object for each truth value, marked immortal by its constructor, which lets callers compare
// booleans by pointer.
const __CFBoolean gTrue(true);
const __CFBoolean gFalse(false);

// Stores v as T; true when it was representable exactly.
template <typename T>
bool StoreInteger(long double v, void* out)
{
    const long double lo = (long double)std::numeric_limits<T>::min();
    const long double hi = (long double)std::numeric_limits<T>::max();
    // A fraction, an infinity, a NaN or a value outside T makes this false, yet something is still
    // stored below. As int8_t, 300 stores 127 and 2.5 stores 2, both answering false.
    bool exact = std::isfinite(v) && v == std::trunc(v) && v >= lo && v <= hi;
    T t;
    // NaN fails every comparison, so without this test it would reach the cast at the end, which
    // is undefined for it. The range tests keep infinities and large values away from that cast
    // for the same reason.
    if (std::isnan(v))
        t = 0;
    else if (v < lo)
        t = std::numeric_limits<T>::min();
    else if (v > hi)
        t = std::numeric_limits<T>::max();
    else
        t = T(v);
    *static_cast<T*>(out) = t;
    return exact;
}

}  // namespace

const CFBooleanRef kCFBooleanTrue = &gTrue;
const CFBooleanRef kCFBooleanFalse = &gFalse;

CFTypeID CFBooleanGetTypeID() { return kCFTypeIDBoolean; }

// A null boolean reads as false.
Boolean CFBooleanGetValue(CFBooleanRef boolean) { return boolean && boolean->value; }

bool __CFNumber::Equals(const __CFType* other) const
{
    const auto* o = static_cast<const __CFNumber*>(other);
    // Both sides are widened to one type so that an integer can be compared with a real: 2 equals
    // 2.0. A NaN is unequal even to itself.
    const long double a = isFloat ? (long double)real : (long double)integer;
    const long double b = o->isFloat ? (long double)o->real : (long double)o->integer;
    return a == b;
}

CFHashCode __CFNumber::Hash() const
{
    return isFloat ? CFHashCode(std::hash<double>()(real)) : CFHashCode(integer);
}

CFTypeID CFNumberGetTypeID() { return kCFTypeIDNumber; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr)
{
    if (!valuePtr)
        return nullptr;
    __CFNumber* n = new (std::nothrow) __CFNumber;
    if (!n)
        return nullptr;
    // theType decides how many bytes are read from valuePtr, so it must match the caller's
    // variable. Integers are widened to 64 bits with their sign and floats to double, so neither
    // loses anything.
    switch (theType) {
    case kCFNumberSInt8Type: n->integer = *static_cast<const int8_t*>(valuePtr); break;
    case kCFNumberSInt16Type: n->integer = *static_cast<const int16_t*>(valuePtr); break;
    case kCFNumberSInt32Type: n->integer = *static_cast<const int32_t*>(valuePtr); break;
    case kCFNumberIntType: n->integer = *static_cast<const int*>(valuePtr); break;
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType: n->integer = *static_cast<const int64_t*>(valuePtr); break;
    case kCFNumberLongType: n->integer = *static_cast<const long*>(valuePtr); break;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType: n->isFloat = true; n->real = *static_cast<const float*>(valuePtr); break;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType: n->isFloat = true; n->real = *static_cast<const double*>(valuePtr); break;
    // The number was allocated before the type was known to be valid, so it is freed here.
    default: delete n; return nullptr;
    }
    return n;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr)
{
    if (!number || !valuePtr)
        return false;
    const long double v = number->isFloat ? (long double)number->real : (long double)number->integer;
    switch (theType) {
    case kCFNumberSInt8Type: return StoreInteger<int8_t>(v, valuePtr);
    case kCFNumberSInt16Type: return StoreInteger<int16_t>(v, valuePtr);
    case kCFNumberSInt32Type: return StoreInteger<int32_t>(v, valuePtr);
    case kCFNumberIntType: return StoreInteger<int>(v, valuePtr);
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
        // A stored integer is copied directly, which keeps all 64 bits even where long double is
        // no wider than double. Only reals need the clamping conversion.
        if (!number->isFloat) {
            *static_cast<int64_t*>(valuePtr) = number->integer;
            return true;
        }
        return StoreInteger<int64_t>(v, valuePtr);
    case kCFNumberLongType:
        if (!number->isFloat) {
            *static_cast<long*>(valuePtr) = long(number->integer);
            return true;
        }
        return StoreInteger<long>(v, valuePtr);
    case kCFNumberFloat32Type:
    case kCFNumberFloatType: {
        const float f = float(v);
        *static_cast<float*>(valuePtr) = f;
        // The float is widened again and compared: 0.5 survives, while the double 0.1 does not and
        // answers false with the rounded float written. NaN never equals itself, so a NaN that
        // stayed NaN is counted as kept by its own test.
        return std::isnan(f) ? std::isnan(double(v)) : (long double)f == v;
    }
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType: {
        const double d = number->isFloat ? number->real : double(number->integer);
        *static_cast<double*>(valuePtr) = d;
        // A stored real is already a double and is exact, NaN included. An integer may be rounded:
        // 9007199254740993 (2^53 + 1) becomes 9007199254740992, which the comparison detects where
        // long double is wide enough to hold the integer.
        return number->isFloat || (long double)d == v;
    }
    default: return false;
    }
}

Boolean CFNumberIsFloatType(CFNumberRef number) { return number && number->isFloat; }

CFNumberType CFNumberGetType(CFNumberRef number)
{
    // A null number answers the integer type.
    return number && number->isFloat ? kCFNumberFloat64Type : kCFNumberSInt64Type;
}
