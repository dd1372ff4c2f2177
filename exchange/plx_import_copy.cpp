// Paste, duplicate and move of library items, and the resolution of the item
// ids that drags carry: operations of the importer on its shared state.
#include <cstring>
#include <set>

#include "framework/kyt_report.h"
#include "exchange/plx_exchange_writer.h"
#include "exchange/plx_import.h"

namespace {

using NodeRef = PlxImport::NodeRef;

// Makes one bit per kind, so a set of accepted kinds is the OR of its bits and a test is a single
// AND.
constexpr uint32_t Bit(PlxImport::ItemKind kind)
{
    return 1u << kind;
}

// Each mask lists the kinds of target one sort of item may land in. 0x158 is bits 3, 4, 6 and 8;
// 0x090 is bits 4 and 7. The shared bit 4 is KindInstrument, which takes both presets and
// sub-patches.
constexpr uint32_t kPresetTargets = Bit(PlxImport::KindPresetFolder) | Bit(PlxImport::KindInstrument) |
                                    Bit(PlxImport::KindLibrary) | Bit(PlxImport::KindModule);  // 0x158
constexpr uint32_t kInstrumentTargets = Bit(PlxImport::KindInstrumentFolder);                  // 0x020
constexpr uint32_t kLibraryTargets = Bit(PlxImport::KindInstrument) | Bit(PlxImport::KindLibraryFolder);  // 0x090
constexpr uint32_t kPerformanceTargets = Bit(PlxImport::KindPerformanceFolder);                  // 0x800
// The masks depend on the numbers of the ItemKind enumerators. Renumbering one that these masks
// use stops the build here instead of silently changing what a paste accepts.
static_assert(kPresetTargets == 0x158 && kLibraryTargets == 0x090 && kPerformanceTargets == 0x800);

// Row 12 with the word "Library" gives "Library 12". The same text serves as key in
// importedPatchIds and as reference to a used sub-patch, so both sides must build it here to
// match.
std::string PatchKey(const char* word, int32_t rowId)
{
    return std::string(word) + ' ' + std::to_string(rowId);
}

}  // namespace

// Maps a tree node to the kind that paste rules work with. A root counts as a folder of its
// content's kind, so pasting onto the patch root follows the same rule as pasting into an
// instrument folder.
PlxImport::ItemKind PlxImport::GetItemKind(const NodeRef& node)
{
    if (!node)
        return KindNone;
    switch (node->type) {
    case PlxDbTree::PatchRoot: return KindInstrumentFolder;
    case PlxDbTree::ModuleRoot: return KindModuleFolder;
    case PlxDbTree::LibraryRoot: return KindLibraryFolder;
    case PlxDbTree::Instrument: return KindInstrument;
    case PlxDbTree::Module: return KindModule;
    case PlxDbTree::Preset: return KindPreset;
    case PlxDbTree::Library: return KindLibrary;
    case PlxDbTree::MidiLink: return KindMidiLink;
    case PlxDbTree::PerformanceRoot: return KindPerformanceFolder;
    case PlxDbTree::Performance: return KindPerformance;
    case PlxDbTree::Folder: {
        // Position decides before content: an empty folder under the patch root is still an
        // instrument folder. The children are looked at just when the ancestors give no answer.
        const ItemKind kind = GetKindFromAncestors(node);
        return kind != KindNone ? kind : GetKindFromChildren(node, 0);
    }
    default: return KindNone;
    }
}

// The nearest ancestor that is not itself a folder decides. A folder in a folder in a sub-patch
// gives KindPresetFolder, because below a patch or module folders group presets and midi links.
PlxImport::ItemKind PlxImport::GetKindFromAncestors(const NodeRef& folder)
{
    // Ids already visited. insert(...).second turns false on the first repeat, which ends the walk
    // when parent links form a ring.
    std::set<int32_t> seen;
    for (NodeRef parent = folder->GetParent(); parent && seen.insert(parent->id).second; parent = parent->GetParent()) {
        switch (parent->type) {
        case PlxDbTree::PatchRoot: return KindInstrumentFolder;
        case PlxDbTree::ModuleRoot: return KindModuleFolder;
        case PlxDbTree::LibraryRoot: return KindLibraryFolder;
        case PlxDbTree::ImportRoot:
        case PlxDbTree::Instrument:
        case PlxDbTree::Module:
        case PlxDbTree::Library: return KindPresetFolder;
        case PlxDbTree::Folder: continue;  // that folder's own ancestors decide
        case PlxDbTree::PerformanceRoot: return KindPerformanceFolder;
        default: return KindNone;
        }
    }
    return KindNone;  // no parent, or a damaged tree's loop
}

