// A damaged or hand-edited folder tree: fuzzer bytes become the rows of
// "Arbre" in a library in memory (any parent, loops included), then the
// operations that walk the tree run over it. They must end, and either
// answer or throw KytDbException.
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

// One row: parent, type, item, open, then a name of up to four bytes.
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

// One library for the whole run, brought back to the new library's folder
// tree before every input: making the schema and first reaching each table
// cost many times what an input's own rows do.
PlxDb& Library()
{
    static PlxDb* db = new PlxDb(PlxDb::InMemory{});
    db->Execute("DELETE FROM Arbre;"
                "DELETE FROM sqlite_sequence WHERE name = 'Arbre';"
                "INSERT INTO Arbre (id, parent, item, type, ouvert, nom, nom_minuscule) VALUES"
                " (1, 0, 0, 1, 'T', 'Library', 'library'),"
                " (2, 1, 0, 2, 'T', 'Instruments', 'instruments'),"
                " (3, 1, 0, 3, NULL, 'Modules', 'modules'),"
                " (4, 1, 0, 4, NULL, 'Sub-patches', 'sub-patches'),"
                " (5, 1, 0, 6, NULL, 'Imports', 'imports');");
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlxDb& db = Library();
    PlxDbTreeTable& tree = *db.treeTable;
    int rows = 0;
    for (size_t at = 0; at + kRowBytes <= size && rows < kMaxRows; at += kRowBytes, ++rows)
        Try([&] { InsertRow(db, kFirstId + rows, data + at); });

    for (int id = 1; id < kFirstId + rows; ++id) {
        const NodeRef node = tree.GetRow(id);
        if (!node)
            continue;
        NodeList list;
        Try([&] {
            tree.GetDescendantsByType(id, PlxDbTree::Preset, list);
            for (const auto& n : list)
                if (n->type != PlxDbTree::Preset)
                    abort();
        });
        Try([&] {
            std::ostringstream out;
            PlxDbTree::WritePath(node, out);
        });
        Try([&] { tree.GetOwnerName(node); });
        Try([&] { node->IsEditable(); });
        Try([&] {
            std::string name = node->GetName();
            tree.MakeUniqueChildName(name, node->parent, false, true);
            if (name == node->GetName() && !name.empty())
                abort();  // the node itself holds that name
        });
        Try([&] { tree.AddItem(node->GetName(), PlxDbTree::Folder, 0, node->parent, false, true); });
    }
    Try([&] {
        tree.DeleteDescendants(1);
        if (tree.CountChildren(1) != 0)
            abort();
    });
    return 0;
}
