// The library's folder tree, table "Arbre": one node per library item and
// folder, holding its name, its type, the id of the row it shows in another
// table, its parent and whether it is expanded. UI thread only.
#pragma once
#include <cstdint>
#include <list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "database/kyt_db_table.h"

class PlxDb;
class PlxDbTreeTable;

class PlxDbTree : public KytDbRow {
public:
    // Node types, stored as decimal integers in column "type".
    enum EType : int32_t {
        TopRoot = 1,
        PatchRoot = 2,
        ModuleRoot = 3,
        LibraryRoot = 4,
        ImportRoot = 6,
        Instrument = 7,
        Module = 8,
        Preset = 9,
        Library = 10,
        SoundFile = 11,
        MidiLink = 12,
        Folder = 13,
        PerformanceRoot = 15,
        Performance = 16,
        HiddenPresetsRoot = 17,
    };

    // A node's name: UTF-8 as stored, and the application-encoding form,
    // converted on demand.
    struct TreeName {
        std::string utf8;
        mutable std::string display;
        mutable bool displayValid = false;
    };

    // A node read by a query; the columns fill the fields.
    PlxDbTree(KytDbTable* table, int32_t id);
    // A new node to insert; name is UTF-8 when isUtf8, else in the
    // application encoding.
    PlxDbTree(KytDbTable* table, const std::string& name, EType type, int32_t item, int32_t parent, bool open,
              bool isUtf8);

    // The display name (application encoding).
    std::string GetName() const;
    const std::string& GetUtf8Name() const { return name.utf8; }
    // Case-insensitive comparison with the converter's lower-casing.
    bool IsNamed(const std::string& other) const;

    bool IsContainer() const;
    bool IsExpanded() const { return IsContainer() && open; }
    bool IsEditable() const;
    bool IsInModuleFolder() const;

    // Each stores the field and writes that one column (one update message).
    void SetOpen(bool value);
    void SetType(EType value);
    void SetItem(int32_t value);
    // Moves the node; nothing when the parent is the same. A move below the
    // node itself would cut it from the tree: refused with a KytDbException.
    void SetParent(int32_t newParentId);

    // Called on the folder that is to hold an item of this type under name
    // (application encoding): true when the name may be used. A same-named
    // preset or MIDI link map may be replaced after the user says Yes (its
    // row and node are deleted); every refusal is shown as a warning first,
    // a No is silent. Database errors throw.
    bool CheckChildName(const std::string& name, EType type);
    // Renames the node (one UPDATE of both name columns), rewrites the
    // sources that name a sub-patch, then sends PlxDbRenameMsg. Checks nothing.
    void Rename(const std::string& newName);
    // Rewrites the sub-patch's own "module NAME(" line starts and, in every
    // patch that includes it, the include lines, instance line starts and
    // layout "type=" lines; every source visited is stored again. Names are
    // UTF-8 and turned into their identifier forms here.
    void RenameSubPatchReferences(int32_t patchId, const std::string& oldName, const std::string& newName);
    // The two line rewriters. Lines end at "\n"; every line, the last one
    // too, is written with "\n". Lines of any length. output is cleared first.
    static void ReplaceWholeLines(const std::string& pattern, const std::string& replacement, const std::string& input,
                                  std::string& output);
    static void ReplaceLineStarts(const std::string& pattern, const std::string& replacement,
                                  const std::string& input, std::string& output);
    // A sub-patch name as patch text writes it: spaces "_", A-Z lowered.
    static std::string IdentifierForm(const std::string& name);

    TKytRowRef<PlxDbTree> GetParent() const;
    void GetChildren(std::list<TKytRowRef<PlxDbTree>>& out) const;
    int32_t CountChildren() const;

    // Writes the node's place as "name<separator/>" per node below the top
    // root, outermost first, names XML-escaped; nothing for null or the top root.
    static void WritePath(const TKytRowRef<PlxDbTree>& node, std::ostream& out);

    PlxDbTreeTable* treeTable;
    TreeName name;           // column nom
    std::string lowerName;   // column nom_minuscule, lower-case UTF-8
    EType type = EType(0);
    int32_t item = 0;
    int32_t parent = 0;
    bool open = false;       // column ouvert
};

// Value text of the tree's own column kinds.
void KytDbValueToSql(PlxDbTree::EType value, std::ostream& out);
void KytDbValueFromSql(const char* text, PlxDbTree::EType& value);
void KytDbValueToSql(const PlxDbTree::TreeName& value, std::ostream& out);
void KytDbValueFromSql(const char* text, PlxDbTree::TreeName& value);

// Sent by PlxDbTree::SetParent to the tree table's observers.
class PlxDbParentChangedMsg : public KytMsg {
public:
    PlxDbParentChangedMsg(int32_t treeId, int32_t oldParentId, int32_t newParentId)
        : treeId(treeId), oldParentId(oldParentId), newParentId(newParentId)
    {
    }
    int32_t treeId;
    int32_t oldParentId;
    int32_t newParentId;
};

