// The Save As dialog ("3000 Save As"): asks for the name under which an item
// is saved into a library folder and keeps asking until the folder's name
// check accepts it. Driven by the request record SaveAsModel, which the save
// commands build on their stack. UI thread only.
#pragma once
#include "database/kyt_db_table.h"
#include "database/plx_db_tree.h"
#include "toolkit/kyt_carbon_dialog.h"

#include <string>

class KytWindow;

class SaveAsModel {
public:
    explicit SaveAsModel(KytWindow* owner) : owner(owner) {}

    // Shows the dialog over the owner for an item of itemType going into
    // parentFolder. name carries the proposed name in; after OK it holds the
    // accepted name and the answer is true. Cancel, or a dialog that cannot
    // be shown, answers false and leaves name unchanged.
    bool Run(const TKytRowRef<PlxDbTree>& parentFolder, PlxDbTree::EType itemType, const std::string& title,
             std::string& name);
    // The folder's child-name check (which explains a refusal to the user
    // itself); an accepted name becomes the model's name.
    bool AcceptName(const std::string& entered);

    KytWindow* owner;
    TKytRowRef<PlxDbTree> parentFolder;
    PlxDbTree::EType itemType = PlxDbTree::EType(0);
    std::string title;
    std::string name;
};

class DialogSaveAs : public KytCarbonDialog {
public:
    // Loads the window and binds the name field; without the shared bundle it
    // stays uninitialised and reports nothing.
    DialogSaveAs(KytWindow* owner, SaveAsModel* model);
    // True after OK, which closes only once the model accepted the name.
    bool Run();
    KytWindow* GetOwner() const { return owner; }
    bool HandleCommand(UInt32 command, bool& close) override;

private:
    KytWindow* owner;
    SaveAsModel* model;
    KytCarbonControl nameField;
    bool initialised = false;
};
