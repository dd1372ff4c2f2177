// The library's module folder, mirrored from the module catalogue. Users keep
// module presets, MIDI link maps and folders of their own in it; a rebuild
// carries them over to the new node of their module type, and those whose
// type is gone into one folder under the import root. UI thread.
#include "database/plx_db.h"
#include "app/plx.h"
#include "synth/module_type.h"

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The folder that takes the user's items whose module type the catalogue no
// longer has.
constexpr const char* kLostItemsFolder = "Module Folder Items";

// One node of the user's found in the old module folder, with the type it
// belongs to ("" when it sat beside the types, not under one).
struct ModuleFolderKeep {
    int32_t id;
    std::string internalName;
    std::string oldParentName;   // application encoding
};

KYTCategoryUse* SubCategoryNamed(KYTCategoryUse* category, const std::string& name)
{
    for (int i = 0; i < category->GetSubCategoryCount(); ++i) {
        KYTCategoryUse* sub = category->GetSubCategoryAt(static_cast<unsigned>(i));
        if (name == sub->GetName())
            return sub;
    }
    return nullptr;
}

KYTCategoryUse* TopCategoryNamed(KYTTypeRepositoryUse& repository, const std::string& name)
{
    if (name == "Default")
        return nullptr;
    for (int i = 0; i < repository.GetCategoryCount(); ++i) {
        KYTCategoryUse* c = repository.GetCategoryAt(static_cast<unsigned>(i));
        if (name == c->GetName())
            return c;
    }
    return nullptr;
}

// Walks the old folder beside the catalogue: category folders and module
// nodes are the rebuild's; everything else is the user's and is kept.
void CollectKept(PlxDb& db, KYTTypeRepositoryUse& repository, int32_t folderId, KYTCategoryUse* category,
                 const std::string& folderName, std::vector<ModuleFolderKeep>& out, std::set<int32_t>& seen)
{
    if (!seen.insert(folderId).second)
        return;
    PlxDbTreeTable::NodeList children;
    db.treeTable->GetChildren(folderId, children);
    for (const auto& child : children) {
        if (child->type == PlxDbTree::Folder) {
            const std::string name = child->GetName();
            KYTCategoryUse* sub = category ? SubCategoryNamed(category, name) : TopCategoryNamed(repository, name);
            if (sub) {
                CollectKept(db, repository, child->id, sub, name, out, seen);
                continue;
            }
        } else if (child->type == PlxDbTree::Module) {
            std::string internalName;
            if (auto row = db.moduleTable->GetRow(child->item))
                internalName = row->nom_interne;
            PlxDbTreeTable::NodeList items;
            db.treeTable->GetChildren(child->id, items);
            const std::string moduleName = child->GetName();
            for (const auto& item : items)
                out.push_back({item->id, internalName, moduleName});
            continue;
        }
        out.push_back({child->id, std::string(), folderName});
    }
}

}  // namespace

void Plx::RebuildModuleFolder()
{
    PlxDbTreeTable& tree = *library->treeTable;
    KytDbTransaction transaction(*library);
    PlxDbTreeTable::NodeRef root = tree.GetModuleRoot();
    if (!root)
        throw KytDbException::Format(SQLITE_CORRUPT, "The library has no module folder.");

    // Park the user's nodes outside the folder, each under a parent of its
    // own (its id negated), so the deletion below spares them and no two
    // names meet.
    std::vector<ModuleFolderKeep> kept;
    std::set<int32_t> seen;
    CollectKept(*library, typeRepository, root->id, nullptr, root->GetName(), kept, seen);
    for (const ModuleFolderKeep& k : kept)
        tree.GetRow(k.id)->SetParent(-k.id);

    tree.DeleteDescendants(root->id);
    library->moduleTable->DeleteAllRows();
    for (int i = 0; i < typeRepository.GetCategoryCount(); ++i)
        AddModuleCategory(root->id, typeRepository.GetCategoryAt(static_cast<unsigned>(i)));

    // Back under the new node of their type, one group (the items of one
    // old node) to a node; the rest, group by group, into one folder of the
    // import root.
    std::map<std::string, int32_t> groups;   // type + old parent -> node the group goes to
    std::set<int32_t> used;
    int32_t lostFolder = 0;
    for (const ModuleFolderKeep& k : kept) {
        const std::string groupKey = k.internalName + '\n' + k.oldParentName;
        auto group = groups.find(groupKey);
        if (group == groups.end()) {
            int32_t target = 0;
            if (!k.internalName.empty())
                if (auto row = library->moduleTable->GetByInternalName(k.internalName))
                    if (auto node = tree.GetByTypeAndItem(PlxDbTree::Module, row->id))
                        if (used.insert(node->id).second)
                            target = node->id;
            if (target == 0) {
                if (lostFolder == 0) {
                    PlxDbTreeTable::NodeRef importRoot = tree.GetImportRoot();
                    if (!importRoot)
                        throw KytDbException::Format(SQLITE_CORRUPT, "The library has no import folder.");
                    std::string name = kLostItemsFolder;
                    tree.MakeUniqueChildName(name, importRoot->id, false, false);
                    lostFolder = tree.AddItem(name, PlxDbTree::Folder, 0, importRoot->id, false, false)->id;
                }
                std::string name = k.oldParentName.empty() ? std::string("Items") : k.oldParentName;
                tree.MakeUniqueChildName(name, lostFolder, false, false);
                target = tree.AddItem(name, PlxDbTree::Folder, 0, lostFolder, false, false)->id;
            }
            group = groups.emplace(groupKey, target).first;
        }
        tree.GetRow(k.id)->SetParent(group->second);
    }
    transaction.Commit();
}

void Plx::AddModuleCategory(int32_t parentId, KYTCategoryUse* category)
{
    if (std::strcmp(category->GetName(), "Default") == 0)
        return;
    const int32_t folder =
        library->treeTable->AddItem(category->GetName(), PlxDbTree::Folder, 0, parentId, false, false)->id;
    for (int i = 0; i < category->GetModuleTypeCount(); ++i) {
        KYTModuleTypeUse* type = category->GetModuleType(static_cast<unsigned>(i));
        if (!module_type_is_listed(*type))
            continue;
        const char* display = type->GetDisplayName();
        library->moduleTable->CreateModule(folder, display && *display ? display : type->GetTypeName(),
                                           type->GetTypeName(), category->GetName(), false);
    }
    for (int i = 0; i < category->GetSubCategoryCount(); ++i)
        AddModuleCategory(folder, category->GetSubCategoryAt(static_cast<unsigned>(i)));
}