// Sent by PlxDbTree::Rename to the tree table's observers.
class PlxDbRenameMsg : public KytMsg {
public:
    PlxDbRenameMsg(std::string oldName, std::string newName, std::string oldDisplayName, std::string newDisplayName,
                   PlxDbTree::EType type, int32_t treeId, int32_t itemId)
        : oldName(std::move(oldName)), newName(std::move(newName)), oldDisplayName(std::move(oldDisplayName)),
          newDisplayName(std::move(newDisplayName)), type(type), treeId(treeId), itemId(itemId)
    {
    }
    std::string oldName;         // UTF-8
    std::string newName;
    std::string oldDisplayName;  // application encoding
    std::string newDisplayName;
    PlxDbTree::EType type;
    int32_t treeId;
    int32_t itemId;
};

class PlxDbTreeTable : public TKytDbTable<PlxDbTree> {
public:
    using NodeRef = TKytRowRef<PlxDbTree>;
    using NodeList = std::list<NodeRef>;

    explicit PlxDbTreeTable(PlxDb* library);

    void GetChildren(int32_t parentId, NodeList& out);
    int32_t CountChildren(int32_t parentId);
    // Deletes the tree rows with that parent (held ones are marked); no
    // delete messages, and never the item rows the nodes stand for.
    void DeleteChildren(int32_t parentId);
    // Deletes the whole subtree below a node, the node kept, in one
    // transaction. A cycle in a damaged file throws, naming the node.
    void DeleteDescendants(int32_t id);

    NodeRef GetRootByType(PlxDbTree::EType type);
    NodeRef GetTopRoot() { return GetRootByType(PlxDbTree::TopRoot); }
    NodeRef GetPatchRoot() { return GetRootByType(PlxDbTree::PatchRoot); }
    NodeRef GetModuleRoot() { return GetRootByType(PlxDbTree::ModuleRoot); }
    NodeRef GetLibraryRoot() { return GetRootByType(PlxDbTree::LibraryRoot); }
    NodeRef GetImportRoot() { return GetRootByType(PlxDbTree::ImportRoot); }
    NodeRef GetPerformanceRoot() { return GetRootByType(PlxDbTree::PerformanceRoot); }
    NodeRef GetHiddenPresetsRoot() { return GetRootByType(PlxDbTree::HiddenPresetsRoot); }

    NodeRef GetByTypeAndItem(PlxDbTree::EType type, int32_t itemId);
    // The ids of GetRootByType, GetByTypeAndItem and GetChildByName (none
    // where they give none): for a walk down a path, which needs only the
    // last node's row, and a caller that asks only whether a node is there.
    std::optional<int32_t> GetRootIdByType(PlxDbTree::EType type);
    std::optional<int32_t> GetIdByTypeAndItem(PlxDbTree::EType type, int32_t itemId);
    std::optional<int32_t> GetChildIdByName(int32_t parentId, const std::string& name);
    // The display name of the node GetByTypeAndItem gives, "" for none:
    // only its key and name are read, and no row object is made.
    std::string GetNameByTypeAndItem(PlxDbTree::EType type, int32_t itemId);
    void GetChildrenByType(int32_t parentId, PlxDbTree::EType type, NodeList& out);
    // Matching children first, then container by container the matches of
    // each subtree in the same arrangement. A cycle throws.
    void GetDescendantsByType(int32_t id, PlxDbTree::EType type, NodeList& out);
    // name in the application encoding, compared case-insensitively.
    NodeRef GetChildByName(int32_t parentId, const std::string& name);
    void GetByTypeAndName(PlxDbTree::EType type, const std::string& name, NodeList& out);

    // Inserts a node under an existing parent (a missing parent throws).
    // When the parent holds a node of that name already (the insert fails on
    // the unique name), that node is taken over instead: undeleted, given the
    // new type, item and open flag; this only for a node of the same type, a
    // node deleted but still held, or a folder that becomes a root. Another
    // kind is refused with the "already an item named" message. One
    // transaction.
    NodeRef AddItem(const std::string& name, PlxDbTree::EType type, int32_t itemId, int32_t parentId, bool open,
                    bool isUtf8);
    // A new node showing the same item as source, closed.
    NodeRef CopyItem(int32_t parentId, const NodeRef& source, const std::string& utf8Name);
    // Makes name unique among the parent's children by appending " 2", " 3"…
    void MakeUniqueChildName(std::string& name, int32_t parentId, bool alwaysNumber, bool isUtf8);
    // The instrument, module type or sub-patch a node belongs to; "Unknown".
    std::string GetOwnerName(const NodeRef& node);

    PlxDb* GetLibrary() const { return library; }

    // The refusal of a name the folder holds already (any case), as the
    // user reads it.
    KytDbException NameTakenError(const std::string& name, int32_t parentId);

private:
    NodeRef ChildByLowerName(int32_t parentId, const std::string& lowerName);
    PlxDb* library;
};

// "There is already an item named "NAME" in "FOLDER".\nPlease choose another name."
std::string PlxDbNameTakenMessage(const std::string& name, const std::string& folderName);

// The exception for a folder tree whose parent links loop (a damaged file).
KytDbException PlxDbTreeCycleError(const PlxDbTree& node);
