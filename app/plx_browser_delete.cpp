// Deleting library items from the browser: confirm, refuse while a sub-patch
// that would go is still included by an instrument or sub-patch that stays,
// then delete each chosen node with everything below it and the rows they
// stand for, depth first, in one transaction.
#include "app/plx_browser.h"

#include <exception>
#include <set>

#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "preferences/plx_registry.h"

namespace {

constexpr size_t kNamedUsers = 5;  // the in-use warning names at most this many

// "the following NOUN:" and the first names, each on a line of its own.
std::string NameList(const char* noun, const std::vector<std::string>& names)
{
    std::string text = std::string("the following ") + noun + ":";
    for (size_t i = 0; i < names.size() && i < kNamedUsers; ++i)
        text += "\n - " + names[i];
    return text;
}

// Shows the arrow again on every way out.
struct IdleCursorOnExit {
    const KytCursor& cursor;
    ~IdleCursorOnExit() { cursor.Apply(); }
};

}  // namespace

void PlxBrowser::DeleteSelection()
{
    busyCursor.Apply();
    const IdleCursorOnExit idle{idleCursor};
    std::vector<KytTreeViewItem*> selected;
    if (!library || treeView.GetSelectedItems(selected) == 0)
        return;
    if (!KytAskYesNo(GetWindow(), KytRegistry::GetApplicationName(), "Are you sure you want to delete these item(s) ?"))
        return;

    {
        // Checked before the write lock is taken: the warning waits for the user.
        NodeList list;
        for (KytTreeViewItem* item : selected)
            if (auto* browserItem = dynamic_cast<PlxBrowserItem*>(item))
                list.push_back(browserItem->GetRow());
        for (const NodeRef& node : list)
            if (CheckSubPatchInUse(node, list))
                return;  // nothing is deleted
    }
    // Chosen before anything goes: items below a selected folder go with it.
    std::vector<KytTreeViewItem*> chosen;
    std::vector<int32_t> ids;
    for (KytTreeViewItem* item : selected) {
        auto* browserItem = dynamic_cast<PlxBrowserItem*>(item);
        if (browserItem && !HasSelectedAncestor(item->GetParent())) {
            chosen.push_back(item);
            ids.push_back(browserItem->GetRow()->id);
        }
    }
    std::exception_ptr failure;
    try {
        KytDbTransaction transaction(*library);
        try {
            // Their items (with the items inside them) leave the view first: a
            // node nothing holds leaves the file with its deletion, inside this
            // transaction, where a held one would leave at its release, in a
            // commit of its own.
            treeView.RemoveItems(chosen);
            const DeletionKinds kinds = GetDeletionKinds();
            for (int32_t id : ids)
                DeleteNode(id, false, kinds);
        } catch (...) {
            failure = std::current_exception();
        }
        transaction.Commit();  // what was deleted stays deleted, also after a failure
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure) {
        RefreshChildren(nullptr);  // the view follows the file again
        std::rethrow_exception(failure);
    }
}

bool PlxBrowser::HasSelectedAncestor(KytTreeViewItem* item)
{
    for (; item; item = item->GetParent())
        if (item->IsSelected())
            return true;
    return false;
}

bool PlxBrowser::IsInOrUnder(const NodeRef& node, const NodeList& list)
{
    std::set<int32_t> seen;
    for (NodeRef current = node; current && seen.insert(current->id).second; current = current->GetParent())
        for (const NodeRef& listed : list)
            if (listed.get() == current.get())
                return true;
    return false;
}

