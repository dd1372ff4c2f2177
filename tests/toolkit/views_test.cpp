// Views and their events through the one input queue, on nested recording
// views in a headless main window; expected calls written from the rules of
// the views, not read from the code.
#include "toolkit/kyt_scroll_bar.h"
#include "toolkit/kyt_sprite.h"
#include "toolkit/kyt_menu.h"
#include "views_support.h"

using Log = std::vector<std::string>;

// The view sits at (10, 10), so window point (20, 30) is logged as 10,20. A release reports a last
// drag at its own point before the up, which is why "drag" appears although no move was posted.
// The second release logs nothing, because a double click answered true starts no tracking.
TEST_F(ViewsTest, ADoubleClickAnsweredTrueEndsThere)
{
    RecView* v = Make(window.get(), 10, 10, 50, 50, "v");
    v->doubleAnswer = true;
    Input(UIInput::kMouseDown, 20, 30, 1, 1);
    Input(UIInput::kMouseUp, 20, 30, 1, 1);
    Input(UIInput::kMouseDown, 20, 30, 1, 2);
    Input(UIInput::kMouseUp, 20, 30, 1, 2);
    Pump();
    EXPECT_EQ(TakeCalls(), (Log{"v down 10,20", "v drag 10,20", "v up 10,20", "v dclick 10,20"}));

    v->doubleAnswer = false;  // answered false: a single click follows, with tracking
    Input(UIInput::kMouseDown, 20, 30, 1, 2);
    Input(UIInput::kMouseUp, 21, 31, 1, 2);
    Pump();
    EXPECT_EQ(TakeCalls(), (Log{"v dclick 10,20", "v down 10,20", "v drag 11,21", "v up 11,21"}));
}

// With the released flag the button is already up when the press is handled, so down and up both
// come at the press point, 15 - 10 and 16 - 10. No drag is reported and no separate release has to
// be posted.
TEST_F(ViewsTest, AQuickClickTracksNothingAndReleasesAtThePress)
{
    Make(window.get(), 10, 10, 50, 50, "v");
    Input(UIInput::kMouseDown, 15, 16, 1, 1, 0, /*released=*/true);
    Pump();
    EXPECT_EQ(TakeCalls(), (Log{"v down 5,6", "v up 5,6"}));
}

TEST_F(ViewsTest, ADragReportsEveryMoveAndTheReleasePoint)
{
    Make(window.get(), 10, 10, 50, 50, "v");
    Input(UIInput::kMouseDown, 20, 20);
    Input(UIInput::kMouseMoved, 25, 22);
    Input(UIInput::kMouseMoved, 80, 90);  // outside the view: still its drag
    Input(UIInput::kMouseUp, 81, 91);
    Pump();
    // Each move gives one drag, and the release at (81, 91) gives both a drag and the up at 71,81.
    // Coordinates outside the 50 × 50 view are passed on without clamping.
    EXPECT_EQ(TakeCalls(), (Log{"v down 10,10", "v drag 15,12", "v drag 70,80", "v drag 71,81", "v up 71,81"}));
}

// Only the press moves up to the parent. Window point (35, 45) is 25,35 in the panel and, less the
// child's offset of (20, 30), 5,5 in the child, which still gets the drag and the up although it
// is disabled.
TEST_F(ViewsTest, AClickOnADisabledChildReachesThePanelWithThePointMoved)
{
    RecView* panel = Make(window.get(), 10, 10, 100, 100, "panel");
    RecView* child = Make(panel, 20, 30, 40, 40, "child");
    child->SetEnabled(false);
    Click(35, 45);
    Pump();
    EXPECT_EQ(TakeCalls(), (Log{"panel down 25,35", "child drag 5,5", "child up 5,5"}));
}

