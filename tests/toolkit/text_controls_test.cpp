// Text-drawn controls, the text display, the sequencer groups, the label and
// the path program, on a headless window with surface-less sprites.
#include "toolkit/kyt_group_controls.h"
#include "toolkit/kyt_path_program.h"
#include "toolkit/kyt_string_control.h"
#include "toolkit/kyt_text_controls.h"
#include "sprite_controls_support.h"

using Log = std::vector<std::string>;

namespace {

KytSpriteAlphabet Font() { return SixPixelFont(); }

constexpr const char* kFourLabels = "L0  L1  L2  L3  ";  // width 4: (16 + 1) / 4 = 4 labels

// In the logs these tests compare, an entry is the control's name, a hex code and two numbers. A
// 300 entry carries the new value. The 1001 after it carries the value before the change, then 0
// for a step that opens a gesture or 1 for one that merges into it. TakeCalls hands over what was
// logged since its last call, so a test calls it once to discard setup noise before the part it
// checks.
class TextControlsTest : public SpriteControlsTest {
protected:
    void Press(int x, int y, UInt32 mods = 0) { Input(UIInput::kMouseDown, x, y, 1, 1, mods); }
    void MoveTo(int x, int y) { Input(UIInput::kMouseMoved, x, y); }
    void Release(int x, int y)
    {
        Input(UIInput::kMouseUp, x, y);
        Pump();
    }
    KytTextKnob* TextKnob(int x, int y, const char* strip = kFourLabels, int width = 4)
    {
        auto* k = Add<KytTextKnob>();
        const KytPoint at(x, y);
        // EXPECT_TRUE and not ASSERT_TRUE: googletest's fatal assertions return without a value,
        // which does not compile in a function that returns a pointer.
        EXPECT_TRUE(k->Create(panel, &at, 127, &font, nullptr, strip, width, 3, "knob"));
        return k;
    }

    KytSpriteAlphabet font = Font();
    KytSprite caps = Strip(3, 10, 2);
};

}  // namespace

TEST_F(TextControlsTest, KnobSpreadsTheRangeOverItsLabels)
{
    KytTextKnob* k = TextKnob(10, 10);
    // 4 characters of 6 px make 24 px. Without end caps nothing is added to the width, unlike the
    // selector further down.
    EXPECT_EQ(k->GetSize(), KytSize(24, 10));
    // Until the first SetValue the value is -1, which matches no label, so the shown text is
    // empty.
    EXPECT_EQ(k->GetValue(), -1);
    EXPECT_EQ(k->GetShownLabel(), "");
    // 128 values over 4 labels give 32 values a label, so the pairs 31/32, 63/64 and 95/96 pin the
    // borders. 200 lies above the maximum of 127 and must still show the last label instead of
    // reading past the strip.
    const struct {
        int value;
        const char* label;
    } cases[] = {{0, "L0  "}, {31, "L0  "}, {32, "L1  "}, {63, "L1  "}, {64, "L2  "}, {95, "L2  "}, {96, "L3  "},
                 {127, "L3  "}, {200, "L3  "}};
    for (const auto& c : cases) {
        k->SetValue(c.value);
        EXPECT_EQ(k->GetShownLabel(), c.label) << c.value;
    }
    EXPECT_TRUE(TakeCalls().empty());  // SetValue never notifies

    // 11 bytes of width 4 hold 3 labels, the last of 3 bytes; 12 bytes too.
    auto* eleven = Add<KytTextSelector>();
    const KytPoint at(10, 40);
    // The label count is (length + 1) / width, so a strip whose last label lacks its final blank
    // keeps that label: (11 + 1) / 4 = 3, where 11 / 4 would give 2 and lose "CCC". The full 12
    // bytes give 13 / 4 = 3 as well, so the extra 1 adds no empty label.
    ASSERT_TRUE(eleven->Create(panel, &at, 2, &font, &caps, "AAAABBBBCCC", 4, 4, "sel", true, false));
    EXPECT_EQ(eleven->GetLabelCount(), 3);
    // The 3 px wide cap sprite counts once at either end: 24 + 6 = 30 px.
    EXPECT_EQ(eleven->GetSize(), KytSize(4 * 6 + 2 * 3, 10));
    eleven->SetValue(2);
    EXPECT_EQ(eleven->GetShownLabel(), "CCC");
    EXPECT_EQ(TextKnob(10, 60, "AAAABBBBCCCC")->GetLabelCount(), 3);
}

