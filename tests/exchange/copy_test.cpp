// Paste rules, item references and owner labels over a library in memory
// holding every root, folders at each place, and items of every kind.
#include <gtest/gtest.h>

#include <string>

#include "platform/standard_alert.h"
#include "exchange/plx_import.h"
#include "tests/database/library_fixture.h"

namespace {

using NodeRef = PlxImport::NodeRef;

// Builds one library for each test, with a node of every kind in its usual place, so the tables
// can name items as fixture members. Two numberings meet here: parents handed to the Create calls
// and to Folder are tree node ids, while Root takes a node type. They agree for the patch root,
// which is 2 either way, but the import root is type 6 with node id 5, and the performance root is
// type 15 with node id 6.
class Copy : public testing::Test {
protected:
    void SetUp() override
    {
        // The schema upgrade has to come first: the calls below hang their items under nodes 1 to
        // 6, which none of them creates.
        db.UpgradeSchema();
        previous = SetAlertService(&alerts);
        importer.BeginImport(&db);
        PlxDbTreeTable& t = *db.treeTable;
        // Creating a patch yields a row of the patch table, while pasting works on tree nodes, so
        // the node is looked up by type and row id. Afterwards inst->id is the node and inst->item
        // the patch row.
        auto patch = db.patchTable->CreatePatch(2, "Inst", "", "", "", "x", nullptr, nullptr, false, 0, 0, 0, 0, true);
        inst = t.GetByTypeAndItem(PlxDbTree::Instrument, patch->id);
        auto sub = db.patchTable->CreatePatch(4, "Sub", "", "", "", "s", nullptr, nullptr, true, 0, 0, 0, 0, true);
        library = t.GetByTypeAndItem(PlxDbTree::Library, sub->id);
        auto vco = db.moduleTable->CreateModule(3, "VCO", "vco", "Sources", true);
        module = t.GetByTypeAndItem(PlxDbTree::Module, vco->id);
        preset = Node(db.presetTable->CreatePreset(inst->id, "P", "", "", "", "p", nullptr, nullptr, patch->id, true));
        subPreset = Node(db.presetTable->CreatePreset(library->id, "SP", "", "", "", "p", nullptr, nullptr, sub->id, true));
        modulePreset =
            Node(db.presetTable->CreatePreset(module->id, "MP", "", "", "", "p", nullptr, nullptr, vco->id, true));
        map = t.GetByTypeAndItem(PlxDbTree::MidiLink,
                                 db.midiLinkTable->CreateMidiLink(inst->id, "M", "", "", "", "m", nullptr, nullptr,
                                                                  patch->id, true)->id);
        perf = t.GetByTypeAndItem(PlxDbTree::Performance,
                                  db.performanceTable->CreatePerformance(6, "Perf", patch->id, 0, 0, "", "", "", "", 4,
                                                                         200, true)->id);
        patchFolder = Folder("PF", 2);
        patchSubFolder = Folder("PF2", patchFolder->id);
        moduleFolder = Folder("MF", 3);
        libraryFolder = Folder("LF", 4);
        importFolder = Folder("IF", 5);
        perfFolder = Folder("PerfF", 6);
        instFolder = Folder("InstF", inst->id);
        // Holds a preset and an instrument, so it belongs to no single kind: the paste table
        // refuses it both as a target for an instrument and as an item to move.
        mixed = Folder("Mixed", 1);
        db.presetTable->CreatePreset(mixed->id, "mp", "", "", "", "p", nullptr, nullptr, 0, true);
        db.patchTable->CreatePatch(mixed->id, "mi", "", "", "", "x", nullptr, nullptr, false, 0, 0, 0, 0, true);
        // The counterpart of the mixed folder, under the same parent but with nothing except a
        // preset inside. It takes presets and may itself be dropped on an instrument.
        onlyPresets = Folder("Only", 1);
        db.presetTable->CreatePreset(onlyPresets->id, "op", "", "", "", "p", nullptr, nullptr, 0, true);
    }
    // The scripted service is a member of the fixture, so the global pointer must be put back
    // before the fixture is destroyed, or later alerts would reach a dead object.
    void TearDown() override { SetAlertService(previous); }
    NodeRef Node(const TKytRowRef<PlxDbPreset>& row) { return db.treeTable->GetByTypeAndItem(PlxDbTree::Preset, row->id); }
    NodeRef Folder(const std::string& name, int32_t parent)
    {
        return db.treeTable->AddItem(name, PlxDbTree::Folder, 0, parent, false, true);
    }
    // Gives the newest alert without the source position that follows "\nFile:  ". When that
    // marker is absent, find returns npos and substr keeps the whole message. At least one alert
    // must have been shown, since back() on an empty list is undefined.
    std::string LastAlert()
    {
        const std::string m = alerts.Shown().back().message;
        return m.substr(0, m.find("\nFile:  "));
    }
    NodeRef Root(int32_t type) { return db.treeTable->GetRootByType(PlxDbTree::EType(type)); }

