// The folder tree: the statements it runs, its type rules, adding with
// take-over, unique names, moving, deleting subtrees, owners and paths.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "tests/database/library_fixture.h"

namespace {

using NodeRef = PlxDbTreeTable::NodeRef;
using NodeList = PlxDbTreeTable::NodeList;
using T = PlxDbTree;

// Counts the tree's messages by kind, so a test can tell an insertion from a change to an existing
// node, and a change of parent from other updates.
class AddCounter : public KytObserver {
public:
    void Update(KytMsg* msg) override
    {
        // A failed dynamic_cast gives a null pointer, so each line adds 0 or 1. The three tests
        // don't exclude each other: a message that matched two of the types would count under
        // both.
        adds += dynamic_cast<TKytRowAddMsg<PlxDbTree>*>(msg) != nullptr;
        updates += dynamic_cast<TKytRowUpdateMsg<PlxDbTree>*>(msg) != nullptr;
        moves += dynamic_cast<PlxDbParentChangedMsg*>(msg) != nullptr;
    }
    int adds = 0, updates = 0, moves = 0;
};

class FolderTree : public LibraryFixture {
protected:
    // Takes the parent before the item, the reverse of AddItem's order, so that nodes without an
    // item can leave it out. It inherits AddItem's take-over: a name already used under that
    // parent does not give a second row.
    NodeRef Add(const std::string& name, T::EType type, int32_t parent, int32_t item = 0)
    {
        return db->treeTable->AddItem(name, type, item, parent, false, false);
    }
    // Keeps the list's order, so comparing the result checks the order of the nodes as well as
    // their presence.
    std::vector<std::string> Names(const NodeList& list)
    {
        std::vector<std::string> names;
        for (const auto& n : list)
            names.push_back(n->GetName());
        return names;
    }
    // Reads the library file through a separate sqlite3 process, so a test sees what was really
    // stored and not what the tree holds in memory. Each row ends in a line feed and no row gives
    // an empty string. The exit status is dropped, so a failed statement shows only in the output.
    std::string Shell(const std::string& sql) { return Sqlite3Shell(lib, sql).out; }
};

TEST_F(FolderTree, StatementsAreTheDocumentedTexts)
{
    // The counter must exist before the first look-up, because the expected list holds every
    // statement from here on, in order.
    StatementCounter counter(db->Handle());
    NodeList list;
    // The two look-ups for a single node end in LIMIT 1, and the two that fill a list do not.
    // Names reach the SQL already lowered: Bass is compared as 'bass' with nom_minuscule.
    Tree().GetChildrenByType(12, T::Folder, list);
    Tree().GetChildByName(12, "Bass");
    Tree().GetByTypeAndItem(T::Preset, 40);
    Tree().GetByTypeAndName(T::Library, "My Filter", list);
    EXPECT_EQ(counter.statements, (std::vector<std::string>{
                                      "SELECT * FROM Arbre WHERE parent = 12 AND type = 13;",
                                      "SELECT * FROM Arbre WHERE parent = 12 AND nom_minuscule = 'bass' LIMIT 1;",
                                      "SELECT * FROM Arbre WHERE type = 9 AND item = 40 LIMIT 1;",
                                      "SELECT * FROM Arbre WHERE type = 10 AND nom_minuscule = 'my filter';",
                                  }));
}

TEST_F(FolderTree, ALongNameIsFoundExactlyWhereSQLiteFindsIt)
{
    // Long keys stored by the sqlite3 shell under folder 2: ASCII, with two-,
    // three- and four-byte characters at places around the eight-byte
    // steps, one of the same length as a missing key, one holding a NUL and
    // one stored as a blob. Each name is looked up by the tree and its key,
    // lowered by hand, by the shell: the two answers agree, and a name that
    // no stored key has the length of runs no statement that carries it.
    const auto repeat = [](char c, size_t n) { return std::string(n, c); };
    // Bytes and characters differ on purpose. The second key has 299 + 2 = 301 bytes but 300
    // characters, the third 316 bytes and 309 characters, the fourth 309 bytes and 306 characters.
    // A length taken in bytes would miss all three.
    const std::vector<std::string> stored = {
        repeat('a', 300),
        repeat('b', 299) + "\xC3\xA9",
        "\xE2\x82\xAC" + repeat('c', 5) + "\xF0\x9F\x8E\xB9" + repeat('c', 300) + "\xC3\xA9\xC3\xA9",
        repeat('d', 7) + "\xC3\xA0" + repeat('d', 7) + "\xE2\x82\xAC" + repeat('d', 290),
        repeat('e', 300),
    };
    // All rows go in as one transaction. The keys are pasted between quotes as they are, which
    // works because none of them holds a quote.
    std::string script = "BEGIN;";
    for (const std::string& key : stored)
        script += "INSERT INTO Arbre (parent, type, nom, nom_minuscule) VALUES (2, 13, 'n', '" + key + "');";
    // 300 bytes, a NUL at 150: length() counts 150 of them.
    script += "INSERT INTO Arbre (parent, type, nom, nom_minuscule) VALUES (2, 13, 'n', "
              "CAST(CAST(replace(hex(zeroblob(150)), '00', '66') AS BLOB) || zeroblob(1) || "
              "CAST(replace(hex(zeroblob(149)), '00', '66') AS BLOB) AS TEXT));";
    script += "INSERT INTO Arbre (parent, type, nom, nom_minuscule) VALUES (2, 13, 'n', "
              "CAST(replace(hex(zeroblob(300)), '00', '67') AS BLOB));";
    // An assertion that ends the test, since a missing row would make both sides answer "not
    // found" below and agree for the wrong reason.
    ASSERT_EQ(Sqlite3Shell(lib, script + "COMMIT;").status, 0);
    // Just one row may be stored as a blob: the one with the NUL was cast back to TEXT.
    ASSERT_EQ(Shell("SELECT count(*) FROM Arbre WHERE parent = 2 AND typeof(nom_minuscule) = 'blob'"), "1\n");

    // The key is written out by hand so that the shell's answer does not depend on the tree's own
    // lowering. Capitals outside ASCII must be lowered too: C3 89 becomes C3 A9, and C3 80 becomes
    // C3 A0.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // name, its key
        {repeat('A', 300), repeat('a', 300)},
        {repeat('B', 299) + "\xC3\x89", repeat('b', 299) + "\xC3\xA9"},
        {stored[2], stored[2]},
        {repeat('D', 7) + "\xC3\x80" + repeat('d', 7) + "\xE2\x82\xAC" + repeat('D', 290), stored[3]},
        {repeat('a', 299), repeat('a', 299)},
        {repeat('a', 301), repeat('a', 301)},
        {repeat('z', 300), repeat('z', 300)},   // the length of stored keys, none of them
        {repeat('f', 300), repeat('f', 300)},   // the NUL's row holds other bytes
        {repeat('g', 300), repeat('g', 300)},   // a blob equals no text
        {repeat('b', 300), repeat('b', 300)},   // bytes 300, characters 300: not b...é
    };
    for (const auto& [name, key] : cases) {
        SCOPED_TRACE(key.substr(0, 12) + "... of " + std::to_string(key.size()) + " bytes");
        // Gives the id and a line feed, or an empty string when SQLite finds no such key.
        const std::string id = Shell("SELECT id FROM Arbre WHERE parent = 2 AND nom_minuscule = '" + key + "'");
        StatementCounter counter(db->Handle());
        const NodeRef node = Tree().GetChildByName(2, name);
        // The line feed is added to match the shell's output, and a null node stands for its empty
        // answer.
        EXPECT_EQ(node ? std::to_string(node->id) + "\n" : "", id);
        // Only a key that exists has to appear in a statement. For a missing key the loop accepts
        // either way of finding that out, and the exact statement for an unmatched length is
        // checked further down.
        bool carried = false;
        for (const std::string& statement : counter.statements)
            carried |= statement.find(key) != std::string::npos;
        if (!id.empty()) {
            EXPECT_TRUE(carried);
        }
    }
    // No stored key of 301 or 299 characters: answered by the count alone.
    for (const size_t length : {299u, 301u}) {
        // 301 is the telling length: the key of 299 b's and an é has 301 bytes but 300 characters,
        // so counting bytes would find a candidate here and run a second statement.
        StatementCounter counter(db->Handle());
        EXPECT_FALSE(Tree().GetChildByName(2, repeat('a', length)));
        EXPECT_EQ(counter.statements, (std::vector<std::string>{"SELECT COUNT(*) FROM Arbre WHERE parent = 2 AND "
                                                                "length(nom_minuscule) = " + std::to_string(length) + ";"}));
    }
    // A NUL is refused whatever the length, as before.
    for (const size_t length : {10u, 300u}) {
        std::string name = repeat('a', length);
        // Puts the NUL at 5 of 10 and at 150 of 300, so both a short and a long name must throw.
        name[length / 2] = '\0';
        EXPECT_THROW(Tree().GetChildByName(2, name), KytDbException);
    }
}

