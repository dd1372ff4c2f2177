/*
 * Checks that preference values survive being written as an XML property list and read back, and
 * that damaged input is refused. Doc wraps key and value markup in a complete document, and Read
 * passes it to KytPlistRead with an optional place for the reason of a failure. A failed read must
 * leave the values empty and give a reason, while a failed write must leave the output text as it
 * was.
 */
#include "framework/kyt_plist.h"

#include "platform/cf_data.h"
#include "platform/cf_number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The body goes in unescaped, so a test can supply deliberately broken markup.
std::string Doc(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n";
}

bool Read(const std::string& text, CFPreferencesValues& values, std::string* why = nullptr)
{
    return KytPlistRead(text.data(), text.size(), values, why);
}

}  // namespace

TEST(Plist, WritesEachTypeAndReadsItBack)
{
    CFPreferencesValues in;
    const UInt8 bytes[] = {0, 1, 2, 0xFF};
    // This is -(2^53 + 1); passing through a double would round it to -9007199254740992.
    const SInt64 big = -9007199254740993LL;  // not representable as a double
    // Has no exact decimal form, so it compares equal afterwards only if enough digits are
    // written.
    const double third = 1.0 / 3.0;
    CFTypeRef values[] = {
        CFStringCreateWithCString(nullptr, "a<b>&'\"\r\n", kCFStringEncodingUTF8),
        CFNumberCreate(nullptr, kCFNumberSInt64Type, &big),
        CFNumberCreate(nullptr, kCFNumberDoubleType, &third),
        CFRetain(kCFBooleanTrue),
        CFDataCreate(nullptr, bytes, 4),
    };
    const char* keys[] = {"s", "i", "r", "b", "d"};
    // Each entry carries one reference that is released here; the CFRetain on the shared true
    // value makes it fit the same pattern. The values are read again below, so the collection
    // needs references of its own.
    for (int k = 0; k < 5; ++k) {
        in.Set(keys[k], values[k]);
        CFRelease(values[k]);
    }
    std::string text;
    ASSERT_TRUE(KytPlistWrite(in, text));
    // Base64 of 00 01 02 FF is "AAEC/w==" (python3 -c 'import base64; print(base64.b64encode(bytes([0,1,2,255])))').
    EXPECT_NE(text.find("<data>AAEC/w==</data>"), std::string::npos);
    // The carriage return has to be written as a character reference, since an XML parser turns a
    // literal one into a line feed. The line feed itself can stay as it is.
    EXPECT_NE(text.find("<string>a&lt;b&gt;&amp;&apos;&quot;&#13;\n</string>"), std::string::npos);
    EXPECT_NE(text.find("<integer>-9007199254740993</integer>"), std::string::npos);
    CFPreferencesValues out;
    ASSERT_TRUE(Read(text, out));
    for (const char* k : keys) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(CFEqual(in.Get(k), out.Get(k)));
    }
    SInt64 i = 0;
    EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(out.Get("i")), kCFNumberSInt64Type, &i));
    EXPECT_EQ(i, big);
}

TEST(Plist, UnknownValuesSurviveUnchanged)
{
    const std::string body = "<key>list</key><array><string>x &amp; y</string><integer>2</integer></array>\n"
                             "<key>when</key><date>2024-01-01T00:00:00Z</date>\n"
                             "<key>odd</key><integer>12abc</integer>\n"
                             "<key>n</key><integer> 42 </integer>\n";
    CFPreferencesValues values;
    ASSERT_TRUE(Read(Doc(body), values));
    // Spaces around a number are ignored and not written back, so " 42 " becomes 42. "12abc" is
    // not read as 12 but kept as a value that is not a number.
    EXPECT_EQ(CFGetTypeID(values.Get("n")), kCFTypeIDNumber);
    EXPECT_NE(CFGetTypeID(values.Get("odd")), kCFTypeIDNumber);
    std::string text;
    ASSERT_TRUE(KytPlistWrite(values, text));
    for (const char* kept : {"<array><string>x &amp; y</string><integer>2</integer></array>",
                             "<date>2024-01-01T00:00:00Z</date>", "<integer>12abc</integer>", "<integer>42</integer>"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
}

TEST(Plist, RefusesWhatIsNotAPropertyList)
{
    // The arrays are properly closed, so the depth of 70 is the only reason to refuse this
    // document.
    std::string nested = "<key>k</key>";
    for (int i = 0; i < 70; ++i)
        nested += "<array>";
    for (int i = 0; i < 70; ++i)
        nested += "</array>";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"not XML", "hello"},
        {"truncated", "<plist><dict><key>a</key>"},
        {"another top element", "<dict></dict>"},
        {"two dictionaries", "<plist><dict></dict><dict></dict></plist>"},
        {"a key without a value", Doc("<key>a</key>\n")},
        {"a value without a key", Doc("<string>a</string>\n")},
        {"markup in a string", Doc("<key>a</key><string>x<b/></string>\n")},
        {"invalid UTF-8", Doc("<key>a</key><string>\xC3\x28</string>\n")},
        {"entities", "<!DOCTYPE plist [<!ENTITY a \"aaaa\">]><plist><dict><key>a</key><string>&a;</string></dict></plist>"},
        {"nesting", Doc(nested)},
        {"no dictionary", "<plist></plist>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFPreferencesValues values;
        std::string why;
        EXPECT_FALSE(Read(c.text, values, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(values.All().empty());
    }
    CFPreferencesValues values;
    // An empty dictionary is valid in both its long and its short form, unlike a document with no
    // dictionary at all.
    EXPECT_TRUE(Read(Doc(""), values));
    EXPECT_TRUE(Read("<plist version=\"1.0\"><dict/></plist>", values));
}

TEST(Plist, RefusesToWriteTextXmlCannotCarry)
{
    CFPreferencesValues values;
    // XML 1.0 has no way to carry the control character 07, not even as a character reference, so
    // the write has to fail.
    CFStringRef bad = CFStringCreateWithCString(nullptr, "bell\x07", kCFStringEncodingUTF8);
    values.Set("k", bad);
    CFRelease(bad);
    std::string text = "unchanged";
    EXPECT_FALSE(KytPlistWrite(values, text));
    EXPECT_EQ(text, "unchanged");
}