TEST_F(ViewsTest, ANewChildIsHitFirstAndHitTestIsUnsigned)
{
    RecView* panel = Make(window.get(), 0, 0, 10, 10, "panel");
    RecView* older = Make(panel, 0, 0, 10, 10, "older", 7);
    RecView* newer = Make(panel, 0, 0, 10, 10, "newer");
    RecView* grand = Make(older, 0, 0, 5, 5, "grand", 8);
    RecView* deep = Make(grand, 0, 0, 5, 5, "deep", 7);
    // A new child goes to index 0 and the search begins there, so the view added last covers older
    // ones at the same place.
    EXPECT_EQ(panel->GetChild(0), newer);
    struct Case { int x, y; KytActiveRect* hit; };
    // The right and bottom edges are exclusive: 9 is inside a width of 10 and 10 is not. A
    // coordinate of -1 turns into a huge number when compared as unsigned, so it also falls
    // outside.
    for (const Case& c : {Case{-1, 5, nullptr}, Case{9, 9, newer}, Case{10, 0, nullptr}, Case{0, 10, nullptr}}) {
        SCOPED_TRACE(At(KytPoint(c.x, c.y)));
        EXPECT_EQ(panel->HitTest(KytPoint(c.x, c.y), nullptr, false), c.hit);
    }
    // Both "older" and "deep" have the id 7, and "deep" is nested two levels below "older".
    EXPECT_EQ(panel->FindChildById(7), older);  // the direct child before the deeper one
    EXPECT_EQ(panel->FindChildById(8), grand);
    newer->SetVisible(false);
    KytPoint out;
    // With the newer view hidden, the search goes down through older and grand to deep. All of
    // them lie at (0, 0) in their parents, so the point comes back unchanged.
    EXPECT_EQ(panel->HitTest(KytPoint(3, 4), &out, false), deep);
    EXPECT_EQ(out, KytPoint(3, 4));
    grand->SetEnabled(false);
    // The last argument asks for enabled views only, so a disabled view isn't hit even at a point
    // inside it.
    EXPECT_EQ(grand->HitTest(KytPoint(1, 1), nullptr, true), nullptr);
    EXPECT_EQ(deep->HitTest(KytPoint(1, 1), nullptr, false), deep);  // enabled-only is not passed down
}

TEST_F(ViewsTest, WheelScrollsByTenTimesTheDelta)
{
    // The first number is the extent, which becomes the bar's maximum as it stands, without the
    // page taken off; the second is the page.
    const KytScrollBarInfo h{300, 50}, v{500, 60};
    RecView* list = Make(window.get(), 10, 10, 120, 100, "list", -1, &h, &v);
    ASSERT_NE(list->GetVerticalBar(), nullptr);
    EXPECT_EQ(list->GetClientSize(), KytSize(105, 85));  // the theme's bars are 15 pixels
    EXPECT_EQ(list->GetVerticalBar()->GetMaxValue(), 500);  // its own extent
    EXPECT_EQ(list->GetVerticalBar()->GetPage(), 60);
    UIInput w;
    w.kind = UIInput::kWheel;
    w.where = G(20, 20);
    w.wheelDelta = -3;
    UIQueuePost(w);
    Pump();
    // The delta counts against the scroll position: -3 times -10 moves it from 0 to 30.
    EXPECT_EQ(list->GetVerticalBar()->GetValue(), 30);
    EXPECT_EQ(list->GetScrollOrigin(), KytPoint(0, 30));
    // A move by nothing answers false. The next one would give 30 - 50 = -20, is held at 0 and
    // still answers true because the position changed.
    EXPECT_FALSE(list->ScrollBy(KytPoint(0, 0)));
    EXPECT_TRUE(list->ScrollBy(KytPoint(0, 50)));  // never below 0
    EXPECT_EQ(list->GetVerticalBar()->GetValue(), 0);
}

TEST_F(ViewsTest, ScrollingNeedsTheBarOfItsAxis)
{
    const KytScrollBarInfo h{300, 50};
    RecView* list = Make(window.get(), 10, 10, 120, 100, "list", -1, &h, nullptr);
    // There is no vertical bar, so a purely vertical move has nothing to act on and answers false.
    EXPECT_FALSE(list->ScrollBy(KytPoint(0, 20)));
    EXPECT_TRUE(list->SetScrollPosition(KytPoint(8, 0)));
    // ScrollBy subtracts its argument: 8 - 5 leaves 3, and the second call would give -2, which is
    // held at 0.
    EXPECT_TRUE(list->ScrollBy(KytPoint(5, 0)));
    EXPECT_EQ(list->GetHorizontalBar()->GetValue(), 3);
    EXPECT_TRUE(list->ScrollBy(KytPoint(5, 0)));
    EXPECT_EQ(list->GetHorizontalBar()->GetValue(), 0);
    KytNotification odd{list->GetHorizontalBar(), 0x104, 0, 7};  // unused code, own bar: still scrolls
    EXPECT_TRUE(list->HandleNotification(&odd));
    EXPECT_EQ(list->GetScrollOrigin().x, 7);
    // The sender decides, not the code: a notification that doesn't come from one of the view's
    // own bars is refused.
    KytNotification other{nullptr, 0x104, 0, 9};
    EXPECT_FALSE(list->HandleNotification(&other));
}

