// The rich text view's documents read by an outside RTF reader (unrtf): the
// title, the text and every escaped brace and backslash come out once.
#include "toolkit/kyt_richedit_text.h"
#include "tests/framework/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// unrtf's text output without its "###" comment lines and its rule line.
std::string Unrtf(TempHome& home, const std::string& document)
{
    const std::string file = home.root + "/doc.rtf";
    TempHome::Write(file, document);
    int status = -1;
    const std::string out = TempHome::Run("unrtf --text '" + file + "' 2>/dev/null | grep -v '^###' | grep -v '^---'",
                                          &status);
    return out;
}

}  // namespace

TEST(RicheditUnrtf, AnOutsideReaderSeesTheTextOnce)
{
    TempHome home;
    const std::string help = Unrtf(home, KytRicheditText::MakeDocument("{{\\b Name} \\par Text}"));
    EXPECT_NE(help.find("Name"), std::string::npos) << help;
    EXPECT_NE(help.find("Text"), std::string::npos) << help;
    EXPECT_LT(help.find("Name"), help.find("Text"));

    // What SetTitledText makes of a title and a text with backslashes, braces and a line feed.
    const std::string titled = Unrtf(home, KytRicheditText::MakeDocument(
                                               "{{\\b T\\\\itle } \\par a\\{b\\}c \\par d \\par} "));
    EXPECT_NE(titled.find("T\\itle"), std::string::npos) << titled;
    EXPECT_NE(titled.find("a{b}c"), std::string::npos) << titled;
    EXPECT_NE(titled.find("d"), std::string::npos) << titled;
    EXPECT_EQ(std::count(titled.begin(), titled.end(), '\\'), 1) << titled;
    EXPECT_EQ(std::count(titled.begin(), titled.end(), '{'), 1) << titled;
    EXPECT_EQ(std::count(titled.begin(), titled.end(), '}'), 1) << titled;
}
