// corv-libtool commands on the folder tree and the connection.
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "database/plx_db_schema.h"
#include "tools/corv-libtool/libtool_commands.h"

namespace {

using NodeRef = PlxDbTreeTable::NodeRef;
using NodeList = PlxDbTreeTable::NodeList;
using Args = LibtoolArgs;

// Registers the commands that create, list, change and delete nodes of the folder tree, along with
// library creation, SQL scripts and two loops that write and read repeatedly. Each handler checks
// its argument count before it reads arguments by index, then calls the database, the tree table
// or a node. Handlers capture nothing, so nodes are found anew by id in each call. Commands that
// call a method on a node fetch it through a helper that throws on an unknown id, while plain
// lookups hand their result straight to the printer.
PlxDbTree::EType Type(const Args& a, size_t i)
{
    return PlxDbTree::EType(a.Int(i));
}

void PrintList(const NodeList& list, std::ostream& out)
{
    for (const auto& node : list)
        LibtoolPrintNode(node, out);
}

// For commands that go on to use the node: the null test is done here once, and the error names
// the id as it was typed.
NodeRef Node(PlxDb* db, const Args& a, size_t i)
{
    NodeRef node = db->treeTable->GetRow(a.Int(i));
    if (!node)
        throw KytDbException::Format(12, "There is no tree node %d.", int(a.Int(i)));
    return node;
}

// The item of a node of an item type must be a row of that type's table (its
// row id, not a tree-node id); 0 or below is none. Folders and roots carry
// no row.
template <class Table>
void RequireItemRow(Table* table, int32_t item, const char* kind)
{
    // The order of the tests matters: the table pointer is tested before GetRow is called through
    // it. With a null table the item passes without a lookup.
    if (item > 0 && table && !table->GetRow(item))
        throw KytDbException::Format(12, "ITEM %d names no %s row (a row id of %s, not a tree-node id).", int(item),
                                     kind, table->GetTableName());
}

// Returns the item unchanged, so the check can stand inside the argument list of the call that
// stores it; a bad item throws before that call is made.
int32_t CheckedItem(PlxDb* db, PlxDbTree::EType type, int32_t item)
{
    switch (type) {
    // Instruments and libraries are both rows of the patch table, so one lookup serves the two
    // types.
    case PlxDbTree::Instrument:
    case PlxDbTree::Library: RequireItemRow(db->patchTable, item, "patch"); break;
    case PlxDbTree::Preset: RequireItemRow(db->presetTable, item, "preset"); break;
    case PlxDbTree::MidiLink: RequireItemRow(db->midiLinkTable, item, "MIDI link"); break;
    case PlxDbTree::Performance: RequireItemRow(db->performanceTable, item, "performance"); break;
    case PlxDbTree::Module: RequireItemRow(db->moduleTable, item, "module"); break;
    // Types not listed above pass with whatever item was given.
    default: break;
    }
    return item;
}

const char* YesNo(bool b)
{
    return b ? "yes" : "no";
}

// Adds nodes one by one, each committed on its own (or N per transaction
// with --batch=N), and prints each id once its commit has returned: a kill
// at any moment must leave every printed id in the file.
void WriteLoop(PlxDb* db, const Args& a, std::ostream& out)
{
    // A value of 1 or less takes the branch without a transaction. Text that is not a number makes
    // std::stoi throw before anything is written.
    const int32_t batch = std::stoi(a.Option("batch", "1"));
    // Any negative count, the default included, runs until the process is killed or a call throws;
    // 0 adds the folder and no nodes.
    const long count = std::stol(a.Option("count", "-1"));
    PlxDbTreeTable& tree = *db->treeTable;
    const NodeRef top = tree.GetTopRoot();
    if (!top)
        throw KytDbException::Format(12, "The library has no top root.");
    // Made ahead of the loop and outside its transactions. Each run adds a folder of its own, and
    // its id is not among those printed.
    const NodeRef folder = tree.AddItem("write-loop", PlxDbTree::Folder, 0, top->id, false, false);
    // The process id keeps the names of writers running at the same time apart: process 4711
    // writes "4711-0", "4711-1" and so on.
    const std::string prefix = std::to_string(getpid()) + "-";
    // The header does not advance i; the body does, by a whole batch or by one. The count is
    // tested only between batches: --batch=4 --count=10 starts batches at 0, 4 and 8 and so adds
    // 12 nodes.
    for (long i = 0; count < 0 || i < count;) {
        std::vector<int32_t> ids;
        if (batch > 1) {
            // Lives for one pass of the loop, so each batch has its own transaction. The ids are
            // only collected while it is open, because a kill before Commit would undo the nodes
            // they name.
            KytDbTransaction transaction(*db);
            for (int32_t k = 0; k < batch; ++k, ++i)
                ids.push_back(tree.AddItem(prefix + std::to_string(i), PlxDbTree::Folder, 0, folder->id, false, false)->id);
            transaction.Commit();
        } else {
            // The increment here is the loop's only step in this branch.
            ids.push_back(tree.AddItem(prefix + std::to_string(i++), PlxDbTree::Folder, 0, folder->id, false, false)->id);
        }
        for (int32_t id : ids)
            out << id << '\n';
        // Without the flush, ids already committed could wait in the stream's buffer and be lost
        // with the process, and a reader would learn of them late.
        out.flush();
    }
}

}  // namespace