    // Declared ahead of the importer and the node references because members are destroyed in
    // reverse order: everything that points into the database goes first.
    PlxDb db{PlxDb::InMemory{}};
    ScriptedAlertService alerts;
    AlertService* previous = nullptr;
    PlxImport importer{true};
    NodeRef inst, library, module, preset, subPreset, modulePreset, map, perf;
    NodeRef patchFolder, patchSubFolder, moduleFolder, libraryFolder, importFolder, perfFolder, instFolder, mixed,
        onlyPresets;
};

}  // namespace

TEST_F(Copy, PasteRulesAsOneTable)
{
    struct Case {
        const char* what;
        NodeRef item;
        NodeRef target;
        bool accepted;
    };
    // The verdict depends on kinds and ancestry, not on whether the paste would change anything:
    // the instrument is accepted by the patch root, where it already lies. Targets are judged by
    // what surrounds or fills them, so a preset may enter a folder below the import root but not
    // that root itself.
    const Case cases[] = {
        {"preset onto an instrument", subPreset, inst, true},
        {"preset onto a sub-patch", preset, library, true},
        {"preset onto a module", preset, module, true},
        {"preset into a folder under an instrument", preset, instFolder, true},
        {"preset into a folder under the import root", preset, importFolder, true},
        {"preset into the import root itself", preset, Root(6), false},
        {"preset into a folder of presets only", preset, onlyPresets, true},
        {"preset into the patch root", preset, Root(2), false},
        {"preset into a performance folder", preset, perfFolder, false},
        {"map onto a sub-patch", map, library, true},
        {"instrument into the patch root", inst, Root(2), true},
        {"instrument into a folder of the patch root", inst, patchSubFolder, true},
        {"instrument into a module", inst, module, false},
        {"instrument into the library root", inst, Root(4), false},
        {"instrument into a folder of mixed items", inst, mixed, false},
        {"sub-patch into the library root", library, Root(4), true},
        {"sub-patch onto an instrument", library, inst, true},
        {"sub-patch into a folder of the library root", library, libraryFolder, true},
        {"performance into the performance root", perf, Root(15), true},
        {"performance into its folder", perf, perfFolder, true},
        {"performance into the patch root", perf, Root(2), false},
        {"module into the module root", module, Root(3), false},
        {"module into a module folder", module, moduleFolder, false},
        {"folder of the module root anywhere", moduleFolder, Root(3), false},
        {"folder of the module root into the top root's folder", moduleFolder, onlyPresets, false},
        {"folder of the patch root into the patch root", patchFolder, Root(2), true},
        {"folder of the patch root into the library root", patchFolder, Root(4), false},
        {"a folder into itself", patchFolder, patchFolder, false},
        {"a folder into its sub-folder", patchFolder, patchSubFolder, false},
        {"a folder of presets only onto an instrument", onlyPresets, inst, true},
        {"a mixed folder anywhere", mixed, Root(2), false},
        {"the patch root anywhere", Root(2), Root(1), false},
    };
    // Copying and moving share one set of rules, so each row runs with both flags and expects the
    // same answer.
    for (const Case& c : cases)
        for (bool copy : {true, false})
            EXPECT_EQ(importer.CanPaste({c.item}, c.target, copy), c.accepted) << c.what << (copy ? " (copy)" : " (move)");
    // The preset alone is accepted by this sub-patch in the table above, so the refusal can only
    // come from the instrument beside it.
    EXPECT_FALSE(importer.CanPaste({preset, inst}, library, true)) << "one item refused refuses all";
}

