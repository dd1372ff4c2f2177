// The Rename dialog ("1000 Rename"): shows the name of the browser item being
// renamed and hands the edited name to the item's rename operation, which
// checks it and explains a refusal itself. Driven by the request record
// RenameModel. UI thread only.
#pragma once
#include "database/kyt_db_table.h"
#include "database/plx_db_tree.h"
#include "toolkit/kyt_carbon_dialog.h"

#include <string>

class KytWindow;
class PlxBrowserItem;

class RenameModel {
public:
    explicit RenameModel(KytWindow* owner) : owner(owner) {}

    // Shows the dialog for the item. True after OK and after Cancel alike
    // (whether the rename happened is the item's business); false only when
    // the dialog cannot be shown.
    bool Run(PlxBrowserItem* item);
    // The item's rename, asked to refresh its row in the tree view.
    void Apply(const std::string& newName);

    KytWindow* owner;
    PlxBrowserItem* item = nullptr;
    TKytRowRef<PlxDbTree> row;
    std::string name;
};

class DialogRename {
public:
    DialogRename(KytWindow* owner, RenameModel* model);
    bool Run();
    KytWindow* GetOwner() const { return owner; }

private:
    KytWindow* owner;
    RenameModel* model;
    KytCarbonDialog dialog;
    KytCarbonControl nameField;
    bool initialised = false;
};