TEST_F(FolderTree, TypeRules)
{
    // Ids are kept instead of references, and the loop below fetches each node again with GetRow.
    // The ids 1, 2 and 3 are roots that the library already has.
    const int32_t instrument = Add("Piano", T::Instrument, 2, 7)->id;
    const int32_t underInstrument = Add("Mine", T::Folder, instrument)->id;
    const int32_t moduleFolder = Add("Filters", T::Folder, 3)->id;
    const int32_t deeper = Add("Old", T::Folder, moduleFolder)->id;
    const int32_t moduleType = Add("vco", T::Module, moduleFolder, 1)->id;
    const int32_t underModuleType = Add("Presets", T::Folder, moduleType)->id;
    struct Case {
        int32_t id;
        bool container, editable, inModuleFolder;
    };
    // A folder's answers depend on where it hangs. Under an instrument or a module type it is
    // editable; under root 3, at either depth, it is not and counts as in the module folder. The
    // module type ends that region: neither it nor the folder below it is in the module folder.
    const Case cases[] = {
        {1, true, false, false},           {2, true, false, false},           {3, true, false, true},
        {instrument, true, true, false},   {underInstrument, true, true, false}, {moduleFolder, true, false, true},
        {deeper, true, false, true},       {moduleType, true, false, false},  {underModuleType, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const NodeRef n = Tree().GetRow(c.id);
        ASSERT_TRUE(n);
        EXPECT_EQ(n->IsContainer(), c.container);
        EXPECT_EQ(n->IsEditable(), c.editable);
        EXPECT_EQ(n->IsInModuleFolder(), c.inModuleFolder);
    }
    // Every type by its masks: containers 1-8, 10, 13, 15, 17; editable 7, 9, 10, 12, 16 (and folders).
    for (int type = -1; type <= 40; ++type) {
        SCOPED_TRACE(type);
        // Built directly, without a row, and with its open flag set. IsExpanded must still answer
        // false for a type that cannot contain anything.
        T node(&Tree(), "x", T::EType(type), 0, 0, true, false);
        const bool container = (type >= 1 && type <= 8) || type == 10 || type == 13 || type == 15 || type == 17;
        EXPECT_EQ(node.IsContainer(), container);
        EXPECT_EQ(node.IsExpanded(), container);
        // Folders are left out because their answer depends on their ancestors, which this node
        // lacks; the table above covers them.
        if (type != T::Folder) {
            EXPECT_EQ(node.IsEditable(), type == 7 || type == 9 || type == 10 || type == 12 || type == 16);
        }
    }
}

TEST_F(FolderTree, AddItemTakesOverASiblingOfTheSameName)
{
    AddCounter counter;
    Tree().Attach(&counter);
    NodeRef first = Add("Bass", T::Folder, 2);
    EXPECT_EQ(counter.adds, 1);
    // The reference in first keeps the node in memory, which is what lets the later AddItem find
    // the marked node and revive it.
    Tree().DeleteRow(first->id);  // held: only marked
    EXPECT_TRUE(first->deleted);
    std::string name = "bass";
    Tree().MakeUniqueChildName(name, 2, false, false);
    EXPECT_EQ(name, "bass");  // a deleted node's name is free
    // BASS matches Bass without regard to case, so the same object comes back. Type, item and open
    // flag are taken from the new call, but the stored spelling stays.
    const NodeRef again = Tree().AddItem("BASS", T::Preset, 33, 2, true, false);
    EXPECT_EQ(again.get(), first.get());
    EXPECT_FALSE(again->deleted);
    EXPECT_EQ(again->type, T::Preset);
    EXPECT_EQ(again->item, 33);
    EXPECT_TRUE(again->open);
    EXPECT_EQ(again->GetName(), "Bass");
    // Still the one addition from the start: a take-over is announced as an update, not as a new
    // row.
    EXPECT_EQ(counter.adds, 1);
    EXPECT_EQ(counter.updates, 3);
    first = NodeRef();
    // The file agrees with the revived node: 9 is Preset and T the open flag. Had the deletion
    // mark survived, the row could have gone with the references.
    EXPECT_EQ(Shell("SELECT nom, type, item, ouvert FROM Arbre WHERE parent = 2"), "Bass|9|33|T\n");
}

TEST_F(FolderTree, AddItemReusesOnlyForTheUniqueName)
{
    // RAISE(ABORT) makes the insertion fail with a constraint error, as a duplicate name does.
    // AddItem must tell the two apart and pass on the trigger's message instead of looking for a
    // sibling to take over.
    Shell("CREATE TRIGGER refuse BEFORE INSERT ON Arbre BEGIN SELECT RAISE(ABORT, 'refused by a trigger'); END;");
    try {
        Add("Anything", T::Folder, 2);
        FAIL() << "no exception";
    } catch (const KytDbException& e) {
        EXPECT_STREQ(e.what(), "refused by a trigger");
    }
    // The trigger goes first so that the second failure has one cause only: the table is missing,
    // which SQLite reports as a plain SQLITE_ERROR.
    Shell("DROP TRIGGER refuse; ALTER TABLE Arbre RENAME TO Gone;");
    try {
        Add("Anything", T::Folder, 2);
        FAIL() << "no exception";
    } catch (const KytDbException& e) {
        EXPECT_EQ(e.PrimaryCode(), SQLITE_ERROR);
    }
}

TEST_F(FolderTree, UniqueChildNames)
{
    // Pad and pad 2 occupy the plain name and the first number, so the next free one is 3.
    Add("Pad", T::Folder, 2);
    Add("pad 2", T::Folder, 2);
    Add("\xC3\x89t\xC3\xA9", T::Folder, 2);  // Été
    struct Case {
        const char* in;
        bool always, isUtf8;
        const char* out;
    };
    // PAD clashes with Pad, and PAD 2 with pad 2, whatever the case, which gives PAD 3 in the
    // caller's spelling. With always set, even the free name Lead gets a number, starting at 2.
    const Case cases[] = {
        {"Lead", false, false, "Lead"},
        {"PAD", false, false, "PAD 3"},
        {"Lead", true, false, "Lead 2"},
        {"Pad", true, true, "Pad 3"},
        {"\xC3\x89T\xC3\x89", false, true, "\xC3\x89T\xC3\x89 2"},  // ÉTÉ beside Été
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string name = c.in;
        // Changes the string in place and adds no node, so the cases don't affect each other.
        Tree().MakeUniqueChildName(name, 2, c.always, c.isUtf8);
        EXPECT_EQ(name, c.out);
    }
}

TEST_F(FolderTree, SetParentMovesAndAnnounces)
{
    AddCounter counter;
    Tree().Attach(&counter);
    // Builds a chain, A above B above C, so that the moves below can go both out of the chain and
    // back into it.
    const NodeRef a = Add("A", T::Folder, 2);
    const NodeRef b = Add("B", T::Folder, a->id);
    const NodeRef c = Add("C", T::Folder, b->id);
    // A is already under 2. Setting the same parent again must send nothing, and the zero also
    // shows that the three additions sent no update.
    a->SetParent(2);
    EXPECT_EQ(counter.updates + counter.moves, 0);
    // A real move sends two messages, one general update and one about the changed parent.
    c->SetParent(2);
    EXPECT_EQ(counter.updates, 1);
    EXPECT_EQ(counter.moves, 1);
    EXPECT_EQ(Shell("SELECT parent FROM Arbre WHERE id = " + std::to_string(c->id)), "2\n");
    // B is still under A, so this would close a loop cut off from the root. Naming itself as
    // parent is the shortest such loop, and both refusals must leave A where it was.
    EXPECT_THROW(a->SetParent(b->id), KytDbException);  // into its own subtree
    EXPECT_THROW(a->SetParent(a->id), KytDbException);
    EXPECT_EQ(a->parent, 2);
}

TEST_F(FolderTree, DeleteDescendantsKeepsTheNode)
{
    // Kit holds Drums and Loud, and Drums holds Soft and Sub, so the deletion has to go down two
    // levels. Leaf stays outside as a witness.
    const NodeRef folder = Add("Kit", T::Folder, 2);
    const int32_t inst = Add("Drums", T::Instrument, folder->id, 5)->id;
    Add("Soft", T::Preset, inst, 1);
    Add("Sub", T::Folder, inst);
    Add("Loud", T::Preset, folder->id, 2);
    const NodeRef leaf = Add("Leaf", T::Preset, 2, 3);
    // A node without children is a valid argument, and nothing happens.
    Tree().DeleteDescendants(leaf->id);
    EXPECT_EQ(Tree().CountChildren(leaf->id), 0);
    Tree().DeleteDescendants(folder->id);
    EXPECT_EQ(Shell("SELECT count(*) FROM Arbre WHERE parent IN (" + std::to_string(folder->id) + ", " +
                    std::to_string(inst) + ") OR nom = 'Sub'"),
              "0\n");
    // The same object must come back, which shows that the folder was neither deleted nor loaded
    // anew.
    EXPECT_EQ(Tree().GetRow(folder->id).get(), folder.get());
    EXPECT_EQ(Shell("SELECT count(*) FROM Arbre"), "7\n");  // five roots, Kit, Leaf
}

TEST_F(FolderTree, DescendantsByTypeComeChildrenFirstThenContainerByContainer)
{
    // p0 is added after p1 and p11 but must come first, so the order of insertion cannot pass for
    // the expected one.
    const int32_t inst = Add("Organ", T::Instrument, 2, 1)->id;
    const int32_t f1 = Add("F1", T::Folder, inst)->id;
    Add("p1", T::Preset, f1, 1);
    const int32_t f11 = Add("F11", T::Folder, f1)->id;
    Add("p11", T::Preset, f11, 2);
    Add("p0", T::Preset, inst, 3);
    const int32_t f2 = Add("F2", T::Folder, inst)->id;
    Add("p2", T::Preset, f2, 4);
    Add("m0", T::MidiLink, inst, 5);
    NodeList list;
    // The presets directly in a container come first, then each subfolder is finished before its
    // sibling: F1 gives p1 and, through F11, p11 before F2 gives p2. Going level by level would
    // put p2 before p11.
    Tree().GetDescendantsByType(inst, T::Preset, list);
    // The database's order among siblings is the order of the unique name index.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"p0", "p1", "p11", "p2"}));
    // The list still holds the four presets, so this also checks that the call empties it first.
    Tree().GetDescendantsByType(inst, T::MidiLink, list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"m0"}));
}

