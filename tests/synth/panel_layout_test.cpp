/*
 * Feeds short panel texts to panel_layout_scan and checks its return value and the t_panel_layout
 * record it fills. Describe flattens a record into one string, so a test compares width, drop
 * value, sequencer and widgets in a single step. A table of texts covers the grammar, and a second
 * list, parsed from a string, pairs keywords with widget codes. The remaining tests cover the
 * reported error position, reuse of one record for two scans, and the accessor functions.
 */
#include "synth/panel_layout.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// One line per layout: "width W[ drop V][ seq K[+songs]]", then for each widget
// "; code x,y min..max #index[ <name>][ [item]...]". Also checks the counts.
std::string Describe(const t_panel_layout& layout)
{
    std::ostringstream s;
    s << "width " << layout.width;
    // The drop value is printed only with its flag, so "drop 7" in an expected string checks both
    // fields, while a value stored without the flag goes unnoticed.
    if (layout.acceptsFileDrop)
        s << " drop " << layout.fileDropValue;
    // Either field is enough to print this part. A record with kind 0 and a leftover songs flag
    // prints "seq 0+songs" and fails the comparison instead of passing as a layout without a
    // sequencer.
    if (layout.sequencerKind != 0 || layout.withSongs)
        s << " seq " << layout.sequencerKind << (layout.withSongs ? "+songs" : "");
    // EXPECT is needed here, because the ASSERT macros return without a value and do not compile
    // in a function that returns a string. A wrong count marks the calling test as failed and the
    // description is still built.
    EXPECT_EQ(layout.widgetCount, static_cast<int>(layout.widgets.size()));
    // Widgets are printed in stored order, so the expected strings also fix that order to the
    // order of the lines in the text.
    for (const t_panel_widget& w : layout.widgets) {
        s << "; " << w.code << ' ' << w.x << ',' << w.y << ' ' << w.rangeMin << ".." << w.rangeMax << " #"
          << w.parameterIndex;
        if (!w.name.empty())
            s << " <" << w.name << '>';
        if (!w.items.empty())
            s << ' ';
        // The brackets make empty items and inner blanks visible. In the table, "2, 5," ends in a
        // comma and gives one empty item, printed as "[]", whereas a line that stops after its
        // fifth number prints no brackets.
        for (const std::string& item : w.items)
            s << '[' << item << ']';
        EXPECT_EQ(w.itemCount, static_cast<int>(w.items.size()));
    }
    return s.str();
}

// One text with its expected outcome. The accepted cases carry a layout string and the rejected
// ones carry nullptr, which skips the comparison of the record.
struct ScanCase {
    const char* what;
    // A std::string rather than a char pointer, because the length is part of the case: the NUL
    // byte text is built with an explicit length of 10, nine characters of "WIDTH 94\n" plus the
    // NUL, which a plain literal would lose.
    std::string text;
    // 0 for an accepted text, 2 for a rejected one.
    int result;
    const char* layout;  // Describe() of the record, checked when the scan is accepted
};

