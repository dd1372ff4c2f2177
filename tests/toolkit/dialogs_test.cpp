// NIB dialogs, their controls, the list view, the native button and pop-up
// list, and the alert window: driven through the one input queue over the
// shipped "KYT Common Dialogs" NIB.
#include "toolkit/kyt_alert_window.h"
#include "toolkit/kyt_carbon_dialog.h"
#include "toolkit/kyt_carbon_list_view.h"
#include "toolkit/kyt_native_controls.h"
#include "framework/kyt_report.h"
#include "platform/ui/scrap_manager.h"
#include "views_support.h"

namespace {

// Signature half of the control IDs used below. Controls that a test creates itself (1010, 1020)
// get the same signature, so they are found just like the ones from the NIB.
constexpr OSType kSig = FourCC("KYTc");

// Loads its window in the constructor and keeps a log of the commands that reach it, so a test can
// check both the modal result and the path that led there.
class Dialog : public KytCarbonDialog {
public:
    // Loading happens in the base part of any derived dialog, so controls declared as members of a
    // subclass already have a window to bind to when their own constructors run.
    explicit Dialog(const char* windowName) { LoadCommonDialog(windowName); }
    // 'GoWW' is handled and keeps the dialog open.
    bool HandleCommand(UInt32 command, bool& close) override
    {
        // Logged before the branch, so a command kept here and one passed to the base class both
        // appear, in the order they arrived.
        commands.push_back(command);
        if (command == FourCC("GoWW")) {
            close = false;
            return true;
        }
        return KytCarbonDialog::HandleCommand(command, close);
    }
    std::vector<UInt32> commands;
};

// The helpers only post to the input queue. Nothing takes effect until RunModal or Pump works
// through it, which is why the tests below queue their input first and then make the blocking
// call.
class DialogsTest : public ViewsTest {
protected:
    // A global point inside a dialog control (its centre).
    CGPoint Centre(WindowRef w, const KytCarbonControl& c)
    {
        // Half the width and height in the control's own coordinates: a control 100 by 20 gives
        // (50, 10).
        HIPoint p{c.GetWidth() / 2.0, c.GetHeight() / 2.0};
        HIViewConvertPoint(&p, c.GetControl(), nullptr);  // the window's structure
        // The converted point counts from the top of the window's structure, title bar included,
        // while the global origin added here is that of the content. The bar's height therefore
        // comes off y once; x needs no such correction.
        return CGPoint{p.x + HIToolboxGlobalPoint(w, CGPoint{0, 0}).x,
                       p.y - kWindowTitleBarHeight + HIToolboxGlobalPoint(w, CGPoint{0, 0}).y};
    }
    void ClickAt(CGPoint g, UInt32 mods = 0, UInt32 count = 1)
    {
        UIInput in;
        in.kind = UIInput::kMouseDown;
        in.where = g;
        in.modifiers = mods;
        in.clickCount = count;
        UIQueuePost(in);
        // Only the kind changes, so the release has the same point, modifiers and click count as
        // the press.
        in.kind = UIInput::kMouseUp;
        UIQueuePost(in);
    }
    // Sends the whole text as one key event. A key without text, such as Return or Escape, is sent
    // as an empty string plus its character code in mac.
    void Type(const std::string& text, unsigned char mac = 0)
    {
        UIInput in;
        in.kind = UIInput::kKeyDown;
        in.text = text;
        // A non-zero mac wins; otherwise the code is the first byte of the text. For "é", which is
        // C3 A9 in UTF-8, that is 0xC3 and not a whole character, so the text field is the one to
        // trust for non-ASCII input.
        in.charCode = mac ? mac : static_cast<unsigned char>(text.empty() ? 0 : text[0]);
        UIQueuePost(in);
    }
    // Queues a function between other inputs, so a test can look at the state half way through a
    // modal loop. Whatever the function captures by reference must still exist when the queue gets
    // to it.
    void Call(std::function<void()> f)
    {
        UIInput in;
        in.kind = UIInput::kCall;
        in.call = std::move(f);
        UIQueuePost(in);
    }
};

TEST_F(DialogsTest, RenameReturnsOkAndItsTextStaysReadableUntilTheDialogGoes)
{
    // Held by pointer and kept past RunModal, because the field is read after the dialog has
    // closed.
    auto d = std::make_unique<Dialog>("1000 Rename");
    KytCarbonControl field(d.get(), kSig, 1003), ok(d.get(), kSig, 1001);
    d->FocusControl(field.GetControl());
    field.SetEditText("Old name", true);
    field.SelectAllText();
    Type("Zoë");  // replaces the whole selection; UTF-8 text
    // Removes the whole "ë", two bytes in UTF-8. The text goes "Old name", "Zoë", "Zo", "Zoé";
    // taking off one byte would leave a broken character in front of the "é".
    Type("", 8);  // backspace
    Type("é");
    ClickAt(Centre(d->GetWindow(), ok));
    EXPECT_EQ(d->RunModal(), FourCC("ok  "));
    // Closing hides the window but does not destroy it, so the edit field can still answer.
    EXPECT_FALSE(IsWindowVisible(d->GetWindow()));
    EXPECT_EQ(field.GetEditText(), "Zoé");
    EXPECT_EQ(d->commands, std::vector<UInt32>{FourCC("ok  ")});
}

// Cut, copy and paste through the clipboard stand-in, Shift+arrows and
// Shift+Home/End extending the selection from its fixed end, and Shift+click.
TEST_F(DialogsTest, AFieldCutsCopiesPastesAndExtendsItsSelectionWithShift)
{
    Dialog d("12000 Generic Text");
    KytCarbonControl field(&d, kSig, 12020);
    d.FocusControl(field.GetControl());
    field.SetEditText("Pad one", true);
    // Unlike Type, this carries modifiers and leaves the text empty, as the Shift and Command keys
    // need.
    const auto Key = [&](unsigned char c, UInt32 mods) {
        UIInput in;
        in.kind = UIInput::kKeyDown;
        in.charCode = c;
        in.modifiers = mods;
        UIQueuePost(in);
    };
    // Gives the selection as "start-end". A bare caret shows as two equal numbers, such as "5-5".
    const auto Selection = [&] {
        ControlEditTextSelectionRec sel{};
        GetControlData(field.GetControl(), 0, kControlEditTextSelectionTag, sizeof sel, &sel, nullptr);
        return std::to_string(sel.selStart) + "-" + std::to_string(sel.selEnd);
    };
    std::vector<std::string> seen;
    // Takes the snapshot from inside the queue, between the keys around it. Reading the field
    // directly here would only show the state before the first key, since none is handled until
    // RunModal.
    const auto Note = [&] { Call([&] { seen.push_back(Selection() + " " + field.GetEditText()); }); };
    Key(4, 0);                 // End: caret 7
    Key(28, shiftKey);         // Shift+Left x3: "one" chosen, the caret at its start
    Key(28, shiftKey);
    Key(28, shiftKey);
    Note();
    Key(29, shiftKey);         // Shift+Right: the start comes back one
    Note();
    Key('x', cmdKey);          // cut "ne"
    Note();
    Key(1, shiftKey);          // Shift+Home from the caret at 5
    Key('c', cmdKey);          // copy "Pad o"
    // End drops the selection 0-5 and puts the caret at 5. Without it the paste would replace "Pad
    // o" with itself rather than double it.
    Key(4, 0);
    Key('v', cmdKey);          // paste it at the end
    Note();
    Key(1, 0);                 // caret at 0, then Shift+click past the end
    // The click is aimed at the right edge instead of the centre, where the offset hit would
    // depend on the width of the text. Three pixels in is still inside the field, and a click
    // there lands on the last offset, 10.
    HIRect f;
    HIViewGetFrame(field.GetControl(), &f);
    HIPoint p{f.size.width - 3, f.size.height / 2};  // past the text's end
    HIViewConvertPoint(&p, field.GetControl(), nullptr);
    const CGPoint origin = HIToolboxGlobalPoint(d.GetWindow(), CGPoint{0, 0});
    // Same title bar correction as in Centre.
    ClickAt(CGPoint{origin.x + p.x, origin.y + p.y - kWindowTitleBarHeight}, shiftKey);
    Note();
    // Escape is queued last, so it ends the modal loop only after the fifth snapshot.
    Type("", 27);
    d.RunModal();
    ScrapRef scrap = nullptr;
    GetCurrentScrap(&scrap);
    Size size = 0;
    // The size is asked for first, because the buffer has to be that long before the data is
    // fetched into it.
    ASSERT_EQ(GetScrapFlavorSize(scrap, FourCC("TEXT"), &size), noErr);
    std::string copied(size_t(size), '\0');
    GetScrapFlavorData(scrap, FourCC("TEXT"), &size, copied.data());
    // The later copy has replaced the "ne" that the cut put on the clipboard.
    EXPECT_EQ(copied, "Pad o");
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], "4-7 Pad one");
    EXPECT_EQ(seen[1], "5-7 Pad one");
    EXPECT_EQ(seen[2], "5-5 Pad o");
    EXPECT_EQ(seen[3], "10-10 Pad oPad o");
    EXPECT_EQ(seen[4], "0-10 Pad oPad o");  // from the caret to the click
}

