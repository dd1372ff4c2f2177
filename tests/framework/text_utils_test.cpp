#include "framework/kyt_text_utils.h"
#include "framework/kyt_utf8_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Bytes(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

TEST(Base64, EncodesRfc4648Vectors)
{
    // RFC 4648 section 10.
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\0\xFF\xFE", 3), "AP/+"},
    };
    for (const auto& [plain, text] : vectors) {
        SCOPED_TRACE(text);
        std::string out = "stale";
        KytBase64EncodeString(plain, out);
        EXPECT_EQ(out, text);
        std::string back = "stale";
        EXPECT_TRUE(KytBase64DecodeString(text, back));
        EXPECT_EQ(back, plain);
    }
}

TEST(Base64, LongInputCrossesTheBufferWithoutLineBreaks)
{
    // 3000 bytes = 1000 groups, more than one 512-group buffer.
    std::string plain;
    for (int i = 0; i < 3000; ++i)
        plain += char(i * 7 + 3);
    std::string text;
    KytBase64EncodeString(plain, text);
    EXPECT_EQ(text.size(), 4000u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    std::string back;
    ASSERT_TRUE(KytBase64DecodeString(text, back));
    EXPECT_EQ(back, plain);
}

TEST(Base64, MalformedTextsFail)
{
    for (const std::string& text : std::vector<std::string>{"Zg=", "Zm9vY", "Zm 9v", "Zm9v\nYmFy", "Zm9-", "Zm9v!A==",
                                   // '=' anywhere but the last one or two places
                                   "====", "Z===", "Zg==Zm9v", "Zm=v", "=m9v", std::string("Zm\0v", 4)}) {
        SCOPED_TRACE(testing::PrintToString(text));
        std::string out = "stale";
        EXPECT_FALSE(KytBase64DecodeString(text, out));
        EXPECT_EQ(out, "");
    }
}

TEST(Base64, DecodeLeavesBytesAloneOnlyForABadLength)
{
    std::vector<unsigned char> bytes = {1, 2, 3};
    EXPECT_FALSE(KytBase64Decode("Zm9", bytes));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_TRUE(KytBase64Decode("Zg==", bytes));
    EXPECT_EQ(Bytes(bytes), "f");
    EXPECT_TRUE(KytBase64Decode("", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(KytBase64Decode(nullptr, bytes));
}

TEST(XmlEscape, ReplacesTheFiveCharactersOnce)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain text", "plain text"},
        {"a<b>c", "a&lt;b&gt;c"},
        {"Tom & \"Jerry's\"", "Tom &amp; &quot;Jerry&apos;s&quot;"},
        {"&amp;", "&amp;amp;"},
        {"\xC3\xA9&", "\xC3\xA9&amp;"},
    };
    for (const auto& [in, expected] : cases) {
        std::string out = "stale";
        KytXmlEscape(in, out);
        EXPECT_EQ(out, expected);
    }
    std::string same = "<&>";
    KytXmlEscape(same, same);
    EXPECT_EQ(same, "&lt;&amp;&gt;");
}

TEST(Percent, EncodesControlsHighBytesAndPercentOnly)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a b", "a%20b"},
        {"100%", "100%25"},
        {"/dir:x?y#z~!*'()", "/dir:x?y#z~!*'()"},
        {std::string("\0\x01\x1F\x7F", 4), "%00%01%1F\x7F"},
        {"\xC3\xA9", "%C3%A9"},
    };
    for (const auto& [in, expected] : cases) {
        std::string out = "stale";
        KytPercentEncode(in, true, out);
        EXPECT_EQ(out, expected);
        KytPercentEncode(in, false, out);  // valid UTF-8 in the application encoding: the same
        EXPECT_EQ(out, expected);
    }
    // Not valid text in the application encoding: its UTF-8 form is empty.
    std::string out = "stale";
    KytPercentEncode("\xFF", false, out);
    EXPECT_EQ(out, "");
    KytPercentEncode("\xFF", true, out);
    EXPECT_EQ(out, "%FF");
}

TEST(Percent, DecodesAndPassesMalformedEscapesWithoutTheirPercent)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a%2Fb", "a/b"}, {"%2f%4A", "/J"}, {"a%zzb", "azzb"}, {"abc%", "abc"},
        {"abc%4", "abc"}, {"%%41", "%41"}, {"%G1x", "G1x"}, {"%00", std::string("\0", 1)},
        {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"}, {"", ""},
    };
    for (const auto& [in, expected] : cases) {
        SCOPED_TRACE(in);
        std::string text = in;
        KytPercentDecode(text);
        EXPECT_EQ(text, expected);
    }
}

TEST(CFStringText, CreateAndReadBack)
{
    CFStringRef s = KytCreateCFString("Gr\xC3\xBC\xC3\x9F" "e");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CFStringGetLength(s), 5);
    EXPECT_EQ(KytStringFromCFString(s), "Gr\xC3\xBC\xC3\x9F" "e");
    CFRelease(s);
    EXPECT_EQ(KytCreateCFString("bad \xC3"), nullptr);
    EXPECT_EQ(KytCreateCFStringUtf8("\xED\xA0\x80"), nullptr);
    EXPECT_EQ(KytStringFromCFString(nullptr), "");
    const UniChar lone[] = {0xDC00};
    CFStringRef broken = CFStringCreateWithCharacters(nullptr, lone, 1);
    EXPECT_EQ(KytStringFromCFString(broken), "");
    CFRelease(broken);
}