// Infers a folder's kind from what it holds, for folders whose ancestors say nothing. Nested
// folders are resolved by recursion, and an empty folder yields KindNone.
PlxImport::ItemKind PlxImport::GetKindFromChildren(const NodeRef& folder, int depth)
{
    if (depth > 256)
        return KindNone;  // deeper than any real tree: a damaged one's loop
    NodeList children;
    folder->GetChildren(children);
    ItemKind result = KindNone;
    bool first = true;
    for (const NodeRef& child : children) {
        ItemKind kind = KindNone;
        switch (child->type) {
        case PlxDbTree::Instrument: kind = KindInstrumentFolder; break;
        case PlxDbTree::Module: kind = KindModuleFolder; break;
        case PlxDbTree::Preset:
        case PlxDbTree::MidiLink: kind = KindPresetFolder; break;
        case PlxDbTree::Library: kind = KindLibraryFolder; break;
        case PlxDbTree::Folder: kind = GetKindFromChildren(child, depth + 1); break;
        case PlxDbTree::Performance: kind = KindPerformanceFolder; break;
        default: break;
        }
        // An instrument followed by a preset gives KindInstrumentFolder and then KindPresetFolder;
        // the two differ, so the folder has no single kind and accepts no paste.
        if (!first && kind != result && result != KindNone)
            return KindNone;  // mixed contents
        result = kind;
        first = false;
    }
    return result;
}

// Answers with the mask of target kinds the item may be pasted into. 0 means nowhere, which is the
// result for modules, the roots and folders of modules or of no clear kind.
uint32_t PlxImport::GetAcceptedTargetKinds(const NodeRef& node)
{
    if (!node)
        return 0;
    switch (node->type) {
    case PlxDbTree::Instrument: return kInstrumentTargets;
    case PlxDbTree::Preset:
    case PlxDbTree::MidiLink: return kPresetTargets;
    case PlxDbTree::Library: return kLibraryTargets;
    case PlxDbTree::Performance: return kPerformanceTargets;
    case PlxDbTree::Folder:
        // A folder goes where its content could go, so a folder of presets gets the same mask as a
        // single preset.
        switch (GetItemKind(node)) {
        case KindPresetFolder: return kPresetTargets;
        case KindInstrumentFolder: return kInstrumentTargets;
        case KindLibraryFolder: return kLibraryTargets;
        case KindPerformanceFolder: return kPerformanceTargets;
        default: return 0;
        }
    default: return 0;
    }
}

// True when item is a strict ancestor of target. The walk starts at target's parent, so target ==
// item gives false and callers test that case themselves. Neither reference may be null.
bool PlxImport::IsInside(const NodeRef& target, const NodeRef& item)
{
    std::set<int32_t> seen;
    for (NodeRef up = target->GetParent(); up && seen.insert(up->id).second; up = up->GetParent())
        if (up->id == item->id)
            return true;
    return false;
}

// All or nothing: one item that does not fit refuses the whole list. An empty list passes as long
// as the target has a kind.
bool PlxImport::CanPaste(const NodeList& items, const NodeRef& target, bool)
{
    // A null target comes back as KindNone, so the return below also guards the target->id reads
    // in the loop.
    const ItemKind kind = GetItemKind(target);
    if (kind == KindNone)
        return false;
    for (const NodeRef& item : items) {
        if (!item || item->id == target->id)
            return false;
        // A preset onto an instrument: 0x158 & 0x010 is not zero, so it fits. An instrument onto
        // an instrument: 0x020 & 0x010 is 0, so the paste is refused.
        if (!(GetAcceptedTargetKinds(item) & Bit(kind)))
            return false;
        // For copies too: a folder copied into its own sub-folder would copy
        // its copy again and again.
        if (IsInside(target, item))
            return false;
    }
    return true;
}

