// The control base, cursors, the simple views, scroll bars, windows, menus
// and the application, in a headless main window.
#include "toolkit/kyt_scroll_bar.h"
#include "toolkit/kyt_sprite.h"
#include "toolkit/kyt_menu.h"
#include "views_support.h"

using Log = std::vector<std::string>;

namespace {

// The tests build toolkit objects inside the fixture's headless window, drive them by direct calls
// or by queued input, and check what came of it. Posted input does nothing until Pump, an event
// loop or menu tracking takes it from the queue, so it is queued first and delivered afterwards.
// The recording views and the window write what they are told to one shared log. TakeCalls returns
// that log and empties it, which is why a bare TakeCalls often precedes the step under test. Knob
// counts its timer calls so that a test can tell whether a glide is running.
class Knob : public KytControl {
public:
    bool Ticked() const { return ticks > 0; }
    void OnTimer() override { ++ticks; }
    int ticks = 0;
};

}  // namespace

TEST_F(ViewsTest, ControlValuesAndTargets)
{
    RecView* panel = Make(window.get(), 0, 0, 100, 100, "panel");
    auto* knob = new Knob;
    views.emplace_back(knob);
    const KytPoint p(5, 5);
    KytSprite sprite;
    sprite.Init(nullptr, KytPoint(0, 0), KytSize(40, 40), 1, 1, 1.0);
    const KytSize fake(40, 40);  // the same value, not the sentinel
    // Passing the address of kKytSizeFromSprite makes the control take the sprite's 40 by 40. The
    // final 127 is the maximum that later values are held to.
    ASSERT_TRUE(knob->Create(panel, &p, &kKytSizeFromSprite, 3, "knob", &sprite, 127));
    EXPECT_EQ(knob->GetSize(), KytSize(40, 40));
    // Until a value is set the control holds -1, which lies outside the 0 to 127 that SetValue can
    // give: below, 200 becomes 127 and -5 becomes 0.
    EXPECT_EQ(knob->GetValue(), -1);
    knob->SetValue(200);
    EXPECT_EQ(knob->GetValue(), 127);
    knob->SetValue(-5);
    EXPECT_EQ(knob->GetValue(), 0);
    knob->SetValue(127);
    TakeCalls();
    // The comparison uses the 200 as given, not the limited 127. Were it limited first, it would
    // equal the current value and neither the notification nor the timer would follow. The stored
    // target is limited all the same.
    knob->SetTargetValue(200, true);  // 200 differs from 127: the current value is reported, the timer restarts
    EXPECT_EQ(knob->GetTargetValue(), 127);
    EXPECT_EQ(TakeCalls(), (Log{"panel notify 4097 knob"}));
    // The clock is moved by hand, so the timer comes due without the test having to wait.
    MainLoopAdvance(0.1);
    window->Tick();
    EXPECT_TRUE(knob->Ticked());
    // Ends the glide started above and clears the count, so that a tick seen below could only come
    // from the second SetTargetValue.
    knob->StopGlide();
    knob->ticks = 0;
    knob->SetTargetValue(127, true);  // equal: nothing
    EXPECT_TRUE(TakeCalls().empty());
    window->Tick();
    EXPECT_FALSE(knob->Ticked());

    auto* other = new Knob;
    views.emplace_back(other);
    ASSERT_TRUE(other->Create(panel, &p, &fake, 4, "other", &sprite, 10));
    // Detaching resets the value and the maximum, both 127 until now, to 0. The object itself
    // stays alive in the views list.
    knob->Detach();
    EXPECT_EQ(knob->GetValue(), 0);
    EXPECT_EQ(knob->GetMaxValue(), 0);
}