// Some neighbouring cases differ by one detail and mark where a rule ends. A newline may stand
// after a number ("13, 4\n, 0") but not after a comma ("13, 4,\n 0"). At the end of the text a
// widget with all five numbers is kept, one with three is dropped while the scan still returns 0,
// and a WIDTH value is rejected. A label has no range of its own: after a knob with 0, 127 it
// shows 0..127, yet its position is 0,0 and its index -1.
const ScanCase kScanCases[] = {
    {"width and one knob", "WIDTH 94\nMEDIUM_BLUE_KNOB    14,   6, 0, 127, 5           \n", 0,
     "width 94; 3 14,6 0..127 #5"},
    {"2004 knob is its own keyword",
     "WIDTH 94\nMEDIUM_BLUE_KNOB_2004 14, 6, 0, 127, 5\nMEDIUM_BLUE_KNOB 14, 6, 0, 127, 5\n", 0,
     "width 94; 4 14,6 0..127 #5; 3 14,6 0..127 #5"},
    {"named sprite knob", "WIDTH 60\nKNOB mysprite 10, 20, 0, 127, 4\n", 0, "width 60; 123 10,20 0..127 #4 <mysprite>"},
    {"keyword with a tab, then many blanks", "WIDTH\t  94\nKNOB\tname\n10, 20, 0, 127, 4\n", 0,
     "width 94; 123 10,20 0..127 #4 <name>"},
    {"catalogue lines",
     "WIDTH 94\n"
     "SMALL_BLACK_KNOB     7,  95, 0, 127, 3, 1        \n"
     "WORD                   1,  68, 0, 127,  0, gate                \n"
     "GREEN_SQUARE_2004      129,  -9, 0,     2, 5,        \n"
     "SMALL_LCD_TEXT_SELECTOR  17,  16,  0, 998, 2, \"1/41/2  1\", 3 \n"
     "ACCEPT_FILE_DROP                          7                       \n"
     "IS_A_SEQUENCER_OF_TYPE full_blown_single_gate_control_voltage_with_songs\n",
     0,
     "width 94 drop 7 seq 4+songs; 5 7,95 0..127 #3 [1]; 96 1,68 0..127 #0 [gate]; 28 129,-9 0..2 #5 []; "
     "21 17,16 0..998 #2 [1/41/2  1][3]"},
    {"every item form", "WIDTH 9\nTEXT 1, 2, 0, 0, 0, +12, #, word-x, \"q t\", (, -5,\n", 0,
     "width 9; 52 1,2 0..0 #0 [12][#][word-x][q t][(][-5][]"},
    {"semicolons before x, blanks before commas, signs", "WIDTH 9\nLED ; ;10 , +20 ,0,1 , -2, red\n", 0,
     "width 9; 27 10,20 0..1 #-2 [red]"},
    {"last WIDTH wins; a blank may follow", "WIDTH 9\nWIDTH 120 \nDOT 0, 0, 0, 0, 0\n", 0,
     "width 120; 71 0,0 0..0 #0"},
    {"numbers beyond 32 bits saturate", "WIDTH 99999999999 \nDOT -99999999999, 0, 0, 0, 0\n", 0,
     "width 2147483647; 71 -2147483648,0 0..0 #0"},
    {"name, items and index reset between lines", "WIDTH 9\nKNOB big 1, 2, 3, 4, 5, a\nLED 6, 7, 8, 9, 10\n", 0,
     "width 9; 123 1,2 3..4 #5 <big> [a]; 27 6,7 8..9 #10"},

    // Labels.
    {"label with a doubled quote", "WIDTH 40\nLABEL \"say \"\"hi\"\" now\"\n", 0,
     "width 40; 116 0,0 0..0 #-1 [say \"\"hi\"\" now]"},
    {"label ending in a doubled quote", "WIDTH 40\nLABEL \"a\"\"\"\n", 0, "width 40; 116 0,0 0..0 #-1 [a\"\"]"},
    {"label carries the range of the line before",
     "WIDTH 90\nSMALL_BLACK_KNOB 7, 95, 0, 127, 3\nLABEL volume\n", 0,
     "width 90; 5 7,95 0..127 #3; 116 0,0 0..127 #-1 [volume]"},
    {"styled label", "WIDTH 9\nSTYLED_LABEL bold \"Hi there\", extra\n", 0,
     "width 9; 121 0,0 0..0 #-1 [bold][Hi there][extra]"},
    {"dynamic labels take an index",
     "WIDTH 9\nDYNAMIC_LABEL name, 7\nDYNAMIC_STYLED_LABEL lcd \"x y\", 8, more\n", 0,
     "width 9; 117 0,0 0..0 #7 [name]; 122 0,0 0..0 #8 [lcd][x y][more]"},
    {"label with an unclosed quote", "WIDTH 40\nLABEL \"abc\n", 2, nullptr},

    // Comments.
    {"comments at line starts", "# head\nWIDTH 50\n  % indented\n\t// tab\nLED 1, 2, 0, 1, 3, red\n//\n", 0,
     "width 50; 27 1,2 0..1 #3 [red]"},
    {"comment between the lines of one widget", "WIDTH 57\nSLIDER 13, 4\n# rest below\n , 0, 127, 1\n", 0,
     "width 57; 26 13,4 0..127 #1"},
    {"# after a widget's numbers", "WIDTH 50\nLED 1, 2, 0, 1, 3 # note\n", 2, nullptr},
    {"# after a WIDTH value", "WIDTH 50 # note\n", 2, nullptr},
    {"single slash", "/ not a comment\nWIDTH 50\n", 2, nullptr},
    {"carriage return inside a comment is a 7-bit character", "# note\r\nWIDTH 50\n", 0, "width 50"},

    // Line breaks inside a widget line.
    {"broken after a number", "WIDTH 57\nSLIDER 13, 4\n, 0, 127, 1, 120\n", 0,
     "width 57; 26 13,4 0..127 #1 [120]"},
    {"broken after a comma", "WIDTH 57\nSLIDER 13, 4,\n 0, 127, 1\n", 2, nullptr},

    // End of text.
    {"empty text", "", 0, "width 0"},
    {"last widget without a newline", "WIDTH 57\nSWITCH 1, 2, 0, 1, 6", 0, "width 57; 31 1,2 0..1 #6"},
    {"widget cut off before its items is dropped", "WIDTH 94\nSLIDER 1, 2, 3", 0, "width 94"},
    {"keyword and blank at the end", "WIDTH ", 0, "width 0"},
    {"WIDTH value at the end", "WIDTH 57", 2, nullptr},
    {"ACCEPT_FILE_DROP value at the end", "WIDTH 57\nACCEPT_FILE_DROP 3", 2, nullptr},
    {"sequencer kind at the end", "WIDTH 57\nIS_A_SEQUENCER_OF_TYPE dual_gate", 2, nullptr},

    // Sequencer kinds; the last line wins.
    {"single gate", "WIDTH 9\nIS_A_SEQUENCER_OF_TYPE single_gate\n", 0, "width 9 seq 2"},
    {"dual gate with songs", "WIDTH 9\nIS_A_SEQUENCER_OF_TYPE dual_gate_with_songs\n", 0, "width 9 seq 1+songs"},
    {"single gate with songs, then control voltage",
     "IS_A_SEQUENCER_OF_TYPE single_gate_with_songs\nIS_A_SEQUENCER_OF_TYPE control_voltage\n", 0,
     "width 0 seq 3"},
    {"unknown kind", "WIDTH 9\nIS_A_SEQUENCER_OF_TYPE dual_gate\nIS_A_SEQUENCER_OF_TYPE drums\n", 0, "width 9"},
    {"trailing blank makes the kind unknown", "WIDTH 9\nIS_A_SEQUENCER_OF_TYPE single_gate \n", 0, "width 9"},

    // Rejected texts.
    {"lower-case keyword", "width 94\n", 2, nullptr},
    {"unknown keyword", "WIDTH 94\nMEDIUM_BLUE_KNOB_200 1, 2, 3, 4, 5\n", 2, nullptr},
    {"keyword followed by a newline", "WIDTH\n94\n", 2, nullptr},
    {"keyword at the end", "WIDTH 9\nLED", 2, nullptr},
    {"decimal point in a widget", "WIDTH 94\nMEDIUM_BLUE_KNOB 14.5, 6, 0, 127, 5\n", 2, nullptr},
    {"decimal point in WIDTH", "WIDTH 9.4\n", 2, nullptr},
    {"two items without a comma", "WIDTH 9\nLED 1, 2, 0, 1, 3, red green\n", 2, nullptr},
    {"two glyphs in one item", "WIDTH 9\nLED 1, 2, 0, 1, 3, ((\n", 2, nullptr},
    {"plus without digits", "WIDTH 9\nLED 1, 2, 0, 1, 3, +x\n", 2, nullptr},
    {"comma missing between numbers", "WIDTH 9\nLED 1 2, 0, 1, 3\n", 2, nullptr},
    {"carriage return line end", "WIDTH 94\r\n", 2, nullptr},
    {"byte above 127", "WIDTH 94\n\xC3\xA9", 2, nullptr},
    {"byte above 127 in a comment", "# caf\xC3\xA9\nWIDTH 94\n", 2, nullptr},
    {"NUL byte", std::string("WIDTH 94\n\0", 10), 2, nullptr},
};