// The look-ups that read only a node's key or name answer as the row
// look-ups do: a held node marked deleted is no node, another process's
// rename is read from the file, a missing one is none.
TEST_F(FolderTree, KeyAndNameLookUpsAnswerAsTheRowLookUps)
{
    const NodeRef inst = Add("Organ", T::Instrument, 2, 31);
    const NodeRef folder = Add("Stops", T::Folder, inst->id);
    const NodeRef gone = Add("Flute", T::Preset, folder->id, 77);
    gone->Delete();  // held: only marked
    // Changes the row behind the tree's back while inst is held with its old name, so an answer
    // taken from memory would still say Organ.
    Shell("UPDATE Arbre SET nom = 'Orgue', nom_minuscule = 'orgue' WHERE id = " + std::to_string(inst->id) + ";");
    // The last case asks for item 31 as a Preset. That item exists only as an Instrument, so type
    // and item must both match.
    const struct {
        T::EType type;
        int32_t item;
        std::optional<int32_t> id;
        std::string name;
    } cases[] = {
        {T::Instrument, 31, inst->id, "Orgue"},
        {T::Preset, 77, std::nullopt, ""},
        {T::Preset, 31, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tree().GetIdByTypeAndItem(c.type, c.item), c.id) << c.item;
        EXPECT_EQ(Tree().GetNameByTypeAndItem(c.type, c.item), c.name) << c.item;
    }
    EXPECT_EQ(Tree().GetChildIdByName(inst->id, "STOPS"), folder->id);
    EXPECT_EQ(Tree().GetChildIdByName(folder->id, "flute"), std::nullopt);
    EXPECT_EQ(Tree().GetRootIdByType(T::TopRoot), 1);
    // With hiding off the marked node is found again, by name and by item: its row outlives Delete
    // as long as gone is held.
    Tree().hideDeleted = false;
    EXPECT_EQ(Tree().GetChildIdByName(folder->id, "flute"), gone->id);
    EXPECT_EQ(Tree().GetNameByTypeAndItem(T::Preset, 77), "Flute");
    Tree().hideDeleted = true;
}

