// Module panels: the controls each layout keyword builds, the label words,
// frames and nesting, what the engine reports back, and the undoable knob
// changes that reach a real instrument synth.
#include "player_view/corv_module.h"

#include "catalogue/module_catalogue.h"
#include "modular/midi_state.h"
#include "modular/module.h"
#include "modular/parameter.h"
#include "player_view/corv_sprite_tables.h"
#include "player_view/corv_sprites.h"
#include "app/corv_command.h"
#include "synth/corv_synth.h"
#include "synth/panel_layout.h"
#include "synth/render_output_bus.h"
#include "synth/type_repository.h"
#include "tests/app/player_support.h"
#include "tests/toolkit/views_support.h"
#include "toolkit/kyt_bmp_knob.h"
#include "toolkit/kyt_bmp_slider.h"
#include "toolkit/kyt_group_controls.h"
#include "toolkit/kyt_string_control.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Reads the run-time type through the reference, so a control held as a plain KytActiveRect still
// gives its own class, such as KytBmpKnob. The pointer must not be null: typeid on a dereferenced
// null pointer throws std::bad_typeid.
std::string ClassOf(const KytActiveRect* view)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*view).name(), nullptr, nullptr, &status);
    // The demangler allocates its result with malloc, so the name is copied into the string before
    // it is freed. On failure the status is not 0 and the mangled name is used instead; freeing
    // the null pointer then does nothing.
    std::string out = status == 0 ? name : typeid(*view).name();
    std::free(name);
    return out;
}

// "CLASS SPRITE id ID at X,Y": the view's own sprite by its number in the
// shared table (-1 for none).
std::string Describe(const KytActiveRect* view)
{
    // The number rather than the pointer goes into the text, so that expected values can be
    // written as plain strings and a mismatch prints both sprites.
    const int sprite = CorvSprites::GetInstance()->FindSpriteNumber(view->GetSprite());
    return ClassOf(view) + " " + std::to_string(sprite) + " id " + std::to_string(view->GetId()) + " at " +
           At(view->GetPosition());
}

// Records what a row hears from the panels placed on it.
class RecordingRow : public KytActiveRect, public CorvPanelRow {
public:
    // The overrides append to one list, so a test can check the order of calls as well as their
    // presence. Tests clear the list after building when they want only what follows.
    void FitToPanels() override { heard.push_back("fit"); }
    void LayoutPanels() override { heard.push_back("layout"); }
    bool IsEffectRow() const override { return effectRow; }
    void SetModifiedLed(int value) override { heard.push_back("led " + std::to_string(value)); }
    void MarkStageModified(CorvModule* stage) override { heard.push_back(std::string("mark ") + stage->GetName()); }
    bool HandleNotification(KytNotification* n) override
    {
        // Keeps the code alone, not the sender or the parameters, and reports the notification as
        // handled.
        heard.push_back("notify " + std::to_string(n->code));
        return true;
    }
    Strings heard;
    // Tests set this before they place a panel, to make the row answer as the master chain's
    // effect row does.
    bool effectRow = false;
};

// Counts how often the preset is marked dirty. Calls that clear the mark leave the count as it is,
// so a test can tell one edit from two and see that none happened.
class DirtDocument : public TestDocument {
public:
    void SetPresetDirty(bool dirty) override { presetDirty += dirty ? 1 : 0; }
    int presetDirty = 0;
};

// Holds a player view and whatever panels a test builds on it. Panels made by Build belong to the
// fixture, their scanned layouts are kept beside them until the fixture itself is destroyed, and
// TearDown takes the views apart from the innermost outwards.
class Panels : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ASSERT_NE(CorvSprites::GetInstance(), nullptr);
        player = std::make_unique<RecordingPlayer>();
        const KytScrollBarInfo range{2000, 200};
        ASSERT_TRUE(player->Create(&app, window.get(), &chain, nullptr, &document, &ui, KytSize(390, 290), &range,
                                   &range, -1, "CorvPlayer", nullptr));
    }
    void TearDown() override
    {
        // Goes backwards because a child panel is built after its parent: with a sub-patch and two
        // modules the second module leaves first and the sub-patch last. The row and the player
        // follow, since they are the parents of these panels.
        for (auto it = panels.rbegin(); it != panels.rend(); ++it)
            (*it)->Detach();
        // The panels are deleted while the row and the player they were placed on still exist.
        panels.clear();
        if (row)
            row->Detach();
        player->Detach();
        player.reset();
        ViewsTest::TearDown();
    }

    // What a test may vary about a panel; the defaults give a framed module panel of full height,
    // directly on the player, with id 7. That id is the module number which turns up in the
    // recorded synth calls.
    struct Options {
        int id = 7;
        int width = 100;
        int height = CorvModule::kPanelHeight;
        int depth = 0;
        bool framed = true;
        bool stage = false;
        // Hands Create a null layout, which is what makes the panel a sub-patch. The text is still
        // scanned, so it has to be valid even though no control comes from it.
        bool subPatch = false;
        const char* type = "test_type";
        // Null stands for the player itself. A row or a sub-patch goes here when the test needs to
        // see what the panel tells its parent.
        KytActiveRect* parent = nullptr;
        CModuleType* moduleType = nullptr;
        bool clearNames = false;  // sprite names the scanner cannot take: empty ones
    };
    // Scans the text into a layout of its own, then creates a panel from it. The WIDTH line is put
    // in front here, so callers pass only the lines under test. Failed expectations do not stop
    // the build: the panel comes back even if the scan or Create went wrong.
    CorvModule* Build(const std::string& text, const Options& o)
    {
        // Each layout is allocated separately, so the pointer given to Create stays valid when the
        // vector grows with later panels.
        layouts.push_back(std::make_unique<t_panel_layout>());
        const std::string full = "WIDTH " + std::to_string(o.width) + "\n" + text;
        EXPECT_EQ(panel_layout_scan(full.data(), full.size(), layouts.back().get()), kPanelLayoutScanDone) << text;
        // The names are emptied after the scan because the text itself cannot express an empty
        // name.
        if (o.clearNames)
            for (t_panel_widget& w : layouts.back()->widgets)
                w.name.clear();
        auto* panel = new CorvModule;
        // Ownership passes to the fixture before Create runs, so a panel whose creation fails is
        // still detached and deleted in TearDown.
        panels.emplace_back(panel);
        const KytPoint at(0, 0);
        EXPECT_TRUE(panel->Create(&app, player.get(), o.parent ? o.parent : player.get(), o.id, "osc", at,
                                  KytSize(o.width, o.height), o.subPatch ? nullptr : layouts.back().get(), nullptr,
                                  o.depth, o.moduleType, o.type, o.framed, o.stage));
        return panel;
    }
    CorvModule* Build(const std::string& text) { return Build(text, Options{}); }
    // The one control a line builds, or null.
    KytActiveRect* One(const std::string& line)
    {
        CorvModule* panel = Build(line + "\n");
        // A line that makes more than one control fails here and also returns null, so the caller
        // does not go on with the wrong control.
        EXPECT_LE(panel->GetControls().Count(), 1) << line;
        return panel->GetControls().Count() == 1 ? panel->GetControls()[0] : nullptr;
    }
    RecordingRow* Row()
    {
        // There is one row per test. It becomes a child of the player and has to be passed as a
        // parent in Options to hear anything.
        row = std::make_unique<RecordingRow>();
        const KytPoint at(0, 0);
        const KytSize size(380, 280);
        row->Create(player.get(), &at, &size, nullptr, nullptr, 500, "row", nullptr);
        return row.get();
    }

    // The application, document, interface and handler are handed to the player as plain pointers.
    // They are declared before it so that they are destroyed after it.
    TestPlx app{nullptr};
    DirtDocument document;
    RecordingParameterSetUI ui;
    TakingHandler chain;
    std::unique_ptr<RecordingPlayer> player;
    std::unique_ptr<RecordingRow> row;
    std::vector<std::unique_ptr<t_panel_layout>> layouts;
    std::vector<std::unique_ptr<CorvModule>> panels;
};

