// The Preferences dialog: the plug-in window size, the three yes/no settings
// about unsaved changes and exports, the responsiveness and the sound file
// folder, read from the preferences into a model, edited in the dialog and
// written back on OK. UI thread.
#pragma once
#include "toolkit/kyt_carbon_dialog.h"
#include "toolkit/kyt_rectangle.h"

#include <memory>
#include <string>

class KytWindow;

// The settings as the dialog edits them.
struct PreferencesModel {
    // Reads every setting (window size, "Load_Dirty", "Exit_Dirty",
    // "Export_Sub_Items", "Responsiveness", sound folder); owner is not owned.
    explicit PreferencesModel(KytWindow* owner);
    // Runs the dialog over this model; false when it could not be shown.
    bool Edit();
    // Stores every setting, the sound folder only when its bytes changed,
    // then writes the preferences to disk. True.
    bool Apply();

    KytWindow* owner;
    bool loadDirty = true;
    bool exitDirty = true;
    bool exportSubItems = true;
    KytSize pluginWindowSize{75, 75};  // percent, 10..90
    int32_t responsiveness = 8;        // 1..10
    std::string soundFolder;           // as edited
    std::string soundFolderAtStart;    // as read
};

// A slider whose label shows its value followed by "%" while it moves.
class PercentSlider : public KytCarbonActionControl {
public:
    PercentSlider(const KytCarbonDialog* dialog, SInt32 id) : KytCarbonActionControl(dialog, FourCC("KYTp"), id) {}
    void OnAction() override;
    // The label's text for the current value, redrawn when asked.
    void ShowValue(bool redraw);

    KytCarbonControl* label = nullptr;  // the dialog's static text; not owned
};

class DialogPreferences : public KytCarbonDialog {
public:
    // Loads "3100 Preferences" from "Corvane Dialogs" and binds its controls;
    // a failure is reported and leaves the dialog uninitialised. Without the
    // shared bundle nothing is reported and the dialog does not appear.
    DialogPreferences(KytWindow* owner, PreferencesModel* model);
    ~DialogPreferences() override;

    // 'SFFo' chooses the folder and keeps the dialog open.
    bool HandleCommand(UInt32 command, bool& close) override;
    // Fills, runs, and on OK reads back and applies. False when uninitialised
    // or when showing failed; true otherwise, also when cancelled.
    bool Run();

    bool IsInitialised() const { return initialised; }

private:
    void Fill();
    void ReadBack();
    void ChooseFolder();

    KytWindow* owner;
    PreferencesModel* model;
    KytCarbonControl exportSubItemsBox;
    KytCarbonControl loadDirtyBox;
    KytCarbonControl exitDirtyBox;
    KytCarbonControl responsivenessControl;
    std::unique_ptr<PercentSlider> widthSlider;
    KytCarbonControl widthLabel;
    std::unique_ptr<PercentSlider> heightSlider;
    KytCarbonControl heightLabel;
    KytCarbonControl soundFolderField;
    bool initialised = false;
};
