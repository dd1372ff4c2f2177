// Core Foundation strings over std::u16string, with strict UTF-8 validation.
#include "platform/cf_string.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// The supported encodings. utf16_host is the one UTF-16 form that reads or writes a byte order
// mark; the other two have a fixed order. none stands for any encoding not listed, and callers
// turn it into a failure.
enum class Codec { utf8, utf16_host, utf16_be, utf16_le, ascii, latin1, none };

Codec CodecOf(CFStringEncoding encoding)
{
    switch (encoding) {
    case kCFStringEncodingUTF8: return Codec::utf8;
    case kCFStringEncodingUTF16: return Codec::utf16_host;
    case kCFStringEncodingUTF16BE: return Codec::utf16_be;
    case kCFStringEncodingUTF16LE: return Codec::utf16_le;
    case kCFStringEncodingASCII: return Codec::ascii;
    case kCFStringEncodingISOLatin1: return Codec::latin1;
    default: return Codec::none;
    }
}

constexpr bool kHostLittleEndian = (std::endian::native == std::endian::little);

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendCodePoint(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(char16_t(cp));
    } else {
        // Splits a code point above U+FFFF into a surrogate pair. U+1F600 leaves 0xF600: its top
        // ten bits, 0x3D, give D83D and its low ten bits, 0x200, give DE00.
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    }
}

