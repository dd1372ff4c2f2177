// Core Foundation strings: immutable Unicode text held as UTF-16 units, made
// from and written to byte encodings with validation (invalid input gives null,
// never a guess). Supported encodings: UTF-8, UTF-16 (host, BE, LE), ASCII and
// ISO Latin-1.
#pragma once
#include <string>

#include "platform/cf_base.h"
#include "platform/text_encoding.h"

typedef UInt16 UniChar;
typedef unsigned long UniCharCount;
typedef UInt32 CFStringEncoding;
typedef unsigned long CFOptionFlags;
typedef CFOptionFlags CFStringCompareFlags;

enum : CFStringEncoding {
    kCFStringEncodingMacRoman = 0,  // named so callers compile; not convertible here
    kCFStringEncodingISOLatin1 = 0x0201,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUnicode = 0x0100,  // UTF-16 in host order
    kCFStringEncodingUTF16 = 0x0100,
    kCFStringEncodingUTF8 = 0x08000100,
    kCFStringEncodingUTF16BE = 0x10000100,
    kCFStringEncodingUTF16LE = 0x14000100,
    kCFStringEncodingInvalidId = 0xFFFFFFFFu,
};

enum : CFStringCompareFlags {
    kCFCompareCaseInsensitive = 1,
    kCFCompareNonliteral = 16,   // accepted; texts here are compared as they are composed
    kCFCompareNumerically = 64,  // runs of ASCII digits compare by their value ("9" before "10")
};

struct __CFString : __CFType {
    __CFString() : __CFType(kCFTypeIDString) {}
    bool Equals(const __CFType* other) const override;
    CFHashCode Hash() const override;

    std::u16string chars;  // UTF-16 units; CFStringGetLength counts these
};
typedef const struct __CFString* CFStringRef;

CFTypeID CFStringGetTypeID();
// The system's encoding for C strings: UTF-8 here.
CFStringEncoding CFStringGetSystemEncoding();

// Any thread. New string (caller releases) from a zero-terminated string in
// encoding; null when cStr is null, the encoding is unsupported, or the bytes
// are not valid text in it (UTF-8 is checked strictly: no overlong forms, no
// surrogates, nothing above U+10FFFF).
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
// As above over numBytes bytes (zero bytes included). For UTF-16 with
// isExternalRepresentation, a leading byte-order mark sets the order.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);

// Number of UTF-16 units; 0 for null.
CFIndex CFStringGetLength(CFStringRef str);
UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex index);
// Copies the units of range into buffer; the range must lie inside the string.
void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer);

// Converts the units of range into buffer (at most maxBufLen bytes; with a null
// buffer, only counts). A character the encoding cannot hold is written as
// lossByte, or ends the conversion when lossByte is 0; a character that does not
// fit ends it too. Returns the number of units converted and the bytes used.
// isExternalRepresentation adds a byte-order mark for UTF-16 in host order.
CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen);
// Writes the whole string and a zero byte into buffer; false when it does not fit
// in bufferSize bytes or a character cannot be represented.
Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
// Upper bound of the bytes length units take in encoding (without a zero byte).
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);

// Compares unit by unit; with kCFCompareCaseInsensitive, letters of ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic compare without case; with
// kCFCompareNumerically, digit runs met at the same place compare by value
// (leading zeros aside), the shorter text of equal value first. Other flags
// are ignored.
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options);
// As CFStringCompare for the range of a (clamped to a's length) against the whole of b.
CFComparisonResult CFStringCompareWithOptions(CFStringRef a, CFStringRef b, CFRange rangeToCompare,
                                              CFStringCompareFlags options);

// A constant string from a literal: made once per distinct text, never freed,
// retain and release do nothing. Any thread.
CFStringRef __CFStringMakeConstantString(const char* cStr);
#define CFSTR(literal) __CFStringMakeConstantString("" literal "")

// Platform helper, not a Mac call: the whole string as UTF-8 into out; false
// (out emptied) for null or an unpaired surrogate. Any thread.
bool CFStringCopyUtf8(CFStringRef str, std::string& out);

// Platform helper, not a Mac call: whether the n bytes are UTF-8 as the string
// functions here decode it (shortest forms, no surrogates, at most U+10FFFF).
// A zero byte is a character like any other. Any thread.
bool KytIsStrictUtf8(const char* bytes, size_t n);
// Platform helper, not a Mac call: how many of the n bytes, from the first,
// are below 0x80 (ASCII), read eight at a step. Any thread.
size_t KytAsciiPrefix(const char* bytes, size_t n);
