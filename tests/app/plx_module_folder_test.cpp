// The library's module folder: mirrored from the catalogue on first start,
// rebuilt when Command, Option and Control are held, and the user's items in
// it carried over to the new nodes instead of being orphaned.
#include "tests/app/plx_fixture.h"

#include "catalogue/catalogue_dump.h"
#include "catalogue/module_catalogue.h"
#include "database/plx_db.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

using namespace plxtest;

UInt32 AllThreeHeld() { return kPlxRebuildModifiers | 0x0200; }   // shift too
UInt32 TwoHeld() { return 0x1800; }

class ModuleFolder : public Home {
protected:
    using NodeRef = PlxDbTreeTable::NodeRef;

    // The folder as corv-catalogue --tree prints the catalogue: a category
    // per line, its listed types ("internal\tdisplay") two blanks deeper.
    static void Print(PlxDb& db, int32_t folder, int depth, std::string& out)
    {
        PlxDbTreeTable::NodeList children;
        db.treeTable->GetChildren(folder, children);
        children.sort([](const NodeRef& a, const NodeRef& b) { return a->id < b->id; });
        const std::string indent(static_cast<size_t>(depth) * 2, ' ');
        for (const NodeRef& n : children)
            if (n->type == PlxDbTree::Module)
                out += indent + db.moduleTable->GetRow(n->item)->nom_interne + "\t" + n->GetName() + "\n";
        for (const NodeRef& n : children)
            if (n->type == PlxDbTree::Folder) {
                out += indent + n->GetName() + "\n";
                Print(db, n->id, depth + 1, out);
            }
    }
    static NodeRef ModuleNode(PlxDb& db, const char* internalName)
    {
        auto row = db.moduleTable->GetByInternalName(internalName);
        return row ? db.treeTable->GetByTypeAndItem(PlxDbTree::Module, row->id) : NodeRef();
    }
    static int Count(PlxDb& db, const char* sql)
    {
        struct Sink : KytDbCallback {
            int n = -1;
            bool OnRow(int32_t, char** values, char**) override
            {
                n = values[0] ? std::atoi(values[0]) : 0;
                return false;
            }
        } sink;
        db.Query(&sink, "%s", sql);
        return sink.n;
    }
    // Nodes whose parent is gone, and item rows without a node.
    static int Orphans(PlxDb& db)
    {
        return Count(db, "SELECT COUNT(*) FROM Arbre a WHERE a.parent <> 0 AND NOT EXISTS "
                         "(SELECT 1 FROM Arbre p WHERE p.id = a.parent);") +
               Count(db, "SELECT COUNT(*) FROM Preset r WHERE NOT EXISTS "
                         "(SELECT 1 FROM Arbre n WHERE n.type = 9 AND n.item = r.id_preset);") +
               Count(db, "SELECT COUNT(*) FROM MidiLink r WHERE NOT EXISTS "
                         "(SELECT 1 FROM Arbre n WHERE n.type = 12 AND n.item = r.id_midilink);") +
               Count(db, "SELECT COUNT(*) FROM Module r WHERE NOT EXISTS "
                         "(SELECT 1 FROM Arbre n WHERE n.type = 8 AND n.item = r.id_module);");
    }
};

TEST_F(ModuleFolder, FirstStartMirrorsTheCatalogueWithoutDefault)
{
    ShipEmptyModuleFolder();
    TestPlx app(log);
    ASSERT_TRUE(app.Init());
    PlxDb& db = *app.GetLibrary();
    std::string printed;
    Print(db, db.treeTable->GetModuleRoot()->id, 0, printed);
    CTypeRepository repository;
    register_builtin_module_types(repository);
    EXPECT_EQ(printed, catalogue_tree(repository));
    EXPECT_EQ(Orphans(db), 0);
}

