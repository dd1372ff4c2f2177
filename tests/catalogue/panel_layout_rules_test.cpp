// Panel-layout texts set on a module type: which texts leave a parsed
// layout, and what it holds, for the format's edge cases. The type keeps
// every non-empty text, parsed or not.
#include "modules/panel_text.h"
#include "synth/type_repository.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// "width W drop D seq K songs S" then per control line
// "; kind x,y min..max #index <sprite> [item]...".
std::string describe(const t_panel_layout& layout)
{
    std::ostringstream s;
    // A layout without file drop prints -1 whatever fileDropValue holds; "ACCEPT_FILE_DROP 4"
    // prints "drop 4".
    s << "width " << layout.width << " drop " << (layout.acceptsFileDrop ? layout.fileDropValue : -1) << " seq "
      << layout.sequencerKind << " songs " << (layout.withSongs ? 1 : 0);
    for (const t_panel_widget& w : layout.widgets) {
        s << "; " << w.code << ' ' << w.x << ',' << w.y << ' ' << w.rangeMin << ".." << w.rangeMax << " #"
          << w.parameterIndex << " <" << w.name << ">";
        // Each item gets its own brackets, so one empty item prints " []" and no items print
        // nothing. The row with the trailing comma depends on that difference.
        for (const std::string& item : w.items)
            s << " [" << item << ']';
    }
    return s.str();
}

struct Case {
    const char* what;
    const char* text;
    const char* layout;   // null: the type keeps the text without a parsed layout
};

// The five numbers of a control line are x, y, minimum, maximum and parameter index; what follows
// them becomes items. "SWITCH 5, 54, 0, 3, 1" thus prints as "31 5,54 0..3 #1 <>". A line cut off
// by the end of the text is dropped and the lines before it stay, whereas an unknown keyword, a #
// inside a line or a carriage return leaves no layout at all. A width that is missing, zero or
// negative does the same.
const Case kCases[] = {
    {"switch, red light and a label word", "WIDTH 58\nSWITCH 5, 54, 0, 3, 1\nLED 20, 41, 0, 1, 2, red\nWORD 7, 44, 0, 127, 0, on\n",
     "width 58 drop -1 seq 0 songs 0; 31 5,54 0..3 #1 <>; 27 20,41 0..1 #2 <> [red]; 96 7,44 0..127 #0 <> [on]"},
    {"negative y and one empty item", "WIDTH 140\nGREEN_SQUARE_2004 129, -9, 0, 2, 5,\n",
     "width 140 drop -1 seq 0 songs 0; 28 129,-9 0..2 #5 <> []"},
    {"2004 knob and plain knob", "WIDTH 94\nMEDIUM_BLUE_KNOB_2004 14, 6, 0, 127, 5\nMEDIUM_BLUE_KNOB 14, 6, 0, 127, 5\n",
     "width 94 drop -1 seq 0 songs 0; 4 14,6 0..127 #5 <>; 3 14,6 0..127 #5 <>"},
    {"knob with and without the centre item", "WIDTH 60\nSMALL_BLACK_KNOB 1, 2, 0, 127, 3, 1\nSMALL_BLACK_KNOB 1, 2, 0, 127, 3\n",
     "width 60 drop -1 seq 0 songs 0; 5 1,2 0..127 #3 <> [1]; 5 1,2 0..127 #3 <>"},
    {"blanks, tabs, blanks before commas, plus signs", "WIDTH  +60\nSWITCH \t 5 ,\t54 , +0,  3 ,1\n",
     "width 60 drop -1 seq 0 songs 0; 31 5,54 0..3 #1 <>"},
    {"a line continued after a number", "WIDTH 60\nSWITCH 5, 54\n, 0, 3, 1\n",
     "width 60 drop -1 seq 0 songs 0; 31 5,54 0..3 #1 <>"},
    {"comment line between control lines", "WIDTH 60\nSWITCH 5, 54, 0, 3, 1\n# a comment, 1, 2\nSWITCH 6, 55, 0, 3, 2\n",
     "width 60 drop -1 seq 0 songs 0; 31 5,54 0..3 #1 <>; 31 6,55 0..3 #2 <>"},
    {"a # in the middle of a control line", "WIDTH 60\nSWITCH 5, 54, # 0, 3, 1\n", nullptr},
    {"last line without a line feed", "WIDTH 60\nSWITCH 5, 54, 0, 3, 1\nLED 20, 41, 0, 1, 2, red",
     "width 60 drop -1 seq 0 songs 0; 31 5,54 0..3 #1 <>; 27 20,41 0..1 #2 <> [red]"},
    {"text ending after the third number", "WIDTH 60\nSWITCH 5, 54, 0, 3, 1\nLED 20, 41, 0",
     "width 60 drop -1 seq 0 songs 0; 31 5,54 0..3 #1 <>"},
    {"quoted item keeps its blanks", "WIDTH 60\nSMALL_LCD_TEXT_SELECTOR 1, 2, 0, 2, 7, \" a  b \", 3\n",
     "width 60 drop -1 seq 0 songs 0; 21 1,2 0..2 #7 <> [ a  b ] [3]"},
    {"file drop", "WIDTH 60\nACCEPT_FILE_DROP 4\nSWITCH 5, 54, 0, 3, 1\n",
     "width 60 drop 4 seq 0 songs 0; 31 5,54 0..3 #1 <>"},
    {"no width", "SWITCH 5, 54, 0, 3, 1\n", nullptr},
    {"width 0", "WIDTH 0\nSWITCH 5, 54, 0, 3, 1\n", nullptr},
    {"negative width", "WIDTH -4\nSWITCH 5, 54, 0, 3, 1\n", nullptr},
    {"no control line", "WIDTH 60\n# only a comment\n", nullptr},
    {"unknown keyword", "WIDTH 60\nSWITCHES 5, 54, 0, 3, 1\n", nullptr},
    {"carriage return", "WIDTH 60\r\nSWITCH 5, 54, 0, 3, 1\n", nullptr},
};