// The frame offset of a framed panel: x + 12, y + 16.
TEST_F(Panels, EachKeywordBuildsItsControlWithItsSprite)
{
    // The numbers on a line are x, y, minimum, maximum and id, followed by the arguments
    // particular to the keyword. LED 35, 9 lands at 35 + 12 = 47 and 9 + 16 = 25. For some
    // keywords the extra argument picks the sprite: LOW_SQUARE_BUTTON gives 89 without one and 96
    // with 8. The purely decorative lines give id -1 whatever their fifth number is.
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"LED 35, 9, 0, 1, 4, red", "KytLed 44 id 4 at 47,25"},
        {"LED 0, 0, 0, 1, 4, green2004", "KytLed 41 id 4 at 12,16"},
        {"HEART_LED 1, 2, 0, 1, 5", "KytLed 43 id 5 at 13,18"},
        {"BIG_BLACK_KNOB 5, 6, 0, 127, 1", "KytBmpKnob 3 id 1 at 17,22"},
        {"BAR_VERTICAL_CENTER_KNOB 5, 6, 0, 127, 1", "KytBmpKnob 17 id 1 at 17,22"},
        {"DIGITAL_PATTERN_KNOB_INACTIVE 0, 0, 0, 15, 2", "KytBmpKnobInactive 11 id 2 at 12,16"},
        {"MINI_CHICKEN_HEAD 0, 0, 0, 3, 2", "KytBmpChickenHead 71 id 2 at 12,16"},
        {"CLEAR_SQUARE_BUTTON 0, 0, 0, 1, 2, E", "KytBmpButton 19 id 2 at 12,16"},
        {"CLEAR_SQUARE_BUTTON 0, 0, 0, 1, 2, B", "KytBmpButton 86 id 2 at 12,16"},
        {"LOW_SQUARE_BUTTON 0, 0, 0, 1, 2", "KytBmpButton 89 id 2 at 12,16"},
        {"LOW_SQUARE_BUTTON 0, 0, 0, 1, 2, 8", "KytBmpButton 96 id 2 at 12,16"},
        {"SEQ_GATE_BUTTON 3, 4, 0, 1, 9", "KytBmpButton 121 id 9 at 15,20"},
        {"SELECTOR4 131, 18, 0, 4, 4", "KytSelector 52 id 4 at 143,34"},
        {"SEQ_SONG_EDIT_SCROLL 0, 0, 0, 9, 3", "KytScroll 126 id 3 at 12,16"},
        {"SEQ_LOOP_DECO 2, 2, 0, 127, 0", "KytInactiveRect 388 id -1 at 14,18"},
        {"DIGITAL_COLON 2, 2, 0, 127, 0", "KytInactiveRect 31 id -1 at 14,18"},
        {"PINK_AREA 0, 0, 0, 127, 0", "KytActiveRectNotify 125 id -1 at 12,16"},
        {"WORD 128, 6, 0, 127, 0, wavetype", "KytInactiveRect 153 id -1 at 140,22"},
    };
    // Each line gets a fresh panel, so a control cannot depend on the one before it. The assertion
    // ends the test at the first line that built nothing, since Describe needs a real view.
    for (const auto& c : cases) {
        KytActiveRect* control = One(c.line);
        ASSERT_NE(control, nullptr) << c.line;
        EXPECT_EQ(Describe(control), c.expected) << c.line;
    }
}

TEST_F(Panels, SizesAndNamesFollowTheLine)
{
    // A slider without argument is 85 long; with one, that long.
    EXPECT_EQ(One("SLIDER 0, 0, 0, 127, 1")->GetSize().height, 85);
    // The sixth number replaces the default length; the range 0 to 127 has no influence on it.
    EXPECT_EQ(One("SLIDER 0, 0, 0, 127, 1, 40")->GetSize().height, 40);
    // A plotter is min by max.
    const KytSize plot = One("PLOTTER 0, 0, 40, 30, 5")->GetSize();
    // Here the third and fourth numbers are pixels, not a range of values: 40 wide and 30 high.
    EXPECT_EQ(plot.width, 40);
    EXPECT_EQ(plot.height, 30);
    // VU meters take their own name.
    EXPECT_STREQ(One("VU_METER_2004 0, 0, 0, 127, 5")->GetName(), "KytVuMeter");
    // A selector's maximum is its sprite's frame count - 1, whatever the line says.
    auto* selector = dynamic_cast<KytControl*>(One("SELECTOR3 0, 0, 0, 99, 5"));
    ASSERT_NE(selector, nullptr);
    // The line asks for 99, but a selector can only show as many positions as its sprite has
    // frames, counted from 0. The expectation is read from the sprite table so that it follows the
    // skin.
    EXPECT_EQ(selector->GetMaxValue(), kCorvSpriteTable[51].frames - 1);
    // The fixed-width texts: characters × the alphabet's cell.
    EXPECT_EQ(One("TEXT_LCD_SMALL 0, 0, 0, 127, 5, abc, 7")->GetSize().width, 42);
    // TEXT measures its glyphs.
    KytSpriteAlphabet* three = CorvSprites::GetInstance()->GetAlphabet(3);
    // The text is proportional, so the width is the sum of the two glyph widths in alphabet 3,
    // taken from the alphabet itself and not written as a fixed number.
    EXPECT_EQ(One("TEXT 0, 0, 0, 127, 5, ab")->GetSize().width, three->GetCharWidth('a') + three->GetCharWidth('b'));
}

TEST_F(Panels, SlidesFileChoosersAndStyledLabelsTakeTheirArguments)
{
    // A slide: knobs from the first id, as many as the second argument says, the third apart.
    KytActiveRect* slide = One("BAR_VERTICAL_CENTER_SLIDE 0, 0, 0, 127, 1, 10, 4, 20");
    // The arguments 10, 4, 20 mean first knob id 10, four knobs, 20 pixels apart. The slide keeps
    // the line's own id 1, separate from the ids 10 to 13 of its knobs.
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(ClassOf(slide), "KytGroupSlide");
    EXPECT_EQ(slide->GetId(), 1);
    ASSERT_EQ(slide->GetChildCount(), 4);
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(slide->GetChild(i)->GetId());
    // Sorted because the test holds the slide to the set of ids, not to the order in which it adds
    // its children.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{10, 11, 12, 13}));
    // A file chooser: its width, then (description, extension) pairs.
    KytActiveRect* chooser = One("FILE_CHOOSER 3, 4, 0, 1, 6, 120, \"MIDI file\", \".mid\"");
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(ClassOf(chooser), "KytFileChooserControl");
    EXPECT_EQ(chooser->GetId(), 6);
    EXPECT_EQ(chooser->GetSize().width, 120);
    EXPECT_EQ(At(chooser->GetPosition()), "15,20");
    // A dynamic styled label: the alphabet, the text, the anchor; its id is the parameter.
    auto* styled = dynamic_cast<KytBmpLabel*>(One("DYNAMIC_STYLED_LABEL CorvaneAlphabet \"Hi\", 8, 40, 50, left"));
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->GetId(), 8);
    EXPECT_EQ(styled->GetText(), "Hi");
    // The position equals the numbers on the line: no frame offset is added, and a left anchor
    // puts the label's left edge on it.
    EXPECT_EQ(At(styled->GetPosition()), "40,50");
}