// Strict UTF-8 (RFC 3629): shortest forms only, no surrogates, at most U+10FFFF.
// Each code point goes to sink; false at the first byte that breaks the rules.
template <class Sink>
bool WalkUtf8(const UInt8* p, size_t n, Sink&& sink)
{
    size_t i = 0;
    while (i < n) {
        const UInt8 b = p[i];
        if (b < 0x80) {
            sink(char32_t(b));
            ++i;
            continue;
        }
        int extra;
        char32_t cp, min;
        // The lead byte sets how many continuation bytes follow, its own payload bits, and min,
        // the smallest code point that needs this length.
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1, cp = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2, cp = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3, cp = b & 0x07, min = 0x10000;
        } else {
            return false;  // continuation byte, C0/C1 overlong lead, or F5..FF
        }
        // The lead and all its continuation bytes must fit in what is left. E2 82 at the end has 2
        // bytes left and needs 3, so it is refused before anything past the end is read.
        if (n - i <= size_t(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const UInt8 c = p[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Catches what the lead byte alone cannot: E0 80 80 gives 0, below min; ED A0 80 gives the
        // surrogate D800; F4 90 80 80 gives 0x110000, past the last code point.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        sink(cp);
        i += size_t(extra) + 1;
    }
    return true;
}

bool DecodeUtf8(const UInt8* p, size_t n, std::u16string& out)
{
    // Characters are appended as they are read, so after a failure out holds the part before the
    // bad byte and must be discarded.
    return WalkUtf8(p, n, [&out](char32_t cp) { AppendCodePoint(out, cp); });
}

bool DecodeBytes(const UInt8* p, size_t n, Codec codec, bool external, std::u16string& out)
{
    switch (codec) {
    case Codec::utf8:
        // The mark is skipped only in an external representation; otherwise these three bytes are
        // text and decode to U+FEFF.
        if (external && n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
            p += 3, n -= 3;
        return DecodeUtf8(p, n, out);
    case Codec::ascii:
        for (size_t i = 0; i < n; ++i) {
            if (p[i] >= 0x80)
                return false;
            out.push_back(char16_t(p[i]));
        }
        return true;
    case Codec::latin1:
        for (size_t i = 0; i < n; ++i)
            out.push_back(char16_t(p[i]));
        return true;
    case Codec::utf16_host:
    case Codec::utf16_be:
    case Codec::utf16_le: {
        // UTF-16 units are two bytes each, so an odd count means a cut unit. It also keeps the p[i
        // + 1] read below inside the input.
        if (n % 2)
            return false;
        bool little = codec == Codec::utf16_le || (codec == Codec::utf16_host && kHostLittleEndian);
        // A mark overrides the host's order and is not kept as text. With the fixed-order
        // encodings it is left in place and becomes a U+FEFF character.
        if (external && codec == Codec::utf16_host && n >= 2) {
            if (p[0] == 0xFF && p[1] == 0xFE)
                little = true, p += 2, n -= 2;
            else if (p[0] == 0xFE && p[1] == 0xFF)
                little = false, p += 2, n -= 2;
        }
        // Bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
        // Surrogates are not checked for pairing here, so a string may hold a lone one; encoding
        // to UTF-8 refuses it later.
        for (size_t i = 0; i < n; i += 2)
            out.push_back(little ? char16_t(p[i] | (p[i + 1] << 8)) : char16_t((p[i] << 8) | p[i + 1]));
        return true;
    }
    case Codec::none:
        break;
    }
    return false;
}

CFStringRef MakeString(std::u16string&& chars)
{
    // Failure to allocate gives null, which the creating functions pass on to their callers.
    __CFString* s = new (std::nothrow) __CFString;
    if (s)
        s->chars = std::move(chars);
    return s;
}

CFStringRef CreateFromBytes(const UInt8* bytes, size_t n, CFStringEncoding encoding, bool external)
{
    const Codec codec = CodecOf(encoding);
    if (codec == Codec::none)
        return nullptr;
    // Growing the text may throw; the exception is turned into null so that it does not leave the
    // CF functions.
    try {
        std::u16string chars;
        chars.reserve(n);  // no encoding takes fewer than one byte per unit
        if (!DecodeBytes(bytes, n, codec, external, chars))
            return nullptr;
        return MakeString(std::move(chars));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// One character in the target encoding: 0 bytes when it cannot be represented.
int EncodeChar(char32_t cp, Codec codec, UInt8 out[4])
{
    switch (codec) {
    case Codec::utf8:
        if (cp >= 0xD800 && cp <= 0xDFFF)
            return 0;  // an unpaired surrogate has no UTF-8 form
        if (cp < 0x80) {
            out[0] = UInt8(cp);
            return 1;
        }
        if (cp < 0x800) {
            out[0] = UInt8(0xC0 | (cp >> 6));
            out[1] = UInt8(0x80 | (cp & 0x3F));
            return 2;
        }
        if (cp < 0x10000) {
            // The top bits go into the lead byte and six bits into each byte after it: U+20AC
            // becomes E2 82 AC.
            out[0] = UInt8(0xE0 | (cp >> 12));
            out[1] = UInt8(0x80 | ((cp >> 6) & 0x3F));
            out[2] = UInt8(0x80 | (cp & 0x3F));
            return 3;
        }
        // U+1F600 becomes F0 9F 98 80. This is the longest form, and it fills the four bytes of
        // out.
        out[0] = UInt8(0xF0 | (cp >> 18));
        out[1] = UInt8(0x80 | ((cp >> 12) & 0x3F));
        out[2] = UInt8(0x80 | ((cp >> 6) & 0x3F));
        out[3] = UInt8(0x80 | (cp & 0x3F));
        return 4;
    case Codec::ascii:
        if (cp >= 0x80)
            return 0;
        out[0] = UInt8(cp);
        return 1;
    case Codec::latin1:
        if (cp >= 0x100)
            return 0;
        out[0] = UInt8(cp);
        return 1;
    case Codec::utf16_host:
    case Codec::utf16_be:
    case Codec::utf16_le: {
        const bool little = codec == Codec::utf16_le || (codec == Codec::utf16_host && kHostLittleEndian);
        char16_t units[2];
        int count = 1;
        if (cp >= 0x10000) {
            units[0] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            units[1] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            count = 2;
        } else {
            units[0] = char16_t(cp);
        }
        for (int k = 0; k < count; ++k) {
            // Each unit is written low byte first or high byte first: U+20AC is AC 20 in
            // little-endian order and 20 AC in big-endian order. A lone surrogate is written as it
            // is, so the UTF-16 forms never answer 0.
            out[2 * k] = UInt8(little ? units[k] : units[k] >> 8);
            out[2 * k + 1] = UInt8(little ? units[k] >> 8 : units[k]);
        }
        return 2 * count;
    }
    case Codec::none:
        break;
    }
    return 0;
}

// Simple one-to-one case folding of the scripts named in the header.
char16_t FoldCase(char16_t u)
{
    if (u < 0x80)
        return (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
    // The Latin-1 capitals lie 32 below their small letters: C0 becomes E0. D7 is the
    // multiplication sign and has no case.
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7)
        return char16_t(u + 32);
    // In these ranges capitals are even and the small letter follows, so setting the lowest bit
    // folds a capital and leaves a small letter alone: 0x100 becomes 0x101.
    if ((u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177))
        return char16_t(u | 1);
    // Here the capitals are the odd ones, so 0x139 becomes 0x13A and even units stay.
    if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E))
        return (u & 1) ? char16_t(u + 1) : u;
    // The small letter of this capital lies back in the Latin-1 block, so no offset rule covers
    // it.
    if (u == 0x178)
        return 0xFF;
    // Greek capitals, 32 below their small letters; 0x3A2 is a gap with no letter assigned.
    if (u >= 0x391 && u <= 0x3A9 && u != 0x3A2)
        return char16_t(u + 32);
    if (u >= 0x410 && u <= 0x42F)
        return char16_t(u + 32);
    // These Cyrillic capitals lie 80 below their small letters, not 32: 0x401 becomes 0x451.
    if (u >= 0x400 && u <= 0x40F)
        return char16_t(u + 80);
    return u;
}

}  // namespace

bool __CFString::Equals(const __CFType* other) const
{
    // The cast is unchecked, so other must be a string. Units are compared exactly, without case
    // folding or Unicode normalization.
    return chars == static_cast<const __CFString*>(other)->chars;
}

CFHashCode __CFString::Hash() const
{
    // Hashes the same units that Equals compares, so equal strings have equal hashes.
    return CFHashCode(std::hash<std::u16string>{}(chars));
}

CFTypeID CFStringGetTypeID() { return kCFTypeIDString; }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding)
{
    if (!cStr)
        return nullptr;
    // The text ends at its first zero byte, so encodings whose text contains zero bytes, such as
    // UTF-16, belong in CFStringCreateWithBytes.
    return CreateFromBytes(reinterpret_cast<const UInt8*>(cStr), std::strlen(cStr), encoding, false);
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean isExternalRepresentation)
{
    // Null bytes with a zero count are accepted and make an empty string.
    if (numBytes < 0 || (!bytes && numBytes > 0))
        return nullptr;
    return CreateFromBytes(bytes, size_t(numBytes), encoding, isExternalRepresentation);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars)
{
    if (numChars < 0 || (!chars && numChars > 0))
        return nullptr;
    try {
        // The units are copied without checking, so lone surrogates are kept.
        return MakeString(std::u16string(reinterpret_cast<const char16_t*>(chars), size_t(numChars)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CFIndex CFStringGetLength(CFStringRef str)
{
    return str ? CFIndex(str->chars.size()) : 0;
}

UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex index)
{
    // An index out of range answers 0, the same as a real U+0000, so callers who must tell them
    // apart check the length first.
    if (!str || index < 0 || size_t(index) >= str->chars.size())
        return 0;
    return str->chars[size_t(index)];
}

void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer)
{
    // Both parts are known to be non-negative before the casts, so their sum cannot wrap. A range
    // not wholly inside the string copies nothing and leaves buffer untouched.
    if (!str || !buffer || range.location < 0 || range.length <= 0 ||
        size_t(range.location) + size_t(range.length) > str->chars.size())
        return;
    std::memcpy(buffer, str->chars.data() + range.location, size_t(range.length) * sizeof(UniChar));
}

CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen)
{
    // used counts bytes and converted counts UTF-16 units; the result is converted, so a caller
    // sees a partial conversion as a result below range.length. A null string, unsupported
    // encoding or bad range leaves both at 0.
    CFIndex used = 0;
    CFIndex converted = 0;
    const Codec codec = CodecOf(encoding);
    if (str && codec != Codec::none && range.location >= 0 && range.length >= 0 &&
        size_t(range.location) + size_t(range.length) <= str->chars.size()) {
        const char16_t* units = str->chars.data() + range.location;
        const CFIndex end = range.length;
        // With no buffer there is no limit, so the same loop measures the size needed.
        const CFIndex limit = buffer ? maxBufLen : std::numeric_limits<CFIndex>::max();
        UInt8 bytes[4];
        // The mark counts towards used but not converted, and an empty range gets none. If it does
        // not fit, no two-byte unit fits either, so text never goes out without its mark.
        if (isExternalRepresentation && codec == Codec::utf16_host && end > 0) {
            const int n = EncodeChar(0xFEFF, codec, bytes);
            if (used + n <= limit) {
                if (buffer)
                    std::memcpy(buffer + used, bytes, size_t(n));
                used += n;
            }
        }
        // In these encodings a run of ASCII is its own bytes: copied without
        // a call per character (a restored state is megabytes of it).
        const bool asciiRuns = codec == Codec::utf8 || codec == Codec::ascii || codec == Codec::latin1;
        while (converted < end) {
            if (asciiRuns) {
                // ASCII takes one byte per unit, so the run is bounded by the smaller of the units
                // left and the bytes left.
                const CFIndex room = std::min(end - converted, limit - used);
                CFIndex run = 0;
                if (buffer)
                    for (; run < room && units[converted + run] < 0x80; ++run)
                        buffer[used + run] = UInt8(units[converted + run]);
                else
                    while (run < room && units[converted + run] < 0x80)
                        ++run;
                used += run;
                converted += run;
                // Without this exit, the read below would go past the end of the range.
                if (converted == end)
                    break;
            }
            // Reached at a unit from 0x80 up, or at an ASCII unit when the buffer is full; the
            // space check below ends the loop in the second case.
            char32_t cp = units[converted];
            CFIndex width = 1;
            // Both halves must lie inside the range, so a range that ends between them sees a lone
            // surrogate. D83D DE00 joins to 0x10000 + 0xF400 + 0x200 = U+1F600.
            if (IsHighSurrogate(cp) && converted + 1 < end && IsLowSurrogate(units[converted + 1])) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(units[converted + 1]) - 0xDC00);
                width = 2;
            }
            int n = EncodeChar(cp, codec, bytes);
            if (n == 0) {
                // Without a loss byte, conversion stops before the character that cannot be
                // represented. With one, a whole surrogate pair is replaced by a single byte.
                if (!lossByte)
                    break;
                bytes[0] = lossByte;
                n = 1;
            }
            // A character is written whole or not at all: with 2 bytes left, U+20AC in UTF-8 needs
            // 3 and ends the loop.
            if (used + n > limit)
                break;
            if (buffer)
                std::memcpy(buffer + used, bytes, size_t(n));
            used += n;
            converted += width;
        }
    }
    if (usedBufLen)
        *usedBufLen = used;
    return converted;
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    if (!str || !buffer || bufferSize <= 0)
        return false;
    const CFIndex length = CFIndex(str->chars.size());
    CFIndex used = 0;
    // One byte is held back for the terminator. With a loss byte of 0, a character the encoding
    // lacks makes the result short, so it fails below like a buffer that is too small.
    const CFIndex converted = CFStringGetBytes(str, CFRangeMake(0, length), encoding, 0, false,
                                               reinterpret_cast<UInt8*>(buffer), bufferSize - 1, &used);
    if (converted != length) {
        // The buffer may hold part of the text by now; it is cut to an empty string so that no
        // partial result is read.
        buffer[0] = '\0';
        return false;
    }
    buffer[used] = '\0';
    return true;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding)
{
    switch (CodecOf(encoding)) {
    // The worst case is three bytes for a single unit. Neither a terminator nor a byte order mark
    // is included in these sizes.
    case Codec::utf8: return 3 * length;  // a surrogate pair (2 units) takes 4 bytes
    case Codec::utf16_host:
    case Codec::utf16_be:
    case Codec::utf16_le: return 2 * length;
    case Codec::ascii:
    case Codec::latin1: return length;
    case Codec::none: break;
    }
    return 0;
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options)
{
    const std::u16string empty;
    // A null string compares as an empty one.
    const std::u16string& x = a ? a->chars : empty;
    const std::u16string& y = b ? b->chars : empty;
    const bool fold = options & kCFCompareCaseInsensitive;
    const bool numeric = options & kCFCompareNumerically;
    auto Digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (numeric && Digit(x[i]) && Digit(y[j])) {
            // the two digit runs: compare their values without leading zeros
            size_t i1 = i, j1 = j;
            while (i1 < x.size() && Digit(x[i1]))
                ++i1;
            while (j1 < y.size() && Digit(y[j1]))
                ++j1;
            size_t i0 = i, j0 = j;
            // The last digit is always kept, so 000 is compared as 0 and not as an empty run.
            while (i0 + 1 < i1 && x[i0] == u'0')
                ++i0;
            while (j0 + 1 < j1 && y[j0] == u'0')
                ++j0;
            // Without leading zeros, the longer run is the larger number: file10 comes after file9
            // because 2 digits beat 1. No value is computed, so runs of any length work without
            // overflow.
            if (i1 - i0 != j1 - j0)
                return i1 - i0 < j1 - j0 ? kCFCompareLessThan : kCFCompareGreaterThan;
            for (size_t k = 0; k < i1 - i0; ++k)
                if (x[i0 + k] != y[j0 + k])
                    return x[i0 + k] < y[j0 + k] ? kCFCompareLessThan : kCFCompareGreaterThan;
            // The values are equal, so both sides skip their whole runs, which may differ in
            // length: 007 and 7 move on by 3 and 1.
            i = i1;
            j = j1;
            continue;
        }
        // Units are compared, not code points, so a surrogate pair sorts below U+E000 to U+FFFF.
        const char16_t u = fold ? FoldCase(x[i]) : x[i];
        const char16_t v = fold ? FoldCase(y[j]) : y[j];
        if (u != v)
            return u < v ? kCFCompareLessThan : kCFCompareGreaterThan;
        ++i;
        ++j;
    }
    // At least one side is used up here. When both are, the total lengths break the tie, which
    // matters after numeric runs with unequal leading zeros: a07 comes after a7.
    const size_t restX = x.size() - i, restY = y.size() - j;
    if (restX == restY)
        return x.size() == y.size() ? kCFCompareEqualTo : (x.size() < y.size() ? kCFCompareLessThan : kCFCompareGreaterThan);
    return restX < restY ? kCFCompareLessThan : kCFCompareGreaterThan;
}