TEST_F(ModuleFolder, OnlyAllThreeKeysRebuildAFilledFolder)
{
    TestPlx app(log);
    ASSERT_TRUE(app.Init());
    const int32_t vco = ModuleNode(*app.GetLibrary(), "vco")->id;
    const struct {
        TestPlx::KeyModifierSource keys;
        bool filled;
    } cases[] = {{nullptr, true}, {TwoHeld, true}, {AllThreeHeld, false}};
    for (const auto& c : cases) {
        app.SetKeyModifierSource(c.keys);
        EXPECT_EQ(app.IsModuleFolderFilled(), c.filled);
    }
    app.RebuildModuleFolder();
    EXPECT_NE(ModuleNode(*app.GetLibrary(), "vco")->id, vco);
}

// A preset, a MIDI link map and a folder of the user's under "vco", a folder
// beside the categories, and a preset under a type the catalogue lost: after
// a rebuild the first three are under the new "vco", the others in one
// folder of the import root, and nothing is orphaned.
TEST_F(ModuleFolder, TheUsersItemsSurviveARebuild)
{
    {
        TestPlx app(log);
        ASSERT_TRUE(app.Init());
        PlxDb& db = *app.GetLibrary();
        PlxDbTreeTable& tree = *db.treeTable;
        NodeRef vco = ModuleNode(db, "vco");
        db.presetTable->CreatePreset(vco->id, "Bright", "", "", "", "state", nullptr, nullptr, -1, false);
        db.midiLinkTable->CreateMidiLink(vco->id, "Knobs", "", "", "", "links", nullptr, nullptr, -1, false);
        const int32_t mine = tree.AddItem("Mine", PlxDbTree::Folder, 0, vco->id, false, false)->id;
        db.presetTable->CreatePreset(mine, "Dark", "", "", "", "state", nullptr, nullptr, -1, false);
        tree.AddItem("Loose Folder", PlxDbTree::Folder, 0, tree.GetModuleRoot()->id, false, false);
        const int32_t generators = tree.GetChildByName(tree.GetModuleRoot()->id, "Generators")->id;
        auto gone = db.moduleTable->CreateModule(generators, "Old Osc", "old_osc", "Generators", false);
        NodeRef goneNode = tree.GetByTypeAndItem(PlxDbTree::Module, gone->id);
        db.presetTable->CreatePreset(goneNode->id, "Bright", "", "", "", "state", nullptr, nullptr, -1, false);
    }
    TestPlx app(log);
    app.SetKeyModifierSource(AllThreeHeld);
    ASSERT_TRUE(app.Init());
    PlxDb& db = *app.GetLibrary();
    PlxDbTreeTable& tree = *db.treeTable;
    EXPECT_EQ(Orphans(db), 0);
    NodeRef vco = ModuleNode(db, "vco");
    ASSERT_TRUE(vco);
    for (const char* name : {"Bright", "Knobs", "Mine"})
        EXPECT_TRUE(tree.GetChildByName(vco->id, name)) << name;
    EXPECT_TRUE(tree.GetChildByName(tree.GetChildByName(vco->id, "Mine")->id, "Dark"));
    EXPECT_FALSE(db.moduleTable->GetByInternalName("old_osc"));
    EXPECT_FALSE(tree.GetChildByName(tree.GetModuleRoot()->id, "Loose Folder"));
    for (const auto& path : {std::vector<std::string>{"Imports", "Module Folder Items", "Modules", "Loose Folder"},
                             std::vector<std::string>{"Imports", "Module Folder Items", "Old Osc", "Bright"}})
        EXPECT_TRUE(app.FindTreeItemByPath(path)) << path.back();
    std::string printed;
    Print(db, tree.GetModuleRoot()->id, 0, printed);
    CTypeRepository repository;
    register_builtin_module_types(repository);
    EXPECT_EQ(printed, catalogue_tree(repository));
}

// Without the keys a filled folder is left alone: the file is not written.
TEST_F(ModuleFolder, AFilledFolderIsNotTouched)
{
    {
        TestPlx app(log);
        ASSERT_TRUE(app.Init());
        app.Exit();
    }
    const auto before = std::filesystem::last_write_time(LibraryPath());
    const std::string bytes = ReadFile(LibraryPath());
    TestPlx app(log);
    ASSERT_TRUE(app.Init());
    app.Exit();
    EXPECT_EQ(ReadFile(LibraryPath()), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(LibraryPath()), before);
}

}  // namespace