TEST_F(Panels, KnobLedsComeOnlyWithAnExtraArgument)
{
    // Heights come from the sprite table, so the sums below describe how knob and LED overlap and
    // not the pixel sizes of one skin.
    const int led41 = kCorvSpriteTable[41].height, led123 = kCorvSpriteTable[123].height;
    const int knob7 = kCorvSpriteTable[7].height, knob6 = kCorvSpriteTable[6].height;
    // An LED adds its own height less an overlap of 2, and the 2004 knob gets 3 pixels more. The
    // last case names a sprite that does not exist: the knob and its LED are still made, but the
    // height is left unchecked, which -1 marks.
    const struct {
        const char* line;
        int ledSprite;  // -1: none
        int height;
    } cases[] = {
        {"SMALL_BLACK_KNOB_2004 0, 0, 0, 127, 3, 1", 41, knob7 + led41 - 2 + 3},
        {"SMALL_BLACK_KNOB_2004 0, 0, 0, 127, 3", -1, knob7},
        {"SMALL_BLACK_KNOB 0, 0, 0, 127, 3, 1", 123, knob6 + led123 - 2},
        {"KNOB nosuchsprite 0, 0, 0, 127, 3, 1", 123, -1},
    };
    for (const auto& c : cases) {
        auto* knob = dynamic_cast<KytBmpKnob*>(One(c.line));
        ASSERT_NE(knob, nullptr) << c.line;
        // A knob without an LED is mapped to -1, the value the table uses for none, so one
        // comparison covers both cases.
        const int led = knob->GetLed() ? CorvSprites::GetInstance()->FindSpriteNumber(knob->GetLed()->GetSprite()) : -1;
        EXPECT_EQ(led, c.ledSprite) << c.line;
        if (c.height >= 0) {
            EXPECT_EQ(knob->GetSize().height, c.height) << c.line;
        }
    }
    // An empty name is a different case from an unknown one: nosuchsprite above still yields a
    // knob, while an empty name yields no control at all.
    Options unnamed;
    unnamed.clearNames = true;
    EXPECT_EQ(Build("KNOB big 0, 0, 0, 127, 3\n", unnamed)->GetControls().Count(), 0);  // a KNOB without a name
}

TEST_F(Panels, LabelsAnchorUnderTheControlBeforeThemOrWhereTheLineSays)
{
    CorvModule* panel = Build("SMALL_BLACK_KNOB 10, 20, 0, 127, 3\nLABEL cut\nLABEL \"free\", 30, 40, right\n"
                              "LABEL \"two\", 50, 60\n");
    // The knob and its three labels arrive in the order of the lines, which is what the indices
    // below rely on.
    ASSERT_EQ(panel->GetControls().Count(), 4);
    KytActiveRect* knob = panel->GetControls()[0];
    auto* under = dynamic_cast<KytBmpLabel*>(panel->GetControls()[1]);
    auto* free = dynamic_cast<KytBmpLabel*>(panel->GetControls()[2]);
    auto* two = dynamic_cast<KytBmpLabel*>(panel->GetControls()[3]);
    ASSERT_TRUE(under && free && two);
    // x + w/2, y + h + 2, centred (the anchor is the label's centre).
    const int cx = 22 + knob->GetSize().width / 2, top = 36 + knob->GetSize().height + 2;
    // The knob's line says 10, 20, and the frame offset makes that 22 and 36, the two constants in
    // cx and top. Half the knob's width and its height plus 2 then lead to the anchor under its
    // middle.
    EXPECT_EQ(At(under->GetAnchor()), At(KytPoint(cx, top)));
    EXPECT_EQ(under->GetPosition().x + under->GetSize().width / 2, cx);
    // A label written with LABEL carries no parameter, so it has no id by which an engine message
    // could find it.
    EXPECT_EQ(under->GetId(), -1);
    // Explicit coordinates carry no frame offset; "right" ends at the anchor.
    EXPECT_EQ(At(free->GetAnchor()), "30,40");
    // With right alignment the anchor marks the right edge: the left edge lies at 30 minus the
    // label's width.
    EXPECT_EQ(free->GetPosition().x + free->GetSize().width, 30);
    EXPECT_EQ(two->GetPosition().x, 50);  // two arguments: left-aligned
    // A label first on the panel has nothing to hang under.
    EXPECT_EQ(Build("LABEL alone\n")->GetControls().Count(), 0);
}

TEST_F(Panels, GroupLedsMakeAColumnOrARow)
{
    // The line's maximum gives the number of LEDs, eleven here and not twelve for 0 to 11. The
    // first extra argument is the distance between neighbours, and the second chooses a column
    // (true) or a row (false).
    auto* column = dynamic_cast<KytGroupLeds*>(One("GROUP_LEDS_LEVEL 0, 0, 0, 11, 2, 11, true"));
    auto* row = dynamic_cast<KytGroupLeds*>(One("GROUP_LEDS_REDUCTION 0, 0, 0, 11, 2, 7, false"));
    ASSERT_TRUE(column && row);
    ASSERT_EQ(column->GetChildCount(), 11);
    ASSERT_EQ(row->GetChildCount(), 11);
    std::vector<int> ys, xs;
    for (int i = 0; i < 11; ++i) {
        ys.push_back(column->GetChild(i)->GetPosition().y);
        xs.push_back(row->GetChild(i)->GetPosition().x);
        EXPECT_EQ(column->GetChild(i)->GetPosition().x, column->GetChild(0)->GetPosition().x);
    }
    // Only the spacing is tested, so the positions are sorted first; the LEDs may be numbered from
    // either end.
    std::sort(ys.begin(), ys.end());
    std::sort(xs.begin(), xs.end());
    for (int i = 1; i < 11; ++i) {
        EXPECT_EQ(ys[i] - ys[i - 1], 11);
        EXPECT_EQ(xs[i] - xs[i - 1], 7);
    }
}

// Lines that lack an argument their builder reads, or name no sprite, create
// nothing and are noted once for the type.
TEST_F(Panels, LinesMissingAnArgumentCreateNothingAndAreNotedOncePerType)
{
    // Most of these stop one argument short, for example a slide with two of its three. The purple
    // LED has its argument, but no sprite exists for that colour, and the SPRITE line loses its
    // name through clearNames.
    const char* lines[] = {
        "BAR_VERTICAL_CENTER_SLIDE 0, 0, 0, 127, 1, 10, 4",
        "GROUP_LEDS_LEVEL 0, 0, 0, 11, 2, 11",
        "TEXT_DIGITAL 0, 0, 0, 127, 2, abc",
        "SMALL_LCD_TEXT_SELECTOR 0, 0, 0, 3, 2, \"a b c\"",
        "LABEL \"x\", 5",
        "LED 0, 0, 0, 1, 4",
        "LED 0, 0, 0, 1, 4, purple",
        "GUITAR_CHORD_START 0, 0, 0, 1, 4",
        "SPRITE unnamed 0, 0, 0, 1, 4",
        "FILE_CHOOSER 0, 0, 0, 1, 4, 120, \"MIDI file\"",
        "TEXT_DROP_DOWN 0, 0, 0, 1, 4",
    };
    int n = 0;
    for (const char* line : lines) {
        // Each line gets a type name of its own because notes are kept per type and the list goes
        // on growing across panels. With a shared name, the first line's note would hide the later
        // ones.
        const std::string type = "noted_" + std::to_string(n++);
        Options o;
        o.type = type.c_str();
        o.clearNames = true;
        // A knob first, so that a label has a control to hang under.
        CorvModule* panel = Build(std::string("BIG_DOT 0, 0, 0, 127, 0\n") + line + "\n" + line + "\n", o);
        // The one control is the BIG_DOT; neither copy of the incomplete line may add anything.
        EXPECT_EQ(panel->GetControls().Count(), 1) << line;
        Strings found;
        // Picks the notes that start with this type's name. The comma belongs to the prefix so
        // that noted_1 does not also match noted_10. The part after the colon is dropped, which
        // leaves the wording of the reason free to change.
        for (const std::string& note : CorvPanelBuildNotes())
            if (note.rfind("panel " + type + ",", 0) == 0)
                found.push_back(note.substr(0, note.find(':')));
        // Comparing with a list of one element checks two things together: the repeated line added
        // no second note, and the note points at its first appearance. The number 2 does not count
        // the WIDTH line that Build puts in front.
        EXPECT_EQ(found, Strings{"panel " + type + ", line 2"}) << line;
    }
    // TEXT without an argument creates nothing by design, and is not noted.
    const size_t before = CorvPanelBuildNotes().size();
    EXPECT_EQ(One("TEXT 1, 2, 0, 127, 3"), nullptr);
    EXPECT_EQ(CorvPanelBuildNotes().size(), before);
}

