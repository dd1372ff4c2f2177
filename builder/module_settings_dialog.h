// The settings dialogs of a bench module: the module settings dialog (its
// instance name, its player row and its argument values, each checked
// against its range before the dialog closes) and, for an inlet or outlet of
// a sub-patch, the help text of each of the sub-patch's inputs or outputs.
// An editor made on the stack for one run fills its dialog from the module,
// runs it modally and submits the undoable builder command on OK; Cancel
// changes nothing. Both dialogs come from "Corvane Dialogs" of the shared
// bundle; rows beyond the NIB's two are made at run time. UI thread.
#pragma once
#include "builder/argument_value.h"
#include "toolkit/kyt_carbon_dialog.h"

#include <string>
#include <vector>

class CBenchWnd;
class Node;
class UserMetaType;
class _MetaType;

// The refusal of a module name that holds characters other than ASCII
// letters, digits, blanks and "_", naming them; empty for a name it takes.
std::string ModuleNameRefusal(const std::string& text);

class ModuleSettingsEditor {
public:
    explicit ModuleSettingsEditor(CBenchWnd* bench) : bench(bench) {}
    // Copies the node's values, name (without its unique prefix), type and
    // row, then runs the dialog. True when cancelled or committed; false when
    // the dialog could not be shown.
    bool Run(Node* node);
    // Every character but a letter or a digit becomes '_'; an empty text
    // keeps the name (a module needs one).
    void SetName(const std::string& text);
    // Submits the settings command through the bench. True.
    bool Commit();

    CBenchWnd* bench;
    Node* node = nullptr;
    ArgumentList arguments;
    _MetaType* type = nullptr;
    std::string name;
    int row = 0;
};

class LetModuleSettingsEditor {
public:
    LetModuleSettingsEditor(WindowRef parent, UserMetaType* patchType, CBenchWnd* bench)
        : parent(parent), bench(bench), patchType(patchType)
    {
    }
    bool Run(Node* node);
    // Submits the help command through the bench with the texts made safe
    // for the MOM comment they land in ("*/" as "* /", line breaks as
    // blanks). True.
    bool Commit(const std::vector<std::string>& texts);

    WindowRef parent;
    CBenchWnd* bench;
    Node* node = nullptr;
    _MetaType* type = nullptr;
    UserMetaType* patchType;
    std::vector<std::string> helps;  // what the command borrows while it is performed
};

// The label and edit rows of a settings dialog, two from the NIB and the rest
// made at run time one row pitch lower each.
class SettingsRows {
public:
    // Lays out count rows over the NIB's two; answers how far the dialog grew
    // (negative: shrank). count 0 lays out nothing and answers 0.
    int Layout(KytCarbonDialog& dialog, int count, KytCarbonControl label1, KytCarbonControl edit1,
               KytCarbonControl label2, KytCarbonControl edit2);
    std::vector<KytCarbonControl> labels;
    std::vector<KytCarbonControl> edits;
    int pitch = 0;
};

class DialogEditModule : public KytCarbonDialog {
public:
    // Loads "4000 Edit Module" and binds its controls; without the shared
    // bundle the dialog stays unbuilt silently, another failure is reported.
    DialogEditModule(WindowRef parent, ModuleSettingsEditor* editor);
    // Fills, runs, and on OK reads the fields back and commits.
    bool Run();
    // OK closes only when every value is a number within its range; the
    // refusals are shown in one warning, one sentence each.
    bool HandleCommand(UInt32 command, bool& close) override;
    // The warning text for the fields as they stand; empty when all pass.
    std::string CheckValues() const;
    bool IsBuilt() const { return built; }
    const SettingsRows& GetRows() const { return rows; }

private:
    void Fill();
    void MoveButtons(int dy);

    WindowRef parent;
    ModuleSettingsEditor* editor;
    bool built = false;
    KytCarbonControl okButton, cancelButton, nameField, nameText, rowControl, label1, edit1, label2, edit2;
    SettingsRows rows;
};

class DialogEditLetModule : public KytCarbonDialog {
public:
    DialogEditLetModule(WindowRef parent, LetModuleSettingsEditor* editor);
    bool Run();
    bool IsBuilt() const { return built; }
    const SettingsRows& GetRows() const { return rows; }

private:
    WindowRef parent;
    LetModuleSettingsEditor* editor;
    bool built = false;
    KytCarbonControl okButton, cancelButton, label1, edit1, label2, edit2;
    SettingsRows rows;
};