TEST_F(ViewsTest, CursorsAndSimpleViews)
{
    KytCursor c;
    std::vector<ThemeCursor> shown;
    // The observer records each cursor really shown. It holds a reference to a local vector, so it
    // has to be removed before the test returns.
    HIToolboxSetObservers([&](ThemeCursor k) { shown.push_back(k); }, nullptr);
    EXPECT_TRUE(c.SetKind(9));
    EXPECT_TRUE(c.Apply());
    // SetKind accepts 12, but Apply then returns false and shows nothing, so the recorded list has
    // two cursors for three kinds.
    EXPECT_TRUE(c.SetKind(12));
    EXPECT_FALSE(c.Apply());
    c.SetKind(6);
    c.Apply();
    HIToolboxSetObservers(nullptr, nullptr);
    EXPECT_EQ(shown, (std::vector<ThemeCursor>{kThemeCrossCursor, kThemeResizeLeftRightCursor}));

    RecView* panel = Make(window.get(), 0, 0, 100, 100, "panel");
    KytSprite sprite;
    sprite.Init(nullptr, KytPoint(0, 0), KytSize(8, 6), 1, 1, 1.0);
    const KytPoint p(10, 10);
    const KytSize s(20, 20);
    KytActiveRectNotify both, clicks;
    // A size and a sprite together are refused, and the refused view is not left among the panel's
    // children. With the size null, as in the next Create, the sprite's 8 by 6 is used.
    EXPECT_FALSE(both.Create(panel, &p, &s, &sprite, 1, "both"));
    EXPECT_EQ(panel->GetChildCount(), 0);
    ASSERT_TRUE(clicks.Create(panel, &p, nullptr, &sprite, 2, "clicks"));
    EXPECT_EQ(clicks.GetSize(), KytSize(8, 6));
    KytNotifyActiveRect presses;
    // This class gets its size from the sprite alone, so Create without one fails.
    EXPECT_FALSE(presses.Create(panel, &p, nullptr));
    const KytPoint q(40, 40);
    ASSERT_TRUE(presses.Create(panel, &q, &sprite));
    presses.SetName("presses");
    // The point 12,12 lies in the rectangle from 10,10 to 18,16. The last argument is the click
    // count: the single click is reported as 8192 and the double one as 8193. The three inputs
    // that follow fall in the other rectangle, at 40,40, and give 4098 once and 4099 twice.
    Input(UIInput::kMouseDown, 12, 12, 1, 1);
    Input(UIInput::kMouseUp, 12, 12, 1, 1);
    Input(UIInput::kMouseDown, 12, 12, 1, 2);
    Input(UIInput::kMouseUp, 12, 12, 1, 2);
    Input(UIInput::kMouseDown, 41, 42);
    Input(UIInput::kMouseMoved, 43, 44);
    Input(UIInput::kMouseUp, 43, 44);
    Pump();
    EXPECT_EQ(TakeCalls(), (Log{"panel notify 8192 clicks", "panel notify 8193 clicks", "panel notify 4098 presses",
                                "panel notify 4099 presses", "panel notify 4099 presses"}));
    // Both views are locals while the panel belongs to the fixture, so they leave the panel before
    // they are destroyed.
    clicks.Detach();
    presses.Detach();
}

