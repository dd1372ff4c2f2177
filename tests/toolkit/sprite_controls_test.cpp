// Sprite controls in a headless main window: gestures go through the one
// input queue, notifications are recorded by the parent panel, and damage is
// read from the window. Sprites here have no surface: only frames matter.
#include "sprite_controls_support.h"

using Log = std::vector<std::string>;

TEST_F(SpriteControlsTest, KnobFramesCentreLedAndDivisors)
{
    KytSprite ledSprite = Strip(8, 8, 2);
    KytBmpKnob* k = Knob(10, 10, KytBmpKnob::kRotary, false, false, &ledSprite);
    EXPECT_EQ(k->GetLedAreaHeight(), 8);  // 8 - 2 + gap 2
    // The LED area lies above the 40 px knob picture and adds to its height, 8 + 40 = 48, while
    // the width stays 40.
    EXPECT_EQ(k->GetSize(), KytSize(40, 48));
    EXPECT_EQ(k->GetLed()->GetPosition(), KytPoint(16, 0));  // (40 + 1 - 8) div 2
    // The frame is the value div 2: 127 gives 63, 64 gives 32. The LED lights at exactly 64, which
    // is (127 + 1) div 2, so both 63 and 127 leave it dark.
    const int cases[][3] = {{127, 63, 0}, {64, 32, 1}, {63, 31, 0}, {0, 0, 0}};  // value, frame, LED
    for (const auto& c : cases) {
        k->SetValue(c[0]);
        EXPECT_EQ(k->GetSprite()->GetCurrentFrame(), c[1]) << c[0];
        EXPECT_EQ(k->GetLed()->GetValue(), c[2]) << c[0];
    }
    EXPECT_EQ(k->GetDragDivisor(), 2);
    EXPECT_EQ(Knob(100, 10, KytBmpKnob::kVertical)->GetDragDivisor(), 3);        // 127 / 40
    EXPECT_EQ(Knob(150, 10, KytBmpKnob::kVertical, true)->GetDragDivisor(), 1);  // halved
    auto* small = Add<KytBmpKnob>();
    const KytPoint at(200, 10);
    ASSERT_TRUE(small->Create(panel, &at, 10, &knobSprite, nullptr, 0, KytBmpKnob::kHorizontal, 1, "s", false, true,
                              false));
    EXPECT_EQ(small->GetDragDivisor(), 1);  // 10 / 40 truncates to 0: raised to 1
    KytBmpKnob* inv = Knob(250, 10, KytBmpKnob::kVertical, false, true);
    // The last flag inverts the strip: value 0 shows the frame that 127 shows on the plain knob.
    inv->SetValue(0);
    EXPECT_EQ(inv->GetSprite()->GetCurrentFrame(), 63);

    // TakeCalls hands over the log and empties it, so the comparison below sees the click alone.
    TakeCalls();
    // The LED covers (26, 10)-(34, 18): the knob's origin (10, 10) plus the LED's (16, 0), 8 px
    // square. A press at y 12 therefore lands on the LED and not on the knob picture.
    Click(30, 12);  // the centre LED: the knob goes to (127 + 1) div 2 and lights it
    EXPECT_EQ(k->GetValue(), 64);
    EXPECT_EQ(k->GetLed()->GetValue(), 1);
    // An entry reads name, notification code in hex, then two arguments. The knob sends 0x1001
    // with the old value before 0x300 with the new one; the slider, selector and jog control below
    // send them the other way round.
    EXPECT_EQ(TakeCalls(), (Log{"knob 1001 0 0", "knob 300 64 0"}));
}