// The name is kept unless the folder already has it: "Bass" stays "Bass" in an empty folder and
// otherwise becomes "Copy of Bass", which MakeUniqueChildName may alter further. TakeName gets the
// final name, after that choice.
std::string PlxImport::CopyName(const NodeRef& item, int32_t folderId)
{
    std::string name = item->GetName();
    if (FolderHasChildNamed(name, folderId)) {
        name = "Copy of " + name;
        tree->MakeUniqueChildName(name, folderId, false, false);
    }
    TakeName(name, folderId);
    return name;
}

// The references have the form CopySubPatch uses for its keys in importedPatchIds, so a use can be
// matched to the patch that stands for it after the paste.
std::vector<std::string> PlxImport::CollectUsedSubPatchRefs(int32_t patchId)
{
    PlxDbPatchLinkTable::RowList links;
    database->patchLinkTable->GetByPatch(patchId, links);
    std::vector<std::string> refs;
    for (const auto& link : links)
        refs.push_back(PatchKey("Library", link->id_subpatch));
    return refs;
}

// Copies the patch row alone; CopyItem brings the children afterwards. A missing source row, a
// copy without a tree node and a database exception all end in the one warning and -1, which makes
// CopyItem leave out the children.
int32_t PlxImport::CopyInstrument(int32_t folderId, const NodeRef& item)
{
    const auto source = database->patchTable->GetRow(item->item);
    try {
        const auto copy = source ? database->patchTable->CopyPatch(folderId, source, CopyName(item, folderId))
                                 : TKytRowRef<PlxDbPatch>();
        const auto node = copy ? tree->GetByTypeAndItem(PlxDbTree::Instrument, copy->id) : NodeRef();
        if (node) {
            const std::string key = PatchKey("Instrument", source->id);
            importedPatchIds[key] = copy->id;
            // The copy starts without link rows. The uses recorded on the next line, taken from
            // the source patch, are kept until LinkSubPatches runs after the last item.
            database->patchLinkTable->DeleteByPatchOrSubPatch(copy->id);
            RecordSubPatchUses(key, CollectUsedSubPatchRefs(source->id));
            // Presets and midi links below the instrument take their owner from currentOwner, so
            // it must point at the copy before CopyItem descends.
            currentOwner = node;
            ++count;
            return node->id;
        }
    } catch (const KytDbException&) {
    }
    KytReportWarning(nullptr, __FILE__, __LINE__, "Could not import instrument.");
    return -1;
}

int32_t PlxImport::CopySubPatch(int32_t folderId, const NodeRef& item)
{
    // Sub-patch names are unique in the whole library: one found by name is
    // used as it is.
    const std::string name = item->GetName();
    const auto source = database->patchTable->GetRow(item->item);
    const std::string key = PatchKey("Library", item->item);
    int32_t result = -1;
    NodeList same;
    tree->GetByTypeAndName(PlxDbTree::Library, name, same);
    // A name match counts only if its patch row exists too; a tree node without a row leads to a
    // fresh copy.
    const auto existing = same.empty() ? TKytRowRef<PlxDbPatch>() : database->patchTable->GetRow(same.front()->item);
    if (existing) {
        // The source id is mapped to the patch found, so uses of the source resolve to that patch.
        // count is not raised, since nothing was added.
        importedPatchIds[key] = existing->id;
        NoteAlreadyPresent(name);
        currentOwner = same.front();
        result = same.front()->id;
    } else {
        try {
            const auto copy = source ? database->patchTable->CopyPatch(folderId, source, name) : TKytRowRef<PlxDbPatch>();
            const auto node = copy ? tree->GetByTypeAndItem(PlxDbTree::Library, copy->id) : NodeRef();
            if (node) {
                currentOwner = node;
                importedPatchIds[key] = copy->id;
                database->patchLinkTable->DeleteByPatchOrSubPatch(copy->id);
                ++count;
                result = node->id;
            }
        } catch (const KytDbException&) {
        }
        if (result == -1)
            KytReportWarning(nullptr, __FILE__, __LINE__, "Could not import sub-patch.");
    }
    // Done for a found patch, a new copy and a failed one alike, so the uses are on record
    // whichever way the sub-patch was handled.
    RecordSubPatchUses(key, CollectUsedSubPatchRefs(item->item));
    return result;
}