TEST_F(ViewsTest, ScrollBarActionsFollowTheTable)
{
    const KytScrollBarInfo h{100, 30};
    RecView* list = Make(window.get(), 10, 10, 120, 100, "list", -1, &h, nullptr);
    KytScrollBar* bar = list->GetHorizontalBar();
    ASSERT_NE(bar, nullptr);
    // Action is given the system control, not the bar, so the calls below enter the way a press on
    // the real control does.
    ControlRef control = bar->GetAlternateView();
    ASSERT_NE(control, nullptr);
    bar->SetValue(3);
    TakeCalls();
    // One arrow step is 5, so from 3 the bar stops at 0 instead of going to -2. A page step is the
    // 30 given in the info: 0 to 30, then one arrow step to 35.
    KytScrollBar::Action(control, kControlUpButtonPart);
    EXPECT_EQ(bar->GetValue(), 0);
    EXPECT_EQ(TakeCalls(), (Log{"list notify 256 Horizontal Scrollbar"}));
    KytScrollBar::Action(control, kControlUpButtonPart);  // at 0: nothing
    EXPECT_TRUE(TakeCalls().empty());
    KytScrollBar::Action(control, kControlPageDownPart);
    EXPECT_EQ(bar->GetValue(), 30);
    KytScrollBar::Action(control, kControlDownButtonPart);
    EXPECT_EQ(bar->GetValue(), 35);
    // For the indicator part the bar takes over the value the control already has, instead of
    // adding a step to its own.
    SetControl32BitValue(control, 90);  // the thumb dragged to 90
    KytScrollBar::Action(control, kControlIndicatorPart);
    EXPECT_EQ(bar->GetValue(), 90);
    TakeCalls();
    bar->SetValue(90);  // its own value again: nothing reported
    EXPECT_TRUE(TakeCalls().empty());

    // With no theme metrics to ask, the bar falls back to a thickness of 25, giving 25 by 80. The
    // failure is a global switch and must be turned off again before the rest of the test.
    HIToolboxFailThemeMetrics(true);
    KytScrollBar fallback;
    const KytPoint p(0, 0);
    ASSERT_TRUE(fallback.Create(window.get(), &p, 80, true, -1, "fallback", 10, 2));
    EXPECT_EQ(fallback.GetSize(), KytSize(25, 80));
    HIToolboxFailThemeMetrics(false);
    fallback.Detach();

    // A press on the bar's down arrow goes through the system control's action.
    TakeCalls();
    // The list spans 10,10 to 130,110, so this is the point 122,105, at the right end of the
    // bottom bar. One step takes 90 to 95.
    Click(10 + 120 - 8, 10 + 100 - 5);
    Pump();
    EXPECT_EQ(TakeCalls(), (Log{"list notify 257 Horizontal Scrollbar"}));
    EXPECT_EQ(bar->GetValue(), 95);
}

// The menu bar tracked from one of its menus, as the window's strip opens it.
TEST_F(ViewsTest, TheMenuBarTracksItsMenusWithTheStatusPassFirst)
{
    MenuRef bar = HIToolboxGetMenuBar();
    // Menu items count from 1 but tracking counts menus from 0, hence the subtraction; -1 means
    // that no menu has the title.
    const auto Index = [bar](const char* title) {
        for (MenuItemIndex i = 1; i <= CountMenuItems(bar); ++i)
            if (HIToolboxMenuItemText(bar, i) == title)
                return int(i) - 1;
        return -1;
    };
    const int edit = Index("Edit"), file = Index("File");
    ASSERT_GE(edit, 0);
    ASSERT_GE(file, 0);
    const auto Choose = [](MenuItemIndex item) {
        UIInput in;
        in.kind = UIInput::kMenuChoice;
        in.menuItem = item;
        UIQueuePost(in);
    };
    MenuRef menu = nullptr;
    MenuItemIndex copy = 0, cut = 0;
    ASSERT_EQ(GetIndMenuItemWithCommandID(bar, FourCC("copy"), 1, &menu, &copy), noErr);
    ASSERT_EQ(GetIndMenuItemWithCommandID(bar, FourCC("cut "), 1, &menu, &cut), noErr);

    // Disabled by hand, enabled again by the status pass before the menu shows.
    DisableMenuItem(menu, copy);
    // The choice is queued before tracking starts, because the track call returns only once the
    // menu is done with.
    Choose(copy);
    EXPECT_EQ(HIToolboxMenuBarTrack(edit, HIToolboxMenuFocusTarget()), FourCC("copy"));
    EXPECT_EQ(TakeCalls(), (Log{"window command " + std::to_string(FourCC("copy"))}));

    // Disabled by the status pass: chosen, it sends nothing.
    window->disabled.insert(FourCC("cut "));
    Choose(cut);
    EXPECT_EQ(HIToolboxMenuBarTrack(edit, HIToolboxMenuFocusTarget()), 0u);
    EXPECT_FALSE(IsMenuItemEnabled(menu, cut));
    EXPECT_EQ(TakeCalls(), Log{});

    // A switch asked for while Edit shows (the arrows, or the pointer on
    // another title) opens File instead, whose first item is chosen.
    UIInput call;
    call.kind = UIInput::kCall;
    // Runs from inside the tracking of Edit. The order of the queue matters: the switch is
    // requested, the mouse press closes Edit, and only then does the choice of item 1 land in
    // File.
    call.call = [file, edit] {
        EXPECT_EQ(HIToolboxMenuBarTrackedIndex(), edit);
        HIToolboxMenuBarSwitchTo(file);
    };
    UIQueuePost(call);
    Input(UIInput::kMouseDown, 1, 1);  // the screen's cancel of the menu it leaves
    Choose(1);
    EXPECT_EQ(HIToolboxMenuBarTrack(edit, HIToolboxMenuFocusTarget()), FourCC("new "));
    EXPECT_EQ(HIToolboxMenuBarTrackedIndex(), -1);
    EXPECT_EQ(TakeCalls(), (Log{"window command " + std::to_string(FourCC("new "))}));
}