TEST_F(TextControlsTest, CreateRefusesAMissingAlphabetAndALabelWidthOfZero)
{
    const KytPoint at(10, 10);
    KytTextKnob knob;
    EXPECT_FALSE(knob.Create(panel, &at, 127, nullptr, nullptr, kFourLabels, 4, 1, "k"));
    EXPECT_FALSE(knob.Create(panel, &at, 127, &caps, nullptr, kFourLabels, 4, 1, "k"));  // not an alphabet
    EXPECT_FALSE(knob.Create(panel, &at, 127, &font, nullptr, kFourLabels, 0, 1, "k"));
    KytTextSelector selector;
    EXPECT_FALSE(selector.Create(panel, &at, 3, &font, nullptr, kFourLabels, 0, 1, "s", true, false));
    KytTextDisplay display;
    EXPECT_FALSE(display.Create(panel, &at, 3, &font, nullptr, kFourLabels, 0, 1, "d"));
    // A refused Create must fail before the control joins the panel; the five attempts above leave
    // no child behind.
    EXPECT_EQ(panel->GetChildCount(), 0);
}

TEST_F(TextControlsTest, KnobDragsKeysAndOption)
{
    KytTextKnob* k = TextKnob(10, 10);
    k->SetValue(40);
    Press(15, 15);
    MoveTo(15, 13);  // 2 px: nothing
    MoveTo(15, 12);  // 3 px up: +1, the first step of the gesture
    MoveTo(15, 9);   // 3 px up again: merged
    // This move ends where the first one did, 2 px above the press, and the value is back at its
    // starting 40.
    MoveTo(15, 13);  // 4 px down: -2
    Release(15, 13);
    // The press logs A00 and the release A01. The knob then repeats its final value in a closing
    // 300 without a 1001, because nothing changed at that moment. The flags read 0, 1, 1: one drag
    // opens one gesture, and its later steps merge into it.
    EXPECT_EQ(TakeCalls(), (Log{"knob A00 0 0", "knob 300 41 0", "knob 1001 40 0", "knob 300 42 0", "knob 1001 41 1",
                                "knob 300 40 0", "knob 1001 42 1", "knob A01 0 0", "knob 300 40 0"}));

    k->SetValue(125);
    // Key takes a character and a Mac virtual key code: 11 with 116 is Page Up, 31 with 125 is
    // Down, 30 with 126 is Up. Starting from 125, the page step stops at the maximum of 127.
    Key(11, 116);  // Page Up: 127, one change
    Key(11, 116);  // held: the value stays, 0x300 only
    EXPECT_EQ(TakeCalls(), (Log{"knob 300 127 0", "knob 1001 125 0", "knob 300 127 0"}));
    Key(31, 125);  // Down -1, still the same key gesture
    EXPECT_EQ(TakeCalls(), (Log{"knob 300 126 0", "knob 1001 127 1"}));

    Press(15, 15, kOpt);  // Option: the group begins, and the next step merges
    MoveTo(15, 11);
    Release(15, 11);
    // The 4001 entry opens the group, so the drag's first step, 126 to 127, already carries flag
    // 1. In the plain drag above the first step carried 0.
    EXPECT_EQ(TakeCalls(),
              (Log{"knob A00 0 0", "knob 4001 0 0", "knob 300 127 0", "knob 1001 126 1", "knob A01 0 0", "knob 300 127 0"}));
}