CFStringRef __CFStringMakeConstantString(const char* cStr)
{
    // Constants live for the whole process: neither the table nor its strings is
    // ever destroyed, so a constant stays valid during static destruction too.
    static std::mutex& lock = *new std::mutex;
    static auto& interned = *new std::unordered_map<std::string, __CFString*>;
    std::lock_guard<std::mutex> guard(lock);
    // Equal text gives the same pointer each time, which is what makes comparing constants by
    // identity work. The lock is held until the slot is filled, so two threads cannot create two
    // objects for one text.
    __CFString*& slot = interned[cStr];
    if (!slot) {
        slot = new __CFString;
        slot->immortal = true;
        std::u16string chars;
        // Text that is not strict UTF-8 leaves the constant an empty string, not null.
        if (DecodeUtf8(reinterpret_cast<const UInt8*>(cStr), std::strlen(cStr), chars))
            slot->chars = std::move(chars);
    }
    return slot;
}

bool CFStringCopyUtf8(CFStringRef str, std::string& out)
{
    out.clear();
    if (!str)
        return false;
    const CFIndex length = CFStringGetLength(str);
    CFIndex size = 0;
    // A first pass without a buffer measures the size. A lone surrogate has no UTF-8 form and
    // stops it early, which gives false with out empty; an empty string gives true.
    if (CFStringGetBytes(str, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &size) != length)
        return false;
    try {
        out.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    CFStringGetBytes(str, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                     reinterpret_cast<UInt8*>(out.data()), size, &size);
    return true;
}

CFStringEncoding CFStringGetSystemEncoding() { return kCFStringEncodingUTF8; }

CFComparisonResult CFStringCompareWithOptions(CFStringRef a, CFStringRef b, CFRange range, CFStringCompareFlags options)
{
    const CFIndex length = a ? CFIndex(a->chars.size()) : 0;
    // The range applies to a alone and is cut to fit it: location 3 and length 10 on 5 units
    // compare units 3 and 4.
    const CFIndex from = std::clamp<CFIndex>(range.location, 0, length);
    const CFIndex to = std::clamp<CFIndex>(range.location + range.length, from, length);
    // A null a has length 0 and so returns here, before a is dereferenced below.
    if (from == 0 && to == length)
        return CFStringCompare(a, b, options);
    CFStringRef part =
        CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(a->chars.data() + from), to - from);
    const CFComparisonResult result = CFStringCompare(part, b, options);
    if (part)
        CFRelease(part);
    return result;
}

size_t KytAsciiPrefix(const char* bytes, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        // The mask picks the top bit of each of the eight bytes, so the test does not depend on
        // byte order. The memcpy above allows any alignment.
        if (word & 0x8080808080808080ull)
            break;
    }
    // Finishes byte by byte, both inside a block that held a byte from 0x80 up and in a tail
    // shorter than eight. With 12 bytes and the first such byte at index 9, one block passes and
    // this loop stops at 9.
    while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

bool KytIsStrictUtf8(const char* bytes, size_t n)
{
    const auto* p = reinterpret_cast<const UInt8*>(bytes);
    // Eight bytes a step through ASCII, which most text is, and again after
    // each run of bytes from 0x80 up: no sequence holds an ASCII byte, so a
    // text is strict exactly when each such run is, checked alone.
    size_t i = 0;
    while (i < n) {
        i += KytAsciiPrefix(bytes + i, n - i);
        size_t end = i;
        while (end < n && p[end] >= 0x80)
            ++end;
        // Only the verdict is needed, so the code points are dropped. In E2 82 41 the run is E2
        // 82, refused as cut short; an empty run at the end of the text passes.
        if (!WalkUtf8(p + i, end - i, [](char32_t) {}))
            return false;
        i = end;
    }
    return true;
}