TEST_F(Copy, ItemReferencesAsOneTable)
{
    struct Case {
        std::string text;
        NodeRef expected;
    };
    const auto presetRow = db.presetTable->GetRow(preset->item);
    // A reference is a kind name, white space and a number. For most kinds the number is the row
    // id in the item's own table, but folders are created with item 0, so "Folder 5" counts tree
    // nodes and finds the import root. Kind names are case-sensitive, and Module is not accepted
    // even though the module exists. The two long texts check that neither an oversized name nor a
    // run of 300 digits resolves to something.
    const Case cases[] = {
        {"Preset " + std::to_string(preset->item), preset},
        {"Instrument " + std::to_string(inst->item), inst},
        {"Library " + std::to_string(library->item), library},
        {"MidiLink " + std::to_string(map->item), map},
        {"Performance " + std::to_string(perf->item), perf},
        {"Folder 5", Root(6)},
        {"  Folder\t5", Root(6)},
        {"Module " + std::to_string(module->item), NodeRef()},
        {"preset " + std::to_string(preset->item), NodeRef()},
        {"Preset", NodeRef()},
        {"Preset 999", NodeRef()},
        {"", NodeRef()},
        {std::string(300, 'P') + " 1", NodeRef()},
        {"Preset" + std::string(300, '7'), NodeRef()},
    };
    for (const Case& c : cases) {
        const NodeRef found = importer.ResolveItemRef(c.text);
        // Compares node ids, with 0 for no node, so a missing result and a wrong one both show up
        // as plain numbers. The cut at 40 characters keeps the long cases from flooding the
        // failure output.
        EXPECT_EQ(found ? found->id : 0, c.expected ? c.expected->id : 0) << c.text.substr(0, 40);
    }
}

TEST_F(Copy, OwnerLabelsAsOneTable)
{
    // This preset lies one folder below the sub-patch and is created with 0 where the others pass
    // their owner's id. The label "Sub" can therefore only be found by climbing the tree past the
    // folder.
    const auto sp = db.presetTable->CreatePreset(Folder("deep", library->id)->id, "deep", "", "", "", "p", nullptr,
                                                 nullptr, 0, true);
    struct Case {
        std::string text;
        const char* label;
    };
    // Anything owned by an instrument gets the fixed word "Instrument", whereas a sub-patch or
    // module gives its own name; for the module that is "vco", not "VCO". A performance has no
    // such owner and reads "Unknown", as does a preset that does not exist.
    const Case cases[] = {
        {"Preset " + std::to_string(preset->item), "Instrument"},
        {"MidiLink " + std::to_string(map->item), "Instrument"},
        {"Preset " + std::to_string(subPreset->item), "Sub"},
        {"Preset " + std::to_string(sp->id), "Sub"},
        {"Preset " + std::to_string(modulePreset->item), "vco"},
        {"Performance " + std::to_string(perf->item), "Unknown"},
        {"Preset 999", "Unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(importer.GetItemKindName(c.text), c.label) << c.text;
}

TEST_F(Copy, MovesRefusedBeforeAnythingMoves)
{
    // Into its own sub-folder: nothing moves, not even the items before it.
    const int32_t presetParent = preset->parent;
    // The preset stands first in the list on purpose: if items were checked and moved one at a
    // time, it would already have changed parent when the folder is refused.
    EXPECT_EQ(importer.MoveItems({preset, patchFolder}, patchSubFolder), -1);
    // The row is fetched again from the table, so the check concerns the stored parent.
    EXPECT_EQ(db.treeTable->GetRow(preset->id)->parent, presetParent);
    EXPECT_EQ(db.treeTable->GetRow(patchFolder->id)->parent, 2);
    EXPECT_EQ(LastAlert(), "Cannot move an item into itself or into one of its own folders.");
    // Onto the folder that holds it: the clash with itself.
    EXPECT_EQ(importer.MoveItems({patchSubFolder}, patchFolder), -1);
    EXPECT_EQ(LastAlert(), "This container already contains an item named 'PF2'.");
    // A move that goes through.
    EXPECT_EQ(importer.MoveItems({patchSubFolder}, Root(2)), 1);
    EXPECT_EQ(db.treeTable->GetRow(patchSubFolder->id)->parent, 2);
}