void LibtoolAddTreeCommands(std::map<std::string, LibtoolCommand>& c)
{
    // The one entry here whose flag is false: its handler ignores the database pointer and works
    // from the library's path alone.
    c["init"] = {"", false, [](PlxDb*, const std::string& lib, const Args& a, std::ostream&) {
                     a.Expect(0);
                     PlxDbCreateLibraryFile(lib);
                 }};
    c["script"] = {"FILE   (runs the SQL script of FILE as one Execute)", true,
                   [](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                       a.Expect(1);
                       // Opened as binary so that the script's bytes, line ends included, arrive
                       // unchanged.
                       std::ifstream in(a.Text(0), std::ios::binary);
                       if (!in)
                           throw std::runtime_error("cannot read " + a.Text(0));
                       std::ostringstream text;
                       text << in.rdbuf();
                       // Passed as a C string, so a NUL byte in the file would end the script
                       // there. An empty file gives an empty script.
                       db->Execute(text.str().c_str());
                   }};
    c["write-loop"] = {"[--batch=N] [--count=N]", true,
                       [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                           a.Expect(0);
                           WriteLoop(db, a, out);
                       }};
    c["read-loop"] = {"N   (N times: lists the top's children and counts the write-loop folder's; prints \"N reads\")",
                      true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                          a.Expect(1);
                          const int32_t count = a.Int(0);
                          // A count of 0 or less reads nothing, yet the closing line still prints
                          // the number as given.
                          for (int32_t i = 0; i < count; ++i) {
                              // A fresh list for each pass, so that children from earlier passes
                              // are not gone through again.
                              NodeList top;
                              // The top is addressed by the fixed id 1 here, while the write loop
                              // asks for it with GetTopRoot. If several writers have run, each of
                              // their folders is counted, and the counts are dropped: only the
                              // reading matters.
                              db->treeTable->GetChildren(1, top);
                              for (const auto& node : top)
                                  if (node->IsNamed("write-loop"))
                                      node->CountChildren();
                          }
                          out << count << " reads\n";
                      }};
    c["add"] = {"PARENT TYPE ITEM NAME [--open] [--utf8]", true,
                [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                    a.Expect(4);
                    // Arguments are evaluated before the call, so an ITEM without a row in the
                    // table for TYPE throws before any node is added.
                    LibtoolPrintNode(db->treeTable->AddItem(a.Text(3), Type(a, 1), CheckedItem(db, Type(a, 1), a.Int(2)),
                                                            a.Int(0), a.Flag("open"),
                                                            a.Flag("utf8")),
                                     out);
                }};
    c["copy-item"] = {"PARENT NODE NAME", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                          a.Expect(3);
                          // Only the source node is looked up first; the parent goes to CopyItem
                          // as a bare id.
                          LibtoolPrintNode(db->treeTable->CopyItem(a.Int(0), Node(db, a, 1), a.Text(2)), out);
                      }};
    c["get"] = {"NODE", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                    a.Expect(1);
                    // An unknown id is no error of this command: what GetRow returns, null
                    // included, is left to the printing.
                    LibtoolPrintNode(db->treeTable->GetRow(a.Int(0)), out);
                }};
    c["children"] = {"PARENT", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                         a.Expect(1);
                         NodeList list;
                         db->treeTable->GetChildren(a.Int(0), list);
                         PrintList(list, out);
                     }};
    c["count-children"] = {"PARENT", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                               a.Expect(1);
                               out << db->treeTable->CountChildren(a.Int(0)) << '\n';
                           }};
    c["children-by-type"] = {"PARENT TYPE", true,
                             [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                                 a.Expect(2);
                                 NodeList list;
                                 db->treeTable->GetChildrenByType(a.Int(0), Type(a, 1), list);
                                 PrintList(list, out);
                             }};
    c["descendants"] = {"NODE TYPE", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                            a.Expect(2);
                            NodeList list;
                            db->treeTable->GetDescendantsByType(a.Int(0), Type(a, 1), list);
                            PrintList(list, out);
                        }};
    c["child"] = {"PARENT NAME", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                      a.Expect(2);
                      LibtoolPrintNode(db->treeTable->GetChildByName(a.Int(0), a.Text(1)), out);
                  }};
    c["by-name"] = {"TYPE NAME", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                        a.Expect(2);
                        NodeList list;
                        // Takes no parent, and TYPE comes first on the command line, unlike in the
                        // commands that start with a PARENT or NODE.
                        db->treeTable->GetByTypeAndName(Type(a, 0), a.Text(1), list);
                        PrintList(list, out);
                    }};
    c["by-item"] = {"TYPE ITEM", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                        a.Expect(2);
                        LibtoolPrintNode(db->treeTable->GetByTypeAndItem(Type(a, 0), a.Int(1)), out);
                    }};
    c["root"] = {"TYPE", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                     a.Expect(1);
                     LibtoolPrintNode(db->treeTable->GetRootByType(Type(a, 0)), out);
                 }};
    c["delete"] = {"NODE   (the tree node only)", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                       a.Expect(1);
                       db->treeTable->DeleteRow(a.Int(0));
                   }};
    c["item-delete"] = {"NODE   (the node, all below it and the rows they show, whole)", true,
                        [](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                            a.Expect(1);
                            // Takes the whole database and not just the tree table, because rows
                            // of other tables go along with the nodes.
                            LibtoolDeleteItem(*db, a.Int(0));
                        }};
    c["delete-children"] = {"PARENT", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                                a.Expect(1);
                                db->treeTable->DeleteChildren(a.Int(0));
                            }};
    c["delete-descendants"] = {"NODE", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                                   a.Expect(1);
                                   db->treeTable->DeleteDescendants(a.Int(0));
                               }};
    c["unique-name"] = {"PARENT NAME [--always] [--utf8]", true,
                        [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                            a.Expect(2);
                            // A local copy, because MakeUniqueChildName changes the string in
                            // place; the result is printed, and this command adds no node under
                            // that name.
                            std::string name = a.Text(1);
                            db->treeTable->MakeUniqueChildName(name, a.Int(0), a.Flag("always"), a.Flag("utf8"));
                            out << name << '\n';
                        }};
    c["owner"] = {"NODE", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                      a.Expect(1);
                      out << db->treeTable->GetOwnerName(db->treeTable->GetRow(a.Int(0))) << '\n';
                  }};
    c["path"] = {"NODE [--xml]   (the names from below the top root down to the node, joined by \"/\"; --xml: as the "
                 "state files store it)",
                 true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                     a.Expect(1);
                     const NodeRef node = Node(db, a, 0);
                     if (a.Flag("xml")) {
                         PlxDbTree::WritePath(node, out);
                     } else {
                         std::ostringstream xml;
                         // The text written here is thrown away. The call must come before the
                         // loop below, which follows parents and would not end on a cycle.
                         PlxDbTree::WritePath(node, xml);   // checks the chain for cycles
                         std::vector<std::string> names;
                         const NodeRef top = db->treeTable->GetTopRoot();
                         // Ends at the top root, whose name is left out, or at a node without a
                         // parent. For the top root itself no name is collected and the output is
                         // an empty line.
                         for (NodeRef n = node; n && n != top; n = n->GetParent())
                             names.push_back(n->GetUtf8Name());
                         // Names were gathered from the node upwards, so they are printed in
                         // reverse: C inside B inside A is stored as C, B, A and comes out as
                         // "A/B/C". Only the first name printed goes without a slash.
                         for (auto it = names.rbegin(); it != names.rend(); ++it)
                             out << (it == names.rbegin() ? "" : "/") << *it;
                     }
                     out << '\n';
                 }};
    c["info"] = {"NODE", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                     a.Expect(1);
                     const NodeRef n = Node(db, a, 0);
                     out << "container " << YesNo(n->IsContainer()) << "\nexpanded " << YesNo(n->IsExpanded())
                         << "\neditable " << YesNo(n->IsEditable()) << "\nin-module-folder "
                         << YesNo(n->IsInModuleFolder()) << '\n';
                 }};
    c["named"] = {"NODE NAME", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                      a.Expect(2);
                      out << YesNo(Node(db, a, 0)->IsNamed(a.Text(1))) << '\n';
                  }};
    c["set-parent"] = {"NODE PARENT", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                           a.Expect(2);
                           const NodeRef n = Node(db, a, 0);
                           // The new parent is handed on as a bare id; only the node to be moved
                           // is looked up here.
                           n->SetParent(a.Int(1));
                           LibtoolPrintNode(n, out);
                       }};
    c["set-open"] = {"NODE 0|1", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                         a.Expect(2);
                         const NodeRef n = Node(db, a, 0);
                         // Any number other than 0 opens the node, not just 1.
                         n->SetOpen(a.Int(1) != 0);
                         LibtoolPrintNode(n, out);
                     }};
    c["set-type"] = {"NODE TYPE", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                         a.Expect(2);
                         const NodeRef n = Node(db, a, 0);
                         n->SetType(Type(a, 1));
                         LibtoolPrintNode(n, out);
                     }};
    c["set-item"] = {"NODE ITEM", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                         a.Expect(2);
                         const NodeRef n = Node(db, a, 0);
                         // The item is checked against the type the node has now. To change both,
                         // run set-type first; otherwise the new item is looked up in the old
                         // type's table.
                         n->SetItem(CheckedItem(db, n->type, a.Int(1)));
                         LibtoolPrintNode(n, out);
                     }};
}