// The place of a word in the file decides its sprite. The first word has sprite 134, and the 228th
// has 134 + 227 = 361. Inserting or removing a word in the middle therefore shifts every later one
// against the sprite table.
TEST_F(Panels, LabelWordsMatchExactlyAgainstTheVocabularyFile)
{
    std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/resources/skin/label_words.txt");
    std::string word;
    int i = 0;
    while (std::getline(file, word)) {
        // Blank lines are passed over without using up a number, so they do not shift the sprites.
        if (!word.empty()) {
            EXPECT_EQ(CorvLabelWordSprite(word.c_str()), 134 + i) << word;
            ++i;
        }
    }
    // Also catches a file that could not be opened: the loop would then not run at all and i would
    // stay 0.
    EXPECT_EQ(i, 228);
    // The match is on the whole word and its case. trig and trig_mode are separate entries, Khz is
    // not khz, and a trailing space is enough to miss. The two long entries are 64 characters
    // each, one of them a known word padded with 61 spaces, so neither length nor padding may lead
    // to a match.
    const struct {
        std::string word;
        int sprite;
    } cases[] = {
        {"khz", 214}, {"Khz", -1},      {"trig_mode", 311}, {"trig", 230},  {"PFP", 305}, {"pfp", -1},
        {"baUzeta", 359}, {"bauzeta", -1}, {"attack ", -1},  {"", -1},      {"gammaref", 361},
        {std::string(64, 'a'), -1},   {"khz" + std::string(61, ' '), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CorvLabelWordSprite(c.word.c_str()), c.sprite) << "'" << c.word << "'";
    // A WORD line shows the word's sprite at its size; without a word, nothing.
    KytActiveRect* khz = One("WORD 0, 0, 0, 127, 0, khz");
    ASSERT_NE(khz, nullptr);
    EXPECT_EQ(Describe(khz), "KytInactiveRect 214 id -1 at 12,16");
    // Sprite 214 is word number 81 of the file, 134 + 80, so the view's width has to be that
    // sprite's.
    EXPECT_EQ(khz->GetSize().width, kCorvSpriteTable[214].width);
    EXPECT_EQ(One("WORD 0, 0, 0, 127, 0"), nullptr);
    EXPECT_EQ(One("WORD 0, 0, 0, 127, 0, Khz"), nullptr);
}

TEST_F(Panels, EveryWordOfTheCatalogueIsInTheVocabulary)
{
    CTypeRepository types;
    register_builtin_module_types(types);
    // Missing words are stored with their type name in front, so a failure names the module whose
    // layout has to be corrected.
    std::set<std::string> words, missing;
    for (CModuleType* type : types.ModuleTypesInOrder()) {
        // Not every module type has a panel; those without a layout have no words to check.
        const t_panel_layout* layout = type->GetParsedLayout();
        if (!layout)
            continue;
        for (const t_panel_widget& w : layout->widgets)
            if (std::strcmp(panel_layout_widget_keyword(w.code), "WORD") == 0 && !w.items.empty()) {
                words.insert(w.items[0]);
                if (CorvLabelWordSprite(w.items[0].c_str()) < 0)
                    missing.insert(type->GetTypeName() + std::string(": ") + w.items[0]);
            }
    }
    EXPECT_EQ(missing, std::set<std::string>{});
    // Guards the check above against passing on an empty catalogue. The number counts distinct
    // words, so it changes when a layout starts using a new word or drops the last use of one.
    EXPECT_EQ(words.size(), 124u);
}

}  // namespace