bool PlxBrowser::CheckSubPatchInUse(const NodeRef& node, const NodeList& list)
{
    if (!node || !library)
        return false;
    std::vector<std::string> instruments;
    std::vector<std::string> subPatches;
    if (node->type == PlxDbTree::Library) {
        PlxDbPatchLinkTable::RowList links;
        library->patchLinkTable->GetBySubPatch(node->item, links);
        for (const auto& link : links) {
            NodeRef user = treeTable->GetByTypeAndItem(PlxDbTree::Instrument, link->id_patch);
            if (!user)
                user = treeTable->GetByTypeAndItem(PlxDbTree::Library, link->id_patch);
            if (!user || IsInOrUnder(user, list))
                continue;  // no user, or one that goes too
            (user->type == PlxDbTree::Instrument ? instruments : subPatches).push_back(user->GetName());
        }
    }
    if (instruments.empty() && subPatches.empty()) {
        NodeList children;
        node->GetChildren(children);
        for (const NodeRef& child : children)
            if (CheckSubPatchInUse(child, list))
                return true;
        return false;
    }
    std::string message = "Sub-patch " + node->GetName() + " cannot be deleted because it is used in ";
    if (instruments.size() == 1)
        message += "instrument " + instruments[0] + ".";
    else if (!instruments.empty())
        message += NameList("instruments", instruments);
    else if (subPatches.size() == 1)
        message += "sub-patch " + subPatches[0] + ".";
    else
        message += NameList("sub-patches", subPatches);
    KytReportWarningText(__FILE__, __LINE__, message);
    return true;
}

void PlxBrowser::DeleteTreeItem(const NodeRef& node, bool keepDefaults)
{
    if (node && library)
        DeleteNode(node->id, keepDefaults, GetDeletionKinds());
}

PlxBrowser::DeletionKinds PlxBrowser::GetDeletionKinds()
{
    // Program changes name performances when the registry uses them, presets
    // otherwise; "Default_Instrument" names the same kind.
    return {KytRegistry::UsesPerformances(), library->midiProgramTable->Exists()};
}

void PlxBrowser::DeleteNode(int32_t nodeId, bool keepDefaults, const DeletionKinds& kinds)
{
    if (!library)
        return;
    // Only ids are kept across the deletions below: a row still referenced
    // when it is deleted leaves the file only at its release.
    PlxDbTree::EType type;
    int32_t id;
    std::vector<int32_t> children;
    {
        const NodeRef node = treeTable->GetRow(nodeId);
        if (!node)
            return;
        type = node->type;
        id = node->item;
        NodeList rows;
        node->GetChildren(rows);
        for (const NodeRef& child : rows)
            children.push_back(child->id);
    }
    // An instrument's presets and maps go with it: its defaults need no clearing.
    const bool childKeep = keepDefaults || type == PlxDbTree::Instrument;
    for (int32_t child : children)
        DeleteNode(child, childKeep, kinds);
    const bool performances = kinds.performances;
    switch (type) {
    case PlxDbTree::Instrument:
    case PlxDbTree::Library:
        library->patchTable->DeleteRow(id);
        if (type == PlxDbTree::Instrument && !performances)
            ClearDefaultInstrumentIf(id);
        break;
    case PlxDbTree::Preset:
        if (!keepDefaults)
            ClearDefaultPreset(id);
        if (!performances && kinds.programTable)
            library->midiProgramTable->DeleteByPreset(id);
        library->presetTable->DeleteRow(id);
        break;
    case PlxDbTree::MidiLink:
        ClearDefaultMidiLink(id);
        library->midiLinkTable->DeleteRow(id);
        break;
    case PlxDbTree::Performance:
        // The performance table drops the program-change entries of the
        // performance with its row.
        library->performanceTable->DeleteRow(id);
        if (performances)
            ClearDefaultInstrumentIf(id);
        break;
    default: break;  // folders, roots, module types and sound files have no row
    }
    treeTable->DeleteRow(nodeId);
}

void PlxBrowser::ClearDefaultPreset(int32_t presetId)
{
    const std::string condition = "id_preset_defaut = " + std::to_string(presetId);
    if (const auto patch = library->patchTable->GetRowWhere(condition.c_str()))
        patch->SetDefaultPreset(TKytRowRef<PlxDbPreset>());
}

void PlxBrowser::ClearDefaultMidiLink(int32_t midiLinkId)
{
    const std::string condition = "id_midi_link_defaut = " + std::to_string(midiLinkId);
    if (const auto patch = library->patchTable->GetRowWhere(condition.c_str()))
        patch->SetDefaultMidiLink(TKytRowRef<PlxDbMidiLink>());
}

void PlxBrowser::ClearDefaultInstrumentIf(int32_t itemId)
{
    int stored = 0;
    if (itemId > 0 && PlxRegistry::GetDefaultInstrument(stored) && stored == itemId)
        PlxRegistry::SetDefaultInstrument(0);
}