TEST_F(DialogsTest, ReturnAndEscapePressTheDefaultAndCancelButtons)
{
    // The first pair names its type and the second is converted to it. Each key gets a new dialog,
    // since the key closes the one it is sent to.
    for (const auto& [key, expected] : {std::pair<unsigned char, UInt32>{13, FourCC("ok  ")}, {27, FourCC("not!")}}) {
        Dialog d("12000 Generic Text");
        KytCarbonControl field(&d, kSig, 12020);
        d.FocusControl(field.GetControl());
        Type("a");
        Type("", key);
        EXPECT_EQ(d.RunModal(), expected);
        // The text is "a" in both rounds: Return and Escape add nothing to the field, and
        // cancelling does not undo what was typed.
        EXPECT_EQ(field.GetEditText(), "a");
    }
}

TEST_F(DialogsTest, ASubclassCommandThatLeavesTheCloseFlagClearKeepsTheDialogOpenAndIsTheResult)
{
    Dialog d("10000 About");
    KytCarbonControl home(&d, kSig, 10050), ok(&d, kSig, 10001);
    ClickAt(Centre(d.GetWindow(), home));
    bool openAfterHome = false;
    UInt32 resultAfterHome = 0;
    // Queued behind the click on the home button, so it sees the dialog after the command was
    // handled and before the loop ends.
    Call([&] {
        openAfterHome = IsWindowVisible(d.GetWindow());
        resultAfterHome = d.GetResult();
    });
    // with the input spent the headless loop ends: the kept result is the open command
    EXPECT_EQ(d.RunModal(), FourCC("GoWW"));
    EXPECT_TRUE(openAfterHome);
    EXPECT_EQ(resultAfterHome, FourCC("GoWW"));
    // The same dialog is run a second time. Its new result replaces the one kept from the first
    // run.
    ClickAt(Centre(d.GetWindow(), ok));
    EXPECT_EQ(d.RunModal(), FourCC("ok  "));
}

