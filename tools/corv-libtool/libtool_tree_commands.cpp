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

PlxDbTree::EType Type(const Args& a, size_t i)
{
    return PlxDbTree::EType(a.Int(i));
}

void PrintList(const NodeList& list, std::ostream& out)
{
    for (const auto& node : list)
        LibtoolPrintNode(node, out);
}

NodeRef Node(PlxDb* db, const Args& a, size_t i)
{
    NodeRef node = db->treeTable->GetRow(a.Int(i));
    if (!node)
        throw KytDbException::Format(12, "There is no tree node %d.", int(a.Int(i)));
    return node;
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
    const int32_t batch = std::stoi(a.Option("batch", "1"));
    const long count = std::stol(a.Option("count", "-1"));
    PlxDbTreeTable& tree = *db->treeTable;
    const NodeRef top = tree.GetTopRoot();
    if (!top)
        throw KytDbException::Format(12, "The library has no top root.");
    const NodeRef folder = tree.AddItem("write-loop", PlxDbTree::Folder, 0, top->id, false, false);
    const std::string prefix = std::to_string(getpid()) + "-";
    for (long i = 0; count < 0 || i < count;) {
        std::vector<int32_t> ids;
        if (batch > 1) {
            KytDbTransaction transaction(*db);
            for (int32_t k = 0; k < batch; ++k, ++i)
                ids.push_back(tree.AddItem(prefix + std::to_string(i), PlxDbTree::Folder, 0, folder->id, false, false)->id);
            transaction.Commit();
        } else {
            ids.push_back(tree.AddItem(prefix + std::to_string(i++), PlxDbTree::Folder, 0, folder->id, false, false)->id);
        }
        for (int32_t id : ids)
            out << id << '\n';
        out.flush();
    }
}

}  // namespace

void LibtoolAddTreeCommands(std::map<std::string, LibtoolCommand>& c)
{
    c["init"] = {"", false, [](PlxDb*, const std::string& lib, const Args& a, std::ostream&) {
                     a.Expect(0);
                     PlxDbCreateLibraryFile(lib);
                 }};
    c["script"] = {"FILE   (runs the SQL script of FILE as one Execute)", true,
                   [](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                       a.Expect(1);
                       std::ifstream in(a.Text(0), std::ios::binary);
                       if (!in)
                           throw std::runtime_error("cannot read " + a.Text(0));
                       std::ostringstream text;
                       text << in.rdbuf();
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
                          for (int32_t i = 0; i < count; ++i) {
                              NodeList top;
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
                    LibtoolPrintNode(db->treeTable->AddItem(a.Text(3), Type(a, 1), a.Int(2), a.Int(0), a.Flag("open"),
                                                            a.Flag("utf8")),
                                     out);
                }};
    c["copy-item"] = {"PARENT ID NAME", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                          a.Expect(3);
                          LibtoolPrintNode(db->treeTable->CopyItem(a.Int(0), Node(db, a, 1), a.Text(2)), out);
                      }};
    c["get"] = {"ID", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                    a.Expect(1);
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
    c["descendants"] = {"ID TYPE", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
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
    c["delete"] = {"ID   (the tree node only)", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                       a.Expect(1);
                       db->treeTable->DeleteRow(a.Int(0));
                   }};
    c["item-delete"] = {"ID   (the node, all below it and the rows they show, whole)", true,
                        [](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                            a.Expect(1);
                            LibtoolDeleteItem(*db, a.Int(0));
                        }};
    c["delete-children"] = {"PARENT", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                                a.Expect(1);
                                db->treeTable->DeleteChildren(a.Int(0));
                            }};
    c["delete-descendants"] = {"ID", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                                   a.Expect(1);
                                   db->treeTable->DeleteDescendants(a.Int(0));
                               }};
    c["unique-name"] = {"PARENT NAME [--always] [--utf8]", true,
                        [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                            a.Expect(2);
                            std::string name = a.Text(1);
                            db->treeTable->MakeUniqueChildName(name, a.Int(0), a.Flag("always"), a.Flag("utf8"));
                            out << name << '\n';
                        }};
    c["owner"] = {"ID", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                      a.Expect(1);
                      out << db->treeTable->GetOwnerName(db->treeTable->GetRow(a.Int(0))) << '\n';
                  }};
    c["path"] = {"ID", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                     a.Expect(1);
                     PlxDbTree::WritePath(db->treeTable->GetRow(a.Int(0)), out);
                     out << '\n';
                 }};
    c["info"] = {"ID", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                     a.Expect(1);
                     const NodeRef n = Node(db, a, 0);
                     out << "container " << YesNo(n->IsContainer()) << "\nexpanded " << YesNo(n->IsExpanded())
                         << "\neditable " << YesNo(n->IsEditable()) << "\nin-module-folder "
                         << YesNo(n->IsInModuleFolder()) << '\n';
                 }};
    c["named"] = {"ID NAME", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                      a.Expect(2);
                      out << YesNo(Node(db, a, 0)->IsNamed(a.Text(1))) << '\n';
                  }};
    c["set-parent"] = {"ID PARENT", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                           a.Expect(2);
                           const NodeRef n = Node(db, a, 0);
                           n->SetParent(a.Int(1));
                           LibtoolPrintNode(n, out);
                       }};
    c["set-open"] = {"ID 0|1", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                         a.Expect(2);
                         const NodeRef n = Node(db, a, 0);
                         n->SetOpen(a.Int(1) != 0);
                         LibtoolPrintNode(n, out);
                     }};
    c["set-type"] = {"ID TYPE", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                         a.Expect(2);
                         const NodeRef n = Node(db, a, 0);
                         n->SetType(Type(a, 1));
                         LibtoolPrintNode(n, out);
                     }};
    c["set-item"] = {"ID ITEM", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                         a.Expect(2);
                         const NodeRef n = Node(db, a, 0);
                         n->SetItem(a.Int(1));
                         LibtoolPrintNode(n, out);
                     }};
}