namespace {

// The frame, Preset Menu and name label by the panel's height and depth.
TEST_F(Panels, FramesFollowHeightAndDepth)
{
    // The Preset Menu sits 18 pixels above the bottom, and 3 more for each level of depth: 160 -
    // 18 = 142 at depth 0 and 142 - 6 = 136 at depth 2. Depth -1 moves it the other way, 170 - 18
    // + 3 = 155. At height 160 the frame sprite is 7 plus the depth, while the heights of 120 and
    // 159 take frame 15 and 119 takes none.
    const struct {
        int height;
        int depth;
        bool stage;
        int frame;      // stretch sprite, -1 none
        int menuSprite;
        int menuY;
        bool label;
        int clampedDepth;
    } cases[] = {
        {160, 0, false, 7, 60, 142, true, 0},
        {160, 1, false, 8, 60, 139, true, 1},
        {160, 3, false, 9, 60, 136, true, 2},     // depth 3 is clamped to 2
        {170, -1, false, -1, 60, 155, true, -1},  // warned, no frame
        {120, 0, true, 15, 61, 102, true, 0},     // a master-chain stage, titled in its strip
        {159, 0, false, 15, 60, 141, true, 0},
        {119, 0, false, -1, 60, 101, true, 0},    // no frame, the Preset Menu stays
    };
    for (const auto& c : cases) {
        Options o;
        o.height = c.height;
        o.depth = c.depth;
        o.stage = c.stage;
        // Only Build runs under the capture, so the text belongs to this one panel.
        testing::internal::CaptureStderr();
        CorvModule* panel = Build("", o);
        const std::string warned = testing::internal::GetCapturedStderr();
        const std::string what = std::to_string(c.height) + "/" + std::to_string(c.depth);
        EXPECT_EQ(panel->GetFrameNumber(), c.frame) << what;
        EXPECT_EQ(panel->GetDepth(), c.clampedDepth) << what;
        // Checked in both directions: a negative depth has to warn, and the depth of 3 has to be
        // clamped without a warning.
        EXPECT_EQ(warned.find("Module nested too deep.") != std::string::npos, c.depth < 0) << what;
        KytBmpButton& menu = panel->GetPresetMenuButton();
        EXPECT_EQ(CorvSprites::GetInstance()->FindSpriteNumber(menu.GetSprite()), c.menuSprite) << what;
        EXPECT_EQ(At(menu.GetPosition()), At(KytPoint(0, c.menuY))) << what;
        EXPECT_EQ(menu.GetId(), CorvModule::kPresetMenuId);
        EXPECT_EQ(panel->GetNameLabel().GetParent() == panel, c.label) << what;
        if (c.label) {
            // The title moves down 2 pixels a level, using the clamped depth: the panel asked for
            // at depth 3 has it at 2 * 2 + 6 = 10.
            EXPECT_EQ(At(panel->GetNameLabel().GetPosition()), At(KytPoint(9, 2 * c.clampedDepth + 6))) << what;
            EXPECT_STREQ(panel->GetNameLabel().GetName(), "osc");
        }
    }
}

TEST_F(Panels, TheDisplayNameLosesItsUniquePrefixAndUnderscores)
{
    // Created by hand because Build gives each panel the name osc. The null layout makes it a
    // sub-patch panel.
    auto* panel = new CorvModule;
    panels.emplace_back(panel);
    const KytPoint at(0, 0);
    ASSERT_TRUE(panel->Create(&app, player.get(), player.get(), 3, "_0123ABCD_0123_4567_89AB_0123456789ABLead_Voice",
                              at, KytSize(100, 160), nullptr, nullptr, 0, nullptr, "Lead_Voice", true, false));
    // The leading underscore and the five groups of hexadecimal digits are removed, and the
    // remaining underscore turns into a space. The type name stays as it was given, underscore
    // included.
    EXPECT_STREQ(panel->GetName(), "Lead Voice");
    EXPECT_STREQ(panel->GetTypeName(), "Lead_Voice");
    // A sub-patch panel: its frame, the Open/Close and Preset Menu buttons, a vertical title.
    EXPECT_EQ(panel->GetFrameNumber(), 5);
    EXPECT_EQ(Describe(&panel->GetOpenCloseButton()), "KytBmpButton 64 id 1002 at 1,2");
    EXPECT_FALSE(panel->GetOpenCloseButton().IsFocusable());
    EXPECT_EQ(Describe(&panel->GetPresetMenuButton()), "KytBmpButton 63 id 1001 at 1,143");
    EXPECT_EQ(At(panel->GetNameLabel().GetPosition()), "0,36");
    // The title runs from y 36 to 36 + 87 = 123, between the Open/Close button at the top and the
    // Preset Menu button at 143.
    EXPECT_EQ(panel->GetNameLabel().GetSize().height, 87);
}

// A two-module sub-patch on a row: adoption, fit, layout, collapse and open.
TEST_F(Panels, ASubPatchAdoptsItsPanelsAndCollapses)
{
    // The row is the sub-patch's parent, so everything the sub-patch passes upwards ends up in its
    // list.
    RecordingRow* parentRow = Row();
    Options sub;
    sub.subPatch = true;
    sub.width = 32;
    sub.id = 20;
    sub.parent = parentRow;
    CorvModule* subPatch = Build("", sub);
    EXPECT_EQ(subPatch->GetNextChildX(), 15);
    // Drops whatever the row heard while the sub-patch was placed, so that the count of fits below
    // belongs to the two children alone.
    parentRow->heard.clear();

    Options child;
    child.parent = subPatch;
    child.depth = 1;
    child.id = 21;
    child.width = 100;
    CorvModule* first = Build("BIG_DOT 0, 0, 0, 127, 0\n", child);
    // Adopted on its code 0: the sub-patch is 32 + 100 - 2 wide, the next child goes at width - 15.
    EXPECT_EQ(subPatch->GetChildPanels().Count(), 1);
    EXPECT_EQ(subPatch->GetSize().width, 130);
    EXPECT_EQ(subPatch->GetNextChildX(), 115);
    child.id = 22;
    child.width = 60;
    CorvModule* second = Build("", child);
    // The width is the child's x plus its width plus a right margin of 15: 15 + 100 + 15 = 130 for
    // the first and 115 + 60 + 15 = 190 with the second.
    EXPECT_EQ(subPatch->GetSize().width, 190);
    EXPECT_EQ(parentRow->heard, (Strings{"fit", "fit"}));  // each adoption fits up to the row

    // Sent directly to the sub-patch as if the first child had asked for a layout. All children
    // are placed again, not just the sender, and the row hears of it once.
    KytNotification layout{first, CorvModule::kNotifyLayout, 0, 0};
    parentRow->heard.clear();
    subPatch->HandleNotification(&layout);
    EXPECT_EQ(At(first->GetPosition()), "15,0");
    EXPECT_EQ(At(second->GetPosition()), "115,0");
    EXPECT_EQ(parentRow->heard, Strings{"layout"});

    // Collapse: a press hides the children, back to the initial width; the release shows sprite 65.
    KytBmpButton& button = subPatch->GetOpenCloseButton();
    parentRow->heard.clear();
    // The third field tells the press, 1, from the release, 0. The same two records serve for
    // closing and for opening, since the panel decides by its own state.
    KytNotification press{&button, kKytNotifyButton, 1, 0}, release{&button, kKytNotifyButton, 0, 0};
    subPatch->HandleNotification(&press);
    EXPECT_FALSE(first->IsVisible());
    EXPECT_FALSE(second->IsVisible());
    EXPECT_EQ(subPatch->GetSize().width, 32);
    // State 2 is collapsed and 0 is open. The state has already changed at the press; the release
    // only brings the button's new sprite.
    EXPECT_EQ(subPatch->GetOpenState(), 2);
    // The row fits itself to the narrower sub-patch before it hears the press.
    EXPECT_EQ(parentRow->heard, (Strings{"fit", "notify 1"}));
    subPatch->HandleNotification(&release);
    EXPECT_EQ(CorvSprites::GetInstance()->FindSpriteNumber(button.GetSprite()), 65);
    // Open again.
    subPatch->HandleNotification(&press);
    subPatch->HandleNotification(&release);
    EXPECT_TRUE(first->IsVisible() && second->IsVisible());
    EXPECT_EQ(subPatch->GetSize().width, 190);
    EXPECT_EQ(subPatch->GetOpenState(), 0);
    EXPECT_EQ(CorvSprites::GetInstance()->FindSpriteNumber(button.GetSprite()), 64);
}

TEST_F(Panels, OnlyPanelsAreAdoptedNotControlsSharingTheirId)
{
    Options sub;
    sub.subPatch = true;
    sub.width = 32;
    CorvModule* subPatch = Build("", sub);
    // The sub-patch's own Open/Close button has id 1002: a panel notifying
    // with that id must not make the button a child panel.
    KytNotification adopt{&subPatch->GetOpenCloseButton(), CorvModule::kNotifyAdopt, 0, 0};
    subPatch->HandleNotification(&adopt);
    EXPECT_EQ(subPatch->GetChildPanels().Count(), 0);
    // The width has to stay as well, because an adoption would have widened the panel by the size
    // of the button.
    EXPECT_EQ(subPatch->GetSize().width, 32);
}

// Master-chain stages mark the performance, other panels the preset.
TEST_F(Panels, AStageMarksThePerformanceNeverThePreset)
{
    RecordingRow* effects = Row();
    // Set before the stage is built, so the row answers as an effect row from the start.
    effects->effectRow = true;
    Options stage;
    stage.height = CorvModule::kStageHeight;
    stage.stage = true;
    stage.parent = effects;
    CorvModule* delay = Build("SMALL_BLACK_KNOB 0, 0, 0, 127, 3\n", stage);
    // Leaves only what SetModified itself tells the row.
    effects->heard.clear();
    delay->SetModified(true);
    EXPECT_TRUE(app.IsPerformanceDirty());
    EXPECT_EQ(document.presetDirty, 0);
    // The row's LED is lit first, then the stage is marked under its display name.
    EXPECT_EQ(effects->heard, (Strings{"led 1", "mark osc"}));

    CorvModule* osc = Build("SMALL_BLACK_KNOB 0, 0, 0, 127, 3\n");
    // The stage has set the flag, so it is cleared here; otherwise the last expectation could not
    // tell whether the ordinary panel had touched it.
    app.SetPerformanceDirty(false);
    osc->SetModified(true);
    EXPECT_EQ(document.presetDirty, 1);
    EXPECT_FALSE(app.IsPerformanceDirty());
}

}  // namespace

namespace {

// Records begin, end and the texts posted towards the synth (freed as the
// module that receives them would, or refused as a full queue would).
class EditRecordingUI : public RecordingParameterSetUI {
public:
    void BeginParameterEdit(const ParameterKey& key) override { sent.push_back("begin " + Key(key)); }
    void EndParameterEdit(const ParameterKey& key) override { sent.push_back("end " + Key(key)); }
    bool SendToSynth(const t_message& m) override
    {
        // The message carries a heap-allocated string. Returning true means that this side has
        // taken it over and deletes it; returning false leaves it with the sender, who then has to
        // free it.
        auto* text = static_cast<std::string*>(m.value.p);
        // Recorded before the queue is tested, so refused texts appear in the list too. The low
        // byte of the extra field is the mark that says the receiver owns the text.
        sent.push_back("text " + std::to_string(m.kind) + " " + std::to_string(m.module) + " " +
                       std::to_string(m.index) + " " + *text + " owned " + std::to_string(m.extra.i & 0xFF));
        if (queueFull)
            return false;
        delete text;
        return true;
    }
    static std::string Key(const ParameterKey& k) { return std::to_string(k.module) + " " + std::to_string(k.parameter); }
    bool queueFull = false;
};

// Keeps what a panel posts to its observers, with a prefix that tells a bare number from a display
// text. Other message types are ignored.
class PanelValues : public KytObserver {
public:
    void Update(KytMsg* msg) override
    {
        if (auto* v = dynamic_cast<CorvControlValueMsg*>(msg))
            heard.push_back("value " + std::to_string(v->value));
        else if (auto* t = dynamic_cast<CorvControlStringValueMsg*>(msg))
            heard.push_back(std::string("text ") + t->text);
    }
    Strings heard;
};

// Runs a panel against the recording interface with no synth behind it. The tests play the part of
// the controls: they send the panel the notifications a knob or label would send, then look at the
// calls to the synth, the observers and the undo history.
class PanelEdits : public Panels {
protected:
    void SetUp() override
    {
        Panels::SetUp();
        // The two messages name parameters 3 and 4. They are added before Build so that the names
        // are there when the panel is created; the undo texts show them later.
        type.AddMessage(3, "Cutoff", "");
        type.AddMessage(4, "Resonance", "");
        Options o;
        o.moduleType = &type;
        // Knobs 3 and 4, a text control 5, a dynamic label 6 (a string control, not a control).
        panel = Build("SMALL_BLACK_KNOB 0, 0, 0, 127, 3\nSMALL_BLACK_KNOB 40, 0, 0, 127, 4\n"
                      "TEXT 0, 60, 0, 127, 5, hello\nDYNAMIC_LABEL \"level\", 6, 10, 100\n",
                      o);
        ASSERT_EQ(panel->GetControls().Count(), 4);
        // The indices follow the lines of the layout. Index 2 is the text control, which the tests
        // leave alone.
        cutoff = dynamic_cast<KytControl*>(panel->GetControls()[0]);
        resonance = dynamic_cast<KytControl*>(panel->GetControls()[1]);
        label = dynamic_cast<KytBmpLabel*>(panel->GetControls()[3]);
        ASSERT_TRUE(cutoff && resonance && label);
        panel->Attach(&values);
    }
    void TearDown() override
    {
        // Named with its base class because this takes an observer off the panel, whereas the
        // panel's own Detach removes it from the view. It has to come before Panels::TearDown,
        // which deletes the panel.
        panel->KytSubject::Detach(&values);
        Panels::TearDown();
    }
    void Notify(KytActiveRect* sender, int code, intptr_t a = 0, intptr_t b = 0)
    {
        KytNotification n{sender, code, a, b};
        panel->HandleNotification(&n);
    }
    // A knob moving from before to after as the knob itself reports it.
    void Move(KytControl* knob, int before, int after, bool continuing)
    {
        // The knob holds its new value before the first notification goes out. The change record
        // carries the old value and whether it continues a movement, the settled record the new
        // value; undo needs the former, the synth the latter.
        knob->SetValue(after);
        Notify(knob, kKytNotifyValueChanged, before, continuing ? 1 : 0);
        Notify(knob, kKytNotifyValueSettled, after);
    }
    // Hands over the recorded calls and empties the list, so each expectation sees only what
    // happened since the one before.
    Strings Sent()
    {
        Strings out = ui.sent;
        ui.sent.clear();
        return out;
    }