TEST_F(TextControlsTest, SelectorDirectionsInversionAndRightClickGlide)
{
    auto* s = Add<KytTextSelector>();
    const KytPoint at(10, 10);
    // horizontal and inverted: right lowers, Up lowers
    ASSERT_TRUE(s->Create(panel, &at, 3, &font, nullptr, kFourLabels, 4, 5, "sel", false, true));
    s->SetValue(2);
    Press(15, 15);
    MoveTo(20, 15);  // 5 px: nothing
    MoveTo(21, 15);  // 6 px right, inverted: -1
    Release(21, 15);
    // Unlike the knob, the selector logs no closing 300 after A01.
    EXPECT_EQ(TakeCalls(), (Log{"sel A00 0 0", "sel 300 1 0", "sel 1001 2 0", "sel A01 0 0"}));
    Key(30, 126);
    EXPECT_EQ(s->GetValue(), 0);
    Key('x', 7);  // another key also counts as a repeat for the selector
    Key(31, 125);
    EXPECT_EQ(TakeCalls(), (Log{"sel 300 0 0", "sel 1001 1 0", "sel 300 1 0", "sel 1001 0 1"}));

    // right click 6 px right of the last press in a 24 px face: 3 + 4 × 6 / 20 = 4, clamped to 3
    Click(31, 15, 2);
    EXPECT_EQ(s->GetTargetValue(), 3);
    // The right click moves nothing yet. It logs the starting value 1 with flag 0, which opens the
    // gesture, so the steps that the ticks make afterwards all merge with flag 1.
    EXPECT_EQ(TakeCalls(), (Log{"sel 1001 1 0"}));
    // Two ticks take the value from 1 to 3; the third finds the target reached and logs nothing.
    Ticks(3);
    EXPECT_EQ(TakeCalls(), (Log{"sel 300 2 0", "sel 1001 1 1", "sel 300 3 0", "sel 1001 2 1"}));
    EXPECT_EQ(s->GetShownLabel(), "L3  ");
}