TEST_F(ViewsTest, KeysAndModifiersTranslate)
{
    struct Case { unsigned char c; UInt32 code; int key; };
    // The character alone isn't enough. Character 27 gives three different results depending on
    // the key code, while 13 and 3, with their own codes, give the same one. A character without a
    // translation, such as '!', gives -1.
    for (const Case& k : {Case{27, 53, 0x3D0000}, Case{27, 71, 0x440000}, Case{27, 1, 27}, Case{'!', 0, -1},
                          Case{'a', 0, 97}, Case{'7', 0, 55}, Case{13, 36, 0x380000}, Case{3, 76, 0x380000},
                          Case{127, 117, 0x3F0000}, Case{31, 125, 0x280000}}) {
        SCOPED_TRACE(int(k.c));
        EXPECT_EQ(KytTranslateKey(k.c, k.code), k.key);
    }
    EXPECT_EQ(KytConvertModifiers(optionKey | cmdKey), 0x18);
    EXPECT_EQ(KytConvertModifiers(controlKey | shiftKey | alphaLock), 0x07);

    RecView* v = Make(window.get(), 10, 10, 50, 50, "v");
    // The view must be able to take the focus, and the click gives it, because the key press goes
    // to the focused view. The click's own calls are then dropped.
    v->SetNoFocus(false);
    Click(20, 20);
    Pump();
    TakeCalls();
    UIInput key;
    key.kind = UIInput::kKeyDown;
    key.charCode = 27;
    key.keyCode = 53;
    key.modifiers = cmdKey | optionKey;
    UIQueuePost(key);
    Pump();
    // 3997696 is 0x3D0000, the translation of character 27 with key code 53, and 24 is 0x18, the
    // command and option bits checked above.
    EXPECT_EQ(TakeCalls(), (Log{"v key 3997696 24"}));
}

TEST_F(ViewsTest, AFocusClickMakesTheViewTheCommandTargetAndTellsTheAncestors)
{
    RecView* panel = Make(window.get(), 10, 10, 100, 100, "panel");
    RecView* field = Make(panel, 10, 10, 40, 20, "field");
    field->SetNoFocus(false);
    Click(25, 25);
    Pump();
    // The notification to the panel falls between the press and the drag, because the focus is
    // taken while the press is still being handled. Its code 4096 is 0x1000.
    EXPECT_EQ(TakeCalls(), (Log{"field down 5,5", "panel notify 4096 field", "field drag 5,5", "field up 5,5"}));
    EXPECT_EQ(window->GetTarget(), field);
    EXPECT_EQ(window->GetFocusedView(), field);

    field->SetVisible(false);  // hiding the target: its super-handler takes over
    EXPECT_EQ(window->GetTarget(), panel);
}

TEST_F(ViewsTest, AContextClickPopsUpTheListedCommandsInOrder)
{
    RecView* v = Make(window.get(), 10, 10, 50, 50, "v");
    // "zzzz" is expected to be left out of the menu while the other three keep the order of this
    // list.
    v->contextCommands = {FourCC("past"), FourCC("cut "), FourCC("zzzz"), FourCC("rnam")};
    std::vector<UInt32> shown;
    HIToolboxSetPopUpObserver([&](MenuRef m) {
        for (MenuItemIndex i = 1; i <= CountMenuItems(m); ++i) {
            MenuCommand c = 0;
            GetMenuItemCommandID(m, i, &c);
            shown.push_back(c);
        }
    });
    const int menusBefore = HIToolboxMenuListCount();
    UIInput choose;
    choose.kind = UIInput::kMenuChoice;
    choose.commandID = FourCC("rnam");
    // The choice is queued right behind the press, so it is the next input once the press has
    // opened the menu.
    Input(UIInput::kMouseDown, 20, 20, 2);
    UIQueuePost(choose);
    Pump();
    // The observer refers to a local vector, so it has to be removed before the test returns.
    HIToolboxSetPopUpObserver(nullptr);
    EXPECT_EQ(shown, (std::vector<UInt32>{FourCC("past"), FourCC("cut "), FourCC("rnam")}));
    const Log calls = TakeCalls();
    // Looks for the one entry instead of comparing the whole list, since the right click can log
    // calls of its own.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "window command " + std::to_string(FourCC("rnam"))), calls.end());
    EXPECT_EQ(HIToolboxMenuListCount(), menusBefore);  // the pop-up menu is gone again
}