TEST_F(FolderTree, OwnersAndPaths)
{
    // The names hold the characters that XML must escape, and the preset's apostrophe also tests
    // the quoting in SQL.
    const NodeRef inst = Add("Bells & Co", T::Instrument, 2, 1);
    const NodeRef folder = Add("<Best>", T::Folder, inst->id);
    const NodeRef preset = Add("it's \"loud\"", T::Preset, folder->id, 2);
    const NodeRef hidden = Add("HiddenPresets", T::HiddenPresetsRoot, 1);
    const NodeRef stage = Add("Stage", T::Preset, hidden->id, 3);
    // The owner is found through the folder in between. A node with no instrument above it, like a
    // null one, gives Unknown.
    EXPECT_EQ(Tree().GetOwnerName(preset), "Bells & Co");
    EXPECT_EQ(Tree().GetOwnerName(stage), "Unknown");
    EXPECT_EQ(Tree().GetOwnerName(NodeRef()), "Unknown");
    std::ostringstream path;
    // The path leaves out the top root and puts a separator after every name, the last included.
    // Names are escaped but the separators are not, so a name cannot be mistaken for one.
    T::WritePath(preset, path);
    EXPECT_EQ(path.str(),
              "Instruments<separator/>Bells &amp; Co<separator/>&lt;Best&gt;<separator/>"
              "it&apos;s &quot;loud&quot;<separator/>");
    std::ostringstream top, root, none;
    T::WritePath(Tree().GetTopRoot(), top);
    T::WritePath(Tree().GetPatchRoot(), root);
    T::WritePath(NodeRef(), none);
    EXPECT_EQ(top.str(), "");
    EXPECT_EQ(root.str(), "Instruments<separator/>");
    EXPECT_EQ(none.str(), "");
    EXPECT_EQ(Tree().GetChildByName(folder->id, "IT'S \"LOUD\"").get(), preset.get());
    EXPECT_TRUE(preset->IsNamed("It'S \"Loud\""));
}

TEST_F(FolderTree, EmptyAnswers)
{
    const NodeRef leaf = Add("Solo", T::Preset, 2, 1);
    NodeList list;
    // Filled beforehand, so the call has to clear the list even when it finds no children.
    list.push_back(leaf);
    Tree().GetChildren(leaf->id, list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(Tree().CountChildren(leaf->id), 0);
    // A missing row, an absent performance root and the parent of the top root all come back as
    // null references, not as exceptions.
    EXPECT_FALSE(Tree().GetRow(9999));
    EXPECT_FALSE(Tree().GetPerformanceRoot());
    EXPECT_FALSE(Tree().GetTopRoot()->GetParent());
    EXPECT_EQ(Tree().GetModuleRoot()->id, 3);
}

}  // namespace
