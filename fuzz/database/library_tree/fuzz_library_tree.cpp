// A damaged or hand-edited folder tree: fuzzer bytes become the rows of
// "Arbre" in a library in memory (any parent, loops included), then each
// row's own operation that walks the tree runs on it. They must end, and
// either answer or throw KytDbException. One operation a row, chosen by the
// row, keeps an input to a few dozen statements: all six on every node made
// each input cost hundreds.
#include <cstdlib>
#include <sstream>
#include <string>

#include "database/plx_db.h"

namespace {

using NodeRef = PlxDbTreeTable::NodeRef;
using NodeList = PlxDbTreeTable::NodeList;

constexpr size_t kRowBytes = 8;
constexpr int kMaxRows = 16;  // loops, orphans and deep chains need few rows; each row costs every walk
constexpr int kFirstId = 10;

// One row: parent, type, item, flags, then a name of up to four bytes. The
// flags byte holds open (bit 0), the operation (bits 1-3, see Walk) and the
// name's length (bits 6-7).
void InsertRow(PlxDb& db, int id, const uint8_t* b)
{
    const int parent = b[0] % (kFirstId + kMaxRows);
    const int type = b[1] % 19;
    std::string name(reinterpret_cast<const char*>(b + 4), 4);
    name.resize(b[3] >> 6);
    std::ostringstream sql;
    sql << "INSERT INTO Arbre (id, parent, item, type, ouvert, nom, nom_minuscule) VALUES (" << id << ", " << parent
        << ", " << int(b[2]) << ", " << type << ", " << ((b[3] & 1) ? "'T'" : "NULL") << ", ";
    KytDbStringToSql(name, sql);
    sql << ", ";
    KytDbStringToSql(name, sql);
    sql << ");";
    db.Execute(sql.str().c_str());
}

// One library for the whole run: making the schema and first reaching each
// table cost many times what an input's own rows do. Each input runs in a
// transaction that is rolled back, so the next finds the new library's tree.
PlxDb& Library()
{
    static PlxDb* db = new PlxDb(PlxDb::InMemory{});
    return *db;
}

template <class F>
void Try(F f)
{
    try {
        f();
    } catch (const KytDbException&) {
    }
}

// Runs operation `op` (0-7) on node id.
void Walk(PlxDbTreeTable& tree, int32_t id, int op)
{
    if (op == 7) {
        // Not held here: a node that is its own parent goes with its
        // children, and a held row would only be marked.
        if (!tree.GetRow(id))
            return;
        Try([&] {
            tree.DeleteDescendants(id);
            if (tree.CountChildren(id) != 0)
                abort();
        });
        return;
    }
    const NodeRef node = tree.GetRow(id);
    if (!node)
        return;
    switch (op) {
    case 0:
    case 1: {
        NodeList list;
        Try([&] {
            tree.GetDescendantsByType(op == 0 ? id : 1, PlxDbTree::Preset, list);
            for (const auto& n : list)
                if (n->type != PlxDbTree::Preset)
                    abort();
        });
        break;
    }
    case 2:
        Try([&] {
            std::ostringstream out;
            PlxDbTree::WritePath(node, out);
        });
        break;
    case 3: Try([&] { tree.GetOwnerName(node); }); break;
    case 4: Try([&] { node->IsEditable(); }); break;
    case 5:
        Try([&] {
            std::string name = node->GetName();
            tree.MakeUniqueChildName(name, node->parent, false, true);
            if (name == node->GetName() && !name.empty())
                abort();  // the node itself holds that name
        });
        break;
    default: Try([&] { tree.AddItem(node->GetName(), PlxDbTree::Folder, 0, node->parent, false, true); }); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlxDb& db = Library();
    PlxDbTreeTable& tree = *db.treeTable;
    KytDbTransaction input(db);  // never committed
    int rows = 0;
    for (size_t at = 0; at + kRowBytes <= size && rows < kMaxRows; at += kRowBytes, ++rows)
        Try([&] { InsertRow(db, kFirstId + rows, data + at); });
    for (int row = 0; row < rows; ++row)
        Walk(tree, kFirstId + row, (data[row * kRowBytes + 3] >> 1) & 7);
    return 0;
}