TEST_F(ViewsTest, DamageIsTheInvalidatedRectangleInWindowCoordinates)
{
    class Filled : public RecView {
    public:
        bool Draw(const KytRectangle&) override
        {
            KytDrawContext* dc = CreateDrawContext(nullptr);
            dc->FillRect(0, 0, GetSize().width, GetSize().height, &colour);
            DeleteDrawContext(dc);
            return true;
        }
        RGBColor colour{0, 0, 0xFFFF};
    };
    RecView* panel = Make(window.get(), 20, 30, 200, 150, "panel");
    auto* child = Make<Filled>(panel, 10, 5, 100, 80, "child");
    Pump();
    // The picture is taken after a pump has drawn the window in the old colour, to be compared
    // with the window after the redraw.
    CGContextRef before = HIToolboxCopyWindowContext(window->GetWindowRef());
    CGImageRef old = CGBitmapContextCreateImage(before);
    CGContextRelease(before);

    // The colour changes for the whole child but only a small rectangle is invalidated, so any
    // drawing beyond the damage would show up as extra changed pixels.
    child->colour = RGBColor{0xFFFF, 0, 0};
    const KytRectangle r(4, 6, 14, 9);
    child->Invalidate(&r);
    const std::vector<CGRect> damage = HIToolboxGetDamage(window->GetWindowRef());
    ASSERT_EQ(damage.size(), 1u);
    KytRectangle d;
    d.SetFromCGRect(damage[0]);
    EXPECT_EQ(d, KytRectangle(34, 41, 44, 44));  // 20 + 10 + 4, 30 + 5 + 6

    HIToolboxRedraw();
    EXPECT_TRUE(HIToolboxGetDamage(window->GetWindowRef()).empty());
    CGContextRef after = HIToolboxCopyWindowContext(window->GetWindowRef());
    // Draws the old picture into a bitmap of the window's size, 400 pixels of 4 bytes or 1600
    // bytes a row, so both can be compared word by word with the index y * 400 + x.
    CGContextRef oldPixels = CGBitmapContextCreate(nullptr, 400, 300, 8, 1600, nullptr, 0x2001);
    CGContextDrawImage(oldPixels, CGRectMake(0, 0, 400, 300), old);
    auto* a = static_cast<const uint32_t*>(CGBitmapContextGetData(after));
    auto* b = static_cast<const uint32_t*>(CGBitmapContextGetData(oldPixels));
    int changed = 0, outside = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (a[y * 400 + x] != b[y * 400 + x]) {
                ++changed;
                if (x < d.left || x >= d.right || y < d.top || y >= d.bottom)
                    ++outside;
            }
    // The rectangle runs from 4 to 14 and from 6 to 9, so it covers 10 × 3 = 30 pixels. All of
    // them must change and none outside.
    EXPECT_EQ(changed, 10 * 3);
    EXPECT_EQ(outside, 0);
    CGContextRelease(after);
    CGContextRelease(oldPixels);
    CGImageRelease(old);

    const KytScrollBarInfo h{300, 50}, v{500, 60};  // with bars: the bars are damaged too
    RecView* list = Make(window.get(), 200, 100, 120, 100, "list", -1, &h, &v);
    Pump();
    list->Invalidate(&r);
    // One rectangle for the view and one for each of its two bars. The pump before it has drawn
    // the new list, so no earlier damage is counted.
    EXPECT_EQ(HIToolboxGetDamage(window->GetWindowRef()).size(), 3u);
}

TEST_F(ViewsTest, NamesSpritesAndLifeOfAView)
{
    RecView* v = Make(window.get(), 0, 0, 10, 10, "v");
    // Names are cut to 255 characters.
    v->SetName(std::string(300, 'x').c_str());
    EXPECT_EQ(std::string(v->GetName()), std::string(255, 'x'));
    KytSprite sprite;
    sprite.Init(nullptr, KytPoint(0, 0), KytSize(4, 4), 3, 3, 1.0);
    ASSERT_TRUE(v->SetSprite(&sprite));
    ASSERT_NE(v->GetSprite(), &sprite);  // a copy
    v->GetSprite()->SetFrame(2);
    ASSERT_TRUE(v->SetSprite(&sprite));
    EXPECT_EQ(v->GetSprite()->GetCurrentFrame(), 2);  // the frame is kept across a new sprite
    // This background constant is kept and returned as the same pointer, unlike an ordinary
    // sprite, which is copied.
    EXPECT_TRUE(v->SetSprite(KytActiveRect::kDocumentWindowBackground));
    EXPECT_EQ(v->GetSprite(), KytActiveRect::kDocumentWindowBackground);
    // Detach resets the name, id and sprite but leaves the object alive. The fixture still owns
    // this view and detaches it again in TearDown, so a second Detach must do no harm.
    v->Detach();
    EXPECT_STREQ(v->GetName(), "!");
    EXPECT_EQ(v->GetId(), -1);
    EXPECT_EQ(v->GetSprite(), nullptr);

    RecView bare;
    bare.Invalidate(nullptr);  // before Create: nothing, no failure
    EXPECT_EQ(bare.GetNativeView(), nullptr);
    RecView alone;  // no parent, not a root: a native view attached nowhere
    const KytSize s(5, 5);
    alone.Create(nullptr, nullptr, &s, nullptr, nullptr, -1, "alone", nullptr);
    EXPECT_EQ(HIViewGetSuperview(alone.GetNativeView()), nullptr);
    alone.Detach();
}

