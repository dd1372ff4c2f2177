/*
 * Runs a modal rename in one call: RenameModel::Run notes the item and its current name, builds
 * DialogRename on the stack, and OK sends the field's text back through Apply.
 */
#include "app/dialog_rename_mac.h"

#include "app/plx_browser.h"

namespace {
constexpr OSType kSignature = FourCC("KYTc");
constexpr SInt32 kNameField = 1003;
constexpr const char* kDialogName = "the rename dialog";
}  // namespace

bool RenameModel::Run(PlxBrowserItem* renamed)
{
    item = renamed;
    row = renamed->GetRow();
    // An item without a row starts with an empty name; renamed itself is dereferenced above and
    // must not be null.
    name = row ? row->GetName() : std::string();
    DialogRename dialog(owner, this);
    return dialog.Run();
}

void RenameModel::Apply(const std::string& newName)
{
    if (item)
        item->RenameTo(newName, true);
}

DialogRename::DialogRename(KytWindow* owner, RenameModel* model) : owner(owner), model(model)
{
    FSRef bundle;
    if (!KytFindSharedBundle(&bundle))
        return;
    try {
        dialog.LoadCommonDialog("1000 Rename");
        nameField = KytCarbonControl(&dialog, kSignature, kNameField);
        initialised = true;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kInitializing);
    }
}

bool DialogRename::Run()
{
    if (!initialised)
        return false;
    try {
        dialog.FocusControl(nameField.GetControl());
        nameField.SetEditText(model->name, true);
        nameField.SelectAllText();
        // Apply runs inside the try, so an exception from the rename is also reported as a display
        // failure and makes Run false.
        if (dialog.RunModal() == kHICommandOK)
            model->Apply(nameField.GetEditText());
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kDisplaying);
        return false;
    }
    return true;
}
