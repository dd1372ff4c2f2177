// The folder tree table: nodes, queries, adding, moving and deleting.
#include "database/plx_db_tree.h"

#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "database/plx_db.h"
#include "framework/kyt_text_utils.h"
#include "framework/kyt_utf8_converter.h"

namespace {

TKytDbColumn<PlxDbTree, int32_t> kParentColumn("parent", &PlxDbTree::parent);
TKytDbColumn<PlxDbTree, int32_t> kItemColumn("item", &PlxDbTree::item);
TKytDbColumn<PlxDbTree, PlxDbTree::EType> kTypeColumn("type", &PlxDbTree::type);
TKytDbColumn<PlxDbTree, bool> kOpenColumn("ouvert", &PlxDbTree::open);
TKytDbColumn<PlxDbTree, PlxDbTree::TreeName> kNameColumn("nom", &PlxDbTree::name);
TKytDbColumn<PlxDbTree, std::string> kLowerNameColumn("nom_minuscule", &PlxDbTree::lowerName);

KytUTF8Converter& Converter()
{
    return KytUTF8Converter::Instance();
}

std::string Lower(const std::string& name)
{
    std::string out;
    Converter().ToLowerUtf8(name, out);
    return out;
}

// A key longer than this (a hostile state's path can hold a megabyte) is
// looked up only when the folder holds a child whose key has as many
// characters; a short one goes straight to the look-up, which the count
// would only follow with a second statement.
constexpr size_t kLongKey = 256;

// The characters of valid UTF-8 text, as SQLite's length() counts them: the
// bytes that do not continue a sequence (top bits 10), eight at a step.
size_t Utf8Length(const std::string& text)
{
    const auto load = [](const char* at) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    const char* const p = text.data();
    const size_t n = text.size();
    size_t continuing = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint64_t word = load(p + i);
        // Bit 7 of each byte set, and bit 6 (shifted up onto it) clear.
        continuing += size_t(std::popcount(word & ~(word << 1) & 0x8080808080808080ull));
    }
    for (; i < n; ++i)
        continuing += (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80;
    return n - continuing;
}

std::string IntText(int32_t v)
{
    std::ostringstream s;
    KytDbIntToSql(v, s);
    return s.str();
}

// Bits of the types 1..17 that hold other nodes, and of those a user may
// rename and delete.
constexpr uint32_t kContainerTypes = 0x2A5FE;
constexpr uint32_t kEditableTypes = 0x11680;

bool TypeInMask(int32_t type, uint32_t mask)
{
    return type >= 0 && type < 18 && ((mask >> type) & 1) != 0;
}

// The fixed folders of the tree, found by their type.
bool IsRootType(PlxDbTree::EType type)
{
    switch (type) {
    case PlxDbTree::TopRoot:
    case PlxDbTree::PatchRoot:
    case PlxDbTree::ModuleRoot:
    case PlxDbTree::LibraryRoot:
    case PlxDbTree::ImportRoot:
    case PlxDbTree::PerformanceRoot:
    case PlxDbTree::HiddenPresetsRoot:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::string PlxDbNameTakenMessage(const std::string& name, const std::string& folderName)
{
    return "There is already an item named \"" + name + "\" in \"" + folderName + "\".\nPlease choose another name.";
}

KytDbException PlxDbTreeCycleError(const PlxDbTree& node)
{
    return KytDbException::Format(SQLITE_CORRUPT,
                                  "The library's folder tree is damaged: node %d (\"%s\") lies inside itself.",
                                  int(node.id), node.GetUtf8Name().c_str());
}

// --- column kinds -------------------------------------------------------------

void KytDbValueToSql(PlxDbTree::EType value, std::ostream& out)
{
    KytDbIntToSql(int32_t(value), out);
}

void KytDbValueFromSql(const char* text, PlxDbTree::EType& value)
{
    int32_t v;
    KytDbIntFromSql(text, v);
    value = PlxDbTree::EType(v);
}

void KytDbValueToSql(const PlxDbTree::TreeName& value, std::ostream& out)
{
    KytDbStringToSql(value.utf8, out);
}

void KytDbValueFromSql(const char* text, PlxDbTree::TreeName& value)
{
    KytDbStringFromSql(text, value.utf8);
    value.displayValid = false;
}

// --- PlxDbTree ----------------------------------------------------------------

PlxDbTree::PlxDbTree(KytDbTable* table, int32_t id)
    : KytDbRow(table, id), treeTable(&dynamic_cast<PlxDbTreeTable&>(*table))
{
}

PlxDbTree::PlxDbTree(KytDbTable* table, const std::string& text, EType type, int32_t item, int32_t parent, bool open,
                     bool isUtf8)
    : KytDbRow(table), treeTable(&dynamic_cast<PlxDbTreeTable&>(*table)), type(type), item(item), parent(parent),
      open(open)
{
    if (isUtf8) {
        name.utf8 = text;
        Converter().FromUtf8(text, name.display);
        Converter().ToLowerUtf8(name.display, lowerName);
    } else {
        name.display = text;
        Converter().ToUtf8(text, name.utf8);
        Converter().ToLowerUtf8(text, lowerName);
    }
    name.displayValid = true;
}

std::string PlxDbTree::GetName() const
{
    if (!name.displayValid) {
        name.display.clear();  // a name that is not valid text shows empty, never a former name
        Converter().FromUtf8(name.utf8, name.display);
        name.displayValid = true;
    }
    return name.display;
}

bool PlxDbTree::IsNamed(const std::string& other) const
{
    return Lower(GetName()) == Lower(other);
}

bool PlxDbTree::IsContainer() const
{
    return TypeInMask(type, kContainerTypes);
}

bool PlxDbTree::IsEditable() const
{
    if (type > Performance)
        return false;
    if (TypeInMask(type, kEditableTypes))
        return true;
    return type == Folder && !IsInModuleFolder();
}

bool PlxDbTree::IsInModuleFolder() const
{
    std::set<int32_t> seen;
    TKytRowRef<PlxDbTree> held;
    for (const PlxDbTree* node = this; node;) {
        if (node->type == ModuleRoot)
            return true;
        if (node->type != Folder)
            return false;
        if (!seen.insert(node->id).second)
            throw PlxDbTreeCycleError(*node);
        held = node->GetParent();
        node = held.get();
    }
    return false;
}

void PlxDbTree::SetOpen(bool value)
{
    open = value;
    UpdateColumns1("ouvert");
}

void PlxDbTree::SetType(EType value)
{
    type = value;
    UpdateColumns1("type");
}

void PlxDbTree::SetItem(int32_t value)
{
    item = value;
    UpdateColumns1("item");
}

void PlxDbTree::SetParent(int32_t newParentId)
{
    if (newParentId == parent)
        return;
    std::set<int32_t> seen;
    for (TKytRowRef<PlxDbTree> up = treeTable->GetRow(newParentId); up; up = up->GetParent()) {
        if (up->id == id)
            throw KytDbException::Format(SQLITE_CONSTRAINT, "\"%s\" cannot be moved into itself.",
                                         name.utf8.c_str());
        if (!seen.insert(up->id).second)
            throw PlxDbTreeCycleError(*up);
    }
    const int32_t oldParent = parent;
    parent = newParentId;
    try {
        UpdateColumns1("parent");
    } catch (const KytDbException& e) {
        parent = oldParent;  // the row keeps what the file holds
        if (e.PrimaryCode() == SQLITE_CONSTRAINT)
            throw treeTable->NameTakenError(GetName(), newParentId);
        throw;
    }
    PlxDbTreeTable* table = treeTable;
    const PlxDbParentChangedMsg msg(id, oldParent, newParentId);
    table->GetDb()->AfterCommit([table, msg] {
        PlxDbParentChangedMsg sent = msg;
        table->Notify(&sent);
    });
}

TKytRowRef<PlxDbTree> PlxDbTree::GetParent() const
{
    return treeTable->GetRow(parent);
}

void PlxDbTree::GetChildren(std::list<TKytRowRef<PlxDbTree>>& out) const
{
    treeTable->GetChildren(id, out);
}

int32_t PlxDbTree::CountChildren() const
{
    return treeTable->CountChildren(id);
}

void PlxDbTree::WritePath(const TKytRowRef<PlxDbTree>& node, std::ostream& out)
{
    if (!node)
        return;
    // The walk stops below the top root, whose row it never needs (in a
    // library without one it goes to the end of the parents).
    const std::optional<int32_t> top = node->treeTable->GetRootIdByType(TopRoot);
    std::vector<TKytRowRef<PlxDbTree>> chain;  // innermost first
    std::set<int32_t> seen;
    for (TKytRowRef<PlxDbTree> n = node; n && n->id != top; n = n->GetParent()) {
        if (!seen.insert(n->id).second)
            throw PlxDbTreeCycleError(*n);
        chain.push_back(n);
        if (n->parent == top)
            break;
    }
    std::string escaped;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        KytXmlEscape((*it)->name.utf8, escaped);
        out << escaped << "<separator/>";
    }
}

// --- PlxDbTreeTable -----------------------------------------------------------

PlxDbTreeTable::PlxDbTreeTable(PlxDb* library) : TKytDbTable<PlxDbTree>(library, "Arbre", "id"), library(library)
{
    AddColumn(&kParentColumn);
    AddColumn(&kItemColumn);
    AddColumn(&kTypeColumn);
    AddColumn(&kOpenColumn);
    AddColumn(&kNameColumn);
    AddColumn(&kLowerNameColumn);
}

void PlxDbTreeTable::GetChildren(int32_t parentId, NodeList& out)
{
    GetRowsWhereBound("parent = ?", {parentId}, out);
}

int32_t PlxDbTreeTable::CountChildren(int32_t parentId)
{
    return CountRowsWhereBound("parent = ?", {parentId});
}

void PlxDbTreeTable::DeleteChildren(int32_t parentId)
{
    DeleteRowsWhereEquals("parent", IntText(parentId).c_str());
}

namespace {

// The container children of a node, in the database's order; a node met a
// second time closes a cycle.
std::vector<int32_t> ContainerChildren(PlxDbTreeTable& table, int32_t id, std::set<int32_t>& seen)
{
    PlxDbTreeTable::NodeList children;
    table.GetChildren(id, children);
    std::vector<int32_t> ids;
    for (const auto& child : children) {
        if (!child->IsContainer())
            continue;
        if (!seen.insert(child->id).second)
            throw PlxDbTreeCycleError(*child);
        ids.push_back(child->id);
    }
    return ids;
}

struct WalkFrame {
    int32_t id;
    std::vector<int32_t> containers;
    size_t next = 0;
};

}  // namespace

KytDbException PlxDbTreeTable::NameTakenError(const std::string& name, int32_t parentId)
{
    const NodeRef folder = GetRow(parentId);
    return KytDbException::Format(SQLITE_CONSTRAINT, "%s",
                                  PlxDbNameTakenMessage(name, folder ? folder->GetName() : std::string()).c_str());
}

void PlxDbTreeTable::DeleteDescendants(int32_t id)
{
    // Depth first, each folder emptied after its sub-folders; an explicit
    // stack, so a deep tree cannot exhaust the thread's stack. One
    // transaction: the subtree goes whole, with one file sync.
    KytDbTransaction transaction(*db);
    std::set<int32_t> seen{id};
    std::vector<WalkFrame> stack;
    stack.push_back({id, ContainerChildren(*this, id, seen)});
    while (!stack.empty()) {
        WalkFrame& top = stack.back();
        if (top.next < top.containers.size()) {
            const int32_t child = top.containers[top.next++];
            stack.push_back({child, ContainerChildren(*this, child, seen)});
        } else {
            DeleteChildren(top.id);
            stack.pop_back();
        }
    }
    transaction.Commit();
}

void PlxDbTreeTable::GetDescendantsByType(int32_t id, PlxDbTree::EType type, NodeList& out)
{
    GetChildrenByType(id, type, out);
    std::set<int32_t> seen{id};
    std::vector<WalkFrame> stack;
    stack.push_back({id, ContainerChildren(*this, id, seen)});
    while (!stack.empty()) {
        WalkFrame& top = stack.back();
        if (top.next == top.containers.size()) {
            stack.pop_back();
            continue;
        }
        const int32_t child = top.containers[top.next++];
        NodeList matches;
        GetChildrenByType(child, type, matches);
        out.splice(out.end(), matches);
        stack.push_back({child, ContainerChildren(*this, child, seen)});
    }
}

PlxDbTreeTable::NodeRef PlxDbTreeTable::GetRootByType(PlxDbTree::EType type)
{
    return GetRowWhereBound("type = ?", {type});
}

std::optional<int32_t> PlxDbTreeTable::GetRootIdByType(PlxDbTree::EType type)
{
    return GetIdWhereBound("type = ?", {type});
}

std::optional<int32_t> PlxDbTreeTable::GetIdByTypeAndItem(PlxDbTree::EType type, int32_t itemId)
{
    return GetIdWhereBound("type = ? AND item = ?", {type, itemId});
}

std::optional<int32_t> PlxDbTreeTable::GetChildIdByName(int32_t parentId, const std::string& name)
{
    const std::string key = Lower(name);
    return GetIdWhereBound("parent = ? AND nom_minuscule = ?", {parentId, key});
}

std::string PlxDbTreeTable::GetNameByTypeAndItem(PlxDbTree::EType type, int32_t itemId)
{
    class KeyAndName : public KytDbCallback {
    public:
        bool OnRow(int32_t count, char** values, char**) override
        {
            found = count == 2;
            if (found) {
                KytDbIntFromSql(values[0], id);
                KytDbStringFromSql(values[1], utf8);
            }
            return false;
        }
        bool found = false;
        int32_t id = 0;
        std::string utf8;
    } sink;
    QuerySelect(&sink, "id, nom", "type = ? AND item = ?", {type, itemId}, true);
    if (!sink.found || HidesRow(CachedRow(sink.id)))
        return std::string();
    std::string display;  // a name that is not valid text shows empty
    Converter().FromUtf8(sink.utf8, display);
    return display;
}

PlxDbTreeTable::NodeRef PlxDbTreeTable::GetByTypeAndItem(PlxDbTree::EType type, int32_t itemId)
{
    return GetRowWhereBound("type = ? AND item = ?", {type, itemId});
}

void PlxDbTreeTable::GetChildrenByType(int32_t parentId, PlxDbTree::EType type, NodeList& out)
{
    GetRowsWhereBound("parent = ? AND type = ?", {parentId, type}, out);
}

PlxDbTreeTable::NodeRef PlxDbTreeTable::GetChildByName(int32_t parentId, const std::string& name)
{
    const std::string key = Lower(name);
    // Equal texts have equal lengths: with no child's key of the key's
    // length (the key is the converter's strict UTF-8; counted on the
    // UNIQUE index of parent and key, two numbers in the statement) there
    // is no match, where the look-up would carry the whole key through its
    // statement's text, shape and parse. A stored key holding a NUL counts
    // only what comes before it, and equals no key without one; a key with
    // a NUL goes to the look-up, which refuses it.
    if (key.size() > kLongKey && key.find('\0') == std::string::npos) {
        if (CountRowsWhereBound("parent = ? AND length(nom_minuscule) = ?", {parentId, int64_t(Utf8Length(key))}) == 0)
            return NodeRef();
    }
    return ChildByLowerName(parentId, key);
}

PlxDbTreeTable::NodeRef PlxDbTreeTable::ChildByLowerName(int32_t parentId, const std::string& lowerName)
{
    return GetRowWhereBound("parent = ? AND nom_minuscule = ?", {parentId, lowerName});
}

void PlxDbTreeTable::GetByTypeAndName(PlxDbTree::EType type, const std::string& name, NodeList& out)
{
    const std::string key = Lower(name);
    GetRowsWhereBound("type = ? AND nom_minuscule = ?", {type, key}, out);
}

PlxDbTreeTable::NodeRef PlxDbTreeTable::AddItem(const std::string& name, PlxDbTree::EType type, int32_t itemId,
                                                int32_t parentId, bool open, bool isUtf8)
{
    const PlxDbTree row(this, name, type, itemId, parentId, open, isUtf8);
    if (!name.empty() && (row.name.utf8.empty() || row.lowerName.empty()))
        throw KytDbException::Format(SQLITE_MISUSE, "The name of a library item must be valid text.");
    KytDbTransaction transaction(*db);
    // A node under no node would be out of every reach of the tree.
    if (!GetRow(parentId))
        throw KytDbException::Format(SQLITE_CONSTRAINT, "There is no folder %d in the library: \"%s\" was not added.",
                                     int(parentId), row.name.utf8.c_str());
    try {
        NodeRef node = InsertRow(row);
        transaction.Commit();
        return node;
    } catch (const KytDbException& e) {
        // Only the unique name under one parent makes a node reusable.
        if (e.PrimaryCode() != SQLITE_CONSTRAINT)
            throw;
        NodeRef existing;
        hideDeleted = false;  // a node deleted while still held is found too
        try {
            existing = ChildByLowerName(parentId, row.lowerName);
        } catch (const KytDbException&) {
        }
        hideDeleted = true;
        if (!existing)
            throw;
        // Only a node of the same kind is taken over (or a node deleted but
        // still held, or a plain folder that becomes the root of its name):
        // another kind keeps its node, and its item row keeps being shown.
        if (!existing->deleted && existing->type != type &&
            !(existing->type == PlxDbTree::Folder && IsRootType(type)))
            throw NameTakenError(row.GetName(), parentId);
        if (existing->deleted)
            existing->Undelete();
        existing->SetType(type);
        existing->SetItem(itemId);
        existing->SetOpen(open);
        transaction.Commit();
        return existing;
    }
}

PlxDbTreeTable::NodeRef PlxDbTreeTable::CopyItem(int32_t parentId, const NodeRef& source, const std::string& utf8Name)
{
    const PlxDbTree row(this, utf8Name, source->type, source->item, parentId, false, true);
    try {
        return InsertRow(row);
    } catch (const KytDbException& e) {
        if (e.PrimaryCode() == SQLITE_CONSTRAINT)
            throw NameTakenError(row.GetName(), parentId);
        throw;
    }
}

void PlxDbTreeTable::MakeUniqueChildName(std::string& name, int32_t parentId, bool alwaysNumber, bool isUtf8)
{
    std::string base = name;
    if (isUtf8)
        Converter().FromUtf8(name, base);
    NodeList children;
    GetChildren(parentId, children);
    // The lower-case names of the children, once, so each candidate costs one
    // lookup: equal to asking IsNamed of every child.
    std::unordered_set<std::string> taken;
    for (const auto& child : children)
        taken.insert(Lower(child->GetName()));
    auto isTaken = [&taken](const std::string& candidate) { return taken.count(Lower(candidate)) != 0; };
    if (alwaysNumber || isTaken(base)) {
        for (unsigned long n = 2;; ++n) {
            const std::string candidate = base + " " + std::to_string(n);
            if (!isTaken(candidate)) {
                base = candidate;
                break;
            }
        }
    }
    if (isUtf8)
        Converter().ToUtf8(base, name);
    else
        name = base;
}

std::string PlxDbTreeTable::GetOwnerName(const NodeRef& node)
{
    std::set<int32_t> seen;
    for (NodeRef n = node; n; n = n->GetParent()) {
        if (n->type == PlxDbTree::Instrument || n->type == PlxDbTree::Module || n->type == PlxDbTree::Library)
            return n->GetName();
        if (!seen.insert(n->id).second)
            throw PlxDbTreeCycleError(*n);
    }
    return "Unknown";
}