    // The panel gets a pointer to this type. The panel is deleted in TearDown, while the member
    // still exists.
    CModuleType type{"test_type", nullptr};
    CorvModule* panel = nullptr;
    KytControl* cutoff = nullptr;
    KytControl* resonance = nullptr;
    KytBmpLabel* label = nullptr;
    PanelValues values;
};

TEST_F(PanelEdits, AKnobDragIsOneUndoEntryAndASecondKnobMakesAnother)
{
    // Setting the value directly notifies nobody, so this start position does not show up among
    // the calls to the synth.
    cutoff->SetValue(10);
    Notify(cutoff, kKytNotifyEditBegin);
    // The value at the start of the gesture is kept until its end; -1 means that no gesture is
    // under way.
    EXPECT_EQ(panel->GetEditStartValue(), 10.0f);
    Move(cutoff, 10, 12, false);
    Move(cutoff, 12, 15, true);
    Move(cutoff, 15, 20, true);
    Notify(cutoff, kKytNotifyEditEnd);
    EXPECT_EQ(panel->GetEditStartValue(), -1.0f);
    // Each settled value went to the synth; the observers saw each position (no synth here).
    EXPECT_EQ(Sent(), (Strings{"set 7 3 12", "set 7 3 15", "set 7 3 20"}));
    EXPECT_EQ(values.heard, (Strings{"value 12", "value 15", "value 20"}));
    KytUndoHandler& history = player->GetCurrentUndoHistory();
    std::string text;
    EXPECT_TRUE(history.GetUndoText(text));
    EXPECT_EQ(text, "Undo \u201Cosc\u201D Cutoff");
    // Undo goes back to 10, where the gesture began, and not to 15, the value before the last
    // step. Redo likewise jumps straight to 20.
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(Sent(), Strings{"set 7 3 10"});
    EXPECT_FALSE(history.GetUndoText(text));  // the drag was one entry
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(Sent(), Strings{"set 7 3 20"});

    // A change of another knob in between starts an entry of its own, and so
    // does the first knob's next change.
    Move(resonance, 0, 5, true);
    // This move claims to continue one, yet the latest entry belongs to the other knob, so it
    // cannot be merged. The history now holds Cutoff 10 to 20, Resonance 0 to 5 and Cutoff 20 to
    // 30, and the two undos below walk back through it.
    Move(cutoff, 20, 30, true);
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(history.GetUndoText(text));
    EXPECT_EQ(text, "Undo \u201Cosc\u201D Resonance");
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(history.GetUndoText(text));
    EXPECT_EQ(text, "Undo \u201Cosc\u201D Cutoff");
}

TEST_F(PanelEdits, OutsideAGestureEveryChangeMarksThePresetOnlyWithASynth)
{
    Move(cutoff, 0, 9, false);
    EXPECT_EQ(document.presetDirty, 0);  // no synth: nothing to compare against
    // A view that is not a control posts 0 and sends nothing.
    Notify(label, kKytNotifyValueSettled, 5);
    EXPECT_EQ(values.heard.back(), "value 0");
    // The list holds the knob's call alone, which shows that the label's notification did not
    // reach the synth.
    EXPECT_EQ(Sent(), Strings{"set 7 3 9"});
}

TEST_F(PanelEdits, TextsGoToTheSynthAsOwnedCopies)
{
    EditRecordingUI edits;
    RecordingPlayer view;
    const KytScrollBarInfo range{100, 100};
    // A player whose interface records the texts.
    ASSERT_TRUE(view.Create(&app, window.get(), &chain, nullptr, &document, &edits, KytSize(200, 200), &range, &range,
                            -1, "texts", nullptr));
    // The fixture deletes this panel in TearDown, but its player is a local variable and gone by
    // then. That is why the panel is detached at the end of the test, before the view is.
    auto* p = new CorvModule;
    panels.emplace_back(p);
    const KytPoint at(0, 0);
    layouts.push_back(std::make_unique<t_panel_layout>());
    const std::string text = "WIDTH 50\nDYNAMIC_LABEL \"a\", 6, 10, 10\n";
    panel_layout_scan(text.data(), text.size(), layouts.back().get());
    ASSERT_TRUE(p->Create(&app, &view, &view, 9, "osc", at, KytSize(50, 160), layouts.back().get(), nullptr, 0,
                          nullptr, "t", true, false));
    auto* dynamic = dynamic_cast<KytStringControl*>(p->GetControls()[0]);
    ASSERT_NE(dynamic, nullptr);
    dynamic->SetText("new words");
    KytNotification changed{dynamic, kKytNotifyTextChanged, 0, 0};
    p->HandleNotification(&changed);
    const std::string path = "/tmp/a.wav";
    // The path travels as a pointer in an integer field, so the string has to live until the call
    // returns. The panel makes its own copy for the synth.
    KytNotification chosen{dynamic, CorvModule::kNotifySoundFileChosen, reinterpret_cast<intptr_t>(path.c_str()), 0};
    edits.queueFull = true;  // refused: the copy must not leak
    p->HandleNotification(&chosen);
    KytNotification recording{dynamic, CorvModule::kNotifyRecordFileChosen, 0, 0};
    p->HandleNotification(&recording);
    // The fields are kind 4, module 9 and parameter 6. Since refused texts are recorded as well,
    // the absence of a third entry shows that the record notification sent none.
    EXPECT_EQ(edits.sent, (Strings{"text 4 9 6 new words owned 1", "text 4 9 6 /tmp/a.wav owned 1"}));
    // Three notifications came in, but only two marks were made.
    EXPECT_EQ(document.presetDirty, 2);
    p->Detach();
    view.Detach();
}

// Engine records by kind and target; a kind-3 text is freed on every path
// (the sanitizer build's leak check holds it to that).
TEST_F(PanelEdits, EngineRecordsReachTheirViewsAndTextsAreFreed)
{
    // Starts from a zeroed message addressed to module 7, the panel's id; each case then fills in
    // the value its kind uses.
    const auto record = [](int kind, int index) {
        t_message m{};
        m.kind = kind;
        m.index = index;
        m.module = 7;
        return m;
    };
    t_message m = record(message_int, 3);
    m.value.i = 77;
    EXPECT_TRUE(panel->ApplyEngineMessage(m));
    EXPECT_EQ(cutoff->GetValue(), 77);
    m = record(message_int, 6);  // a string control is no control
    EXPECT_FALSE(panel->ApplyEngineMessage(m));
    m = record(message_int, 99);
    EXPECT_FALSE(panel->ApplyEngineMessage(m));

    m = record(message_text_copy, 3);
    // A text of this kind is a malloc copy that the panel takes over, which is why the test does
    // not free it afterwards.
    m.value.text = strdup("Cutoff Hz");
    EXPECT_TRUE(panel->ApplyEngineMessage(m));
    EXPECT_STREQ(cutoff->GetName(), "Cutoff Hz");
    m = record(message_text_copy, 6);
    m.value.text = strdup("renamed");
    // The label is renamed and the result is false all the same: the return value does not tell
    // whether a view was changed.
    EXPECT_FALSE(panel->ApplyEngineMessage(m));
    EXPECT_STREQ(label->GetName(), "renamed");
    m = record(message_text_copy, 99);
    m.value.text = strdup("nobody");
    // No view has id 99, but the text was handed over and still has to be freed.
    EXPECT_FALSE(panel->ApplyEngineMessage(m));
    m = record(message_text_copy, 3);
    m.value.text = strdup(std::string(300, 'n').c_str());
    EXPECT_TRUE(panel->ApplyEngineMessage(m));
    // Names are cut to 255 characters: of the 300 sent, the last 45 are lost.
    EXPECT_EQ(std::strlen(cutoff->GetName()), 255u);

    std::string curve = "m 0 0 l 1 1";
    m = record(message_text, 6);
    // This kind points at a std::string that stays with the caller, here one on the stack, so the
    // panel may read it but must not free it.
    m.value.p = &curve;
    EXPECT_FALSE(panel->ApplyEngineMessage(m));
    EXPECT_EQ(label->GetText(), curve);
    m = record(message_text, 3);  // to a control: ignored
    EXPECT_FALSE(panel->ApplyEngineMessage(m));

    // Static because the callback below has to be a plain function pointer, and a lambda that
    // captures cannot become one.
    static int calls = 0;
    // No view has the index 1234. The call is made anyway, so this kind does not depend on finding
    // a target.
    m = record(message_deferred_call, 1234);
    m.value.call = [](void* argument, void*) { calls += *static_cast<int*>(argument); };
    int three = 3;
    m.extra.p = &three;
    EXPECT_TRUE(panel->ApplyEngineMessage(m));
    EXPECT_EQ(calls, 3);
    m = record(message_float, 3);
    m.value.f = 1.0f;
    EXPECT_FALSE(panel->ApplyEngineMessage(m));
    // The float record changed nothing; the knob still has the value from the integer record at
    // the top.
    EXPECT_EQ(cutoff->GetValue(), 77);
}

TEST_F(PanelEdits, FocusSelectsTheControlAndPostsItsValue)
{
    cutoff->SetValue(33);
    Notify(cutoff, kKytNotifyFocus);
    Notify(label, kKytNotifyFocus);
    // Without a synth there is no display text, so the knob posts its plain number, and the label,
    // which has no value, posts 0.
    EXPECT_EQ(values.heard, (Strings{"value 33", "value 0"}));
}

}  // namespace

