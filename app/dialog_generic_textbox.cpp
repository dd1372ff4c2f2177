/*
 * Asks for a single text in a modal box. Run loads the window on each call, fills the prompt and
 * the field, and writes to text only as its last step after OK.
 */
#include "app/dialog_generic_textbox.h"

namespace {
constexpr OSType kSignature = FourCC("KYTc");
}  // namespace

bool DialogGenericTextbox::Run(const std::string& title, const std::string& promptText, std::string& text)
{
    FSRef bundle;
    if (!KytFindSharedBundle(&bundle))
        return false;
    // One handler covers loading, running and reading back, so a failure in the later steps is
    // reported as kInitializing too.
    try {
        LoadCommonDialog("12000 Generic Text");
        prompt = KytCarbonControl(this, kSignature, 12010);
        field = KytCarbonControl(this, kSignature, 12020);
        SetTitle(title);
        prompt.SetStaticText(promptText, true);
        field.SetEditText(text, true);
        FocusControl(field.GetControl());
        field.SelectAllText();
        if (RunModal() != kHICommandOK)
            return false;
        text = field.GetEditText();
        return true;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, "a text input dialog", KytDialogStage::kInitializing);
        return false;
    }
}