TEST_F(SpriteControlsTest, KnobGestures)
{
    KytBmpKnob* v = Knob(10, 10, KytBmpKnob::kVertical);  // 40 px, divisor 3
    v->SetValue(50);
    // The movement must exceed 3 px before a step counts: 3 px give none although 3 div 3 is 1,
    // while the 4 px below give 4 div 3 = 1.
    Drag(30, 30, 30, 27);  // 3 px: nothing but the edit and the gesture's end
    EXPECT_EQ(TakeCalls(), (Log{"knob A00 0 0", "knob 4005 0 0", "knob A01 0 0"}));
    Drag(30, 30, 30, 26);  // 4 px up: +1
    EXPECT_EQ(TakeCalls(), (Log{"knob A00 0 0", "knob 1001 50 0", "knob 300 51 0", "knob 4005 0 0", "knob A01 0 0"}));
    // 10 px div 3 = 3 steps, 51 to 54. The 4003 entry carries the step, not the resulting value,
    // and comes before the knob's own change.
    Drag(30, 30, 30, 20, kCmd);  // Command: group begins, the step is reported then applied
    EXPECT_EQ(TakeCalls(), (Log{"knob 4001 0 0", "knob A00 0 0", "knob 4003 3 0", "knob 1001 51 0", "knob 300 54 0",
                                "knob 4005 0 0", "knob A01 0 0"}));
    // Key takes a character code and a Mac virtual key code: 30 and 126 are the Up arrow, 31 and
    // 125 Down, 11 and 116 Page Up, 12 and 121 Page Down.
    Key(30, 126, kCmd);  // a Command key step only notifies
    EXPECT_EQ(TakeCalls(), (Log{"knob 4001 0 0", "knob 4003 1 0"}));
    EXPECT_EQ(v->GetValue(), 54);
    Key(11, 116);  // Page Up +5 (a repeat after the Command step), then the top: one notification, none past it
    // SetValue logs nothing, so the jump to 125 leaves no entry. Page Up then asks for 130 and is
    // clamped to 127, and the Up arrow at the top changes nothing and stays silent. The 1 at the
    // end of the 0x1001 entries marks a repeated step.
    v->SetValue(125);
    Key(11, 116);
    Key(30, 126);
    EXPECT_EQ(TakeCalls(), (Log{"knob 1001 54 1", "knob 300 59 0", "knob 1001 125 1", "knob 300 127 0"}));

    // The second knob covers (60, 10)-(100, 50), so the drag below, released at (70, 20), ends
    // over it.
    KytBmpKnob* other = Knob(60, 10, KytBmpKnob::kVertical);
    other->SetName("other");
    Drag(30, 20, 70, 20, kCmd | kOpt);  // set from the point, then over another control
    Log calls = TakeCalls();
    EXPECT_EQ(calls[0], "knob 1001 127 0");  // (40 - 10) / 40 × 127 = 95.25
    EXPECT_EQ(calls[1], "knob 300 95 0");
    EXPECT_EQ(calls[2], "knob 4004 0 0");
    // The second argument is the address of the control under the mouse, printed as a decimal
    // integer. Entry 3 is left unchecked.
    EXPECT_EQ(calls[4], "knob 4006 0 " + std::to_string(reinterpret_cast<intptr_t>(other)));
    // Released over the knob it started from, the same gesture must report 4007; the search
    // accepts it at any place in the log.
    Drag(30, 20, 30, 20, kCmd | kOpt);
    calls = TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "knob 4007 0 0"), calls.end());

    // A right click glides one step per tick and ends with 0x300.
    KytBmpKnob* r = Knob(120, 10, KytBmpKnob::kVertical);
    r->SetValue(0);
    TakeCalls();
    // The click only sets the target. The value moves from 0 to 6 over the next six ticks, one
    // step per tick, and the seventh tick sends the closing 0x300 with the value unchanged; after
    // that the glide is over and ticks are silent.
    Click(130, 48, 2);  // (40 - 38) / 40 × 127 = 6.35: target 6
    EXPECT_EQ(r->GetTargetValue(), 6);
    Ticks(6);
    EXPECT_EQ(r->GetValue(), 6);
    TakeCalls();
    Ticks(1);
    EXPECT_EQ(TakeCalls(), (Log{"knob 300 6 0"}));
    Ticks(1);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(SpriteControlsTest, ChickenHeadFrames)
{
    KytSprite head = Strip(36, 36, 9);
    // Row max - 1, column value. Each row is symmetric about frame 4, the middle one of the nine:
    // with a maximum of 3, values 1 and 2 show frames 3 and 5.
    const std::vector<std::vector<int>> frames = {{2, 6}, {2, 4, 6}, {1, 3, 5, 7}, {0, 2, 4, 6, 8}};
    for (int max = 1; max <= 4; ++max) {
        auto* c = Add<KytBmpChickenHead>();
        const KytPoint at(40 * max, 0);
        ASSERT_TRUE(c->Create(panel, &at, max, &head, 0, "head"));
        EXPECT_EQ(c->GetDragDivisor(), 10);
        for (int v = 0; v <= max; ++v) {
            c->SetValue(v);
            EXPECT_EQ(c->GetSprite()->GetCurrentFrame(), frames[max - 1][v]) << max << " " << v;
        }
    }
}

