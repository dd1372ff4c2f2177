#include "platform/cf_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CFStringRef Utf8(const std::string& s)
{
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(s.data()), CFIndex(s.size()),
                                   kCFStringEncodingUTF8, false);
}

std::u16string Units(CFStringRef s)
{
    std::u16string u(size_t(CFStringGetLength(s)), u'\0');
    CFStringGetCharacters(s, CFRangeMake(0, CFIndex(u.size())), reinterpret_cast<UniChar*>(u.data()));
    return u;
}

}  // namespace

TEST(CFString, Utf8IsDecodedStrictly)
{
    struct Case {
        const char* bytes;
        size_t size;
        bool valid;
        std::u16string units;
    };
    // Units worked out by hand from the UTF-8 bit layout.
    const std::vector<Case> cases = {
        {"", 0, true, u""},
        {"abc", 3, true, u"abc"},
        {"a\0b", 3, true, std::u16string(u"a\0b", 3)},
        {"\xC3\xA9", 2, true, u"\u00E9"},
        {"\xE2\x82\xAC", 3, true, u"\u20AC"},
        {"\xF0\x9D\x84\x9E", 4, true, u"\xD834\xDD1E"},       // U+1D11E, a surrogate pair
        {"\xF4\x8F\xBF\xBF", 4, true, u"\xDBFF\xDFFF"},       // U+10FFFF, the last code point
        {"\xC0\xAF", 2, false, u""},                          // overlong '/'
        {"\xE0\x80\xAF", 3, false, u""},                      // overlong '/'
        {"\xF0\x80\x80\xAF", 4, false, u""},                  // overlong '/'
        {"\xED\xA0\x80", 3, false, u""},                      // surrogate D800
        {"\xF4\x90\x80\x80", 4, false, u""},                  // above U+10FFFF
        {"\x80", 1, false, u""},                              // lone continuation byte
        {"\xC3", 1, false, u""},                              // truncated
        {"\xE2\x82", 2, false, u""},                          // truncated
        {"\xC3\x28", 2, false, u""},                          // bad continuation
        {"\xFF", 1, false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes, c.size)));
        CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(c.bytes), CFIndex(c.size),
                                                kCFStringEncodingUTF8, false);
        ASSERT_EQ(s != nullptr, c.valid);
        // The check alone, also past a run of ASCII it takes eight bytes a step.
        const std::string bytes(c.bytes, c.size);
        EXPECT_EQ(KytIsStrictUtf8(bytes.data(), bytes.size()), c.valid);
        for (const std::string& padded : {std::string(13, 'x') + bytes, bytes + std::string(9, 'y'),
                                          std::string(8, 'x') + bytes + std::string(8, 'y')})
            EXPECT_EQ(KytIsStrictUtf8(padded.data(), padded.size()), c.valid);
        if (s) {
            EXPECT_EQ(Units(s), c.units);
            std::string back;
            EXPECT_TRUE(CFStringCopyUtf8(s, back));
            EXPECT_EQ(back, std::string(c.bytes, c.size));
        }
        CFRelease(s);
    }
}

TEST(CFString, StrictCheckAgreesWithTheDecoderAfterEarlierSequences)
{
    // Each sequence at every offset of an ASCII text longer than two of the
    // check's eight-byte steps, once alone and once after a valid letter and
    // again after a copy of itself, so that the check meets it only after
    // it has left and resumed its steps: it passes exactly what makes a string.
    const std::vector<std::string> sequences = {
        "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E", "\xF4\x8F\xBF\xBF", "\xC0\xAF", "\xE0\x80\xAF",
        "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xC3", "\xE2\x82", "\xC3\x28", "\xFF", std::string("\0", 1),
    };
    for (const std::string& sequence : sequences) {
        for (size_t at = 0; at <= 20; ++at) {
            std::string text(20, 'a');
            text.insert(at, sequence);
            for (const std::string& t : {text, "\xC3\xA9" + text, text + text}) {
                SCOPED_TRACE(testing::PrintToString(t));
                CFStringRef s = Utf8(t);
                EXPECT_EQ(KytIsStrictUtf8(t.data(), t.size()), s != nullptr);
                CFRelease(s);
            }
        }
    }
}

TEST(CFString, CStringStopsAtZeroAndRefusesUnknownEncodings)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, "ab\0cd", kCFStringEncodingUTF8);
    EXPECT_EQ(CFStringGetLength(s), 2);
    CFRelease(s);
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "abc", kCFStringEncodingMacRoman), nullptr);
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "caf\xE9", kCFStringEncodingASCII), nullptr);
    CFStringRef latin = CFStringCreateWithCString(nullptr, "caf\xE9", kCFStringEncodingISOLatin1);
    EXPECT_EQ(Units(latin), u"caf\u00E9");
    CFRelease(latin);
}