// currentOwner stays as it is: a folder owns nothing, and the presets inside it belong to the
// surrounding patch or module.
int32_t PlxImport::CopyFolder(int32_t folderId, const NodeRef& item)
{
    try {
        if (const auto node = tree->CopyItem(folderId, item, CopyName(item, folderId))) {
            ++count;
            return node->id;
        }
    } catch (const KytDbException&) {
    }
    KytReportWarning(nullptr, __FILE__, __LINE__, "Could not import folder.");
    return -1;
}

// Shared by presets and midi links, which carry an owner id. Success answers 0, not a node id:
// these items have no children to descend into, and CopyItem returns the value without using it as
// a parent.
template <class Table>
int32_t PlxImport::CopyDescribed(int32_t folderId, const NodeRef& item, Table& table, const char* failure)
{
    // Owner id 0 stands for no owner, as for a loose preset copied before any patch or module has
    // set currentOwner.
    const int32_t owner = currentOwner ? currentOwner->item : 0;
    try {
        const auto source = table.GetRow(item->item);
        bool copied = false;
        // if constexpr drops the other branch at instantiation, so each table class needs just its
        // own copy method.
        if constexpr (std::is_same_v<Table, PlxDbPresetTable>)
            copied = source && table.CopyPreset(folderId, source, CopyName(item, folderId), owner);
        else
            copied = source && table.CopyMidiLink(folderId, source, CopyName(item, folderId), owner);
        if (copied) {
            ++count;
            return 0;
        }
    } catch (const KytDbException&) {
    }
    KytReportWarning(nullptr, __FILE__, __LINE__, "%s", failure);
    return -1;
}

int32_t PlxImport::CopyPreset(int32_t folderId, const NodeRef& item)
{
    return CopyDescribed(folderId, item, *database->presetTable, "Could not import or paste preset.");
}

int32_t PlxImport::CopyMidiLink(int32_t folderId, const NodeRef& item)
{
    return CopyDescribed(folderId, item, *database->midiLinkTable, "Could not import or paste midi links.");
}

int32_t PlxImport::CopyPerformance(int32_t folderId, const NodeRef& item)
{
    try {
        const auto source = database->performanceTable->GetRow(item->item);
        const auto copy =
            source ? database->performanceTable->CopyPerformance(folderId, source, CopyName(item, folderId))
                   : TKytRowRef<PlxDbPerformance>();
        const auto node = copy ? tree->GetByTypeAndItem(PlxDbTree::Performance, copy->id) : NodeRef();
        if (node) {
            ++count;
            return node->id;
        }
    } catch (const KytDbException&) {
    }
    KytReportWarning(nullptr, __FILE__, __LINE__, "Could not import or paste performance.");
    return -1;
}

// Loose presets and midi links in the staging folder are gathered by owner: a preset owned by
// "Bass" goes into "Bass presets". For any other destination folderId comes back unchanged.
int32_t PlxImport::GroupFolder(int32_t folderId, const NodeRef& item, const char* suffix)
{
    if (!GroupsLooseItems() || folderId != stagingFolderId)
        return folderId;
    // One group per owner in the staging folder: a later item of the same
    // owner joins the group made for the first.
    const std::string name = tree->GetOwnerName(item) + suffix;
    const NodeRef existing = tree->GetChildByName(folderId, name);
    // A child of that name that is not a folder cannot hold the items, so it is passed over and
    // ImportFolder is asked for a group.
    if (existing && existing->type == PlxDbTree::Folder)
        return existing->id;
    const int32_t group = ImportFolder(folderId, name);
    // Without a group the item is still copied, directly into the folder asked for.
    return group != -1 ? group : folderId;
}