namespace {

// Lets a unique_ptr release the MIDI state through its own free function instead of delete.
struct MidiStateFree {
    void operator()(t_midi_state* s) const { midi_state_free(s); }
};

struct QueueSet : PlxParameterSet {
    KytSimpleGuiQueueWriter writer;
    KytGuiQueueWriter* GetGuiQueueWriter() override { return &writer; }
};

// The standalone build's interface: positions go straight to the synth.
class SynthParameterSetUI : public PlxParameterSetUI {
public:
    explicit SynthParameterSetUI(PlxParameterSet* set) : PlxParameterSetUI(set) {}
    void BeginParameterEdit(const ParameterKey&) override {}
    void SetParameter(const ParameterKey& key, int32_t value) override { parameterSet->SetSynthParameter(key, value); }
    void EndParameterEdit(const ParameterKey&) override {}
    void ProcessGuiQueue() override {}
};

// A vco panel "osc" on a real instrument synth, dragged with the mouse.
class VcoPanel : public Panels {
protected:
    void SetUp() override
    {
        Panels::SetUp();
        register_builtin_module_types(types);
        CorvSynthBuildOptions options;
        options.alert_first_error = false;
        options.log_to_file = false;
        synth.SetBuildOptions(options);
        // The oscillator feeds both sides of the output. The tremolo is left unwired: it does not
        // affect the sound and is there for its parameters.
        const char* instrument = "module main(0 in, 0 out)(t)\n{\n"
                                 "    vco osc(1)(44100, 1024);\n"
                                 "    tremolo trem(1)(44100, 1024);\n"
                                 "    stereo_audio_out speaker(1)(44100, 1024);\n"
                                 "    wire(osc, 1, speaker, 1);\n"
                                 "    wire(osc, 1, speaker, 2);\n}\n";
        ASSERT_TRUE(synth.Initialize(instrument, types, &gui, nullptr, 44100, midi.get(), nullptr, &bus))
            << (synth.BuildErrors().empty() ? "" : synth.BuildErrors().front());
        set.SetSynth(&synth);
        // The document gets the synth too, because without one an edit does not mark the preset.
        document.SetSynth(&synth);
        t_module* osc = synth.FindModuleByPath({"osc"});
        ASSERT_NE(osc, nullptr);
        player->SetVisible(false);  // the drags go to this test's own player view
        view = std::make_unique<RecordingPlayer>();
        const KytScrollBarInfo range{2000, 200};
        ASSERT_TRUE(view->Create(&app, window.get(), &chain, nullptr, &document, &synthUi, KytSize(390, 290), &range,
                                 &range, -1, "CorvPlayer", nullptr));
        CModuleType* vco = types.FindModuleType("vco");
        ASSERT_NE(vco, nullptr);
        panel = std::make_unique<CorvModule>();
        const KytPoint at(0, 0);
        ASSERT_TRUE(panel->Create(&app, view.get(), view.get(), osc->index, "osc", at, KytSize(170, 160),
                                  vco->GetParsedLayout(), nullptr, 0, vco, "vco", true, false));
        coarse = dynamic_cast<KytBmpKnob*>(panel->FindChildById(1));
        ASSERT_NE(coarse, nullptr);
        EXPECT_STREQ(coarse->GetName(), "Coarse");
        // The panel shows the synth's value, as the engine reports it at start.
        t_message m{};
        m.kind = message_int;
        m.index = 1;
        // The value is converted to an integer because the panel takes knob positions as integer
        // records.
        m.value.i = int(synth.GetParameterValue(osc->index, 1));
        panel->ApplyEngineMessage(m);
        Pump();
        // The result is dropped on purpose: these renders let the oscillator settle before a test
        // takes its first measurement.
        Pitch();
    }
    void TearDown() override
    {
        // Works from the inside out: the panel leaves its view before the view goes, and the
        // document lets go of the synth before the synth is released.
        panel->Detach();
        panel.reset();
        view->Detach();
        view.reset();
        document.SetSynth(nullptr);
        synth.Release();
        Panels::TearDown();
    }
    // The pitch once the parameters' glides have settled: the last of four
    // renders of 4096 frames.
    int Pitch()
    {
        int crossings = 0;
        for (int i = 0; i < 4; ++i)
            crossings = Crossings();
        return crossings;
    }
    // Zero crossings upwards in 4096 rendered frames.
    int Crossings()
    {
        // 4096 frames at 44100 per second last about 93 ms, so one crossing stands for some 10.8
        // Hz: a count of 24 means roughly 258 Hz.
        std::vector<float> left(4096), right(4096);
        midi_state_begin_block(midi.get());
        RenderTarget target{left.data(), right.data(), 0};
        synth.Render(midi.get(), &target, 4096, nullptr);
        int n = 0;
        // A crossing needs a negative sample followed by one that is zero or above, so a run such
        // as -0.1, 0, 0.1 counts once. The loop starts at 1 because it looks back one sample.
        for (size_t i = 1; i < left.size(); ++i)
            n += left[i - 1] < 0.0f && left[i] >= 0.0f ? 1 : 0;
        return n;
    }
    // Drags the knob up by pixels in steps of step pixels, as a hand would.
    void Drag(KytBmpKnob* knob, int pixels, int step)
    {
        const KytPoint at = knob->GetWindowPosition();
        const int x = at.x + knob->GetSize().width / 2;
        // Aims at the middle of the knob below its LED. With a height of 50 and an LED area of 10
        // that is 10 + 40 / 2 = 30 pixels from the top.
        const int y = at.y + knob->GetLedAreaHeight() + (knob->GetSize().height - knob->GetLedAreaHeight()) / 2;
        Input(UIInput::kMouseDown, x, y);
        // The step has to be above 0 and should divide the distance; 40 pixels in steps of 4 make
        // ten moves, the last of them at the point where the button is released.
        for (int dy = step; dy <= pixels; dy += step)
            Input(UIInput::kMouseMoved, x, y - dy);
        Input(UIInput::kMouseUp, x, y - pixels, 1, 1, 0, true);
        Pump();
    }