// Control+, did nothing (the Preferences item kept after the fix-up had no
// key), Control+Shift+Z undid instead of redoing, and the menus showed no keys.
TEST_F(ViewsTest, CommandKeysChooseTheirItemsAndTheMenusShowThem)
{
    struct Case {
        UInt16 key;
        UInt32 modifiers;
        OSType command;  // 0 when no item takes the key
    };
    const Case cases[] = {
        {',', cmdKey, FourCC("pref")},
        {'z', cmdKey, FourCC("undo")},
        {'Z', cmdKey | shiftKey, FourCC("redo")},  // the desktop's redo
        {'y', cmdKey, FourCC("redo")},
        {'N', cmdKey | shiftKey, 0},               // Shift makes another key
        {'n', cmdKey, FourCC("new ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, char(c.key)) + std::to_string(c.modifiers));
        UIInput in;
        in.kind = UIInput::kKeyDown;
        in.charCode = c.key;
        in.modifiers = c.modifiers;
        UIQueuePost(in);
        Pump();
        const Log calls = TakeCalls();
        // A key that no item takes may still reach a view and be logged there, so only a window
        // command counts as a failure.
        if (c.command)
            EXPECT_EQ(calls, (Log{"window command " + std::to_string(c.command)}));
        else
            EXPECT_TRUE(calls.empty() || calls[0].rfind("window command", 0) != 0) << calls[0];
    }
    MenuRef menu = nullptr;
    MenuItemIndex index = 0;
    ASSERT_EQ(GetIndMenuItemWithCommandID(HIToolboxGetMenuBar(), FourCC("pref"), 1, &menu, &index), noErr);
    const std::vector<MenuItemLook> look = HIToolboxMenuLook(menu);
    // Guards the lookup below, where the item index, counted from 1, is turned into a vector
    // position.
    ASSERT_GE(look.size(), size_t(index));
    EXPECT_EQ(look[index - 1].key, ',');
}

TEST_F(ViewsTest, TheMenuBarIsFixedUpAndCommandsReachTheWindow)
{
    MenuRef bar = HIToolboxGetMenuBar();
    MenuRef menu = nullptr;
    MenuItemIndex index = 0;
    // Command codes are case sensitive: the item with 'Pref' is gone, while the one with 'pref'
    // remains.
    EXPECT_EQ(GetIndMenuItemWithCommandID(bar, FourCC("Pref"), 1, &menu, &index), menuItemNotFoundErr);
    ASSERT_EQ(GetIndMenuItemWithCommandID(bar, FourCC("pref"), 1, &menu, &index), noErr);
    EXPECT_EQ(GetIndMenuItemWithCommandID(bar, FourCC("pref"), 2, &menu, &index), menuItemNotFoundErr);  // one left
    EXPECT_EQ(GetIndMenuItemWithCommandID(bar, FourCC("swin"), 1, &menu, &index), menuItemNotFoundErr);
    ASSERT_EQ(GetIndMenuItemWithCommandID(bar, FourCC("mini"), 1, &menu, &index), noErr);
    EXPECT_EQ(CountMenuItems(menu), 1);  // the separator above 'swin' went too
    EXPECT_TRUE(is_own_menu(menu));      // standalone: every menu

    UIInput choose;
    choose.kind = UIInput::kMenuChoice;
    choose.commandID = FourCC("copy");
    UIQueuePost(choose);
    Pump();
    EXPECT_EQ(TakeCalls(), (Log{"window command " + std::to_string(FourCC("copy"))}));

    KytMenu popup;
    ASSERT_TRUE(popup.Create());
    // The last argument is the item to insert after. 99 in an empty menu appends, and 0 puts
    // "First" in front, so "Second" ends as item 2 with its key 'b'.
    ASSERT_TRUE(popup.InsertItem("Second", 2, 'b', 99));  // past the end of an empty menu: appended
    ASSERT_TRUE(popup.InsertItem("First", 1, 'a', 0));
    UInt16 key = 0;
    GetMenuItemCommandKey(popup.GetMenu(), 2, false, &key);
    EXPECT_EQ(key, 'b');
    EXPECT_EQ(HIToolboxMenuItemText(popup.GetMenu(), 1), "First");
    const int listed = HIToolboxMenuListCount();
    ASSERT_TRUE(popup.Create());
    EXPECT_EQ(HIToolboxMenuListCount(), listed);  // twice: one menu in the list
    popup.Dispose();
}

TEST_F(ViewsTest, UpdateMenuItemAppliesTheChainsAnswer)
{
    class Status : public RecView {
    public:
        bool GetCommandStatus(unsigned, std::string& text, bool& usesMark, bool& checked) override
        {
            text = label;
            usesMark = true;
            checked = true;
            // Answering false disables the item, yet the text and mark set above are still applied
            // to it.
            return false;
        }
        std::string label;
    };
    auto* v = Make<Status>(window.get(), 0, 0, 10, 10, "v");
    KytMenu m;
    m.Create();
    m.InsertItem("x", 5, 0, 0);
    // A single & is dropped and a doubled one is kept as a pair. The empty text comes last because
    // it must leave the item as the case before it did, "A&&B".
    for (auto [given, shown] : std::vector<std::pair<std::string, std::string>>{
             {"Save &As", "Save As"}, {"R&&D &Plan", "R&&D Plan"}, {"A&&B", "A&&B"}, {"", "A&&B"}}) {
        v->label = given;
        v->UpdateMenuItem(m.GetMenu(), 1, 5);
        EXPECT_EQ(HIToolboxMenuItemText(m.GetMenu(), 1), shown) << given;
    }
    EXPECT_FALSE(IsMenuItemEnabled(m.GetMenu(), 1));
    CharParameter mark = 0;
    GetItemMark(m.GetMenu(), 1, &mark);
    EXPECT_EQ(mark, 18);
    m.Dispose();
}

TEST_F(ViewsTest, HoverAsksForTheCursorOnEntryOnlyAndDragsOnEveryMove)
{
    RecView* v = Make(window.get(), 10, 10, 50, 50, "v");
    v->logCursor = true;
    v->SetHelpTag("Hello");
    std::vector<std::string> tags;
    HIToolboxSetObservers(nullptr, [&](const std::string& t) { tags.push_back(t); });
    // The view starts at 10,10, so the moves arrive as 10,10 and 11,12 in its own coordinates. The
    // third lies outside it and brings only the empty tag that takes "Hello" away.
    Input(UIInput::kMouseMoved, 20, 20);
    Input(UIInput::kMouseMoved, 21, 22);
    Input(UIInput::kMouseMoved, 300, 200);
    Pump();
    HIToolboxSetObservers(nullptr, nullptr);
    EXPECT_EQ(TakeCalls(), (Log{"v drag 10,10", "v cursor 10,10", "v drag 11,12"}));
    EXPECT_EQ(tags, (std::vector<std::string>{"Hello", ""}));
}

namespace {
class NoTooltips : public ViewsTest {
    void PrepareRegistry() override { registry->SetBool(false, "Tooltip_Enable", false); }
};
}  // namespace

TEST_F(NoTooltips, AWindowWithHelpTagsOffShowsNone)
{
    RecView* v = Make(window.get(), 10, 10, 50, 50, "v");
    v->SetHelpTag("Hello");
    Input(UIInput::kMouseMoved, 20, 20);
    Pump();
    EXPECT_EQ(HIToolboxCurrentHelpTag(), "");
}

TEST_F(ViewsTest, TheCloseBoxQuitsOnlyTheMainWindow)
{
    // The vertical position is above the window's content, inside the title bar.
    const CGPoint box = G(14, 11 - kWindowTitleBarHeight);
    auto Close = [&] {
        UIInput in;
        in.kind = UIInput::kMouseDown;
        in.where = box;
        UIQueuePost(in);
        in.kind = UIInput::kMouseUp;
        UIQueuePost(in);
    };
    window->refuseQuit = true;
    Close();
    Close();
    RunApplicationEventLoop();  // the refused quit keeps the loop until the input runs out
    app.main = nullptr;         // no longer the main window: closing does not quit
    window->refuseQuit = false;
    Close();
    // Queued behind the click on the close box: had that click quit, the loop would have ended
    // before this call and the log would be empty.
    UIInput marker;
    marker.kind = UIInput::kCall;
    marker.call = [] { Calls().push_back("still running"); };
    UIQueuePost(marker);
    RunApplicationEventLoop();
    EXPECT_EQ(TakeCalls(), (Log{"still running"}));
    app.main = window.get();
}

TEST_F(ViewsTest, ApplicationLifeAndQuit)
{
    TestApplication noWindow;
    // Init covers the whole life of the application, running it before returning. When the
    // application's own init answers false, as further down, OnExit is not called.
    EXPECT_TRUE(noWindow.Init(nullptr));  // no main window: Run returns at once, OnExit still runs
    EXPECT_STREQ(noWindow.GetCommandLine(), "");
    EXPECT_EQ(TakeCalls(), (Log{"init", "exit"}));
    EXPECT_FALSE(noWindow.Quit(true));
    noWindow.initAnswer = false;
    EXPECT_FALSE(noWindow.Init("-x"));
    EXPECT_EQ(TakeCalls(), (Log{"init"}));

    window->refuseQuit = true;
    auto Post = [](std::function<void()> f) {
        UIInput in;
        in.kind = UIInput::kCall;
        in.call = std::move(f);
        UIQueuePost(in);
    };
    // These calls are queued ahead because Init below does not return until the loop ends.
    // Quit(false) lets the window refuse; Quit(true) goes through despite it, so the fourth call
    // is still in the queue when Init returns.
    Post([&] { Calls().push_back(app.Quit(false) ? "quit" : "refused"); });
    Post([&] { Calls().push_back("still running"); });
    Post([&] { Calls().push_back(app.Quit(true) ? "forced" : "?"); });
    Post([&] { Calls().push_back("after the end"); });
    EXPECT_TRUE(app.Init("-demo"));
    EXPECT_EQ(TakeCalls(), (Log{"init", "refused", "still running", "forced", "exit"}));
    EXPECT_STREQ(app.GetCommandLine(), "-demo");
    Pump();  // what was left after the loop ended
    TakeCalls();
}