TEST_F(SpriteControlsTest, PitchKnobTexts)
{
    // Five characters and the terminating zero: texts are padded on the left to five.
    char name[6];
    // The octave is n div 12 - 2 and the note n mod 12: 127 = 10 × 12 + 7 is G in octave 8, and 60
    // = 5 × 12 is C3.
    const std::pair<int, const char*> names[] = {{0, "  C-2"}, {60, "   C3"}, {69, "   A3"}, {127, "   G8"},
                                                 {1, " C#-2"}};
    for (const auto& [n, text] : names) {
        KytPitchKnob::NoteName(n, name);
        EXPECT_STREQ(name, text);
    }
    KytSpriteAlphabet font;
    int widths[2] = {6, 7};
    // An all-zero table maps each character to glyph 0, so the width of a text is its length times
    // 6 whatever it says.
    int table[128] = {};
    ASSERT_TRUE(font.Init(nullptr, KytPoint(0, 0), 2, 13, 12, widths, table));
    auto* p = Add<KytPitchKnob>();
    const KytPoint at(10, 10);
    KytSprite plain = Strip(4, 4, 1);
    // The pitch knob draws text and so needs an alphabet: a plain sprite makes Create fail.
    EXPECT_FALSE(Add<KytPitchKnob>()->Create(panel, &at, 0x1FFFF, &plain, 0, "bad"));
    ASSERT_TRUE(p->Create(panel, &at, 0x1FFFF, &font, 0, "pitch"));
    EXPECT_EQ(p->GetSize(), KytSize(30, 12));  // five blanks (glyph 0, 6 px) by the height
    using K = KytPitchKnob;
    // Pack takes the note, the fine tuning (63 is neutral), the field shown (0 note, 1 fine) and
    // the unit: name or offset, Hz, milliseconds, blank. The period of 440 Hz is 2.2727 ms, cut to
    // 2.272. The fine field shows the difference it makes: note 57 is 220 Hz, and 75 - 63 = 12
    // cents add 220 × (2^(12/1200) - 1) = 1.530 Hz. A difference of 0 Hz has an infinite period.
    const std::pair<int, const char*> texts[] = {
        {K::Pack(69, 63, 0, 0), "   A3"},  {K::Pack(69, 63, 1, 0), "    0"}, {K::Pack(69, 0, 1, 0), "  -63"},
        {K::Pack(69, 63, 0, 1), "440.0"},  {K::Pack(69, 63, 1, 1), "0.000"}, {K::Pack(69, 63, 0, 2), "2.272"},
        {K::Pack(69, 63, 1, 2), "  inf"},  {K::Pack(69, 63, 0, 3), "     "}, {K::Pack(57, 75, 1, 1), "1.530"},
    };
    for (const auto& [v, text] : texts) {
        p->SetValue(v);
        EXPECT_STREQ(p->GetDisplayText(), text) << v;
    }
    p->SetValue(K::Pack(127, 63, 0, 0));
    // The click gives the knob the focus; the keys below depend on it.
    Click(15, 15);
    TakeCalls();
    // Command steps leave the value at 127, so the Down key that follows also starts from there
    // and reports -1.
    Key(30, 126, kCmd);  // a clamped step reports 0
    Key(31, 125, kCmd);
    EXPECT_EQ(TakeCalls(), (Log{"pitch 4001 0 0", "pitch 4003 0 0", "pitch 4001 0 0", "pitch 4003 -1 0"}));
    p->SetValue(K::Pack(60, 63, 1, 0));
    Key(12, 121);  // Page Down on the fine field: -12
    EXPECT_EQ(TakeCalls(), (Log{"pitch 300 " + std::to_string(K::Pack(60, 51, 1, 0)) + " 0"}));
    EXPECT_STREQ(p->GetDisplayText(), "  -12");
    // The fine field lies 7 bits up in the packed value, so 2 steps are reported as 2 × 128 = 256.
    // Here A00 comes before 4001, whereas the knob sends 4001 first.
    Drag(15, 15, 15, 2, kCmd);  // 13 px up: 2 steps, the fine field's change shifted by 7
    EXPECT_EQ(TakeCalls(), (Log{"pitch A00 0 0", "pitch 4001 0 0", "pitch 4003 256 0", "pitch A01 0 0"}));
}