TEST_F(ViewsTest, DetachAndDeleteInAnyOrder)
{
    // ASan checks these: every order of detaching and deleting a parent, its child and their bars.
    for (int order = 0; order < 4; ++order) {
        // Made with plain new instead of Make, because the test deletes them itself and the
        // fixture must not own them as well.
        auto* parent = new RecView;
        auto* child = new RecView;
        const KytPoint p(0, 0);
        const KytSize s(50, 50);
        const KytScrollBarInfo h{100, 10}, v{100, 10};
        parent->Create(window.get(), &p, &s, nullptr, nullptr, -1, "parent", nullptr);
        child->Create(parent, &p, &s, &h, &v, -1, "child", nullptr);
        // The child also holds the focus and is the command target, so each order has to make the
        // window let go of it too.
        child->SetNoFocus(false);
        child->SetFocus();
        child->BecomeTarget();
        switch (order) {
        case 0:
            child->Detach();
            delete child;
            parent->Detach();
            delete parent;
            break;
        case 1:
            // The child outlives its parent here, so its own Detach and destructor must not reach
            // back to the deleted parent.
            parent->Detach();
            delete parent;
            child->Detach();
            delete child;
            break;
        case 2:
            delete parent;  // no Detach: the destructor undoes Create
            delete child;
            break;
        case 3:
            delete child;
            delete parent;
            break;
        }
        // Anything still pointing at a deleted view would be used in this pass, where ASan can
        // catch it.
        Pump();
        EXPECT_EQ(window->GetChildCount(), 0) << order;
    }
    auto* handled = new KytHandledClass;
    const uint32_t id = handled->GetHandle();
    EXPECT_EQ(KytHandledClass::FromHandle(id), handled);
    delete handled;
    EXPECT_EQ(KytHandledClass::FromHandle(id), nullptr);
    KytHandledClass other;
    // A handle kept from a deleted object therefore finds nothing instead of finding a newer
    // object.
    EXPECT_NE(other.GetHandle(), id);  // not reused
}

TEST_F(ViewsTest, TheRootCollapsesItsWindowAndCaptureIsLostEvenToItself)
{
    // Hiding the root view collapses the window, and showing it expands the window again.
    window->SetVisible(false);
    EXPECT_TRUE(IsWindowCollapsed(window->GetWindowRef()));
    EXPECT_TRUE(HIViewIsVisible(window->GetNativeView()) || IsWindowCollapsed(window->GetWindowRef()));
    window->SetVisible(true);
    EXPECT_FALSE(IsWindowCollapsed(window->GetWindowRef()));

    class Capturing : public RecView {
    public:
        bool OnCaptureLost() override
        {
            Calls().push_back(std::string(GetName()) + " capture lost");
            return false;
        }
    };
    auto* a = Make<Capturing>(window.get(), 0, 0, 10, 10, "a");
    auto* b = Make<Capturing>(window.get(), 0, 0, 10, 10, "b");
    // The first capture tells nobody. The second tells a although a itself is capturing again, b's
    // capture tells a once more, and hiding b tells b, which makes the three entries expected
    // below.
    a->CaptureMouse();
    a->CaptureMouse();
    b->CaptureMouse();
    EXPECT_EQ(window->GetCapturingView(), b);
    b->SetVisible(false);  // hiding the capturing view releases it
    EXPECT_EQ(window->GetCapturingView(), nullptr);
    EXPECT_EQ(TakeCalls(), (Log{"a capture lost", "a capture lost", "b capture lost"}));
}

