/*
 * Collects a name in a modal dialog that OK cannot close until the folder agrees. SaveAsModel::Run
 * fills the record and runs DialogSaveAs, whose HandleCommand passes each OK to AcceptName; the
 * accepted text travels back through the model's name to the caller's string.
 */
#include "app/dialog_save_as_mac.h"

namespace {
constexpr OSType kSignature = FourCC("KYTc");
constexpr SInt32 kNameField = 3003;
constexpr const char* kDialogName = "the Save As dialog";
}  // namespace

bool SaveAsModel::Run(const TKytRowRef<PlxDbTree>& folder, PlxDbTree::EType type, const std::string& dialogTitle,
                      std::string& proposed)
{
    parentFolder = folder;
    itemType = type;
    title = dialogTitle;
    name = proposed;
    bool accepted = false;
    {
        DialogSaveAs dialog(owner, this);
        accepted = dialog.Run();
    }
    // After a refused "Lead" and then Cancel, a proposed "Bass" is still "Bass".
    if (accepted)
        proposed = name;
    return accepted;
}

bool SaveAsModel::AcceptName(const std::string& entered)
{
    // The folder is tested first because the check is called through it; without a folder, OK
    // leaves the window open.
    if (!parentFolder || !parentFolder->CheckChildName(entered, itemType))
        return false;
    name = entered;
    return true;
}

DialogSaveAs::DialogSaveAs(KytWindow* owner, SaveAsModel* model) : owner(owner), model(model)
{
    FSRef bundle;
    if (!KytFindSharedBundle(&bundle))
        return;
    try {
        LoadCommonDialog("3000 Save As");
        nameField = KytCarbonControl(this, kSignature, kNameField);
        initialised = true;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kInitializing);
    }
}

bool DialogSaveAs::Run()
{
    if (!initialised)
        return false;
    try {
        SetTitle(model->title);
        FocusControl(nameField.GetControl());
        nameField.SetEditText(model->name, true);
        nameField.SelectAllText();
        // HandleCommand lets OK through only with an accepted name, so an ending other than Cancel
        // counts as success.
        return RunModal() != kHICommandCancel;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kDisplaying);
        return false;
    }
}

bool DialogSaveAs::HandleCommand(UInt32 command, bool& close)
{
    if (command == kHICommandOK) {
        close = model->AcceptName(nameField.GetEditText());
        if (!close) {
            FocusControl(nameField.GetControl());
            nameField.SelectAllText();
        }
        return true;
    }
    if (command == kHICommandCancel) {
        close = true;
        return true;
    }
    close = false;
    return false;
}