TEST_F(SpriteControlsTest, SliderFollowsTheMousePixelByPixel)
{
    KytSprite handle = Strip(18, 20, 2), bottom = Strip(4, 12, 11);
    auto* s = Add<KytBmpSlider>();
    const KytPoint at(10, 10);
    auto* flat = Add<KytBmpSlider>();
    // The handle is 20 px high, so a slider 20 px long leaves 20 - 20 = 0 px to move in, and
    // Create refuses it.
    EXPECT_FALSE(flat->Create(panel, &at, 20, &handle, nullptr, &bottom, 127, 0, "flat"));  // no travel
    ASSERT_TRUE(s->Create(panel, &at, 100, &handle, nullptr, &bottom, 127, 0, "slider"));
    EXPECT_EQ(s->GetTravel(), 80);
    s->SetValue(64);
    // The offset counts from the bottom: 64 × 80 div 128 = 40, which puts the handle's top at 80 -
    // 40 = 40.
    EXPECT_EQ(s->GetHandleOffset(), 40);
    EXPECT_EQ(s->HandleRectangle(), KytRectangle(0, 40, 18, 60));
    TakeCalls();
    // The mouse moves the handle by pixels and the value follows: offset 48 gives 48 × 128 div 80
    // = 76.
    Drag(19, 60, 19, 52);  // handle 8 px up
    EXPECT_EQ(s->GetHandleOffset(), 48);
    EXPECT_EQ(TakeCalls(), (Log{"slider A00 0 0", "slider 300 76 0", "slider 1001 64 0", "slider A01 0 0"}));
    // The drag stops one pixel short of the travel: 79 × 128 div 80 = 126. The top value 127 is
    // reached by the key below.
    Drag(19, 52, 19, 0);  // beyond the top: offset 79, value 126
    EXPECT_EQ(s->GetHandleOffset(), 79);
    EXPECT_EQ(s->GetValue(), 126);
    Key(30, 126);
    EXPECT_EQ(s->GetValue(), 127);
    TakeCalls();
    Click(19, 105);  // below the handle: the focus only
    EXPECT_TRUE(TakeCalls().empty());
    // The 10 subtracted is half the handle's height, so the handle's middle goes to the click.
    // Three ticks cover 127 to 124 and the fourth adds nothing.
    Click(19, 22, 2);  // right click: 127 - 128 × (12 - 10) div 80 = 124, a glide without 0x300
    Ticks(4);
    EXPECT_EQ(TakeCalls(), (Log{"slider 1001 127 0", "slider 300 126 0", "slider 1001 127 1", "slider 300 125 0",
                                "slider 1001 126 1", "slider 300 124 0", "slider 1001 125 1"}));
    Click(19, 50, 1, kOpt);  // Option: 127 - 128 × (40 - 10) div 80 = 79
    EXPECT_EQ(s->GetValue(), 79);
}

