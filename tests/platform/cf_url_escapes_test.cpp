// Percent escapes of URL strings: the saved MIDI source names go through them.
#include "platform/cf_url_escapes.h"

#include <gtest/gtest.h>

namespace {

// Releases s after copying it, so a freshly created string can be passed straight in but must not
// be used afterwards.
std::string Text(CFStringRef s)
{
    std::string out;
    EXPECT_TRUE(CFStringCopyUtf8(s, out));
    CFRelease(s);
    return out;
}

CFStringRef Make(const std::string& text)
{
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()),
                                   kCFStringEncodingUTF8, false);
}

TEST(CFURLEscapes, EscapesWhatIsNotLegalAndComesBackUnchanged)
{
    // The percent sign is escaped too, since a bare one could not be decoded again, and a
    // non-ASCII character gets one escape per UTF-8 byte.
    const std::pair<std::string, std::string> cases[] = {
        {"a b", "a%20b"},
        {"50%", "50%25"},
        {"\xC3\xA9", "%C3%A9"},          // e acute, two UTF-8 bytes
        {"x:y/z?#@", "x:y/z?#@"},
        {"tab\there\n", "tab%09here%0A"},
        {"<\"|>", "%3C%22%7C%3E"},
        {"", ""},
    };
    for (const auto& [plain, escaped] : cases) {
        SCOPED_TRACE(plain);
        CFStringRef original = Make(plain);
        ASSERT_NE(original, nullptr);
        CFStringRef added = CFURLCreateStringByAddingPercentEscapes(nullptr, original, nullptr, nullptr,
                                                                    kCFStringEncodingUTF8);
        ASSERT_NE(added, nullptr);
        // Has to run before the check below, because Text releases added.
        CFStringRef back = CFURLCreateStringByReplacingPercentEscapes(nullptr, added, CFSTR(""));
        EXPECT_EQ(Text(added), escaped);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(Text(back), plain);
        CFRelease(original);
    }
}

TEST(CFURLEscapes, ExtraCharactersAndMalformedEscapes)
{
    CFStringRef original = Make("a b:c");
    // The third argument lists characters to leave alone, the fourth legal ones to escape as well:
    // the space stays and the colon becomes %3A.
    EXPECT_EQ(Text(CFURLCreateStringByAddingPercentEscapes(nullptr, original, CFSTR(" "), CFSTR(":"),
                                                           kCFStringEncodingUTF8)),
              "a b%3Ac");
    // The text is plain ASCII, so it is the encoding that gets refused.
    EXPECT_EQ(CFURLCreateStringByAddingPercentEscapes(nullptr, original, nullptr, nullptr, kCFStringEncodingASCII),
              nullptr);
    CFRelease(original);

    // The first four are a percent sign without digits, one with a single digit, one with a
    // non-hexadecimal digit, and an escaped zero byte.
    for (const char* bad : {"50%", "%4", "%G1", "%00", "%C3"}) {   // the last is half a character
        SCOPED_TRACE(bad);
        CFStringRef text = Make(bad);
        EXPECT_EQ(CFURLCreateStringByReplacingPercentEscapes(nullptr, text, CFSTR("")), nullptr);
        CFRelease(text);
    }
    CFStringRef kept = Make("a%20b%41");
    // %20 decodes to a space, which is listed and so stays escaped, while %41 becomes A; with a
    // null list, as in the next check, nothing is decoded.
    EXPECT_EQ(Text(CFURLCreateStringByReplacingPercentEscapes(nullptr, kept, CFSTR(" "))), "a%20bA");
    EXPECT_EQ(Text(CFURLCreateStringByReplacingPercentEscapes(nullptr, kept, nullptr)), "a%20b%41");
    CFRelease(kept);
}

}  // namespace