TEST_F(ViewsTest, DragAnswersAndTheNativeViewsIdentity)
{
    class Target : public RecView {
    public:
        int OnDragEnter(const KytPoint&, KytDataObject*) override { return answer; }
        int answer = 0;
    };
    auto* v = Make<Target>(window.get(), 0, 0, 10, 10, "v");
    auto Enter = [&](bool withDrag, Boolean* accept) {
        EventRef e = nullptr;
        CreateEvent(nullptr, kEventClassControl, kEventControlDragEnter, 0, 0, &e);
        // There is no real drag, so a made-up non-null value serves as the drag reference.
        void* drag = reinterpret_cast<void*>(0x1);
        if (withDrag)
            SetEventParameter(e, kEventParamDragRef, typeDragRef, sizeof drag, &drag);
        const OSStatus s = SendEventToEventTarget(e, GetControlEventTarget(v->GetNativeView()));
        // Reads the answer back from the event. If the handler didn't set it, accept keeps the
        // caller's 9, which tells "not set" apart from a refusal, 0.
        GetEventParameter(e, kEventParamControlWouldAcceptDrop, typeBoolean, nullptr, 1, nullptr, accept);
        ReleaseEvent(e);
        return s;
    };
    struct Case { int answer; OSStatus status; Boolean accept; };
    // An answer of 0 leaves the event unhandled, 2 and 4 accept the drop, and 3 handles the event
    // but refuses the drop.
    for (const Case& c : {Case{0, eventNotHandledErr, 9}, Case{2, noErr, 1}, Case{4, noErr, 1}, Case{3, noErr, 0}}) {
        SCOPED_TRACE(c.answer);
        v->answer = c.answer;
        Boolean accept = 9;
        EXPECT_EQ(Enter(true, &accept), c.status);
        EXPECT_EQ(accept, c.accept);
    }
    Boolean unused = 9;
    EXPECT_EQ(Enter(false, &unused), eventNotHandledErr);  // no drag reference: not handled

    ControlID id{0, 0};
    GetControlID(v->GetNativeView(), &id);
    EXPECT_EQ(id.signature, FourCC("KYT "));
    EXPECT_EQ(UInt32(id.id), FourCC("HARV"));
    KytActiveRect* owner = nullptr;
    // The native control stores a pointer to its view, which is how code holding only the control
    // gets back to the object.
    EXPECT_EQ(GetControlData(v->GetNativeView(), 0, kControlOwnerDataTag, sizeof owner, &owner, nullptr), noErr);
    EXPECT_EQ(owner, v);
    std::string cls;
    CFStringCopyUtf8(KytActiveRect::RegisterViewClass(), cls);
    EXPECT_EQ(cls.rfind("com.kytmark.framework.HIActiveRect_", 0), 0u);
    // The class name ends in an underscore and 36 more characters, 37 in all after the fixed part.
    EXPECT_EQ(cls.size(), std::string("com.kytmark.framework.HIActiveRect").size() + 37);
}

TEST_F(ViewsTest, TheNativeControlCommandRules)
{
    class Commands : public RecView {
    public:
        bool ProcessCommand(unsigned id) override
        {
            Calls().push_back("process " + std::to_string(id));
            return true;
        }
    };
    auto* v = Make<Commands>(window.get(), 0, 0, 10, 10, "v");
    MenuRef menu = nullptr;
    CreateNewMenu(3, 0, &menu);
    AppendMenuItemTextWithCFString(menu, CFSTR("x"), 0, 7, nullptr);
    auto Send = [&](EventKind kind, UInt32 attributes, UInt32 id) {
        EventRef e = nullptr;
        CreateEvent(nullptr, kEventClassCommand, kind, 0, 0, &e);
        HICommand c{attributes, id, {menu, 1}};
        SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof c, &c);
        // The handler is called directly with the view as its user data, so the result depends on
        // this event alone and not on how the toolbox routes commands.
        const OSStatus s = KytActiveRect::HandleNativeControlCommandEvent(nullptr, e, v);
        ReleaseEvent(e);
        return s;
    };
    EXPECT_EQ(Send(kEventCommandUpdateStatus, kHICommandFromMenu, 2065702944), noErr);  // foreign range: no action
    EXPECT_EQ(Send(kEventCommandUpdateStatus, 0, 7), eventNotHandledErr);                // not from a menu
    EXPECT_EQ(Send(kEventCommandProcess, kHICommandFromControl, 7), noErr);
    // Only the process event reaches ProcessCommand; neither of the two status requests does.
    EXPECT_EQ(TakeCalls(), (Log{"process 7"}));
    DisposeMenu(menu);
}