TEST_F(SpriteControlsTest, SelectorAndJogControl)
{
    KytSprite five = Strip(20, 44, 5), two = Strip(16, 44, 2), thin = Strip(4, 44, 2);
    auto* sel = Add<KytSelector>();
    const KytPoint at(10, 10), at2(50, 10);
    // The thin strip differs from the one the jog control accepts below only in its width, 4 px
    // instead of 16.
    EXPECT_FALSE(Add<KytSelector>()->Create(panel, &at, &thin, 0, false, "thin", false, false));
    EXPECT_FALSE(Add<KytScroll>()->Create(panel, &at, 9, &thin, 0, "thin", false));
    ASSERT_TRUE(sel->Create(panel, &at, &five, 0, true, "selector", false, false));
    EXPECT_EQ(sel->GetMaxValue(), 4);
    sel->SetValue(2);
    TakeCalls();
    Drag(20, 40, 20, 25);  // 15 px: nothing
    EXPECT_EQ(sel->GetValue(), 2);
    Drag(20, 40, 20, 24);  // 16 px up: one step
    EXPECT_EQ(sel->GetValue(), 3);
    EXPECT_EQ(sel->GetSprite()->GetCurrentFrame(), 3);
    EXPECT_EQ(TakeCalls(), (Log{"selector A00 0 0", "selector A01 0 0", "selector A00 0 0", "selector 300 3 0",
                                "selector 1001 2 0", "selector A01 0 0"}));
    auto* jog = Add<KytScroll>();
    ASSERT_TRUE(jog->Create(panel, &at2, 99, &two, 0, "jog", true));
    jog->SetValue(10);
    // Gives the jog control the focus without changing its value; the log is emptied afterwards.
    Click(58, 20);
    TakeCalls();
    // The jog control runs opposite to a knob: Page Up and Up lower the value, and a drag
    // downwards raises it. Its two frames alternate with the value, 1 at 5 and 0 at 4.
    Key(11, 116);  // Page Up lowers
    EXPECT_EQ(jog->GetValue(), 5);
    EXPECT_EQ(jog->GetSprite()->GetCurrentFrame(), 1);
    Key(30, 126);
    EXPECT_EQ(jog->GetValue(), 4);
    EXPECT_EQ(jog->GetSprite()->GetCurrentFrame(), 0);
    EXPECT_EQ(TakeCalls(), (Log{"jog 300 5 0", "jog 1001 10 0", "jog 300 4 0", "jog 1001 5 1"}));
    Drag(58, 20, 58, 32);  // 12 px down: +2
    EXPECT_EQ(jog->GetValue(), 6);
}