TEST(CFStringText, ConvertsInPiecesWithoutSplittingCharacters)
{
    // 'a' then 100 G clefs (4 bytes each): pieces of 256 bytes end inside a pair.
    std::string text = "a";
    for (int i = 0; i < 100; ++i)
        text += "\xF0\x9D\x84\x9E";
    for (int i = 0; i < 200; ++i)
        text += "\xE2\x82\xAC";  // and 200 euro signs, 3 bytes each
    CFStringRef s = KytCreateCFStringUtf8(text);
    std::string out = "stale";
    EXPECT_EQ(KytCFStringToString(s, kCFStringEncodingUTF8, out), noErr);
    EXPECT_EQ(out, text);
    EXPECT_EQ(KytCFStringToString(s, kCFStringEncodingISOLatin1, out), noErr);
    EXPECT_EQ(out, "a" + std::string(300, '?'));
    EXPECT_EQ(KytCFStringToString(s, kCFStringEncodingMacRoman, out), paramErr);
    EXPECT_EQ(KytCFStringToString(nullptr, kCFStringEncodingUTF8, out), paramErr);
    CFRelease(s);
}

TEST(CompareNoCase, FoldsLettersAndSurvivesInvalidText)
{
    EXPECT_EQ(KytCompareNoCase("Filter", "fILTER"), 0);
    EXPECT_EQ(KytCompareNoCase("\xC3\x84pfel", "\xC3\xA4PFEL"), 0);  // Äpfel
    EXPECT_EQ(KytCompareNoCase("abc", "ABD"), -1);
    EXPECT_EQ(KytCompareNoCase("b", "A"), 1);
    EXPECT_EQ(KytCompareNoCase("", ""), 0);
    // Regression: invalid text made no CFString; both sides still compare.
    EXPECT_EQ(KytCompareNoCase("AB\xFF", "ab\xFF"), 0);
    EXPECT_EQ(KytCompareNoCase("ab\xFF", "ab"), 1);
}

TEST(UTF8Converter, ValidatedCopies)
{
    KytUTF8Converter& c = KytUTF8Converter::Instance();
    EXPECT_EQ(&c, &KytUTF8Converter::Instance());
    struct Case {
        std::string in;
        bool valid;
    };
    for (const Case& k : {Case{"plain ascii", true}, Case{std::string("nul\0inside", 10), true},
                          Case{"caf\xC3\xA9 \xF0\x9F\x8E\xB9", true}, Case{"caf\xE9", false},
                          Case{"\xC0\xAF", false}, Case{std::string(1000, 'a') + "\xC3\xA9", true},
                          Case{std::string(1001, 'a') + "\xE9" + "b", false},
                          Case{std::string(17, 'a') + "\xED\xA0\x80" + std::string(30, 'z'), false}}) {
        SCOPED_TRACE(testing::PrintToString(k.in));
        std::string out = "previous";
        c.ToUtf8(k.in, out);
        EXPECT_EQ(out, k.valid ? k.in : "previous");
        out = "previous";
        c.FromUtf8(k.in, out);
        EXPECT_EQ(out, k.valid ? k.in : "previous");
        out = "previous";
        c.AppendFromUtf8(k.in.data(), k.in.size(), out);
        EXPECT_EQ(out, k.valid ? "previous" + k.in : "previous");
        c.ToFileSystem(k.in, out);
        EXPECT_EQ(out, k.in);
    }
    // Past the ASCII fast path, conversion stops at a zero byte: what lies
    // after it is neither kept nor checked.
    std::string out;
    c.ToUtf8(std::string("\xC3\xA9\0x", 4), out);
    EXPECT_EQ(out, "\xC3\xA9");
    for (const auto& [in, appended] : {std::pair<std::string, std::string>{std::string("\xC3\xA9\0x", 4), "\xC3\xA9"},
                                       {std::string("\xC3\xA9\0\xFF", 4), "\xC3\xA9"},
                                       {std::string("a\0\xC3\xA9", 4), "a"},
                                       {std::string("\xFF\0\xC3\xA9", 4), ""},
                                       {std::string("\0\xC3\xA9", 3), ""}}) {
        SCOPED_TRACE(testing::PrintToString(in));
        out = "previous";
        c.AppendFromUtf8(in.data(), in.size(), out);
        EXPECT_EQ(out, "previous" + appended);
    }
}