TEST_F(TextControlsTest, DisplaySwallowsInputAndGlidesOneLabelPerTick)
{
    auto* d = Add<KytTextDisplay>();
    const KytPoint at(10, 10);
    ASSERT_TRUE(d->Create(panel, &at, 4, &font, &caps, "AAAABBBBCCCCDDDDEEEE", 4, 6, "display"));
    EXPECT_EQ(d->GetLabelCount(), 5);
    d->SetValue(4);
    EXPECT_EQ(d->GetShownLabel(), "EEEE");
    d->SetValue(0);
    // Left drag, right click and arrow key are all sent to a display at value 0. Neither the value
    // nor the log may move, since values reach it from code alone here.
    Press(15, 15);
    MoveTo(15, 0);
    Release(15, 0);
    Click(15, 15, 2);
    Key(30, 126);
    EXPECT_EQ(d->GetValue(), 0);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_FALSE(d->OnMiddleMouseDown(KytPoint(1, 1), 0));

    // Set from code, the glide logs no opening 1001 of its own. Its first step therefore carries
    // flag 0, and the next two merge with 1.
    d->SetTargetValue(3, false);
    const Log labels = {"BBBB", "CCCC", "DDDD"};
    for (int tick = 0; tick < 3; ++tick) {
        Ticks(1);
        EXPECT_EQ(d->GetShownLabel(), labels[tick]);
    }
    EXPECT_EQ(TakeCalls(), (Log{"display 300 1 0", "display 1001 0 1", "display 300 2 0", "display 1001 1 1",
                                "display 300 3 0", "display 1001 2 1"}));
    Ticks(1);  // the fourth tick stops the glide
    Ticks(2);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(TextControlsTest, TextShowsLabelsOrNumbersAndFoldsAccents)
{
    const char* labels[2] = {"Off", "On"};
    auto* t = Add<KytText>();
    const KytPoint at(10, 10);
    // The false makes the text horizontal, so the size is the given length of 60 by the alphabet's
    // height of 10.
    ASSERT_TRUE(t->Create(panel, &at, 60, &font, labels, 2, false, "Start", 1, 8));
    EXPECT_EQ(t->GetSize(), KytSize(60, 10));
    t->SetValue(1);
    EXPECT_STREQ(t->GetName(), "On");
    // Two labels cover the values 0 and 1. A value outside them is written as a decimal number,
    // and so is any value of a text without labels, as -1 shows below.
    t->SetValue(3);
    EXPECT_STREQ(t->GetName(), "3");
    auto* plain = Add<KytText>();
    ASSERT_TRUE(plain->Create(panel, &at, 60, nullptr, nullptr, 0, true, "", 0, 9));
    EXPECT_EQ(plain->GetSize().height, 60);  // vertical theme text: (text height, length)
    plain->SetValue(-1);
    EXPECT_STREQ(plain->GetName(), "-1");
    KytText refused;
    // Vertical text works with the theme font but not with an alphabet: the same arguments without
    // the font were accepted just above.
    EXPECT_FALSE(refused.Create(panel, &at, 60, &font, nullptr, 0, true, "x", 0, 10));

    // A folded letter keeps its case and loses its accent. 0 means that the alphabet has nothing
    // to draw: the ring and stroke letters are not folded to A or O, and the euro sign has no base
    // letter.
    const struct {
        char32_t c;
        char drawn;
    } folds[] = {{U'e', 'e'}, {U'\u00E9', 'e'}, {U'\u00C0', 'A'}, {U'\u00C7', 'C'}, {U'\u00D1', 'N'}, {U'\u00FC', 'u'},
                 {U'\u00E5', 0},  {U'\u00C5', 0},   {U'\u00D8', 0},   {U'\u20AC', 0}};
    for (const auto& f : folds)
        EXPECT_EQ(KytText::FoldForAlphabet(f.c), f.drawn) << unsigned(f.c);
}

TEST_F(TextControlsTest, StaticTextPassesClicksToItsParentAtTheSamePlace)
{
    auto* rec = Add<RecView>();
    const KytPoint p(100, 100);
    const KytSize s(100, 60);
    rec->Create(panel, &p, &s, nullptr, nullptr, 2, "rec", nullptr);
    auto* caption = Add<KytStaticText>();
    const KytPoint at(10, 20);
    const KytSize cs(50, 14);
    ASSERT_TRUE(caption->Create(rec, &at, &cs, 3, "Cutoff"));
    EXPECT_STREQ(caption->GetName(), "Cutoff");
    TakeCalls();
    // The click lies inside the caption, which covers x 110 to 160 and y 120 to 134 in the window.
    // The parent must receive it in its own coordinates, 115 - 100 = 15 and 125 - 100 = 25, and
    // not in the caption's, which would be 5,5.
    Click(115, 125);
    EXPECT_EQ(TakeCalls(), (Log{"rec down 15,25"}));
}

TEST_F(TextControlsTest, LedGroupFillsFromTheBottom)
{
    KytSprite led = Strip(10, 10, 2);
    auto* g = Add<KytGroupLeds>();
    const KytPoint at(10, 10);
    ASSERT_TRUE(g->Create(panel, &at, std::vector<KytSprite*>(8, &led), 12, true, 4, "leds"));
    EXPECT_EQ(g->GetSize(), KytSize(10, 80));
    // Reads the LEDs themselves instead of the group's value, so a group that stores a value
    // without lighting anything fails. LED 0 is the top one, so value 3 lights the indexes 5, 6
    // and 7.
    const auto lit = [&] {
        std::string s;
        for (int i = 0; i < g->GetLedCount(); ++i)  // top to bottom
            s += g->GetLed(i)->GetValue() ? '*' : '.';
        return s;
    };
    g->SetValue(3);
    EXPECT_EQ(lit(), ".....***");
    // One more than the 8 LEDs: the value itself is clamped, not just the picture.
    g->SetValue(9);
    EXPECT_EQ(g->GetValue(), 8);
    EXPECT_EQ(lit(), "********");
    g->SetValue(0);
    EXPECT_EQ(lit(), "........");
}

TEST_F(TextControlsTest, PatternGroupPressesAndSetValue)
{
    KytSprite background = Strip(200, 40, 1), button = Strip(20, 16, 4);
    std::vector<KytPoint> patterns, banks;
    for (int i = 0; i < 8; ++i)
        patterns.emplace_back(i * 22, 0);
    for (int i = 0; i < 4; ++i)
        banks.emplace_back(i * 22, 20);
    auto* g = Add<KytGroupPattern>();
    const KytPoint at(10, 10);
    // The value is bank × 8 + pattern, hence the maximum 4 × 8 - 1 = 31. Buttons 0 to 7 are the
    // pattern row and 8 to 11 the bank row, and each row has its own lit button.
    ASSERT_TRUE(g->Create(panel, &at, 31, &background, std::vector<KytSprite*>(8, &button),
                          std::vector<KytSprite*>(4, &button), patterns, banks, 5, "pattern"));
    EXPECT_EQ(g->GetValue(), 0);
    EXPECT_EQ(g->GetButton(0)->GetValue(), 1);
    EXPECT_EQ(g->GetButton(8)->GetValue(), 1);
    g->SetValue(13);  // pattern 5 in bank 1: the pattern row changes, bank button 8 stays lit
    EXPECT_EQ(g->GetButton(0)->GetValue(), 0);
    EXPECT_EQ(g->GetButton(5)->GetValue(), 1);
    EXPECT_EQ(g->GetButton(8)->GetValue(), 1);
    EXPECT_EQ(g->GetButton(9)->GetValue(), 0);
    g->SetValue(0);
    TakeCalls();
    // Clicks 5 px inside a button, counted from the group's corner at 10,10. Button 9 is the
    // second of the lower row: 10 + 22 + 5 = 37, 10 + 20 + 5 = 35.
    const auto press = [&](int button) {
        const int x = button < 8 ? button * 22 : (button - 8) * 22, y = button < 8 ? 0 : 20;
        Click(10 + x + 5, 10 + y + 5);
    };
    press(9);  // bank 1 with pattern 1
    // A bank button keeps the current pattern: 1 × 8 + 0 = 8. A pattern button keeps the bank, so
    // pressing 5 next gives 8 + 5 = 13.
    EXPECT_EQ(g->GetValue(), 8);
    EXPECT_EQ(g->GetButton(8)->GetValue(), 0);
    press(5);
    EXPECT_EQ(g->GetValue(), 13);
    EXPECT_EQ(TakeCalls(), (Log{"pattern 400 0 0", "pattern 1001 0 0", "pattern 400 0 0", "pattern 1001 8 0"}));
    press(2);  // pattern 2 in the current bank
    EXPECT_EQ(g->GetValue(), 10);
    EXPECT_EQ(g->GetButton(5)->GetValue(), 0);
    EXPECT_EQ(TakeCalls(), (Log{"pattern 400 0 0", "pattern 1001 13 0"}));
    press(5);
    press(8);  // bank 0 with the current pattern
    // Pattern 5 survives the change of bank: 0 × 8 + 5 = 5.
    EXPECT_EQ(g->GetValue(), 5);
    EXPECT_EQ(g->GetButton(9)->GetValue(), 0);
    TakeCalls();
    press(8);  // lit already: nothing
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(TextControlsTest, SongGroupReportsOnlyANewButton)
{
    KytSprite background = Strip(100, 20, 1), button = Strip(20, 16, 4);
    auto* g = Add<KytGroupSong>();
    const KytPoint at(10, 10);
    ASSERT_TRUE(g->Create(panel, &at, 3, &background, std::vector<KytSprite*>(4, &button),
                          {KytPoint(0, 0), KytPoint(22, 0), KytPoint(44, 0), KytPoint(66, 0)}, 6, "song"));
    g->SetValue(1);
    EXPECT_EQ(g->GetButton(1)->GetValue(), 1);
    EXPECT_EQ(g->GetValue(), -1);  // only a click changes the value
    TakeCalls();
    // The click is compared with the lit button, not with the value: the value is still -1 here,
    // yet nothing is reported.
    Click(10 + 22 + 5, 15);  // the lit button
    EXPECT_TRUE(TakeCalls().empty());
    Click(10 + 66 + 5, 15);
    EXPECT_EQ(g->GetValue(), 3);
    EXPECT_EQ(g->GetButton(1)->GetValue(), 0);
    // The old number in the 1001 entry is 1, the button lit by SetValue, and not the value -1.
    EXPECT_EQ(TakeCalls(), (Log{"song 400 0 0", "song 1001 1 0"}));
}

TEST_F(TextControlsTest, SlideGroupInterpolatesFromTheAnchor)
{
    KytSprite knob = Strip(20, 20, 64);
    auto* g = Add<KytGroupSlide>();
    const KytPoint at(10, 10);
    ASSERT_TRUE(g->Create(panel, &at, 1, 100, 8, 2, &knob, nullptr, nullptr, 7, "slide"));
    // 20 px of knob and a gap of 2 for each of the 8 columns. Knob ids count up from the 100 given
    // to Create, so knob 6 has id 106.
    EXPECT_EQ(g->GetSize(), KytSize(8 * 22, 20));
    EXPECT_EQ(g->GetKnob(6)->GetId(), 106);
    // The cast holds only while this kind of group builds its knobs as KytBmpKnob; GetKnob returns
    // a more general type.
    EXPECT_EQ(static_cast<KytBmpKnob*>(g->GetKnob(0))->GetDragDivisor(), 1);
    const auto values = [&] {
        std::string s;
        for (int i = 0; i < g->GetKnobCount(); ++i)
            s += std::to_string(g->GetKnob(i)->GetValue()) + " ";
        return s;
    };
    // Feeds the group a notification directly, without a mouse. The other knob travels as an
    // integer made from a KytActiveRect pointer, so the receiver must cast it back to that same
    // type.
    const auto send = [&](KytControl* from, int code, intptr_t a = 0, KytActiveRect* b = nullptr) {
        KytNotification n{from, code, a, reinterpret_cast<intptr_t>(b)};
        g->HandleNotification(&n);
    };
    for (int i = 0; i < 8; ++i)
        g->GetKnob(i)->SetValue(i == 2 ? 10 : i == 6 ? 50 : 1);
    // 4004 makes knob 2 the anchor, and 4006 slides to knob 6: (50 - 10) / 4 = 10 a knob, so knobs
    // 3 to 5 become 20, 30 and 40. Knobs outside the span keep their 1.
    send(g->GetKnob(2), 0x4004);
    send(g->GetKnob(2), 0x4006, 0, g->GetKnob(6));
    EXPECT_EQ(values(), "1 1 10 20 30 40 50 1 ");
    send(g->GetKnob(2), 0x4005);
    EXPECT_EQ(g->GetAnchor(), nullptr);

    g->GetKnob(5)->SetValue(0);
    g->GetKnob(2)->SetValue(100);
    // The slide also runs leftwards. Knobs 4 and 3 get 33 and 66, counted from the anchor's 0,
    // while the end knob keeps its exact 100 instead of the rounded 99.
    send(g->GetKnob(5), 0x4006, 0, g->GetKnob(2));  // no anchor: the sender becomes it; step 100 / 3 = 33
    EXPECT_EQ(values(), "1 1 100 66 33 0 50 1 ");
    send(g->GetKnob(5), 0x4007);  // anchor and target the same knob: nothing
    EXPECT_EQ(values(), "1 1 100 66 33 0 50 1 ");
    // Seven entries match the two distances, 6 - 2 = 4 and 5 - 2 = 3. The 4004, 4005 and 4007
    // messages add none.
    EXPECT_EQ(TakeCalls(), (Log{"KytBmpKnob 4006 0 0", "KytBmpKnob 4006 0 0", "KytBmpKnob 4006 0 0",
                                "KytBmpKnob 4006 0 0", "KytBmpKnob 4006 0 0", "KytBmpKnob 4006 0 0",
                                "KytBmpKnob 4006 0 0"}));

    send(g->GetKnob(0), 0x4003, 5);  // not fine yet: nothing
    EXPECT_EQ(values(), "1 1 100 66 33 0 50 1 ");
    // 4001 switches fine mode on. Only then does 4003 add its amount to every knob, and each of
    // the 8 knobs reports once.
    send(g->GetKnob(0), 0x4001);
    send(g->GetKnob(0), 0x4003, 5);
    EXPECT_EQ(values(), "6 6 105 71 38 5 55 6 ");
    EXPECT_TRUE(g->IsFine());
    EXPECT_EQ(TakeCalls().size(), 8u);
    // 4000 moves the drag to another knob: knob 3 takes over the value 6 of knob 0 in place of its
    // 71, and the mouse capture as well, so further moves go to it.
    send(g->GetKnob(0), 0x4000, 0, g->GetKnob(3));
    EXPECT_EQ(g->GetKnob(3)->GetValue(), 6);
    EXPECT_EQ(window->GetCapturingView(), g->GetKnob(3));
    EXPECT_EQ(TakeCalls(), (Log{"KytBmpKnob 4000 0 0"}));

    auto* pitches = Add<KytGroupSlide>();
    const KytPoint at3(10, 60);
    ASSERT_TRUE(pitches->Create(panel, &at3, 3, 200, 4, 2, nullptr, &font, nullptr, 8, "pitches"));
    // A knob here is 5 characters of 6 px wide, and the gap adds 2: x = 32.
    EXPECT_EQ(pitches->GetKnob(1)->GetPosition(), KytPoint(5 * 6 + 2, 5));
    KytGroupSlide other;
    EXPECT_FALSE(other.Create(panel, &at3, 4, 300, 4, 2, &knob, nullptr, nullptr, 9, "none"));
    other.Detach();
}

TEST_F(TextControlsTest, LabelKeepsItsAnchor)
{
    const KytPoint anchor(100, 50);
    auto make = [&](int alignment, const char* text) {
        auto* l = Add<KytBmpLabel>();
        EXPECT_TRUE(l->Create(panel, &anchor, alignment, &font, text, 1));
        return l;
    };
    EXPECT_EQ(make(0, "abc")->GetPosition(), KytPoint(100, 50));
    // Right alignment ends the text at the anchor: 100 - 3 × 6 = 82.
    EXPECT_EQ(make(2, "abc")->GetPosition(), KytPoint(82, 50));
    EXPECT_EQ(make(7, "abc")->GetPosition(), KytPoint(100, 50));  // unknown: left
    KytBmpLabel* centred = make(1, "abc");                      // 18 px: 100 - 9
    EXPECT_EQ(centred->GetPosition(), KytPoint(91, 50));
    EXPECT_FALSE(centred->IsFocusable());

    // an odd width W lands at anchor.x - (W - 1) / 2
    int widths[128], table[128];
    for (int i = 0; i < 128; ++i) {
        widths[i] = 5;
        table[i] = i;
    }
    KytSpriteAlphabet odd;
    odd.Init(nullptr, KytPoint(0, 0), 128, 640, 9, widths, table);
    auto* l = Add<KytBmpLabel>();
    ASSERT_TRUE(l->Create(panel, &anchor, 1, &odd, "abc", 2));  // 15 px
    // 100 - (15 - 1) / 2 = 93.
    EXPECT_EQ(l->GetPosition(), KytPoint(93, 50));
    EXPECT_EQ(l->GetSize(), KytSize(15, 9));
    l->SetText("a\xC3\xA9");  // bytes of 128 and above take no room: 5 px
    // Moved again for the new width: 100 - (5 - 1) / 2 = 98.
    EXPECT_EQ(l->GetPosition(), KytPoint(98, 50));
    // SetText takes null as empty text: the width drops to 0 and the label returns to the anchor,
    // but the height of 9 stays.
    l->SetText(nullptr);
    EXPECT_EQ(l->GetPosition(), KytPoint(100, 50));
    EXPECT_EQ(l->GetSize(), KytSize(0, 9));
    EXPECT_EQ(l->GetText(), "");

    KytBmpLabel* right = make(2, "abc");
    // Draws what is pending and throws away the damage so far, so that the checks below see only
    // what SetText invalidates.
    Pump();
    HIToolboxRedraw();
    Damage();
    right->SetText("abc");  // unchanged: no redraw
    EXPECT_TRUE(Damage().empty());
    right->SetText("abcd");
    // The right edge stays at 100 while the text grows to 24 px: 100 - 24 = 76.
    EXPECT_EQ(right->GetPosition(), KytPoint(76, 50));
    EXPECT_FALSE(Damage().empty());

    KytBmpLabel refused;
    // Each call lacks one thing: text, anchor, parent or alphabet. Null text is refused here
    // although SetText accepts it later.
    EXPECT_FALSE(refused.Create(panel, &anchor, 0, &font, nullptr, 3));
    EXPECT_FALSE(refused.Create(panel, nullptr, 0, &font, "x", 3));
    EXPECT_FALSE(refused.Create(nullptr, &anchor, 0, &font, "x", 3));
    EXPECT_FALSE(refused.Create(panel, &anchor, 0, nullptr, "x", 3));
    refused.Detach();
}

TEST(PathProgram, CommandsAndTheirEnds)
{
    // Reduces a program to the letters of its commands. The closing e never appears among them,
    // since it ends the reading and is no command itself.
    const auto ops = [](const char* program) {
        std::string s;
        for (const KytPathCommand& c : KytReadPathProgram(program))
            s += c.op;
        return s;
    };
    // An e inside a number is an exponent and not the end: in "m -1.5e1 +2 e" only the last one
    // stops the program.
    const struct {
        const char* program;
        const char* ops;
    } cases[] = {
        {KytBmpPlotter::kDefaultProgram, "amlllll"},
        {"m 0 0 l 1 1", "m"},             // the last operand ends the text: the line is dropped
        {"m 0 0 l 1 1 ", "ml"},
        {"p 1 2 e", ""},                  // operands missing
        {"m 0 0 x l 1 1 z e", "ml"},      // other letters are skipped
        {"m 0 0 l 1 q l 2 2 e", "m"},     // an unreadable number ends the program
        {"m1 2l3 4 e", "ml"},             // no blanks needed between a number and a command
        {"m -1.5e1 +2 e", "m"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ops(c.program), c.ops) << c.program;
    // Pen components wrap to 16 bits: 65536 becomes 0 and -1 becomes 65535. at() throws if the
    // program yields no command, where an index would read past the end.
    const auto pen = KytReadPathProgram("p 65535 65536 -1 2 e").at(0);
    EXPECT_EQ(pen.pen[0], 65535);
    EXPECT_EQ(pen.pen[1], 0);
    EXPECT_EQ(pen.pen[2], 65535);
    EXPECT_EQ(pen.pen[3], 2);
}

TEST(PathProgram, AxisMappingCentresAndRejectsEmptyBoxes)
{
    KytPlotMapping m;
    EXPECT_EQ(m.Map(3, 4, 10, 10), KytPoint(3, 4));  // before any axis command: pixels
    // The arguments are left, top, right, bottom and the size in pixels. 101 × 51 px leave 100 ×
    // 50 steps for 2 × 2 units; the smaller of 50 and 25 is the scale for both axes. The drawing
    // is then 50 px wide, so (100 - 50) / 2 = 25 px stay free on the left.
    ASSERT_TRUE(m.SetAxis(0, 1, 2, -1, 101, 51));    // s = 25, centred horizontally
    EXPECT_EQ(m.Map(0, 0, 101, 51), KytPoint(25, 25));
    EXPECT_EQ(m.Map(2, 0, 101, 51), KytPoint(75, 25));
    ASSERT_TRUE(m.SetAxis(-1, 1, 1, -1, 21, 21));
    // Program y grows upwards and pixel y downwards, so the bottom left corner lands on the last
    // row, 20.
    EXPECT_EQ(m.Map(-1, -1, 21, 21), KytPoint(0, 20));
    EXPECT_EQ(m.Map(1, 1, 21, 21), KytPoint(20, 0));
    EXPECT_FALSE(m.SetAxis(3, 0, 3, 1, 21, 21));  // no width: ignored, the mapping stays
    EXPECT_FALSE(m.SetAxis(0, 2, 1, 2, 21, 21));
    // The width of 6e38 exceeds the float range and becomes infinite, so this box is refused like
    // the empty ones. The next check shows that the 21 × 21 mapping still holds: 10 px a unit,
    // with 0,0 in the middle.
    EXPECT_FALSE(m.SetAxis(-3e38f, 0, 3e38f, 1, 21, 21));
    EXPECT_EQ(m.Map(0, 0, 21, 21), KytPoint(10, 10));
    const KytPoint far = m.Map(1e30f, 1e30f, 21, 21);  // clamped, never an undefined conversion
    // The limits lie 16384 px outside the box. The huge x stops at the right one, and the huge y,
    // which points upwards, at the top one.
    EXPECT_EQ(far, KytPoint(21 + 16384, -16384));
}