TEST_F(SpriteControlsTest, ButtonsLedsAndMeters)
{
    KytSprite three = Strip(24, 16, 3);
    KytBmpButton* b[4];
    for (int kind = 0; kind < 4; ++kind) {
        b[kind] = Add<KytBmpButton>();
        const KytPoint at(10 + 30 * kind, 10);
        ASSERT_TRUE(b[kind]->Create(panel, &at, kind, &three, 0, 0, ("b" + std::to_string(kind)).c_str()));
    }
    TakeCalls();
    // Press and release are posted and pumped separately so that the frame can be read while the
    // button is held.
    Input(UIInput::kMouseDown, 75, 15);
    Pump();
    EXPECT_EQ(b[2]->GetSprite()->GetCurrentFrame(), 1);  // held while off
    Input(UIInput::kMouseUp, 75, 15);
    Pump();
    EXPECT_EQ(b[2]->GetSprite()->GetCurrentFrame(), 1);  // on
    Input(UIInput::kMouseDown, 75, 15);
    Pump();
    EXPECT_EQ(b[2]->GetSprite()->GetCurrentFrame(), 0);  // held while on
    Input(UIInput::kMouseUp, 75, 15);
    Pump();
    EXPECT_EQ(TakeCalls(), (Log{"b2 A00 0 0", "b2 400 1 0", "b2 1001 0 0", "b2 A01 0 0", "b2 A00 0 0", "b2 400 0 0",
                                "b2 1001 3 0", "b2 A01 0 0"}));
    // The log of a cancelled press has no 400 entry, so kind 2 sends it on a release inside the
    // button, not at the press.
    Drag(75, 15, 300, 200);  // released outside: cancelled silently
    EXPECT_EQ(b[2]->GetValue(), 0);
    EXPECT_EQ(TakeCalls(), (Log{"b2 A00 0 0", "b2 A01 0 0"}));
    Drag(45, 15, 300, 200);  // kind 1: on at the press, off at the release wherever it is
    EXPECT_EQ(TakeCalls(), (Log{"b1 A00 0 0", "b1 400 1 0", "b1 400 0 0", "b1 A01 0 0"}));
    Click(105, 15);
    EXPECT_EQ(b[3]->GetSprite()->GetCurrentFrame(), 2);
    Key(' ', 49);  // Space on the kind-3 toggle: down holds, up commits off
    EXPECT_EQ(TakeCalls(), (Log{"b3 A00 0 0", "b3 400 1 0", "b3 1001 0 0", "b3 A01 0 0", "b3 400 0 0", "b3 1001 3 0"}));
    Click(15, 15);  // kind 0 stays on
    EXPECT_EQ(b[0]->GetValue(), 1);
    b[0]->SetValue(0);
    EXPECT_EQ(b[0]->GetSprite()->GetCurrentFrame(), 0);

    KytSprite four = Strip(10, 10, 4);
    auto* led = Add<KytLed>();
    const KytPoint pl(10, 50);
    // Each entry gives the lowest value of a range and its frame: below 32 frame 0, from 32 frame
    // 1, from 96 frame 2. The maximum, 127, shows the last frame, which the table does not name.
    const std::vector<KytLedThreshold> table{{32, 1}, {96, 2}};
    ASSERT_TRUE(led->Create(panel, &pl, &four, 0, "led", &table));
    EXPECT_EQ(led->GetMaxValue(), 127);
    for (const auto& [v, f] : {std::pair{16, 0}, {64, 1}, {100, 2}, {127, 3}, {0, 0}}) {
        led->SetValue(v);
        EXPECT_EQ(led->GetSprite()->GetCurrentFrame(), f) << v;
    }
    TakeCalls();
    Click(15, 55);
    EXPECT_EQ(TakeCalls(), (Log{"led 500 0 0"}));
    EXPECT_EQ(window->GetCapturingView(), nullptr);

    KytSprite back = Strip(18, 70, 1), level = Strip(12, 62, 16);
    auto* meter = Add<KytVuMeter>();
    const KytPoint pm(100, 50);
    ASSERT_TRUE(meter->Create(panel, &pm, 127, &back, &level, 0, 3, 4, "meter"));
    auto* bare = Add<KytVuMeter>();
    const KytPoint pb(150, 50);
    ASSERT_TRUE(bare->Create(panel, &pb, 127, nullptr, &level, 0, 3, 4, "bare"));
    // Without a background the meter takes the size of its level strip and ignores the offset (3,
    // 4).
    EXPECT_EQ(bare->GetSize(), KytSize(12, 62));
    EXPECT_EQ(bare->LevelRectangle(), KytRectangle(0, 0, 12, 62));
    // Creating the controls damages the window too; this is drawn first so that Damage returns
    // only what SetValue adds.
    Pump();
    HIToolboxRedraw();
    // 64 × 16 div 128 = frame 8. The damage starts at the meter's (100, 50) plus the offset (3, 4)
    // and is 12 × 62 px.
    meter->SetValue(64);
    EXPECT_EQ(meter->GetLevelSprite().GetCurrentFrame(), 8);
    EXPECT_EQ(Damage(), (std::vector<KytRectangle>{KytRectangle(103, 54, 115, 116)}));  // the level rectangle only
    HIToolboxRedraw();
    meter->SetValue(65);  // still frame 8: nothing to redraw
    EXPECT_TRUE(Damage().empty());
}