TEST_F(DialogsTest, TheModalLoopKeepsPumpingTimersAndRedrawsAndDropsClicksElsewhere)
{
    Dialog d("1000 Rename");
    KytCarbonControl ok(&d, kSig, 1001), field(&d, kSig, 1003);
    // Covers 10 to 60 in both directions in the main window, so the click at (20, 20) would reach
    // it if the modal loop let it through.
    auto* view = Make(window.get(), 10, 10, 50, 50, "behind");
    int ticks = 0;
    EventLoopTimerRef timer = nullptr;
    // The callback captures nothing, as a plain function pointer requires, and reaches the counter
    // through the user data pointer.
    InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0.05, [](EventLoopTimerRef, void* n) { ++*static_cast<int*>(n); },
                          &ticks, &timer);
    Click(20, 20);  // the main window: dropped while the dialog runs
    // At one tick each 0.05 seconds, 0.2 seconds holds about four. The check below asks for three,
    // so a tick falling right on the end does not decide the test.
    Call([] { MainLoopAdvance(0.2); });
    Call([&] { field.SetEditText("redrawn", true); });
    // Starts as true, so the test also fails if the queued check never runs.
    bool damaged = true;
    Call([&] { damaged = !HIToolboxGetDamage(d.GetWindow()).empty(); });  // after the pump turn's redraw
    ClickAt(Centre(d.GetWindow(), ok));
    EXPECT_EQ(d.RunModal(), FourCC("ok  "));
    // The timer holds the address of the local counter and must be gone before this function
    // returns.
    RemoveEventLoopTimer(timer);
    EXPECT_GE(ticks, 3);
    EXPECT_FALSE(damaged);
    (void)view;
    // Only the press is looked for; other calls recorded for the view are allowed.
    for (const std::string& call : TakeCalls())
        EXPECT_EQ(call.find("behind down"), std::string::npos) << call;
}

TEST_F(DialogsTest, LoadingReportsTheFailingStepsStatus)
{
    const FSRef nowhere;  // no item: no URL
    KytCarbonDialog d;
    // Turns the exception into a plain status, so each failing step can be compared on one line. A
    // load that does not throw counts as noErr.
    auto StatusOf = [&](const FSRef& ref, CFStringRef nib, CFStringRef name) {
        try {
            d.LoadFromNib(ref, nib, name);
        } catch (const KytCarbonError& e) {
            return e.status;
        }
        return OSStatus(noErr);
    };
    EXPECT_EQ(StatusOf(nowhere, CFSTR("KYT Common Dialogs"), CFSTR("1000 Rename")), -2);
    FSRef file;  // an existing file is not a bundle
    file.path = std::string(CORVANE_BIN_DIR) + "/resources/Icons/stop.png";
    EXPECT_EQ(StatusOf(file, CFSTR("KYT Common Dialogs"), CFSTR("1000 Rename")), -1);
    FSRef bundle;
    // An assertion that stops the test, because the remaining loads need a real bundle to get as
    // far as the NIB and the window name.
    ASSERT_TRUE(KytFindSharedBundle(&bundle));
    EXPECT_EQ(StatusOf(bundle, CFSTR("No Such Nib"), CFSTR("1000 Rename")), OSStatus(kIBCarbonRuntimeCantFindNibFile));
    EXPECT_EQ(StatusOf(bundle, CFSTR("KYT Common Dialogs"), CFSTR("5 Nothing")), OSStatus(kIBCarbonRuntimeCantFindObject));
    // Four failed loads have left no window behind, and the same object then loads normally.
    EXPECT_EQ(d.GetWindow(), nullptr);
    EXPECT_EQ(StatusOf(bundle, CFSTR("KYT Common Dialogs"), CFSTR("1000 Rename")), noErr);
    EXPECT_EQ(d.GetTitle(), "Rename");
}

// A dialog binding a control its window lacks, reported as the dialogs do.
class LackingDialog : public Dialog {
public:
    // Binding 1099 without the flag for an allowed missing control throws. By then the base has
    // already loaded the window, so the failure comes from the binding and not from the NIB.
    LackingDialog() : Dialog("1000 Rename"), missing(this, kSig, 1099) {}
    KytCarbonControl missing;
};

TEST_F(DialogsTest, AMissingBoundControlFailsConstructionWithTheInitialisingWarning)
{
    // Keeps the alerts in a list instead of showing them, so the report calls return without
    // anyone pressing a button.
    ScriptedAlertService alerts;
    AlertService* before = SetAlertService(&alerts);
    bool built = false;
    try {
        LackingDialog d;
        // Reached only if the constructor returns.
        built = true;
    } catch (...) {
        // The exception is not passed along as an argument, so the call belongs inside the
        // handler, where the exception is still the current one.
        KytReportDialogFailure(__FILE__, __LINE__, "the rename dialog", KytDialogStage::kInitializing);
    }
    try {
        throw OSStatus(errDataBrowserItemNotAdded);  // a bare code is "an error"
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, "the rename dialog", KytDialogStage::kDisplaying);
    }
    // Put back before the checks. A failing ASSERT returns at once, and the service would
    // otherwise still point at a local object that is gone.
    SetAlertService(before);
    EXPECT_FALSE(built);
    const auto shown = alerts.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Warning");
    // Searching for the text at position 0 only makes this a test for how the message starts.
    // Whatever follows, shown if the check fails, is not compared.
    EXPECT_EQ(shown[0].message.rfind("Error -30584 occured when initializing the rename dialog.\n"
                                     "Please contact Kytmark Systems.", 0),
              0u)
        << shown[0].message;
    EXPECT_EQ(shown[1].message.rfind("An error occured when displaying the rename dialog.\n"
                                     "Please contact Kytmark Systems.", 0),
              0u)
        << shown[1].message;
}

TEST_F(DialogsTest, AnAllowedMissingControlReadsEmptyIgnoresWritesButEnableDisableAndFontThrow)
{
    Dialog d("1000 Rename");
    // The last argument allows the control to be missing: the object is built with a null control
    // instead of throwing as in the test above.
    KytCarbonControl none(&d, kSig, 1099, true);
    EXPECT_EQ(none.GetControl(), nullptr);
    none.SetValue(5);
    none.SetStaticText("x", true);
    none.SetEditText("y", true);
    none.MoveBy(3, 4);
    none.SetAlertIcon(0, true);
    EXPECT_EQ(none.GetValue(), 0);
    EXPECT_EQ(none.GetTop() + none.GetHeight() + none.GetWidth() + none.FitTextHeight(), 0);
    EXPECT_EQ(none.GetStaticText(), "");
    EXPECT_EQ(none.GetEditText(), "");
    EXPECT_EQ(none.GetTitle(), "");
    EXPECT_FALSE(none.IsEnabled());
    // From here on a missing control is an error even though it was allowed. Code that binds an
    // optional control has to test GetControl before it enables, disables or restyles it.
    EXPECT_THROW(none.Enable(true), KytCarbonError);
    EXPECT_THROW(none.Disable(false), KytCarbonError);
    EXPECT_THROW(none.SetFontStyle(1, false), KytCarbonError);
    // The same setter ignored "x" above, so the null text is refused whether or not there is a
    // control. The cast picks the overload that takes a C string.
    EXPECT_THROW(none.SetStaticText(static_cast<const char*>(nullptr), false), KytCarbonError);
}