TEST(PanelLayoutScan, TextsGiveTheseRecordsOrResults)
{
    for (const ScanCase& c : kScanCases) {
        // Adds the case's description to a failure message, since all cases fail at the same
        // source lines.
        SCOPED_TRACE(c.what);
        // A new record for each case, so nothing left by an earlier text can make a later one
        // pass. Reusing a record has its own test below.
        t_panel_layout layout;
        // ASSERT leaves the whole test at the first wrong result, so the cases after it do not
        // run. A wrong record further down only fails its own case and the loop goes on.
        ASSERT_EQ(panel_layout_scan(c.text.data(), c.text.size(), &layout), c.result);
        if (c.layout) {
            EXPECT_EQ(Describe(layout), c.layout);
        }
    }
}

// Passes the optional fourth argument, which the other tests leave out, and checks the place
// reported for a rejected text.
TEST(PanelLayoutScan, RejectionSaysWhere)
{
    const std::string text = "WIDTH 94\nLED 1, 2 # x\n";
    t_panel_layout layout;
    t_panel_scan_position where;
    ASSERT_EQ(panel_layout_scan(text.data(), text.size(), &layout, &where), kPanelLayoutScanRejected);
    EXPECT_EQ(where.line, 2);
    // Columns count from 1, like lines: in "LED 1, 2 # x" the second number is in column 8, the
    // blank in column 9 and the '#' that stops the scan in column 10.
    EXPECT_EQ(where.column, 10);
}