TEST_F(SpriteControlsTest, AKnobStepDamagesOnlyTheKnob)
{
    KytBmpKnob* k = Knob(30, 40, KytBmpKnob::kVertical);
    k->SetValue(10);
    Pump();
    HIToolboxRedraw();
    std::vector<KytRectangle> damage;
    Input(UIInput::kMouseDown, 50, 60);
    Input(UIInput::kMouseMoved, 50, 50);  // 10 px up: +3
    // A queued call runs in its turn, between the move and the release. It writes to a local by
    // reference, so Pump must run before the test returns.
    UIInput look;  // read while the mouse is still down, before the idle redraw
    look.kind = UIInput::kCall;
    look.call = [&] { damage = Damage(); };
    UIQueuePost(look);
    Input(UIInput::kMouseUp, 50, 50);
    Pump();
    EXPECT_EQ(k->GetValue(), 13);
    EXPECT_EQ(damage, (std::vector<KytRectangle>{KytRectangle(30, 40, 70, 80)}));
}

TEST_F(SpriteControlsTest, DigitDisplaysRollTheShortWay)
{
    EXPECT_EQ(KytDigitalDigit::DigitCount(999), 3);
    EXPECT_EQ(KytDigitalDigit::DigitCount(1000), 4);
    EXPECT_EQ(KytDigitalDigit::DigitCount(9), 1);
    EXPECT_EQ(KytDigitalDigit::DigitCount(0), 1);
    EXPECT_EQ(KytDigitalDigit::DigitCount(-5), 1);
    EXPECT_EQ(KytDigitalDigit::DigitCount(2147483647), 10);

    KytSprite ten = Strip(12, 18, 10), thirty = Strip(12, 18, 30), caps = Strip(6, 18, 2);
    auto* d = Add<KytDigitalDigit>();
    const KytPoint at(10, 10), at2(10, 40);
    ASSERT_TRUE(d->Create(panel, &at, 99, &ten, 0, "digits"));
    EXPECT_EQ(d->GetSize(), KytSize(24, 18));
    // Joins the frames of the wheels from left to right, so 19 at rest reads "1,9".
    auto Shown = [&](KytDigitalDigit* x) {
        std::string s;
        for (int i = 0; i < x->GetDigitCount(); ++i)
            s += std::to_string(x->GetShownFrame(i)) + (i + 1 < x->GetDigitCount() ? "," : "");
        return s;
    };
    d->SetValue(19);
    Ticks(1);  // 0 -> 1 up, 0 -> 9 down
    EXPECT_EQ(Shown(d), "1,9");
    // The qualified call reads the base class's value, which changes only when all wheels have
    // arrived; the display's own GetValue gives the target at once.
    EXPECT_EQ(d->KytControl::GetValue(), 19);
    d->SetValue(21);
    EXPECT_EQ(d->GetValue(), 21);
    // From 1,9 to 2,1 the tens need one step and the units two, 9 to 0 to 1, so the base value is
    // still 19 after this tick.
    Ticks(1);
    EXPECT_EQ(Shown(d), "2,0");
    EXPECT_EQ(d->KytControl::GetValue(), 19);
    Ticks(1);
    EXPECT_EQ(Shown(d), "2,1");
    EXPECT_EQ(d->KytControl::GetValue(), 21);
    d->SetValue(42);
    EXPECT_EQ(d->GetValue(), 42);  // at once, while the wheels still roll

    auto* w = Add<KytDigit>();
    ASSERT_TRUE(w->Create(panel, &at2, 999, &thirty, &caps, 0, "wheel"));
    // Three wheels of 12 px and a 6 px cap at either side: 48 px.
    EXPECT_EQ(w->GetSize(), KytSize(3 * 12 + 12, 18));
    w->SetValue(0);
    Ticks(1);
    // With 30 frames there are three per digit, so 5 rests at frame 15. Rolling down wraps from
    // frame 0 to 29.
    w->SetValue(5);  // 15 frames each way: the tie rolls down through 9, 8, 7, 6
    std::vector<int> units;
    for (int i = 0; i < 15; ++i) {
        Ticks(1);
        units.push_back(w->GetShownFrame(2));
    }
    EXPECT_EQ(units, (std::vector<int>{29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15}));
    EXPECT_EQ(w->KytControl::GetValue(), 5);
}