    CTypeRepository types;
    std::unique_ptr<t_midi_state, MidiStateFree> midi{midi_state_new()};
    KytSimpleGuiQueueWriter gui;
    RenderOutputBus bus;
    CorvSynth synth;
    QueueSet set;
    SynthParameterSetUI synthUi{&set};
    std::unique_ptr<RecordingPlayer> view;
    std::unique_ptr<CorvModule> panel;
    KytBmpKnob* coarse = nullptr;
};

TEST_F(VcoPanel, ADragIsOneUndoEntryThatChangesAndRestoresThePitch)
{
    const int module = panel->GetId();
    const int before = coarse->GetValue();
    const int pitchBefore = Pitch();
    // A silent oscillator would have no crossings and make the comparisons below meaningless.
    ASSERT_GT(pitchBefore, 10);

    Drag(coarse, 40, 4);  // 2 pixels a step: 20 up
    EXPECT_EQ(coarse->GetValue(), before + 20);
    EXPECT_EQ(synth.GetParameterValue(module, 1), float(coarse->GetValue()));
    EXPECT_GT(document.presetDirty, 0);
    const int pitchAfter = Pitch();
    // Asks for a rise of more than a quarter, well beyond the one crossing by which two counts of
    // the same pitch may differ.
    EXPECT_GT(pitchAfter, pitchBefore + pitchBefore / 4) << pitchBefore;

    KytUndoHandler& history = view->GetCurrentUndoHistory();
    std::string text;
    ASSERT_TRUE(history.GetUndoText(text));
    EXPECT_EQ(text, "Undo \u201Cosc\u201D Coarse");
    ASSERT_TRUE(history.Undo());
    EXPECT_FALSE(history.GetUndoText(text));  // exactly one entry
    EXPECT_EQ(synth.GetParameterValue(module, 1), float(before));
    const int pitchUndone = Pitch();
    // The window may begin at another point of the wave, so the count can be off by one at the
    // same pitch.
    EXPECT_NEAR(pitchUndone, pitchBefore, 1);

    // Redo, then a drag of a second knob in between: two entries.
    ASSERT_TRUE(history.Redo());
    auto* fine = dynamic_cast<KytBmpKnob*>(panel->FindChildById(2));
    ASSERT_NE(fine, nullptr);
    // Starts the second knob in the middle of its range, so the upward drag has room to move.
    fine->SetValue(64);
    Drag(fine, 8, 4);
    Drag(coarse, 8, 4);
    // Takes back the second Coarse drag, which leaves the Fine drag on top of the history.
    ASSERT_TRUE(history.Undo());
    ASSERT_TRUE(history.GetUndoText(text));
    EXPECT_EQ(text, "Undo \u201Cosc\u201D Fine");
}

// A drop-down lists the bound parameter's texts up to the first repeat: the
// tremolo's wave type (two values) and its sync index (25).
TEST_F(VcoPanel, ADropDownListsTheParameterTextsUntilOneRepeats)
{
    t_module* trem = synth.FindModuleByPath({"trem"});
    ASSERT_NE(trem, nullptr);
    for (int index : {3, 10}) {
        layouts.push_back(std::make_unique<t_panel_layout>());
        const std::string text = "WIDTH 100\nTEXT_DROP_DOWN 0, 0, 0, 127, " + std::to_string(index) + ", 80\n";
        panel_layout_scan(text.data(), text.size(), layouts.back().get());
        CorvModule list;
        const KytPoint at(200, 0);
        // No module type is passed; the texts have to come from the synth, found by the module's
        // index and the id on the line.
        ASSERT_TRUE(list.Create(&app, view.get(), view.get(), trem->index, "trem", at, KytSize(100, 160),
                                layouts.back().get(), nullptr, 0, nullptr, "tremolo", true, false));
        ASSERT_EQ(list.GetControls().Count(), 1);
        auto* dropDown = dynamic_cast<KytControl*>(list.GetControls()[0]);
        ASSERT_NE(dropDown, nullptr);
        // The independent count: the parameter's distinct texts over positions 0..127.
        std::unique_ptr<Parameter> copy = synth.FindParameter(trem->index, index);
        ASSERT_NE(copy, nullptr);
        std::set<std::string> distinct;
        // Counts distinct texts over the whole range, while the control stops at the first repeat.
        // The two agree as long as no new text appears after a repeat: 25 texts give a maximum of
        // 24, since entries count from 0.
        for (int p = 0; p <= 127; ++p) {
            copy->SetPosition(p);
            distinct.insert(copy->GetDisplayText());
        }
        EXPECT_EQ(dropDown->GetMaxValue(), int(distinct.size()) - 1) << index;
        EXPECT_EQ(distinct.size(), index == 3 ? 2u : 25u);
        EXPECT_EQ(dropDown->GetSize().width, 80);
        // The panel is a local variable inside the loop, so it has to leave the view before it is
        // destroyed.
        list.Detach();
    }
    // Without a parameter object (the vco's parameters are table-driven) nothing is made.
    layouts.push_back(std::make_unique<t_panel_layout>());
    const std::string text = "WIDTH 100\nTEXT_DROP_DOWN 0, 0, 0, 127, 4, 80\n";
    panel_layout_scan(text.data(), text.size(), layouts.back().get());
    CorvModule none;
    const KytPoint at(200, 0);
    ASSERT_TRUE(none.Create(&app, view.get(), view.get(), panel->GetId(), "osc", at, KytSize(100, 160),
                            layouts.back().get(), nullptr, 0, nullptr, "vco", true, false));
    EXPECT_EQ(none.GetControls().Count(), 0);
    none.Detach();
}

}  // namespace

namespace {

// With a synth parameter object the observers get the parameter's display
// text; the change marks the preset.
TEST_F(VcoPanel, AParameterWithAnObjectShowsItsDisplayText)
{
    t_module* trem = synth.FindModuleByPath({"trem"});
    ASSERT_NE(trem, nullptr);
    CModuleType* type = types.FindModuleType("tremolo");
    CorvModule tremolo;
    const KytPoint at(200, 0);
    ASSERT_TRUE(tremolo.Create(&app, view.get(), view.get(), trem->index, "trem", at, KytSize(100, 160),
                               type->GetParsedLayout(), nullptr, 0, type, "tremolo", true, false));
    PanelValues values;
    // Attached before the notification, since the display text is posted while it is being
    // handled.
    tremolo.Attach(&values);
    auto* speed = dynamic_cast<KytControl*>(tremolo.FindChildById(9));
    ASSERT_NE(speed, nullptr);
    speed->SetValue(100);
    KytNotification settled{speed, kKytNotifyValueSettled, 100, 0};
    tremolo.HandleNotification(&settled);
    // Fetched after the notification, so its position of 100 shows that the value reached the
    // synth. Its display text then serves as the expected one, with no wording fixed in the test.
    std::unique_ptr<Parameter> parameter = synth.FindParameter(trem->index, 9);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->GetPosition(), 100);
    EXPECT_EQ(values.heard, Strings{"text " + parameter->GetDisplayText()});
    EXPECT_GT(document.presetDirty, 0);
    // The observer is declared after the panel and therefore destroyed first, so it is taken off
    // the panel before the test ends.
    tremolo.KytSubject::Detach(&values);
    tremolo.Detach();
}

}  // namespace