// Each scan starts afresh: the record is emptied and no range carries over
// from a previous scan's cut-off widget line.
TEST(PanelLayoutScan, EachScanStartsAfresh)
{
    // Ends after four of the five widget numbers, so the scan accepts the text and drops the
    // slider, having already read 3 and 4 as its range.
    const std::string first = "WIDTH 94\nIS_A_SEQUENCER_OF_TYPE dual_gate\nSLIDER 1, 2, 3, 4";
    // A label shows whatever range was read last, which makes it the probe: a range kept from the
    // first scan would print 3..4 instead of 0..0. The lack of a WIDTH line likewise exposes a
    // leftover 94, and a leftover sequencer kind would print "seq 1".
    const std::string second = "LABEL x\n";
    t_panel_layout layout;
    ASSERT_EQ(panel_layout_scan(first.data(), first.size(), &layout), 0);
    ASSERT_EQ(panel_layout_scan(second.data(), second.size(), &layout), 0);
    EXPECT_EQ(Describe(layout), "width 0; 116 0,0 0..0 #-1 [x]");
}

// Builds the shortest useful line for each keyword in the table and expects one widget with the
// listed code. Keywords that begin with another keyword, such as MEDIUM_BLUE_KNOB_2004, must be
// matched whole: stopping at the shorter one would give 3 instead of 4.
TEST(PanelLayoutScan, EveryKeywordHasItsCode)
{
    // Codes and keywords, as the panel-layout format defines them.
    std::istringstream table(
    "1 KEYBOARD 2 BIG_BLACK_KNOB 3 MEDIUM_BLUE_KNOB 4 MEDIUM_BLUE_KNOB_2004 "
    "5 SMALL_BLACK_KNOB 6 SMALL_BLACK_KNOB_2004 7 MINI_BLACK_KNOB 8 DIGITAL_TRANSPARENT_KNOB "
    "9 DIGITAL_PATTERN_KNOB 10 DIGITAL_PATTERN_KNOB_INACTIVE 11 DIGITAL_PLAY_MODE_KNOB 12 DIGITAL_DIGIT_KNOB "
    "13 DIGITAL_LOOP_KNOB 14 DIGITAL_RESTART_KNOB 15 BAR_VERTICAL_BOTTOM_KNOB 16 BAR_VERTICAL_BOTTOM_SLIDE "
    "17 BAR_VERTICAL_CENTER_KNOB 18 BAR_VERTICAL_CENTER_SLIDE 19 PITCH_KNOB 20 SMALL_LCD_TEXT_KNOB "
    "21 SMALL_LCD_TEXT_SELECTOR 22 SMALL_LCD_TEXT_DISPLAY 23 PITCH_SLIDE 24 CHICKEN_HEAD "
    "25 MINI_CHICKEN_HEAD 26 SLIDER 27 LED 28 GREEN_SQUARE_2004 "
    "29 HEART_LED 30 BAR_LED 31 SWITCH 32 DIGIT "
    "33 MINI_ROUNDED_BUTTON 34 REC_ROUNDED_BUTTON 35 PLAY_ROUNDED_BUTTON 36 STOP_ROUNDED_BUTTON "
    "37 LOOP_ROUNDED_BUTTON 38 EJECT_ROUNDED_BUTTON 39 PLAY_LIGHTED_2004 40 STOP_LIGHTED_2004 "
    "41 RECORD_LIGHTED_2004 42 EJECT_LIGHTED_2004 43 MINI_LIGHTED_BUTTON_2004 44 LOW_PLAY_BUTTON "
    "45 LOW_STOP_BUTTON 46 LOW_PLUS_BUTTON 47 LOW_MINUS_BUTTON 48 LOW_UP_BUTTON "
    "49 LOW_DOWN_BUTTON 50 LOW_SLIDE_BUTTON 51 LOW_LOOP_BUTTON 52 TEXT "
    "53 TEXT_DIGITAL 54 TEXT_LCD_MED 55 TEXT_LCD_MED_FAT 56 TEXT_LCD_SMALL "
    "57 SMALL_LCD_DECO3 58 SMALL_LCD_DECO4 59 SMALL_LCD_DECO_TEMPO 60 SEQ_SONG_INFO_DECO "
    "61 SEQ_SONG_EDIT_DECO 62 SEQ_PATTERNS_DECO 63 SEQ_SONGS_DECO 64 SEQ_PLAY_STOP_DECO "
    "65 SEQ_ADD_REM_EVENT_DECO 66 SEQ_SCROLL_DECO 67 SEQ_LOOP_DECO 68 SEQ_CV_DECO "
    "69 SEQ_VERTICAL_SEPARATOR 70 BIG_DOT 71 DOT 72 LIGHT_TICK "
    "73 DARK_TICK 74 MINI_DIGIT 75 DIGITAL_DIGIT 76 DIGITAL_SPACER "
    "77 DIGITAL_COLON 78 SMALL_LCD_DIGIT 79 SELECTOR2 80 SELECTOR3 "
    "81 SELECTOR4 82 SELECTOR5 83 BLUE_SELECTOR4_2004 84 VU_METER "
    "85 VU_METER_2004 86 VU_METER_PEAK_2004 87 WHITE_SQUARE_BUTTON 88 BROWN_SQUARE_BUTTON "
    "89 BLACK_SQUARE_BUTTON 90 CLEAR_SQUARE_BUTTON 91 LUMINOUS_SQUARE_BUTTON 92 LOW_SQUARE_BUTTON "
    "93 CLEAR_RECTANGULAR_BUTTON 94 SEQ_GATE_BUTTON 95 BAR_LOOP_BUTTON 96 WORD "
    "97 SEQ_SONG_EDIT_SCROLL 106 PINK_AREA 107 INTELLIGENT_EJECT_BUTTON 108 GROUP_PATTERN "
    "109 GROUP_SONG 110 GROUP_LEDS_REDUCTION 111 GROUP_LEDS_LEVEL 112 GUITAR_CHORD_FRET_POS "
    "113 GUITAR_CHORD_START 114 GUITAR_CHORD_MIDDLE 115 GUITAR_CHORD_END 116 LABEL "
    "117 DYNAMIC_LABEL 118 TEXT_DROP_DOWN 119 FILE_CHOOSER 120 PLOTTER "
    "121 STYLED_LABEL 122 DYNAMIC_STYLED_LABEL 123 KNOB 124 SPRITE "
    "125 PUSH_BUTTON 126 SELECTOR "
    );
    int count = 0;
    int code;
    std::string keyword;
    // Reads a code and a keyword per turn and stops at the first pair that does not parse, so a
    // slip in the table would end the loop early without an error. The count after the loop
    // catches that.
    while (table >> code >> keyword) {
        SCOPED_TRACE(keyword);
        ++count;
        // Each piece appended below starts with a blank, because a keyword followed directly by a
        // newline is rejected.
        std::string line = keyword;
        std::string expected;
        const std::string head = "; " + std::to_string(code);
        // Labels have no position or range in their text, so those print as zeros, and the index
        // stays -1 unless the keyword is one of the dynamic ones.
        if (keyword == "LABEL") {
            line += " t\n";
            expected = head + " 0,0 0..0 #-1 [t]";
        } else if (keyword == "STYLED_LABEL") {
            // The style comes first and is separated from the text by a blank, not a comma. Both
            // end up as items.
            line += " s t\n";
            expected = head + " 0,0 0..0 #-1 [s][t]";
        } else if (keyword == "DYNAMIC_LABEL") {
            // The number after the comma becomes the parameter index and is not stored as an item.
            line += " t, 5\n";
            expected = head + " 0,0 0..0 #5 [t]";
        } else if (keyword == "DYNAMIC_STYLED_LABEL") {
            line += " s t, 5\n";
            expected = head + " 0,0 0..0 #5 [s][t]";
        } else if (keyword == "KNOB" || keyword == "SPRITE" || keyword == "PUSH_BUTTON" || keyword == "SELECTOR") {
            // These four take a name before the numbers, which is stored apart from the items and
            // printed in angle brackets.
            line += " look 1, 2, 3, 4, 5\n";
            expected = head + " 1,2 3..4 #5 <look>";
        } else {
            // Five different numbers, so two swapped fields would show in the description.
            line += " 1, 2, 3, 4, 5\n";
            expected = head + " 1,2 3..4 #5";
        }
        t_panel_layout layout;
        ASSERT_EQ(panel_layout_scan(line.data(), line.size(), &layout), 0);
        // The line has no WIDTH, hence the width of 0 in front of the widget.
        EXPECT_EQ(Describe(layout), "width 0" + expected);
    }
    // Codes 1 to 97 and 106 to 126, that is 97 + 21 = 118 pairs; 98 to 105 are not in the table.
    // Update this number when a keyword is added.
    EXPECT_EQ(count, 118);
}

