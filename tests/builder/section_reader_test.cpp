/*
 * Feeds small texts through string streams into SectionReader and checks what each NextSection
 * call leaves behind. NextSection moves to the next bracketed header and reads the lines under it,
 * after which Name, Entries and Find answer for that section until the next call. The last test
 * covers the text helpers apart from any reader: trimming, integer formatting and node name
 * matching.
 */
#include "builder/section_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies in the reader's own iteration order, so comparing with a list checks order as well as
// content.
Entries EntriesOf(const SectionReader& reader)
{
    return Entries(reader.Entries().begin(), reader.Entries().end());
}

}  // namespace

TEST(SectionReader, ReadsTheSixLineExample)
{
    // The x=1 line stands before any header and turns up in no section.
    std::istringstream text("x=1\n[Node]\nname = a b \npos=(1,2)\n\n[Connection]\n");
    SectionReader reader(text);
    ASSERT_TRUE(reader.NextSection());
    EXPECT_EQ(reader.Name(), "Node");
    EXPECT_EQ(EntriesOf(reader), (Entries{{"name", "a b"}, {"pos", "(1,2)"}}));
    ASSERT_TRUE(reader.NextSection());
    EXPECT_EQ(reader.Name(), "Connection");
    EXPECT_TRUE(reader.Entries().empty());
    EXPECT_FALSE(reader.NextSection());
    EXPECT_TRUE(reader.AtEnd());
}

TEST(SectionReader, LineFormsTable)
{
    // A header may lack its closing bracket or have text after it, and the first equals sign
    // splits the line, so key=a=b gives the value a=b. Spaces around the key go, but tabs in the
    // value stay.
    const struct {
        const char* text;
        const char* name;
        Entries entries;
    } cases[] = {
        {"[Node]\r\nname=vco_1\r\npos=(1,2)\r\n", "Node", {{"name", "vco_1"}, {"pos", "(1,2)"}}},
        {"[Node\nname=x", "Node", {{"name", "x"}}},
        {"[Node]junk\nkey=a=b\n", "Node", {{"key", "a=b"}}},
        {"[Node]\n=v\nno equals sign\n  k  =\t v \t\n", "Node", {{"", "v"}, {"k", "\t v \t"}}},
        {"[]\nk=1\n", "", {{"k", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream text(c.text);
        SectionReader reader(text);
        ASSERT_TRUE(reader.NextSection());
        EXPECT_EQ(reader.Name(), c.name);
        EXPECT_EQ(EntriesOf(reader), c.entries);
        EXPECT_FALSE(reader.NextSection());
    }
}

TEST(SectionReader, DuplicateKeysStayInReadingOrder)
{
    std::istringstream text("[S]\nb=2\na=first\nc=3\na=second\n");
    SectionReader reader(text);
    ASSERT_TRUE(reader.NextSection());
    // Entries come back sorted by key: b was read first yet follows both a entries. Equal keys
    // keep reading order, and Find returns the earliest.
    EXPECT_EQ(EntriesOf(reader), (Entries{{"a", "first"}, {"a", "second"}, {"b", "2"}, {"c", "3"}}));
    ASSERT_NE(reader.Find("a"), nullptr);
    EXPECT_EQ(*reader.Find("a"), "first");
    EXPECT_EQ(reader.Find("A"), nullptr);
}

TEST(SectionReader, AFailedStreamReadsNothing)
{
    std::istringstream text("[Node]\nname=x\n");
    text.setstate(std::ios::failbit);
    SectionReader reader(text);
    // A failed stream is not an ended one, so a false NextSection alone does not prove the end was
    // reached.
    EXPECT_FALSE(reader.AtEnd());
    EXPECT_FALSE(reader.NextSection());
    EXPECT_EQ(reader.Find("name"), nullptr);

    std::istringstream empty("");
    SectionReader none(empty);
    EXPECT_FALSE(none.NextSection());
}

TEST(SectionReader, LongValuesComeBackWhole)
{
    std::string path = "path=";
    // Each pass adds 7 characters to the initial 5, ending at 5003; the final digit makes the
    // value 4999 long.
    while (path.size() < 5000)
        path += "-12,34,";
    path += "5";
    std::istringstream text("[ZoneLine]\n" + path + "\nend=(1, 2)\n");
    SectionReader reader(text);
    ASSERT_TRUE(reader.NextSection());
    ASSERT_NE(reader.Find("path"), nullptr);
    EXPECT_EQ(*reader.Find("path"), path.substr(5));
    EXPECT_EQ(*reader.Find("end"), "(1, 2)");
}

TEST(BuilderText, TrimNumbersAndNames)
{
    std::string s = "  \ta b\t  ";
    Trim(s);
    EXPECT_EQ(s, "\ta b\t");
    s = "xxabxx";
    TrimLeft(s, 'x');
    EXPECT_EQ(s, "abxx");
    TrimRight(s, 'x');
    EXPECT_EQ(s, "ab");
    s = "    ";
    Trim(s);
    EXPECT_EQ(s, "");
    EXPECT_EQ(IntToText(-5), "-5");
    // Written as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");

    // The prefix may stand on either side; what follows it must match exactly, including case.
    const std::string prefix = "_0123ABCD_0123_4567_89AB_0123456789AB";
    EXPECT_TRUE(NameMatchesNode("Vco_1", "Vco_1"));
    EXPECT_TRUE(NameMatchesNode("Vco_1", prefix + "Vco_1"));
    EXPECT_TRUE(NameMatchesNode(prefix + "Vco_1", "Vco_1"));
    EXPECT_FALSE(NameMatchesNode("Vco_1", prefix + "vco_1"));
    EXPECT_FALSE(NameMatchesNode("Vco_1", "Vco_10"));
}