TEST_F(DialogsTest, FittingTextHeightsAndGrowingTheWindow)
{
    Dialog d("2000 Message Box");
    KytCarbonControl detail(&d, kSig, 2006);
    // One short line in a box made for more, so that fitting has something to take away.
    detail.SetStaticText("Short.", false);
    const int before = detail.GetHeight();
    // The result is the change in height, not the new height. A box 64 high whose text needs 16
    // would give -48 and end up 16 high.
    const int shrink = detail.FitTextHeight();
    EXPECT_LT(shrink, 0);
    EXPECT_EQ(detail.GetHeight(), before + shrink);
    // Far more text than the shrunken box can hold, so the change is now positive.
    detail.SetStaticText(std::string(400, 'w') , false);
    EXPECT_GT(detail.FitTextHeight(), 0);
    Rect b0, b1;
    GetWindowBounds(d.GetWindow(), kWindowContentRgn, &b0);
    // Adds to the width and height of the content. The bounds are read for the content region on
    // both sides, so the title bar does not enter into the sums.
    d.GrowBy(10, 30);
    GetWindowBounds(d.GetWindow(), kWindowContentRgn, &b1);
    EXPECT_EQ(b1.right - b1.left, b0.right - b0.left + 10);
    EXPECT_EQ(b1.bottom - b1.top, b0.bottom - b0.top + 30);
}

TEST_F(DialogsTest, FontStylesAndAlertIcons)
{
    Dialog d("2000 Message Box");
    KytCarbonControl text(&d, kSig, 2005), icon(&d, kSig, 2004);
    // Style 3 sets a face and leaves the font alone: bold is 1 and italic is 2, together 3.
    text.SetFontStyle(3, true);
    ControlFontStyleRec rec{};
    ASSERT_EQ(GetControlData(text.GetControl(), 0, kControlFontStyleTag, sizeof rec, &rec, nullptr), noErr);
    EXPECT_EQ(rec.flags, 0x4A);
    EXPECT_EQ(rec.style, 3);
    EXPECT_EQ(HIToolboxControlFace(text.GetControl()), bold | italic);
    text.SetFontStyle(8, false);  // the small system font; the face stays
    GetControlData(text.GetControl(), 0, kControlFontStyleTag, sizeof rec, &rec, nullptr);
    // The two flag words share 0x48. The call that set a face added 2 to it, and this one, which
    // sets a font, adds 1. The face from the first call is still in the record.
    EXPECT_EQ(rec.flags, 0x49);
    EXPECT_EQ(rec.font, -2);
    EXPECT_EQ(rec.style, 3);
    text.SetFontStyle(9, false);
    GetControlData(text.GetControl(), 0, kControlFontStyleTag, sizeof rec, &rec, nullptr);
    EXPECT_EQ(rec.font, -3);

    // Counted before the first change. It has to be the same after five changes, so each new icon
    // must release the one it replaces.
    const int live = IconServicesLiveCount();
    const std::string icons = std::string(CORVANE_BIN_DIR) + "/resources/Icons/";
    // Kinds 0, 1 and 2 have a picture each. Numbers outside that range, 7 and -1 here, fall back
    // to the caution icon.
    for (const auto& [kind, file] : {std::pair<int, const char*>{0, "stop"}, {1, "note"}, {2, "caut"}, {7, "caut"},
                                     {-1, "caut"}}) {
        icon.SetAlertIcon(kind, true);
        EXPECT_EQ(HIToolboxControlIconPath(icon.GetControl()), icons + file + ".png") << kind;
    }
    EXPECT_EQ(IconServicesLiveCount(), live);  // the control holds the one it shows; the caller's were released
}

// Logs the control's value at each action, which shows how often the action ran during a drag and
// what it saw.
class Slider : public KytCarbonActionControl {
public:
    using KytCarbonActionControl::KytCarbonActionControl;
    void OnAction() override { seen.push_back(GetValue()); }
    std::vector<SInt32> seen;
};

TEST_F(DialogsTest, AnActionControlFollowsTheDragUntilItIsDeleted)
{
    Dialog d("1000 Rename");
    ControlRef root = nullptr;
    GetRootControl(d.GetWindow(), &root);
    // A Rect is top, left, bottom, right, so the width is 131 - 20. With a range of 0 to 100, one
    // pixel of travel is one step in value.
    const Rect bounds{80, 20, 100, 131};  // 111 wide: 100 pixels of travel
    ControlRef raw = nullptr;
    ASSERT_EQ(CreateSliderControl(d.GetWindow(), &bounds, 0, 0, 100, 0, 0, true, nullptr, &raw), noErr);
    // The slider is not in the NIB. It needs an ID before the wrapper below can find it by
    // signature and number.
    const ControlID id{kSig, 1010};
    SetControlID(raw, &id);
    HIViewAddSubview(root, raw);
    // The parent view keeps its own reference, so raw stays usable for as long as the window has
    // the slider.
    CFRelease(raw);
    auto slider = std::make_unique<Slider>(&d, kSig, 1010);
    slider->InstallActionProc();
    // The width of 111 less 100 of travel leaves a thumb of 11, and at value 0 its centre is 5.5
    // from the left edge. Pressing there means the drag starts without a jump.
    const CGPoint at = HIToolboxGlobalPoint(d.GetWindow(), CGPoint{20 + 5.5, 90});
    UIInput in;
    in.kind = UIInput::kMouseDown;
    in.where = at;
    UIQueuePost(in);
    in.kind = UIInput::kMouseMoved;
    // Moves 25 pixels, then 25 more, which gives the values 25 and 50. The press and the release
    // add no entries.
    in.where.x += 25;
    UIQueuePost(in);
    in.where.x += 25;
    UIQueuePost(in);
    in.kind = UIInput::kMouseUp;
    UIQueuePost(in);
    ShowWindow(d.GetWindow());
    Pump();
    EXPECT_EQ(slider->seen, (std::vector<SInt32>{25, 50}));
    // Deleting the wrapper clears the reference stored in the control. The native slider is still
    // in the window, so its action can still be called and must cope with a zero reference.
    slider.reset();
    EXPECT_EQ(GetControlReference(raw), 0);
    GetControlAction(raw)(raw, kControlIndicatorPart);  // a late action finds nothing
}

