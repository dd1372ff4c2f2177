// corv-libtool commands of the library file and of names: upgrade, name
// check (with scripted answers to its question), rename, and populate.
#include <iostream>

#include "tools/corv-libtool/libtool_commands.h"

namespace {

using Args = LibtoolArgs;

// Puts four commands into the caller's map, each a usage text, a flag and a handler that works on
// the library passed to it. A handler checks its argument count first, then its flags or numbers,
// and only then calls into the database. Errors leave as exceptions: LibtoolUsageError for bad
// flags or numbers, KytDbException for a read-only library or a missing node. The lookup here
// throws on an unknown id, so its callers can use the node without a null test.
PlxDbTreeTable::NodeRef Node(PlxDb* db, int32_t id)
{
    auto node = db->treeTable->GetRow(id);
    if (!node)
        throw KytDbException::Format(12, "There is no tree node %d.", int(id));
    return node;
}

}  // namespace

void LibtoolAddNameCommands(std::map<std::string, LibtoolCommand>& c)
{
    c["upgrade"] = {"   (adds the tables and roots an older library lacks; prints each warning)", true,
                    [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                        a.Expect(0);
                        if (db->IsReadOnly())
                            throw KytDbException::Format(8, "%s", db->ReadOnlyReason().c_str());
                        // The scope must stand before UpgradeSchema runs, since the alerts raised
                        // meanwhile are what is printed from it.
                        LibtoolScopedAlerts scope;
                        db->UpgradeSchema();
                        LibtoolPrintAlerts(scope.alerts, out);
                    }};
    c["check-name"] = {"FOLDER NAME TYPE --yes|--no   (answers the replace question; prints the alerts and the result)",
                       true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                           a.Expect(3);
                           // Equal flags mean that both or neither was given; past this test,
                           // --yes alone tells the answer.
                           if (a.Flag("yes") == a.Flag("no"))
                               throw LibtoolUsageError("give one of --yes and --no");
                           LibtoolScopedAlerts scope;
                           // Set before CheckChildName, which may ask its question while it runs.
                           scope.alerts.Answer(a.Flag("yes") ? kAlertStdAlertOKButton : kAlertStdAlertCancelButton);
                           const bool ok = Node(db, a.Int(0))->CheckChildName(a.Text(1), PlxDbTree::EType(a.Int(2)));
                           LibtoolPrintAlerts(scope.alerts, out);
                           out << (ok ? "ok\n" : "refused\n");
                       }};
    c["rename"] = {"NODE NEWNAME   (rewrites the sources that name a sub-patch)", true,
                   [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                       a.Expect(2);
                       const auto node = Node(db, a.Int(0));
                       node->Rename(a.Text(1));
                       LibtoolPrintNode(node, out);
                   }};
    c["populate"] = {"N   (N presets under 200 instruments, for benchmarks; in one transaction)", true,
                     [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                         a.Expect(1);
                         const int32_t count = a.Int(0);
                         if (count < 0)
                             throw LibtoolUsageError("N must not be negative");
                         KytDbTransaction t(*db);
                         constexpr int kInstruments = 200;
                         // The two lists stay parallel: index i holds the tree node and the patch
                         // row of one instrument.
                         std::vector<int32_t> nodes, patches;
                         for (int i = 0; i < kInstruments; ++i) {
                             const auto patch = db->patchTable->CreatePatch(
                                 2, "Instrument " + std::to_string(i), "", "", "", "", nullptr, nullptr, false, 0, 2, 0,
                                 0, false);
                             patches.push_back(patch->id);
                             // Relies on CreatePatch having made the Instrument node as well.
                             nodes.push_back(
                                 db->treeTable->GetByTypeAndItem(PlxDbTree::Instrument, patch->id)->id);
                         }
                         // Presets are dealt round the instruments: the remainder picks the
                         // instrument, the quotient the name. With N = 450, p = 449 lands on
                         // instrument 49 as "Preset 2", so instruments 0 to 49 hold three presets
                         // and the others two.
                         for (int32_t p = 0; p < count; ++p)
                             db->presetTable->CreatePreset(nodes[size_t(p % kInstruments)],
                                                           "Preset " + std::to_string(p / kInstruments), "", "", "",
                                                           "", nullptr, nullptr, patches[size_t(p % kInstruments)],
                                                           false);
                         t.Commit();
                         out << count << " presets under " << kInstruments << " instruments\n";
                     }};
}
