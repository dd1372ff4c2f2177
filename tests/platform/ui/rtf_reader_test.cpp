// The text view's reader of styled documents: what it shows of each kind of
// input, written out by hand from the reader's rules.
#include "platform/ui/rtf_reader.h"

#include <gtest/gtest.h>

namespace {

// Build expected runs; the first flag is bold, the second italic.
RtfRun Plain(const std::string& t) { return RtfRun{t, false, false}; }
RtfRun Bold(const std::string& t) { return RtfRun{t, true, false}; }
RtfRun Italic(const std::string& t) { return RtfRun{t, false, true}; }

}  // namespace

TEST(RtfReader, ReadsTheSubsetIntoRuns)
{
    const struct {
        const char* name;
        std::string document;
        // Neighbouring text of one style is expected as a single run, so a line break joins the
        // text that follows it.
        std::vector<RtfRun> runs;
    } cases[] = {
        {"bold title, line break", "{\\rtf1 {\\b Name}\\par Text}", {Bold("Name"), Plain("\nText")}},
        {"switched styles", "{\\rtf1 \\b B\\b0 \\i I\\i0 N}", {Bold("B"), Italic("I"), Plain("N")}},
        {"escaped line break", "{\\rtf1 a\\\nb}", {Plain("a\nb")}},
        {"source line ends ignored", "{\\rtf1 a\nb\r\nc}", {Plain("abc")}},
        {"escapes", "{\\rtf1 a\\\\b\\{c\\}}", {Plain("a\\b{c}")}},
        {"header skipped",
         "{\\rtf1\\ansi\\ansicpg10000\n{\\fonttbl\\f0\\fswiss\\fcharset77 DejaVu Sans;\n}\n"
         "{\\colortbl;\\red255\\green255\\blue255;}\n\\margl1440\\pard\\tx566\\li120\\ql\\pardirnatural\n\n \\f0 \nhi}",
         {Plain(" hi")}},
        {"unicode with fallback", "{\\rtf1 \\u233?t\\u-10179?\\u-8704?}", {Plain("\xC3\xA9t\xF0\x9F\x98\x80")}},
        {"unknown word skipped", "{\\rtf1 \\foo12 x\\*y}", {Plain("x\\*y")}},
        {"ignorable group skipped", "{\\rtf1 a{\\*\\gen b}c}", {Plain("ac")}},
        {"unknown symbol shown", "{\\rtf1 a\\'e9}", {Plain("a\\'e9")}},
        {"stray closing brace", "{\\rtf1 a}}b", {Plain("ab")}},
        {"unclosed group", "{\\rtf1 {\\b a", {Bold("a")}},
        {"lone backslash at the end", "{\\rtf1 a\\", {Plain("a\\")}},
        {"invalid UTF-8", "{\\rtf1 a\xFF" "b}", {Plain("a\xEF\xBF\xBD" "b")}},
        {"not RTF: plain text", "a\r\nb\rc {\\b x}", {Plain("a\nb\nc {\\b x}")}},
        {"empty", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtfReadRuns(c.document), c.runs) << c.name;
}

TEST(RtfReader, IsBoundedInNestingAndLength)
{
    // 1 + 31 groups open; the remaining 9 braces are shown, the extra closers ignored.
    const std::string deep = "{\\rtf1 " + std::string(40, '{') + "x" + std::string(41, '}');
    EXPECT_EQ(RtfPlainText(RtfReadRuns(deep)), std::string(9, '{') + "x");

    // The limit applies to the source and not to the text shown: the 7 bytes of the opening count
    // towards it, leaving kRtfMaxBytes - 7 letters. The cut also loses the closing brace, which
    // does no harm.
    std::string huge = "{\\rtf1 ";
    huge.append(2 * kRtfMaxBytes, 'a');
    EXPECT_EQ(RtfPlainText(RtfReadRuns(huge)).size(), kRtfMaxBytes - 7);
}

TEST(RtfReader, TellsWellFormedUtf8)
{
    // The refused sequences are, in order, a byte that never occurs in UTF-8, a sequence cut
    // short, an overlong form of "/", the surrogate U+D800, and U+110000, one past the last code
    // point.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"plain", true}, {"\xC3\xA9\xF0\x9F\x98\x80", true}, {"\xFF", false}, {"\xC3", false},
                 {"\xC0\xAF", false}, {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}};
    for (const auto& c : cases)
        EXPECT_EQ(TextIsValidUtf8(c.text), c.valid) << c.text;
}