TEST(UTF8Converter, AsciiAtEveryLengthAndPlace)
{
    // Texts of every length up to five words, each in a block of exactly
    // its size (ASan catches a load past either end) and between two high
    // bytes (a load that strays onto them shows too), with no high byte or
    // one at each place in turn. The answer is worked out a byte at a time.
    const auto byByte = [](const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(p[i]) >= 0x80)
                return false;
        return true;
    };
    for (size_t n = 0; n <= 41; ++n) {
        std::vector<char> framed(n + 2, '\xFF');
        for (size_t i = 0; i < n; ++i)
            framed[i + 1] = char(i * 37 % 128);  // 0x00 and 0x7F among them
        EXPECT_TRUE(KytUTF8Converter::IsAscii(framed.data() + 1, n)) << n;
        for (size_t high = 0; high <= n; ++high) {  // n: none
            for (const char byte : {'\x80', '\xC3', '\xFF'}) {
                SCOPED_TRACE(testing::Message() << "n " << n << ", high " << int(uint8_t(byte)) << " at " << high);
                std::unique_ptr<char[]> text(new char[n]);
                std::copy(framed.begin() + 1, framed.end() - 1, text.get());
                if (high < n)
                    text[high] = byte;
                EXPECT_EQ(KytUTF8Converter::IsAscii(text.get(), n), byByte(text.get(), n));
                EXPECT_EQ(KytUTF8Converter::IsAscii(text.get(), n), high == n);
            }
        }
    }
}

TEST(UTF8Converter, LowerCaseKeyFollowsTheByteTable)
{
    const KytUTF8Converter& c = KytUTF8Converter::Instance();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Lead SYNTH 2", "lead synth 2"},
        // ÀÈÌÒÙ ÁÉÍÓÚ ÂÊÎÔÛ ÄËÏÖÜ ÇÑÃÕ -> their small letters
        {"\xC3\x80\xC3\x88\xC3\x8C\xC3\x92\xC3\x99", "\xC3\xA0\xC3\xA8\xC3\xAC\xC3\xB2\xC3\xB9"},
        {"\xC3\x81\xC3\x89\xC3\x8D\xC3\x93\xC3\x9A", "\xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3\xC3\xBA"},
        {"\xC3\x82\xC3\x8A\xC3\x8E\xC3\x94\xC3\x9B", "\xC3\xA2\xC3\xAA\xC3\xAE\xC3\xB4\xC3\xBB"},
        {"\xC3\x84\xC3\x8B\xC3\x8F\xC3\x96\xC3\x9C", "\xC3\xA4\xC3\xAB\xC3\xAF\xC3\xB6\xC3\xBC"},
        {"\xC3\x87\xC3\x91\xC3\x83\xC3\x95", "\xC3\xA7\xC3\xB1\xC3\xA3\xC3\xB5"},
        // Capitals outside the table stay: Ý (C3 9D), Ø (C3 98), and letters of other
        // lead bytes whose second byte looks like one of the table's: Œ (C5 92), € (E2 82 AC).
        {"\xC3\x9D\xC3\x98", "\xC3\x9D\xC3\x98"},
        {"\xC5\x92", "\xC5\x92"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\xC3\xA9\xC3\xA0", "\xC3\xA9\xC3\xA0"},  // already small
        // A zero byte: ASCII keeps it and what follows, other text ends at it.
        {std::string("AB\0CD", 5), std::string("ab\0cd", 5)},
        {std::string("\xC3\x89T\0\xC3\x89", 6), "\xC3\xA9t"},
        {"\xC3\x89\xC3", ""},  // not text: no key
    };
    for (const auto& [in, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(in));
        std::string out;
        c.ToLowerUtf8(in, out);
        EXPECT_EQ(out, expected);
    }
}

TEST(UTF8Converter, LowerCaseKeyOfALongTextAtEveryPlace)
{
    // Every ASCII byte, then each accented capital (or a C3 that ends the
    // text) at every offset of it, so that the long text's runs of eight
    // bytes start, end and split around it. The key worked out byte by
    // byte from the rule: 'A'..'Z' and the second byte of a listed C3
    // sequence gain 0x20.
    const std::string seconds = "\x80\x88\x8C\x92\x99\x81\x89\x8D\x93\x9A\x82\x8A\x8E\x94\x9B\x84\x8B\x8F\x96\x9C\x87\x91\x83\x95";
    std::string ascii;
    for (int b = 1; b < 0x80; ++b)
        ascii += char(b);
    const auto key = [&](const std::string& text) {
        std::string k = text;
        for (size_t i = 0; i < k.size(); ++i) {
            if (k[i] >= 'A' && k[i] <= 'Z')
                k[i] = char(k[i] + 0x20);
            else if (k[i] == '\xC3' && i + 1 < k.size()) {
                if (seconds.find(k[i + 1]) != std::string::npos)
                    k[i + 1] = char(k[i + 1] + 0x20);
                ++i;
            }
        }
        return k;
    };
    const KytUTF8Converter& c = KytUTF8Converter::Instance();
    for (const std::string& letter : {std::string("\xC3\x89"), std::string("\xC3\x9D"), std::string("\xC5\x92")}) {
        for (size_t at = 0; at <= 24; ++at) {
            std::string text = ascii;
            text.insert(at, letter);
            SCOPED_TRACE(at);
            std::string out;
            c.ToLowerUtf8(text, out);
            EXPECT_EQ(out, key(text));
        }
    }
    std::string out;
    c.ToLowerUtf8(ascii + "\xC3", out);   // not text: the key is refused
    EXPECT_EQ(out, "");
}