TEST(CFString, GetBytesStopsBeforeACharacterThatDoesNotFit)
{
    CFStringRef s = Utf8("a\xE2\x82\xAC" "b\xF0\x9D\x84\x9E");  // a € b U+1D11E: 5 units, 9 bytes
    UInt8 buffer[16];
    CFIndex used = 0;
    // 3 bytes hold 'a' but not the 3-byte euro sign.
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 5), kCFStringEncodingUTF8, 0, false, buffer, 3, &used), 1);
    EXPECT_EQ(used, 1);
    // 8 bytes hold a € b but not half of the pair.
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 5), kCFStringEncodingUTF8, 0, false, buffer, 8, &used), 3);
    EXPECT_EQ(used, 5);
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 5), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used), 5);
    EXPECT_EQ(used, 9);
    // Latin-1 cannot hold the euro sign or U+1D11E: loss byte, or a stop without one.
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 5), kCFStringEncodingISOLatin1, '?', false, buffer, 16, &used), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size_t(used)), "a?b?");
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 5), kCFStringEncodingISOLatin1, 0, false, buffer, 16, &used), 1);
    // UTF-16 big-endian, bytes worked out by hand.
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 5), kCFStringEncodingUTF16BE, 0, false, buffer, 16, &used), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size_t(used)),
              std::string("\0a\x20\xAC\0b\xD8\x34\xDD\x1E", 10));
    CFRelease(s);
}

TEST(CFString, UnpairedSurrogateHasNoUtf8Form)
{
    const UniChar units[] = {'x', 0xD800, 'y'};
    CFStringRef s = CFStringCreateWithCharacters(nullptr, units, 3);
    char buffer[16];
    EXPECT_FALSE(CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8));
    std::string utf8;
    EXPECT_FALSE(CFStringCopyUtf8(s, utf8));
    UInt8 bytes[16];
    CFIndex used = 0;
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 3), kCFStringEncodingUTF8, '?', false, bytes, 16, &used), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size_t(used)), "x?y");
    CFRelease(s);
}

TEST(CFString, GetCStringNeedsRoomForTheZeroByte)
{
    CFStringRef s = Utf8("\xC3\xA9t\xC3\xA9");  // été: 5 bytes
    char buffer[8];
    EXPECT_FALSE(CFStringGetCString(s, buffer, 5, kCFStringEncodingUTF8));
    EXPECT_TRUE(CFStringGetCString(s, buffer, 6, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(CFStringGetCString(s, buffer, 6, kCFStringEncodingISOLatin1));
    EXPECT_STREQ(buffer, "\xE9t\xE9");
    EXPECT_FALSE(CFStringGetCString(s, buffer, 8, kCFStringEncodingASCII));
    CFRelease(s);
}

TEST(CFString, CompareIgnoresCaseOnlyWhenAsked)
{
    struct Case {
        const char* a;
        const char* b;
        CFComparisonResult plain, folded;
    };
    const std::vector<Case> cases = {
        {"abc", "abc", kCFCompareEqualTo, kCFCompareEqualTo},
        {"ABC", "abc", kCFCompareLessThan, kCFCompareEqualTo},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", kCFCompareLessThan, kCFCompareEqualTo},  // Été / éTÉ
        {"\xD0\x96", "\xD0\xB6", kCFCompareLessThan, kCFCompareEqualTo},                      // Ж / ж
        {"\xC5\x81", "\xC5\x82", kCFCompareLessThan, kCFCompareEqualTo},                      // Ł / ł
        {"ab", "abc", kCFCompareLessThan, kCFCompareLessThan},
        {"b", "A", kCFCompareGreaterThan, kCFCompareGreaterThan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        CFStringRef a = Utf8(c.a), b = Utf8(c.b);
        EXPECT_EQ(CFStringCompare(a, b, 0), c.plain);
        EXPECT_EQ(CFStringCompare(a, b, kCFCompareCaseInsensitive), c.folded);
        EXPECT_EQ(CFStringCompare(b, a, kCFCompareCaseInsensitive), -c.folded);
        CFRelease(a);
        CFRelease(b);
    }
}

TEST(CFString, RetainReleaseAndConstants)
{
    CFStringRef s = Utf8("x");
    EXPECT_EQ(CFGetRetainCount(s), 1);
    CFRetain(s);
    EXPECT_EQ(CFGetRetainCount(s), 2);
    CFRelease(s);
    EXPECT_EQ(CFGetTypeID(s), CFStringGetTypeID());
    EXPECT_TRUE(CFEqual(s, CFSTR("x")));
    EXPECT_FALSE(CFEqual(s, CFSTR("y")));
    CFRelease(s);
    // A constant is one object per text and survives any number of releases.
    CFStringRef k = CFSTR("Midi_Channel");
    EXPECT_EQ(k, CFSTR("Midi_Channel"));
    CFRelease(k);
    CFRelease(k);
    EXPECT_EQ(CFStringGetLength(CFSTR("Midi_Channel")), 12);
}