TEST_F(DialogsTest, TabMovesTheFocusAmongTheControlsThatTakeIt)
{
    Dialog d("1000 Rename");
    ControlRef root = nullptr, second = nullptr, focus = nullptr;
    GetRootControl(d.GetWindow(), &root);
    const Rect bounds{0, 0, 22, 100};
    // A second field made by hand, to give the focus somewhere to go besides 1003. It needs no ID,
    // as the test keeps the pointer.
    CreateEditUnicodeTextControl(d.GetWindow(), &bounds, CFSTR("two"), false, nullptr, &second);
    HIViewAddSubview(root, second);
    CFRelease(second);
    KytCarbonControl first(&d, kSig, 1003);
    ShowWindow(d.GetWindow());
    Type("", 9);
    Pump();
    GetKeyboardFocus(d.GetWindow(), &focus);
    EXPECT_EQ(focus, first.GetControl());
    Type("", 9);
    Pump();
    GetKeyboardFocus(d.GetWindow(), &focus);
    EXPECT_EQ(focus, second);
    // Built by hand because Type has no way to send modifiers. Shift+Tab goes back from the second
    // field to the first.
    UIInput back;
    back.kind = UIInput::kKeyDown;
    back.charCode = 9;
    back.modifiers = shiftKey;
    UIQueuePost(back);
    Pump();
    GetKeyboardFocus(d.GetWindow(), &focus);
    EXPECT_EQ(focus, first.GetControl());
    first.Disable(false);
    // Two tabs, because one would not tell. From the first field, one tab leads to the second
    // field either way; the next would return to the first if being disabled did not exclude it.
    Type("", 9);
    Type("", 9);
    Pump();
    GetKeyboardFocus(d.GetWindow(), &focus);
    EXPECT_EQ(focus, second);  // the disabled one is passed over
}

TEST_F(DialogsTest, AKeyFilterSeesEveryKeyAndCanBlockIt)
{
    Dialog d("12000 Generic Text");
    KytCarbonControl field(&d, kSig, 12020);
    EXPECT_THROW(field.SetKeyFilter(nullptr), KytCarbonError);
    // Looks at the character code only and lets the digits through, so of "1", "x" and "2" the
    // field receives "12".
    field.SetKeyFilter([](ControlRef, SInt16*, SInt16* c, UInt32*) -> ControlKeyFilterResult {
        return *c >= '0' && *c <= '9' ? kControlKeyFilterPassKey : kControlKeyFilterBlockKey;
    });
    d.FocusControl(field.GetControl());
    for (const char* k : {"1", "x", "2"})
        Type(k);
    ShowWindow(d.GetWindow());
    Pump();
    EXPECT_EQ(field.GetEditText(), "12");
}

// ---- the native push button and pop-up list

