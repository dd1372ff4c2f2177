/*
 * Asks a question in a modal box and turns the closing command into a small number.
 * CheckMsgboxModel::Run replaces null texts and out-of-range choices, then builds a
 * DialogCheckMsgbox, whose constructor binds the controls and whose Run fills the box, waits and
 * writes the check box state back into the model. The dialog keeps a plain pointer to the model,
 * which must outlive it. Fill fits the texts first, because their heights decide where the
 * controls below them go.
 */
#include "app/dialog_check_msgbox_mac.h"

#include <algorithm>

namespace {
constexpr OSType kSignature = FourCC("KYTc");
constexpr UInt32 kThirdButtonCommand = FourCC("Btn3");
constexpr const char* kDialogName = "a message dialog";

std::string TextOr(const char* text, const char* fallback) { return text ? text : fallback; }
}  // namespace

int CheckMsgboxModel::Run(unsigned buttons, unsigned icon, const char* checkLabel, const char* title,
                          const char* fullText, const char* mainText, const char* detailText, const char* yesLabel,
                          const char* noLabel)
{
    // Cleared first, so a box that cannot be shown leaves no answer from an earlier run.
    checkBoxState = false;
    const std::string no = TextOr(noLabel, "No");
    const std::string yes = TextOr(yesLabel, "Yes");
    // Only null falls back: an empty detailText stays empty even when fullText has content.
    const std::string detail = detailText ? detailText : TextOr(fullText, "");
    const std::string main = mainText ? mainText : TextOr(title, "");
    if (buttons >= 4)
        buttons = 0;
    if (icon >= 4)
        icon = 0;
    DialogCheckMsgbox dialog(owner, this, buttons, icon, TextOr(checkLabel, ""), TextOr(title, ""), main, detail, yes,
                             no);
    return dialog.Run();
}

DialogCheckMsgbox::DialogCheckMsgbox(KytWindow* owner, CheckMsgboxModel* model, unsigned buttons, unsigned icon,
                                     const std::string& checkLabel, const std::string& title,
                                     const std::string& mainText, const std::string& detailText,
                                     const std::string& yesLabel, const std::string& noLabel)
    : owner(owner),
      model(model),
      buttons(buttons),
      icon(icon),
      title(title),
      checkLabel(checkLabel),
      mainText(mainText),
      detailText(detailText),
      yesLabel(yesLabel),
      noLabel(noLabel)
{
    FSRef bundle;
    if (!KytFindSharedBundle(&bundle))
        return;
    try {
        LoadCommonDialog("2000 Message Box");
        okButton = KytCarbonControl(this, kSignature, 2001);
        cancelButton = KytCarbonControl(this, kSignature, 2002);
        thirdButton = KytCarbonControl(this, kSignature, 2003);
        iconControl = KytCarbonControl(this, kSignature, 2004);
        mainTextControl = KytCarbonControl(this, kSignature, 2005);
        detailTextControl = KytCarbonControl(this, kSignature, 2006);
        checkBox = KytCarbonControl(this, kSignature, 2007);
        initialised = true;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kInitializing);
    }
}

// Gives the main text a sixth more than its fitted height, rounded down. With growths 10 and 8 and
// a fitted height of 30, mainHeight is 35, shift is 10 + 35 - 30 = 15 and total is 23.
DialogCheckMsgbox::Layout DialogCheckMsgbox::ComputeLayout(int mainGrowth, int fittedMainHeight, int detailGrowth)
{
    const int g1 = std::max(mainGrowth, 0);
    const int h = fittedMainHeight;
    const int mainHeight = h * 7 / 6;
    const int shift = g1 + mainHeight - h;
    return {mainHeight, shift, shift + std::max(detailGrowth, 0)};
}

void DialogCheckMsgbox::Fill()
{
    SetTitle(title);

    // Sets 2 and 3 reuse the OK button as Yes and the third button as No, which is why Run answers
    // 0 for both OK and Yes.
    const bool yesNo = buttons == 2 || buttons == 3;
    // Only hidden: the buttons of the set keep the NIB's visibility.
    if (buttons == 0 || buttons == 2)
        cancelButton.SetVisible(false, false);
    if (!yesNo)
        thirdButton.SetVisible(false, false);
    if (yesNo) {
        okButton.SetTitle(yesLabel, false);
        thirdButton.SetTitle(noLabel, false);
    }

    mainTextControl.SetFontStyle(1, true);
    detailTextControl.SetFontStyle(8, true);
    mainTextControl.SetStaticText(mainText, true);
    detailTextControl.SetStaticText(detailText, true);

    // The height is read after FitTextHeight, since ComputeLayout expects the fitted height and
    // not the one from the NIB.
    const int mainGrowth = mainTextControl.FitTextHeight();
    const int fitted = mainTextControl.GetHeight();
    const int detailGrowth = detailTextControl.FitTextHeight();
    const Layout layout = ComputeLayout(mainGrowth, fitted, detailGrowth);
    mainTextControl.SetHeight(layout.mainHeight);
    detailTextControl.MoveBy(0, layout.shift);
    for (KytCarbonControl* c : {&checkBox, &okButton, &cancelButton, &thirdButton})
        c->MoveBy(0, layout.total);

    if (yesNo) {
        if (noLabel != "No")
            thirdButton.SizeToFit();
        // A button with the default label keeps its NIB width. If a longer label widens Yes from
        // 70 to 90, dx is -20, so Yes and Cancel both move 20 to the left to make up for the extra
        // width.
        if (yesLabel != "Yes") {
            const int before = okButton.GetWidth();
            okButton.SizeToFit();
            const int dx = before - okButton.GetWidth();
            okButton.MoveBy(dx, 0);
            cancelButton.MoveBy(dx, 0);
        }
    }

    GrowBy(0, layout.total);
    checkBox.SetValue(0);
    iconControl.SetAlertIcon(icon == 1 ? 1 : icon == 3 ? 0 : 2, true);
}

int DialogCheckMsgbox::Run()
{
    if (!initialised)
        return 0;
    try {
        Fill();
        const UInt32 closing = RunModal();
        model->checkBoxState = checkBox.GetValue() == 1;
        // A close by anything but OK and the third button counts as Cancel.
        return closing == kHICommandOK ? 0 : closing == kThirdButtonCommand ? 1 : 2;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kDisplaying);
        return 0;
    }
}

bool DialogCheckMsgbox::HandleCommand(UInt32 command, bool& close)
{
    // Other commands answer false and leave the box open; the base class is not asked.
    close = command == kHICommandOK || command == kHICommandCancel || command == kThirdButtonCommand;
    return close;
}