TEST(PanelLayoutScan, AccessorsGuardTheirArguments)
{
    const std::string text = "WIDTH 9\nDOT 1, 2, 3, 4, 5\n";
    t_panel_layout layout;
    ASSERT_EQ(panel_layout_scan(text.data(), text.size(), &layout), 0);
    // ASSERT rather than EXPECT, since the next line dereferences the pointer.
    ASSERT_NE(panel_layout_get_widget(&layout, 0), nullptr);
    EXPECT_EQ(panel_layout_get_widget(&layout, 0)->code, 71);
    // The layout holds one widget, so index 1 is the first one past the end.
    EXPECT_EQ(panel_layout_get_widget(&layout, 1), nullptr);
    EXPECT_EQ(panel_layout_get_widget(&layout, -1), nullptr);
    EXPECT_EQ(panel_layout_get_widget(nullptr, 0), nullptr);

    bool withSongs = true;  // untouched while there is no sequencer kind
    EXPECT_EQ(panel_layout_get_sequencer_kind(&layout, &withSongs), 0);
    EXPECT_TRUE(withSongs);
    const std::string sequencer = "IS_A_SEQUENCER_OF_TYPE control_voltage\n";
    // Scans into the same record, which replaces the DOT layout.
    ASSERT_EQ(panel_layout_scan(sequencer.data(), sequencer.size(), &layout), 0);
    EXPECT_EQ(panel_layout_get_sequencer_kind(&layout, &withSongs), 3);
    // The variable was still true from the check above, so false here shows that the call wrote
    // it.
    EXPECT_FALSE(withSongs);
}

}  // namespace