// Copies one item with everything below it. Answers the id of the node that received the children,
// 0 for a copied preset or midi link, and -1 when nothing was copied.
int32_t PlxImport::CopyItem(int32_t folderId, const NodeRef& item)
{
    int32_t inner = -1;
    switch (item->type) {
    case PlxDbTree::Instrument: inner = CopyInstrument(folderId, item); break;
    case PlxDbTree::Module:
        currentOwner = item;  // a module type is never copied: its items go into it
        inner = item->id;
        break;
    case PlxDbTree::Preset: return CopyPreset(GroupFolder(folderId, item, " presets"), item);
    case PlxDbTree::MidiLink: return CopyMidiLink(GroupFolder(folderId, item, " midi links"), item);
    case PlxDbTree::Library: inner = CopySubPatch(folderId, item); break;
    case PlxDbTree::Folder: inner = CopyFolder(folderId, item); break;
    case PlxDbTree::Performance: inner = CopyPerformance(folderId, item); break;
    default: return -1;
    }
    if (inner == -1)
        return -1;
    // Remembered because the recursion changes currentOwner: a child instrument leaves it pointing
    // at its own copy, and the next sibling would otherwise be given to that instrument.
    const NodeRef owner = currentOwner;
    NodeList children;
    item->GetChildren(children);
    for (const NodeRef& child : children) {
        currentOwner = owner;
        CopyItem(inner, child);
    }
    if (item->type == PlxDbTree::Instrument || item->type == PlxDbTree::Library) {
        // The sub-patches the patch includes: found present (one library),
        // used as they are, their uses recorded for the links. Their own
        // presets stay as they are: copying them into themselves would add a
        // copy of each at every paste.
        noteAlreadyPresent = false;
        PlxDbPatchLinkTable::RowList links;
        database->patchLinkTable->GetByPatch(item->item, links);
        // CopySubPatch is called directly, not CopyItem, so the walk covers the direct links only
        // and patches that include each other cannot make it run in circles.
        for (const auto& link : links)
            if (const NodeRef sub = tree->GetByTypeAndItem(PlxDbTree::Library, link->id_subpatch))
                CopySubPatch(inner, sub);
        noteAlreadyPresent = true;
    }
    // The sub-patch loop above moved currentOwner; this puts back the owner that applies to the
    // item itself.
    currentOwner = owner;
    return inner;
}

// Entry point for paste and, through DuplicateItems, for duplicate. It answers how many items were
// added, children included: a folder with two presets counts 3.
int PlxImport::CopyItemsToFolder(const NodeList& items, const NodeRef& target)
{
    // State of an earlier operation must go first: old entries in importedPatchIds or
    // subPatchUsers would link this paste's patches to the wrong rows.
    childNameCache.clear();
    fileIsOlder = false;
    count = 0;
    noteAlreadyPresent = true;
    importedPatchIds.clear();
    subPatchUsers.clear();
    usedSubPatches.clear();
    alreadyPresentNames.clear();
    clashingSubPatches.clear();
    currentOwner.Assign(nullptr);
    if (!target)
        return 0;
    {
        KytDbTransaction transaction(*database);  // one sync for the whole paste
        for (const NodeRef& item : items)
            if (item)
                CopyItem(target->id, item);
        // Links wait until all items are copied, because a patch may use a sub-patch that comes
        // later in the list.
        LinkSubPatches();
        RenameClashingSubPatches();
        transaction.Commit();
    }
    ReportAlreadyPresent("copied");
    return count;
}

// Copies the items into a new staging folder. "Bass" alone gives a folder "Copy of Bass"; several
// items, or a single null one, give "Copy of Items".
bool PlxImport::DuplicateItems(const NodeList& items, PlxTreeItemDeleter* browser)
{
    childNameCache.clear();
    fileIsOlder = false;
    const std::string name = items.size() == 1 && items.front() ? "Copy of " + items.front()->GetUtf8Name()
                                                                 : std::string("Copy of Items");
    const NodeRef folder = MakeStagingFolder(name);
    if (!folder)
        return false;
    // Nothing added means the empty folder must go again. A lone sub-patch without children ends
    // this way: it is found by its own name and used as it is.
    if (CopyItemsToFolder(items, folder) > 0)
        return true;
    DeleteStagingFolder(folder, browser);
    return false;
}

// With a browser the deletion goes through it; otherwise the descendants are removed before the
// folder's own row.
void PlxImport::DeleteStagingFolder(const NodeRef& folder, PlxTreeItemDeleter* browser)
{
    if (browser) {
        browser->DeleteTreeItem(folder, 0);
    } else {
        tree->DeleteDescendants(folder->id);
        tree->DeleteRow(folder->id);
    }
}