class Panel : public RecView {
public:
    bool HandleNotification(KytNotification* n) override
    {
        heard.push_back({n->sender, n->code, long(n->a)});
        // Logged first, then passed on, so the usual handling in the base class still takes place.
        return RecView::HandleNotification(n);
    }
    struct Heard {
        KytActiveRect* sender;
        int code;
        long a;
        // Lets whole lists of entries be compared in a single check.
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
};

TEST_F(DialogsTest, AButtonIsTwoPixelsTallerThanTheThemeAndReportsItsPress)
{
    auto* panel = Make<Panel>(window.get(), 0, 0, 300, 200, "panel");
    auto* button = new KytButton;
    views.emplace_back(button);
    const KytPoint p(10, 10);
    const KytSize s(100, 10);
    ASSERT_TRUE(button->Create(panel, &p, &s, 5, "Press"));
    // The height asked for, 10, is not used: the button takes the theme's 20 plus 2. The width is
    // the requested 100 plus 2.
    EXPECT_EQ(button->GetSize(), KytSize(102, 22));
    HIRect frame;
    HIViewGetFrame(button->GetAlternateView(), &frame);
    // The native control inside is smaller than the view around it: 96 by 20 in 102 by 22.
    EXPECT_EQ(frame.size.width, 96);
    EXPECT_EQ(frame.size.height, 20);
    Click(50, 20);
    Pump();
    EXPECT_EQ(panel->heard, (std::vector<Panel::Heard>{{button, kKytNotifyButtonPressed, 0}}));
    button->SetName("Renamed");
    std::string title;
    CFStringRef t = nullptr;
    CopyControlTitleAsCFString(button->GetAlternateView(), &t);
    CFStringCopyUtf8(t, title);
    // A function with Copy in its name hands over a reference that the caller has to release.
    CFRelease(t);
    EXPECT_EQ(title, "Renamed");

    // without theme metrics the view itself fails (its scroll-bar width is unknown): Create answers false
    HIToolboxFailThemeMetrics(true);
    KytButton fallback;
    const KytPoint q(10, 100);
    EXPECT_FALSE(fallback.Create(panel, &q, &s, 6, "Fallback"));
    EXPECT_EQ(fallback.GetSize().height, 27);  // the button's own fallback height, 25, plus 2
    // Create answered false, but the local button is still detached before it goes out of scope.
    // The switch after it is shared by later tests and has to be turned back.
    fallback.Detach();
    HIToolboxFailThemeMetrics(false);
}

TEST_F(DialogsTest, ComboBoxIndexesDataWordsAndRemoval)
{
    auto* panel = Make<Panel>(window.get(), 0, 0, 300, 200, "panel");
    KytComboBox combo;
    const KytPoint p(10, 10);
    const KytSize s(150, 10);
    ASSERT_TRUE(combo.Create(panel, &p, &s, 7, "combo"));
    EXPECT_EQ(combo.GetSize(), KytSize(150, 22));
    // An index of -1 appends, and the result is the index the item received.
    EXPECT_EQ(combo.InsertItem(-1, "one", 100), 0);
    EXPECT_EQ(combo.InsertItem(-1, "two", 200), 1);
    EXPECT_EQ(combo.InsertItem(-1, "three", 300), 2);
    EXPECT_EQ(combo.GetSelectedIndex(), 0);
    // Inserting in front moves the others up by one, so "one", "two" and "three" are now at 1, 2
    // and 3.
    EXPECT_EQ(combo.InsertItem(0, "zero", 50), 0);
    EXPECT_EQ(combo.GetItemCount(), 4);
    for (const auto& [data, index] : {std::pair<UInt32, int>{50, 0}, {100, 1}, {200, 2}, {300, 3}, {999, -1}})
        EXPECT_EQ(combo.FindItem(data), index) << data;
    UInt32 word = 0;
    ASSERT_TRUE(combo.GetItemData(2, &word));
    EXPECT_EQ(word, 200u);
    // Menu items count from 1 and the list's indexes from 0, so index 0 is menu item 1.
    EXPECT_EQ(HIToolboxMenuItemText(combo.GetMenu(), 1), "zero");
    // Takes out "one". The data words move along with their items, so 300 is found at 2 instead of
    // 3.
    ASSERT_TRUE(combo.RemoveItem(1));
    EXPECT_EQ(combo.FindItem(100), -1);
    EXPECT_EQ(combo.FindItem(300), 2);
    EXPECT_FALSE(combo.RemoveItem(9));
    EXPECT_FALSE(combo.GetItemData(9, &word));
    EXPECT_EQ(GetControl32BitMaximum(combo.GetAlternateView()), 3);
    EXPECT_EQ(GetControl32BitMinimum(combo.GetAlternateView()), 1);
    EXPECT_TRUE(combo.SelectItem(2));
    // Index 2 shows as control value 3, by the same shift of one as in the menu.
    EXPECT_EQ(GetControl32BitValue(combo.GetAlternateView()), 3);
    EXPECT_TRUE(panel->heard.empty());  // selecting notifies nobody
    const int menus = HIToolboxMenuListCount();
    combo.Detach();
    // Detaching also takes the pop-up's menu out of the menu list.
    EXPECT_EQ(HIToolboxMenuListCount(), menus - 1);
}

TEST_F(DialogsTest, ChoosingItem130Of200ReportsIndex129AndTwoPopUpsKeepToThemselves)
{
    auto* panel = Make<Panel>(window.get(), 0, 0, 400, 200, "panel");
    KytComboBox a, b;
    const KytPoint pa(10, 10), pb(200, 10);
    const KytSize s(150, 10);
    ASSERT_TRUE(a.Create(panel, &pa, &s, 1, "a"));
    ASSERT_TRUE(b.Create(panel, &pb, &s, 2, "b"));
    for (int i = 0; i < 200; ++i) {
        a.InsertItem(-1, ("item " + std::to_string(i + 1)).c_str(), UInt32(i));
        b.InsertItem(-1, ("other " + std::to_string(i + 1)).c_str(), UInt32(i));
    }
    Click(50, 20);
    UIInput choice;
    choice.kind = UIInput::kMenuChoice;
    // Item 130 counted from 1 is index 129. The choice is queued behind the click, so it is
    // waiting when the pop-up opens.
    choice.menuItem = 130;
    UIQueuePost(choice);
    Pump();
    EXPECT_EQ(panel->heard, (std::vector<Panel::Heard>{{&a, kKytNotifyPopUpChosen, 129}}));
    EXPECT_EQ(a.GetSelectedIndex(), 129);
    EXPECT_EQ(GetControl32BitValue(a.GetAlternateView()), 130);
    EXPECT_EQ(b.GetSelectedIndex(), 0);
    // b's handler does not know a's commands, nor a b's
    MenuCommand aCommand = 0;
    GetMenuItemCommandID(a.GetMenu(), 5, &aCommand);
    b.ProcessCommand(aCommand);  // goes up the chain as any unknown command
    EXPECT_EQ(b.GetSelectedIndex(), 0);
    EXPECT_EQ(panel->heard.size(), 1u);
    // Both lists are local objects, so they are taken off the panel before they go out of scope.
    a.Detach();
    b.Detach();
}

// ---- the list view

class Programs : public KytCarbonListView {
public:
    using KytCarbonListView::KytCarbonListView;
    int OnSelectionChanged() override
    {
        ++changes;
        return 0;
    }
    void OnItemDoubleClicked(DataBrowserItemID row) override { doubled.push_back(row); }
    int changes = 0;
    std::vector<DataBrowserItemID> doubled;
};

// Puts a data browser with two columns into the Rename window and binds a list view to it. The
// dialog owns the window the browser lives in, and the list only refers to it.
class ListTest : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        dialog = std::make_unique<Dialog>("1000 Rename");
        ControlRef root = nullptr;
        GetRootControl(dialog->GetWindow(), &root);
        const Rect bounds{0, 0, 200, 300};
        ASSERT_EQ(CreateDataBrowserControl(dialog->GetWindow(), &bounds, kDataBrowserListView, &browser), noErr);
        const ControlID id{kSig, 1020};
        SetControlID(browser, &id);
        // The columns are added to the browser directly. Their property IDs must be the ones given
        // to Setup below, as a cell is looked up by that ID.
        for (const auto& [property, title] : {std::pair<DataBrowserPropertyID, CFStringRef>{FourCC("PCM#"), CFSTR("#")},
                                              {FourCC("PCPr"), CFSTR("Program")}}) {
            DataBrowserListViewColumnDesc column{};
            column.propertyDesc.propertyID = property;
            column.headerBtnDesc.titleString = title;
            AddDataBrowserListViewColumn(browser, &column, 9);
        }
        HIViewAddSubview(root, browser);
        CFRelease(browser);
        list = std::make_unique<Programs>(dialog.get(), 1020);
        // The count comes first, then the property IDs in column order. That order decides which
        // text of AddItem goes where: the first to "PCM#", the second to "PCPr".
        ASSERT_EQ(list->Setup(2, FourCC("PCM#"), FourCC("PCPr")), noErr);
    }
    void TearDown() override
    {
        // The list goes before the dialog, while the browser it is bound to still exists.
        list.reset();
        dialog.reset();
        DialogsTest::TearDown();
    }
    // Asks for a cell through the browser's own callback, the way drawing a row would, and not by
    // reading the list's table. The status is handed out only if the caller wants it.
    std::string Cell(DataBrowserItemID row, DataBrowserPropertyID property, OSStatus* status = nullptr)
    {
        std::string text;
        const OSStatus s = HIToolboxDataBrowserRequestCell(browser, row, property, false, &text);
        if (status)
            *status = s;
        return text;
    }
    std::unique_ptr<Dialog> dialog;
    ControlRef browser = nullptr;
    std::unique_ptr<Programs> list;
};

