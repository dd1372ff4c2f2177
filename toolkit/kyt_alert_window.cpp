// Standard alerts in the message-box window.
#include "toolkit/kyt_alert_window.h"

#include "toolkit/kyt_carbon_dialog.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

namespace {

// Shows a standard alert modally and translates the command that ended it into the item number the
// caller expects. Run first tries the loaded dialog, filling its controls and shifting them to fit
// the texts. If that dialog cannot be constructed, PlainAlert builds a similar window by hand and
// runs its own modal loop. Both paths share the same three commands, and both treat 0 as "ended
// without an answer", which becomes cancel if the alert has a cancel button and OK otherwise.
constexpr OSType kSignature = FourCC("KYTc");
// PlainAlert gives this command to its own button. In the loaded dialog nothing here assigns it,
// so the dialog's third button must already send it.
constexpr UInt32 kOtherCommand = FourCC("Btn3");
const EventTypeSpec kCommandProcessOnly[] = {{kEventClassCommand, kEventCommandProcess}};

class AlertDialog : public KytCarbonDialog {
public:
    AlertDialog() { LoadCommonDialog("2000 Message Box"); }
    // Only the three answer commands close the dialog. Run compares the result of RunModal with
    // the same constants, so a new button needs a change in both places.
    bool HandleCommand(UInt32 command, bool& close) override
    {
        close = command == kHICommandOK || command == kHICommandCancel || command == kOtherCommand;
        return close;
    }
};

// Sizes a button to its caption keeping its right edge.
void FitButton(KytCarbonControl& button, const std::string& caption)
{
    button.SetTitle(caption, false);
    const int before = button.GetWidth();
    button.SizeToFit();
    // Example: a button at left 300 and 70 wide whose caption needs 90 gets right = 300 + 70 = 370
    // and left = 370 - 90 = 280. If the caption needs only 50, the width stays 70 and the old
    // frame comes back. This relies on SizeToFit leaving the left edge in place.
    const int after = std::max(before, button.GetWidth());  // never narrower than the NIB made it
    button.SetHeight(20);
    Rect r;
    GetControlBounds(button.GetControl(), &r);
    r.right = SInt16(r.left + before);
    r.left = SInt16(r.right - after);
    SetControlBounds(button.GetControl(), &r);
}

// A control added to the window's root, framed at (x, y, width, height).
void Place(WindowRef w, ControlRef c, int x, int y, int width, int height)
{
    ControlRef root = nullptr;
    GetRootControl(w, &root);
    const HIRect frame = CGRectMake(x, y, width, height);
    HIViewSetFrame(c, &frame);
    HIViewAddSubview(root, c);
    CFRelease(c);
}

// Stores the command in the pair PlainAlert passed as userData, then ends the modal loop
// PlainAlert is waiting in. Other commands are declined, so other handlers can still have them.
OSStatus PlainAlertCommand(EventHandlerCallRef, EventRef event, void* userData)
{
    HICommand command{};
    if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command) !=
            noErr ||
        (command.commandID != kHICommandOK && command.commandID != kHICommandCancel && command.commandID != kOtherCommand))
        return eventNotHandledErr;
    auto* answer = static_cast<std::pair<WindowRef, UInt32>*>(userData);
    answer->second = command.commandID;
    QuitAppModalLoopForWindow(answer->first);
    return noErr;
}

// The alert made without the common dialogs' NIB (when that cannot be loaded,
// its failure must still be seen): a plain window with the headline, the
// text and the buttons.
OSStatus PlainAlert(const StandardAlertRequest& alert, DialogItemIndex* itemHit)
{
    constexpr int kWidth = 440;
    const Rect bounds{180, 220, 300, SInt16(220 + kWidth)};
    WindowRef w = nullptr;
    // The only failure answered as a status. After this point a missing string or control is
    // skipped, so the user still sees as much of the alert as could be made.
    if (const OSStatus s = CreateNewWindow(0, 0, &bounds, &w); s != noErr)
        return s;
    const auto Text = [](const std::string& t) {
        // The result is null when the bytes are not valid UTF-8, hence the checks before each
        // CFRelease. The caller owns the string.
        return CFStringCreateWithCString(nullptr, t.c_str(), kCFStringEncodingUTF8);
    };
    if (CFStringRef title = Text(alert.title)) {
        SetWindowTitleWithCFString(w, title);
        CFRelease(title);
    }
    const Rect none{0, 0, 0, 0};
    ControlRef text = nullptr;
    CFStringRef body = Text(alert.title.empty() ? alert.message : alert.title + "\n\n" + alert.message);
    CreateStaticTextControl(w, &none, body, nullptr, &text);
    if (body)
        CFRelease(body);
    int height = 40;
    if (text) {
        // The final width must be set before the height is asked for, because the width decides
        // where the lines wrap. The 16 is provisional.
        Place(w, text, 20, 20, kWidth - 40, 16);
        SInt16 need = 0;
        if (GetControlData(text, 0, kControlStaticTextTextHeightTag, sizeof need, &need, nullptr) == noErr)
            height = std::max<int>(16, need);
        const HIRect frame = CGRectMake(20, 20, kWidth - 40, height);
        HIViewSetFrame(text, &frame);
    }
    // With a text 64 high the buttons start at 20 + 64 + 20 = 104, and the content height set
    // below is 104 + 40 = 144, leaving 20 under the 20-high buttons.
    const int buttonsTop = 20 + height + 20;
    int right = kWidth - 20;
    struct Button {
        bool shown;
        std::string caption;
        UInt32 command;
    };
    // The order is the layout from right to left, default button first. An empty default text
    // becomes "OK" here, whereas Run hides the button.
    const Button buttons[] = {{true, alert.defaultText.empty() ? "OK" : alert.defaultText, kHICommandOK},
                              {alert.hasCancel, alert.cancelText, kHICommandCancel},
                              {alert.hasOther, alert.otherText, kOtherCommand}};
    for (const Button& b : buttons) {
        if (!b.shown)
            continue;
        ControlRef button = nullptr;
        CFStringRef caption = Text(b.caption);
        CreatePushButtonControl(w, &none, caption, &button);
        if (caption)
            CFRelease(caption);
        if (!button)
            continue;
        SetControlCommandID(button, b.command);
        // An estimate of 8 per byte plus padding, at least 80. "OK" gives 36 and so 80, placed
        // from 340 to 420; the next button then ends at 330.
        const int width = std::max(80, int(b.caption.size()) * 8 + 20);
        right -= width;
        Place(w, button, right, buttonsTop, width, 20);
        right -= 10;
        if (b.command == kHICommandOK)
            SetWindowDefaultButton(w, button);
        else if (b.command == kHICommandCancel)
            SetWindowCancelButton(w, button);
    }
    Rect sized = bounds;
    sized.bottom = SInt16(sized.top + buttonsTop + 40);
    SetWindowBounds(w, kWindowContentRgn, &sized);
    // The handler writes into this local through its address, so it must stay alive until the
    // handler is removed.
    std::pair<WindowRef, UInt32> answer{w, 0};
    static const EventHandlerUPP handler = NewEventHandlerUPP(PlainAlertCommand);
    EventHandlerRef installed = nullptr;
    InstallEventHandler(GetWindowEventTarget(w), handler, std::size(kCommandProcessOnly), kCommandProcessOnly, &answer,
                        &installed);
    ShowWindow(w);
    RunAppModalLoopForWindow(w);
    if (installed)
        RemoveEventHandler(installed);
    DisposeWindow(w);
    *itemHit = answer.second == kHICommandCancel ? kAlertStdAlertCancelButton
               : answer.second == kOtherCommand  ? kAlertStdAlertOtherButton
               : answer.second == 0              ? (alert.hasCancel ? kAlertStdAlertCancelButton : kAlertStdAlertOKButton)
                                                 : kAlertStdAlertOKButton;
    return noErr;
}

}  // namespace