bool PlxImport::ContainerHasChildNamed(const NodeRef& container, const std::string& name)
{
    NodeList children;
    container->GetChildren(children);
    for (const NodeRef& child : children)
        if (child->IsNamed(name))
            return true;
    return false;
}

// Moves by changing the parent, so ids and rows stay the same. Answers the number moved, or -1 on
// a refusal. Kinds are not checked here; CanPaste is the test for those.
int PlxImport::MoveItems(const NodeList& items, const NodeRef& target)
{
    childNameCache.clear();
    fileIsOlder = false;
    count = 0;
    noteAlreadyPresent = true;
    if (!target)
        return -1;
    // Every item is checked before any moves: a folder moved into its own
    // sub-folder would cut itself out of the tree.
    for (const NodeRef& item : items) {
        if (item && (item->id == target->id || IsInside(target, item))) {
            KytReportWarning(nullptr, __FILE__, __LINE__,
                             "Cannot move an item into itself or into one of its own folders.");
            return -1;
        }
    }
    KytDbTransaction transaction(*database);
    for (const NodeRef& item : items) {
        if (!item)
            continue;
        const std::string name = item->GetName();
        // An item that already lies in the target finds its own name there and is refused as well.
        if (ContainerHasChildNamed(target, name)) {
            transaction.Commit();  // the items moved so far stay moved
            KytReportWarning(nullptr, __FILE__, __LINE__, "This container already contains an item named '%s'.",
                             name.c_str());
            return -1;
        }
        item->SetParent(target->id);
        ++count;
    }
    transaction.Commit();
    return count;
}

// Turns a drag's text into a tree node. "Preset 12" is the node of type Preset whose item is row
// 12 of the preset table, whereas "Folder 12" is row 12 of the tree itself.
PlxImport::NodeRef PlxImport::ResolveItemRef(const std::string& text)
{
    // As "%255s %d" reads it: the word up to the first white space (longer
    // than 255 characters: no item), then the number, 0 when none follows.
    const char* at = text.c_str();
    // The *at test is needed: strchr also finds the terminating zero, so without it the loop would
    // run past the end of an empty or blank text.
    while (*at && std::strchr(" \t\n\r\f\v", *at))
        ++at;
    const size_t length = std::strcspn(at, " \t\n\r\f\v");
    if (length == 0 || length > 255)
        return {};
    const std::string word(at, length);
    int32_t number = 0;
    KytDbIntFromSql(at + length, number);
    struct Word {
        const char* text;
        PlxDbTree::EType type;
    };
    static const Word words[] = {{"Instrument", PlxDbTree::Instrument},
                                 {"Library", PlxDbTree::Library},
                                 {"MidiLink", PlxDbTree::MidiLink},
                                 {"Preset", PlxDbTree::Preset},
                                 {"Performance", PlxDbTree::Performance}};
    for (const Word& w : words)
        if (word == w.text)
            return tree->GetByTypeAndItem(w.type, number);
    if (word == "Folder")
        return tree->GetRow(number);
    return {};
}

// Names the nearest owner above the item, not the item's own type: "Instrument" for an instrument,
// the patch's name for a sub-patch and nom_interne for a module.
std::string PlxImport::GetItemKindName(const std::string& text)
{
    const NodeRef item = ResolveItemRef(text);
    if (!item)
        return "Unknown";
    std::set<int32_t> seen{item->id};
    for (NodeRef up = item->GetParent(); up && seen.insert(up->id).second; up = up->GetParent()) {
        switch (up->type) {
        case PlxDbTree::Instrument: return "Instrument";
        case PlxDbTree::Library: {
            std::string name;
            // A missing patch row yields an empty name, while "Unknown" is kept for an unresolved
            // item or one with no such owner.
            if (const auto patch = database->patchTable->GetRow(up->item))
                patch->GetName(name);
            return name;
        }
        case PlxDbTree::Module: {
            const auto module = database->moduleTable->GetRow(up->item);
            return module ? module->nom_interne : std::string();
        }
        default: break;
        }
    }
    return "Unknown";
}