TEST_F(ListTest, RowsAreReplacedRefusedAndRemovedInStepWithTheBrowser)
{
    list->AddItem(7, "a", "b");
    // Adding a row ID that is already there replaces its texts. It makes no second row, neither in
    // the table nor in the browser.
    list->AddItem(7, "c", "d");
    EXPECT_EQ(list->GetRows().size(), 1u);
    EXPECT_EQ(list->GetRows().at(7), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(HIToolboxDataBrowserRows(browser), std::vector<DataBrowserItemID>{7});
    EXPECT_EQ(Cell(7, FourCC("PCPr")), "d");
    EXPECT_EQ(Cell(7, FourCC("none")), "c");  // an unknown property shows the first column
    // By now the unknown property has an entry in the column map, for column 0; at() would throw
    // if it had none.
    EXPECT_EQ(list->GetColumns().at(FourCC("none")), 0);
    // Row 0 is refused, since the data browser reserves that ID for "no item". The exception is a
    // bare status and not a KytCarbonError, so a handler for the latter alone would miss it.
    EXPECT_THROW(list->AddItem(0, "x", "y"), OSStatus);
    EXPECT_THROW(list->UpdateItem(0, "x", "y"), OSStatus);

    // Row 7 already fills the one place, so the browser turns row 8 down. The row must then be
    // missing from the table too, or the two would no longer agree.
    HIToolboxDataBrowserSetCapacity(browser, 1);
    list->AddItem(8, "refused", "row");
    EXPECT_EQ(list->GetRows().count(8), 0u);
    HIToolboxDataBrowserSetCapacity(browser, 100);

    for (DataBrowserItemID row : {1u, 3u, 5u, 9u})
        list->AddItem(row, std::to_string(row).c_str(), "p");
    list->UpdateItem(42, "only", "table");  // not in the browser: the table alone changes
    EXPECT_EQ(list->GetRows().count(42), 1u);
    // Selects 3, then 5 as well, so a removal of more than one row is tested. Rows 1, 7 and 9 are
    // left in the browser.
    list->SelectItem(3, kDataBrowserItemsAssign);
    list->SelectItem(5, kDataBrowserItemsAdd);
    list->RemoveSelectedItems();
    EXPECT_EQ(HIToolboxDataBrowserRows(browser), (std::vector<DataBrowserItemID>{1, 7, 9}));
    EXPECT_EQ(list->GetRows().count(3) + list->GetRows().count(5), 0u);
    EXPECT_EQ(list->GetRows().count(9), 1u);
    // Also clears row 42, which was in the table alone.
    list->RemoveAllItems();
    EXPECT_TRUE(list->GetRows().empty());
    EXPECT_TRUE(HIToolboxDataBrowserRows(browser).empty());
    list->AddItem(7, "again", "x");
    EXPECT_EQ(HIToolboxDataBrowserRows(browser), std::vector<DataBrowserItemID>{7});
}

TEST_F(ListTest, SelectionOptionsAndNotifications)
{
    for (DataBrowserItemID row : {1u, 2u, 3u})
        list->AddItem(row, "n", "p");
    list->SelectItem(2, kDataBrowserItemsAssign);
    EXPECT_EQ(list->changes, 1);
    list->SelectItem(2, kDataBrowserItemsAdd);  // already selected: nothing
    list->SelectItem(2, kDataBrowserItemsAssign);
    EXPECT_EQ(list->changes, 1);
    // Row 3 was not selected, so toggling adds it. Removing 2 then leaves only 3, and assigning 1
    // replaces that.
    list->SelectItem(3, kDataBrowserItemsToggle);
    EXPECT_EQ(list->GetSelectedRows(), (std::set<DataBrowserItemID>{2, 3}));
    list->SelectItem(2, kDataBrowserItemsRemove);
    list->SelectItem(1, kDataBrowserItemsAssign);
    EXPECT_EQ(list->GetSelectedRows(), std::set<DataBrowserItemID>{1});
    EXPECT_THROW(list->SelectItem(1, 9), KytCarbonError);

    // clicks: the second row, then a double click on the third (rows under an 18-pixel header)
    ShowWindow(dialog->GetWindow());
    // The middle of row r counted from 0: below the header of 18 come r rows of 18, then half a
    // row. Row 1 is hit at 18 + 18 + 9 = 45.
    auto Row = [&](int r) { return HIToolboxGlobalPoint(dialog->GetWindow(), CGPoint{50, 18 + 18.0 * r + 9}); };
    ClickAt(Row(1));
    ClickAt(Row(2), 0, 1);
    ClickAt(Row(2), 0, 2);
    // Command adds to the selection instead of replacing it. The double click left row 3 selected,
    // so the result is 1 and 3.
    ClickAt(Row(0), cmdKey);
    Pump();
    EXPECT_EQ(list->GetSelectedRows(), (std::set<DataBrowserItemID>{1, 3}));
    EXPECT_EQ(list->doubled, std::vector<DataBrowserItemID>{3});
}

TEST_F(ListTest, CellRequestsBrowsersErrorsAndALateCallback)
{
    list->AddItem(4, "four", "p4");
    std::string text;
    // The flag set to true asks to change the cell instead of reading it, which the list view does
    // not support.
    EXPECT_EQ(HIToolboxDataBrowserRequestCell(browser, 4, FourCC("PCM#"), true, &text), errDataBrowserPropertyNotSupported);
    OSStatus s = noErr;
    Cell(0, FourCC("PCM#"), &s);
    EXPECT_EQ(s, errDataBrowserItemNotFound);
    Cell(5, FourCC("PCM#"), &s);
    EXPECT_EQ(s, errDataBrowserItemNotFound);
    // A comparison that involves row 0 or a row that is not in the table answers true instead of
    // failing.
    EXPECT_EQ(list->CompareItems(0, 4, FourCC("PCM#")), true);
    EXPECT_EQ(list->CompareItems(4, 99, FourCC("PCM#")), true);
    EXPECT_EQ(list->CompareItems(9, 4, 0), false);  // property 0: the ids

    list.reset();  // the browser lives on with the window
    // The row is still in the browser, but the status is no longer the one for a missing item: the
    // callback finds no list to ask. The redraw below goes the same way and must leave the rows
    // alone.
    Cell(4, FourCC("PCM#"), &s);
    EXPECT_EQ(s, errDataBrowserPropertyNotSupported);
    ShowWindow(dialog->GetWindow());
    HIViewSetNeedsDisplay(browser, true);
    HIToolboxRedraw();
    EXPECT_EQ(HIToolboxDataBrowserRows(browser), std::vector<DataBrowserItemID>{4});

    Programs unset(dialog.get(), 1020);  // before Setup: no columns
    std::string none;
    EXPECT_EQ(unset.GetItemData(4, FourCC("PCM#"), nullptr, false), errDataBrowserPropertyNotSupported);
}

// Answers true both ways for every pair: no ordering at all.
class Contrary : public Programs {
public:
    using Programs::Programs;
    bool CompareItems(DataBrowserItemID, DataBrowserItemID, DataBrowserPropertyID) override { return true; }
};

TEST_F(ListTest, ACompareThatIsNoOrderingLeavesTheRowsInIdOrder)
{
    // The fixture's list gives up the browser before another one binds to the same control.
    list.reset();
    Contrary contrary(dialog.get(), 1020);
    contrary.Setup(2, FourCC("PCM#"), FourCC("PCPr"));
    // Added from 40 down to 1, so rows left in the order of insertion would fail the first check.
    // The unsigned counter stops at 0 and does not wrap.
    for (DataBrowserItemID row = 40; row >= 1; --row)
        contrary.AddItem(row, "same", "same");
    contrary.SetSortColumn(FourCC("PCM#"), true);
    const std::vector<DataBrowserItemID> rows = HIToolboxDataBrowserRows(browser);
    ASSERT_EQ(rows.size(), 40u);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    contrary.SetSortColumn(FourCC("PCM#"), false);
    const std::vector<DataBrowserItemID> down = HIToolboxDataBrowserRows(browser);
    // Walking the rows backwards must give rising IDs, which means the descending sort has turned
    // the order round.
    EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));
    EXPECT_THROW(contrary.SetSortColumn(FourCC("nope"), true), KytCarbonError);
}