// Sequencer kind words: kind and with-songs.
struct SequencerCase {
    const char* word;
    int kind;
    bool songs;
};

// The ending "_with_songs" sets the flag and leaves the kind as it is: "dual_gate" and
// "dual_gate_with_songs" are both 1. The last row is a word that matches none of the others; it
// gives kind 0, the value a layout without a sequencer line has too, and the layout is still
// parsed.
const SequencerCase kSequencerWords[] = {
    {"dual_gate", 1, false},
    {"single_gate", 2, false},
    {"control_voltage", 3, false},
    {"dual_gate_with_songs", 1, true},
    {"single_gate_with_songs", 2, true},
    {"control_voltage_with_songs", 3, true},
    {"full_blown_single_gate_control_voltage_with_songs", 4, true},
    {"drum_machine", 0, false},
};

// The repository must be declared before the type, since members are initialised in order of
// declaration and the type is created out of it. Each test gets a new fixture, so no layout
// carries over from one test to the next.
struct LayoutRules : ::testing::Test {
    CTypeRepository repository;
    CModuleType* type = repository.GetCategory("Test")->CreateModuleType("t");
};

}  // namespace

TEST_F(LayoutRules, EdgeCasesThroughTheModuleType)
{
    // All cases go through the same type, so each text replaces the one before. A row that expects
    // no layout also shows that the previous row's layout is gone.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        type->SetPanelLayout(c.text);
        ASSERT_NE(type->GetPanelLayout(), nullptr);
        EXPECT_STREQ(type->GetPanelLayout(), c.text);   // the text is kept either way
        const t_panel_layout* layout = type->GetParsedLayout();
        if (!c.layout) {
            // The message is built only when the check fails, which means the pointer is not null
            // by the time it is dereferenced.
            EXPECT_EQ(layout, nullptr) << describe(*layout);
            continue;
        }
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(describe(*layout), c.layout);
    }
}

TEST_F(LayoutRules, SequencerKindWords)
{
    for (const SequencerCase& c : kSequencerWords) {
        SCOPED_TRACE(c.word);
        // The SWITCH line is needed because a text without a control line leaves no parsed layout.
        // The joined string ends with this statement, while the layout is read after it.
        type->SetPanelLayout(("WIDTH 400\nIS_A_SEQUENCER_OF_TYPE " + std::string(c.word) + "\nSWITCH 5, 54, 0, 3, 1\n").c_str());
        const t_panel_layout* layout = type->GetParsedLayout();
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->sequencerKind, c.kind);
        EXPECT_EQ(layout->withSongs, c.songs);
    }
}

TEST_F(LayoutRules, EmptyOrNullTextClearsTextAndLayout)
{
    // A valid layout is set first so that clearing has something to remove. It is set again before
    // the null case, which would otherwise start from an already cleared type.
    type->SetPanelLayout("WIDTH 58\nSWITCH 5, 54, 0, 3, 1\n");
    ASSERT_NE(type->GetParsedLayout(), nullptr);
    type->SetPanelLayout("");
    EXPECT_EQ(type->GetPanelLayout(), nullptr);
    EXPECT_EQ(type->GetParsedLayout(), nullptr);
    type->SetPanelLayout("WIDTH 58\nSWITCH 5, 54, 0, 3, 1\n");
    type->SetPanelLayout(nullptr);
    EXPECT_EQ(type->GetPanelLayout(), nullptr);
    EXPECT_EQ(type->GetParsedLayout(), nullptr);
}

TEST(PanelText, HoldsTheLongestLayoutAndNeverHandsOverACutOne)
{
    // A text of exactly the capacity is handed over whole.
    CPanelText panel;
    panel.Width(100);   // "WIDTH 100\n"
    // Length of one written line: the keyword padded to 20 characters (6 + 14), one blank, then 15
    // characters of numbers with the line feed, 36 in all. The width line before it accounts for
    // the starting length of 10.
    const size_t line = std::string("SWITCH").size() + 14 + 1 + std::string("5, 54, 0, 3, 1\n").size();
    size_t length = 10;
    // Adds lines as long as a whole one still fits, so fewer than 36 characters are left at the
    // end. If the real line length differed from the computed one, the size check below would
    // fail.
    while (length + line <= CPanelText::kCapacity) {
        panel.Line("SWITCH", 5, 54, 0, 3, 1);
        length += line;
    }
    ASSERT_FALSE(panel.Overflowed());
    ASSERT_NE(panel.Text(), nullptr);
    EXPECT_EQ(std::string(panel.Text()).size(), length);
    // Guards against a loop that stops early: with lengths of 10 + 36n, it takes at least 1388
    // lines, or 49978 characters, to pass.
    EXPECT_GT(length, 49950u);

    // One line more does not fit: the text is not handed over, and a debug
    // build stops.
    const int overflows = CPanelText::Overflows();
    panel.Line("SWITCH", 5, 54, 0, 3, 1);
    EXPECT_TRUE(panel.Overflowed());
    EXPECT_EQ(CPanelText::Overflows(), overflows + 1);
    // In a debug build the statement runs in a child process that must die with "overflowed" in
    // its output. In a release build it simply runs, and the inner check wants a null text.
    EXPECT_DEBUG_DEATH(EXPECT_EQ(panel.Text(), nullptr), "overflowed");
    panel.Clear();
    EXPECT_FALSE(panel.Overflowed());
}
