// Standard alerts in the message-box window.
#include "toolkit/kyt_alert_window.h"

#include "toolkit/kyt_carbon_dialog.h"

#include <algorithm>

namespace {

constexpr OSType kSignature = FourCC("KYTc");
constexpr UInt32 kOtherCommand = FourCC("Btn3");

class AlertDialog : public KytCarbonDialog {
public:
    AlertDialog() { LoadCommonDialog("2000 Message Box"); }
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
    const int after = std::max(before, button.GetWidth());  // never narrower than the NIB made it
    button.SetHeight(20);
    Rect r;
    GetControlBounds(button.GetControl(), &r);
    r.right = SInt16(r.left + before);
    r.left = SInt16(r.right - after);
    SetControlBounds(button.GetControl(), &r);
}

}  // namespace

OSStatus KytAlertWindow::Run(const StandardAlertRequest& alert, DialogItemIndex* itemHit)
{
    if (!itemHit)
        return paramErr;
    try {
        AlertDialog dialog;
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
        text.MoveBy(0, grownHeadline);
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
        return e.status;
    } catch (...) {
        return paramErr;
    }
}
