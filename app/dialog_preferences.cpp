// The Preferences dialog and its model over the preferences registry.
#include "app/dialog_preferences.h"

#include "preferences/corvane_registry.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_utf8_converter.h"
#include "preferences/plx_registry.h"
#include "toolkit/kyt_nav_dialogs.h"
#include "toolkit/kyt_window.h"

namespace {

// Differs from the 'KYTc' of the about box and must match the controls of the 3100 window, since
// Carbon finds a control by signature and number together.
constexpr OSType kSignature = FourCC("KYTp");
constexpr const char* kDialogName = "the Preferences dialog";
// The remembered location of the folder chooser.
constexpr int kSoundFolderKey = 6;

std::string Percent(SInt32 value) { return std::to_string(value) + "%"; }

}  // namespace

// Copies the stored preferences into plain fields for the dialog to edit, so nothing reaches the
// registry before Apply.
PreferencesModel::PreferencesModel(KytWindow* window) : owner(window)
{
    CorvaneRegistry::GetPluginWindowSize(pluginWindowSize);
    PlxRegistry::GetLoadDirty(loadDirty);
    PlxRegistry::GetExitDirty(exitDirty);
    PlxRegistry::GetExportSubItems(exportSubItems);
    // 8 is the value that remains if the registry call leaves the variable untouched.
    int value = 8;
    PlxRegistry::GetResponsiveness(value);
    responsiveness = value;
    KytRegistry::GetSoundFolderPath(soundFolder);
    soundFolderAtStart = soundFolder;
}

bool PreferencesModel::Edit()
{
    DialogPreferences dialog(owner, this);
    return dialog.Run();
}

// Writes the fields whether changed or not, except the sound folder, which is set only when it
// differs from soundFolderAtStart. Synchronize comes last so that it follows every setter.
bool PreferencesModel::Apply()
{
    CorvaneRegistry::SetPluginWindowSize(pluginWindowSize);
    PlxRegistry::SetLoadDirty(loadDirty);
    PlxRegistry::SetExitDirty(exitDirty);
    PlxRegistry::SetExportSubItems(exportSubItems);
    PlxRegistry::SetResponsiveness(responsiveness);
    if (soundFolder != soundFolderAtStart)
        KytRegistry::SetSoundFolder(soundFolder);
    KytRegistry::Synchronize();
    return true;
}

void PercentSlider::ShowValue(bool redraw)
{
    if (label)
        label->SetStaticText(Percent(GetValue()), redraw);
}

void PercentSlider::OnAction() { ShowValue(true); }

DialogPreferences::DialogPreferences(KytWindow* window, PreferencesModel* edited) : owner(window), model(edited)
{
    FSRef bundle;
    if (!KytFindSharedBundle(&bundle))
        return;
    try {
        LoadFromNib(bundle, CFSTR("Corvane Dialogs"), CFSTR("3100 Preferences"));
        exportSubItemsBox = KytCarbonControl(this, kSignature, 3110);
        loadDirtyBox = KytCarbonControl(this, kSignature, 3120);
        exitDirtyBox = KytCarbonControl(this, kSignature, 3121);
        responsivenessControl = KytCarbonControl(this, kSignature, 3130);
        widthSlider = std::make_unique<PercentSlider>(this, 3140);
        widthLabel = KytCarbonControl(this, kSignature, 3141);
        heightSlider = std::make_unique<PercentSlider>(this, 3142);
        heightLabel = KytCarbonControl(this, kSignature, 3143);
        soundFolderField = KytCarbonControl(this, kSignature, 3150);
        // The sliders keep plain pointers to these label members, so the labels must live as long
        // as the sliders do.
        widthSlider->label = &widthLabel;
        heightSlider->label = &heightLabel;
        initialised = true;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kInitializing);
    }
}

DialogPreferences::~DialogPreferences()
{
    // The sliders go first, while the labels they point to and the dialog they were made with
    // still exist.
    heightSlider.reset();
    widthSlider.reset();
}

void DialogPreferences::Fill()
{
    exportSubItemsBox.SetValue(model->exportSubItems ? 1 : 0);
    loadDirtyBox.SetValue(model->loadDirty ? 1 : 0);
    exitDirtyBox.SetValue(model->exitDirty ? 1 : 0);
    responsivenessControl.SetMinimum(1);
    responsivenessControl.SetMaximum(10);
    responsivenessControl.SetValue(model->responsiveness);
    // Both sliders run from 0 to 100, and the range comes before the value because Carbon holds a
    // control's value within its range. ShowValue fills the label once here, where 75 reads "75%";
    // later updates come through OnAction.
    for (auto [slider, value] : {std::pair{widthSlider.get(), model->pluginWindowSize.width},
                                 std::pair{heightSlider.get(), model->pluginWindowSize.height}}) {
        slider->SetMinimum(0);
        slider->SetMaximum(100);
        slider->SetValue(value);
        slider->ShowValue(false);
        slider->InstallActionProc();
    }
    soundFolderField.SetEditText(model->soundFolder, true);
}

void DialogPreferences::ReadBack()
{
    model->pluginWindowSize = KytSize(widthSlider->GetValue(), heightSlider->GetValue());
    // Only the value 1 counts as ticked, so Carbon's mixed value 2 would be read as off.
    model->exportSubItems = exportSubItemsBox.GetValue() == 1;
    model->loadDirty = loadDirtyBox.GetValue() == 1;
    model->exitDirty = exitDirtyBox.GetValue() == 1;
    model->responsiveness = responsivenessControl.GetValue();
    model->soundFolder = soundFolderField.GetEditText();
}

bool DialogPreferences::Run()
{
    if (!initialised)
        return false;
    try {
        Fill();
        // Closing with another command answers true without ReadBack, so the model and the
        // registry keep their values.
        if (RunModal() != FourCC("ok  "))
            return true;
        ReadBack();
        return model->Apply();
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kDisplaying);
        return false;
    }
}

void DialogPreferences::ChooseFolder()
{
    // From the folder held when the dialog opened, not what the field shows now.
    std::string chosen;
    const std::string start = model->soundFolder;
    // If the chooser answers false, the field stays as it is. A chosen path goes only into the
    // field; the model takes it in ReadBack, so cancelling Preferences drops it.
    if (!show_choose_folder_dialog(owner, chosen, "Choose Sound File Folder", start.c_str(), kSoundFolderKey))
        return;
    // A path that is not valid text leaves the conversion's output empty.
    std::string shown;
    KytUTF8Converter::Instance().FromUtf8(chosen, shown);
    soundFolderField.SetEditText(shown, true);
}

bool DialogPreferences::HandleCommand(UInt32 command, bool& close)
{
    // The folder command is answered here and keeps the dialog open; the base class decides about
    // the others.
    if (command == FourCC("SFFo")) {
        ChooseFolder();
        close = false;
        return true;
    }
    return KytCarbonDialog::HandleCommand(command, close);
}
