// The rich text view: the document a text becomes (header, markup subset,
// escapes) and what the text view then shows, on the headless main window.
#include "toolkit/kyt_richedit_text.h"
#include "platform/ui/text_view.h"
#include "views_support.h"

namespace {

// The header's eight lines as the original writer put them, with our three
// changes: the code-page word \mac becomes \ansi, the writer-version words go,
// and the font is the bundled one.
std::string ExpectedHeader()
{
    const char* lines[] = {
        "{\\rtf1\\mac\\ansicpg10000\\cocoartf824\\cocoasubrtf420",
        "{\\fonttbl\\f0\\fswiss\\fcharset77 Helvetica Neue;",
        "}",
        "{\\colortbl;\\red255\\green255\\blue255;}",
        "\\margl1440\\margr1440\\vieww9000\\viewh8400\\viewkind0",
        ("\\pard\\tx566\\tx1133\\tx1700\\tx2267\\tx2834\\tx3401\\tx3968\\tx4535\\tx5102\\tx5669\\tx6236\\tx6803\\li120"
         "\\ql\\qnatural\\pardirnatural"),  // one line of the header
        "",
        " \\f0 ",
    };
    std::string h;
    for (const char* line : lines)
        h += std::string(line) + "\n";
    EXPECT_EQ(h.size(), 317u);
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = h.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        h.replace(at, from.size(), to);
    };
    replace("\\mac", "\\ansi");
    replace("\\cocoartf824\\cocoasubrtf420", "");
    replace("Helvetica Neue", "DejaVu Sans");
    return h;
}

class RicheditTest : public ViewsTest {
protected:
    KytRicheditText* MakeText(const char* text, int w = 200, int h = 120)
    {
        auto* v = new KytRicheditText;
        views.emplace_back(v);
        const KytPoint at(10, 10);
        const KytSize size(w, h);
        EXPECT_TRUE(v->Create(window.get(), &at, &size, 4, text));
        return v;
    }
    static std::vector<RtfRun> Runs(KytRicheditText* v) { return HITextViewGetRuns(v->GetTextView()); }
};

RtfRun Plain(const std::string& t) { return RtfRun{t, false, false}; }
RtfRun Bold(const std::string& t) { return RtfRun{t, true, false}; }

}  // namespace

TEST(RicheditDocument, HeaderMarkupAndCharacters)
{
    const std::string h = ExpectedHeader();
    EXPECT_EQ(KytRicheditText::kHeader, h);
    const struct {
        const char* text;
        const char* body;
    } cases[] = {
        {"{{\\b Name} \\par Text}", "{\\b Name\\b0  \\\n Text}"},
        {"Text  \n\n \t\r", "Text"},
        {"{\\i it} and {\\b b}", "\\i it\\i0  and \\b b\\b0 "},
        {"open {\\b to the end", "open \\b to the end"},
        {"{\\b a\\}b} c", "\\b a\\}b\\b0  c"},  // an escaped brace does not end the bold
        {"C:\\\\par", "C:\\\\par"},               // nor is an escaped backslash the start of \par
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\\u233? \\u-10179?\\u-8704?"},
        {"bad \xFF byte", "bad ? byte"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KytRicheditText::MakeDocument(c.text), h + c.body + "}") << c.text;
}

TEST_F(RicheditTest, ShowsTheWholeTextStyledAndScrolledToTheTop)
{
    KytRicheditText* v = MakeText("{{\\b Name} \\par Text}");
    EXPECT_STREQ(v->GetName(), "{{\\b Name} \\par Text}");
    EXPECT_EQ(v->GetValue(), 0);
    ASSERT_NE(v->GetTextView(), nullptr);
    ASSERT_NE(v->GetAlternateView(), nullptr);
    EXPECT_EQ(HIViewGetSuperview(v->GetTextView()), v->GetAlternateView());
    // The header's own leading space, the bold name, then the line break and " Text".
    EXPECT_EQ(Runs(v), (std::vector<RtfRun>{Plain(" "), Bold("Name"), Plain(" \n Text")}));

    std::string longText;
    for (int i = 0; i < 60; ++i)
        longText += "line " + std::to_string(i) + " \\par ";
    longText += std::string(100, 'x');  // past the 255 bytes a name keeps
    v->SetName(longText.c_str());
    EXPECT_EQ(std::strlen(v->GetName()), 255u);
    const std::string shown = RtfPlainText(Runs(v));
    EXPECT_NE(shown.find("line 59"), std::string::npos);
    EXPECT_EQ(shown.substr(shown.size() - 100), std::string(100, 'x'));

    ControlRef bar = HIScrollViewGetVerticalBar(v->GetAlternateView());
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(GetControl32BitMaximum(bar), 0);
    SetControl32BitValue(bar, 50);
    v->SetName("short");
    EXPECT_EQ(HIScrollViewGetScrollTop(v->GetAlternateView()), 0);
    EXPECT_EQ(GetControl32BitMaximum(bar), 0);
}

TEST_F(RicheditTest, TitledTextEscapesEveryCharacterOfTitleAndText)
{
    KytRicheditText* v = MakeText("");
    KytRicheditText::SetTitledText(v, "A\\B {x}", "line1\nline2");
    EXPECT_STREQ(v->GetName(), "{{\\b A\\\\B \\{x\\} } \\par line1 \\par line2 \\par} ");
    EXPECT_EQ(Runs(v), (std::vector<RtfRun>{Plain(" "), Bold("A\\B {x} "), Plain(" \n line1 \n line2 \n")}));

    KytRicheditText::SetTitledText(v, "", "a{b\\par");
    EXPECT_STREQ(v->GetName(), "a\\{b\\\\par");
    EXPECT_EQ(Runs(v), (std::vector<RtfRun>{Plain(" a{b\\par")}));
    KytRicheditText::SetTitledText(nullptr, "t", "x");  // no view: nothing
}

TEST_F(RicheditTest, DetachReleasesTheTextView)
{
    KytRicheditText* v = MakeText("x");
    v->Detach();
    EXPECT_EQ(v->GetTextView(), nullptr);
    v->SetName("y");  // no text view: stored only
    EXPECT_STREQ(v->GetName(), "y");
    views.pop_back();
}