OSStatus KytAlertWindow::Run(const StandardAlertRequest& alert, DialogItemIndex* itemHit)
{
    // Checked before any window appears, so both paths can write the answer without testing the
    // pointer again.
    if (!itemHit)
        return paramErr;
    // Loading has a try of its own because only its failure leads to PlainAlert; a later failure
    // is returned as a status. The dialog is declared outside both, so it outlives the control
    // wrappers made below.
    std::unique_ptr<AlertDialog> loaded;
    try {
        loaded = std::make_unique<AlertDialog>();
    } catch (...) {
        // The common dialogs' NIB is what failed (it was reported then): the
        // alert still shows, without it.
        return PlainAlert(alert, itemHit);
    }
    try {
        AlertDialog& dialog = *loaded;
        KytCarbonControl ok(&dialog, kSignature, 2001), cancel(&dialog, kSignature, 2002),
            other(&dialog, kSignature, 2003), icon(&dialog, kSignature, 2004), headline(&dialog, kSignature, 2005),
            text(&dialog, kSignature, 2006), check(&dialog, kSignature, 2007);
        dialog.SetTitle(alert.title);
        check.SetVisible(false, false);
        if (alert.type == kAlertPlainAlert)
            icon.SetVisible(false, false);
        else
            icon.SetAlertIcon(alert.type == kAlertStopAlert ? 0 : alert.type == kAlertNoteAlert ? 1 : 2, false);
        headline.SetStaticText(alert.title, false);
        text.SetStaticText(alert.message, false);
        // the texts take the room they need; what follows them moves down
        const int grownHeadline = std::max(0, headline.FitTextHeight());
        // The text moves by the headline's growth only; its own growth affects just what lies
        // below it.
        text.MoveBy(0, grownHeadline);
        // The hidden check box gives up its row and a gap of 8, so the total may be negative and
        // shrink the window. If the headline grows by 16, the text by 30 and the check box is 18
        // high, the total is 16 + 30 - 18 - 8 = 20.
        const int total = grownHeadline + std::max(0, text.FitTextHeight()) - check.GetHeight() - 8;
        ok.SetVisible(!alert.defaultText.empty(), false);
        if (!alert.defaultText.empty())
            FitButton(ok, alert.defaultText);
        cancel.SetVisible(alert.hasCancel, false);
        if (alert.hasCancel)
            FitButton(cancel, alert.cancelText);
        other.SetVisible(alert.hasOther, false);
        if (alert.hasOther)
            FitButton(other, alert.otherText);
        for (KytCarbonControl* b : {&ok, &cancel, &other})
            b->MoveBy(0, total);
        dialog.GrowBy(0, total);
        if (!alert.defaultText.empty())
            SetWindowDefaultButton(dialog.GetWindow(), ok.GetControl());
        const UInt32 closed = dialog.RunModal();
        *itemHit = closed == kHICommandCancel  ? kAlertStdAlertCancelButton
                   : closed == kOtherCommand   ? kAlertStdAlertOtherButton
                                               : kAlertStdAlertOKButton;
        if (closed == 0)  // the input ran out (headless): the cautious answer
            *itemHit = alert.hasCancel ? kAlertStdAlertCancelButton : kAlertStdAlertOKButton;
        return noErr;
    } catch (const KytCarbonError& e) {
        // The answer is written only after RunModal returns, so a failure before that leaves
        // *itemHit untouched.
        return e.status;
    } catch (...) {
        return paramErr;
    }
}