TEST_F(ListTest, DropsReachTheListViewsDragOperations)
{
    list->AddItem(1, "a", "b");
    EXPECT_FALSE(HIToolboxDataBrowserDrop(browser, nullptr, 1));  // the defaults refuse
}

// ---- the alert window

TEST_F(DialogsTest, TheAlertWindowAnswersItsButtons)
{
    KytAlertWindow alerts;
    AlertService* before = SetAlertService(&alerts);
    // The key is queued first because the alert call does not return until a button is pressed.
    // Return gives 1, Escape 2 and the third button 0.
    Type("", 13);
    EXPECT_EQ(KytShowStandardAlert(kKytAlertNote, "Saved", "The file was saved.", kKytStandardButton, nullptr, nullptr), 1);
    Type("", 27);
    EXPECT_EQ(KytShowStandardAlert(kKytAlertCaution, "Replace?", "An item of that name exists.", "Replace", "Cancel",
                                   "Keep Both"),
              2);
    // the other button, clicked where the alert shows it
    WindowRef shown = nullptr;
    // The button's position is not known until the alert is up. This runs inside the alert's own
    // loop, finds the window there and only then posts the click.
    Call([&] {
        shown = HIToolboxModalWindow();
        KytCarbonControl other(shown, kSig, 2003);
        EXPECT_EQ(other.GetTitle(), "Keep Both");
        EXPECT_FALSE(HIViewIsVisible(KytCarbonControl(shown, kSig, 2007).GetControl()));
        ClickAt(Centre(shown, other));
    });
    EXPECT_EQ(KytShowStandardAlert(kKytAlertCaution, "Replace?", "An item of that name exists.", "Replace", "Cancel",
                                   "Keep Both"),
              0);
    // Shows that the queued function did run. The window is not used again after the alert has
    // closed.
    EXPECT_NE(shown, nullptr);
    SetAlertService(before);
}

}  // namespace
