// The row and table family, through the tree table: one object per id, held
// rows deleted by marking, the three messages and their timing, scripts and
// transactions that fail. Another process's view comes from the sqlite3 shell.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <stdexcept>
#include <vector>

#include "tests/database/library_fixture.h"

namespace {

using NodeRef = PlxDbTreeTable::NodeRef;

// Records the tree table's messages as short texts.
class Recorder : public KytObserver {
public:
    void Update(KytMsg* msg) override
    {
        if (auto* m = dynamic_cast<TKytRowAddMsg<PlxDbTree>*>(msg)) {
            log.push_back("add " + Id(m->row));
            lastAdded = m->row.get();
        } else if (auto* m = dynamic_cast<TKytRowDeleteMsg<PlxDbTree>*>(msg)) {
            log.push_back("delete " + Id(m->row));
            if (m->row)  // the row is still in the database while observers look
                seenInSqlAtDelete = m->table->CountRowsWhereEquals("id", std::to_string(m->row->id).c_str());
        } else if (auto* m = dynamic_cast<TKytRowUpdateMsg<PlxDbTree>*>(msg)) {
            std::string cols;
            for (const auto& c : *m->changedColumns)
                cols += " " + c;
            log.push_back("update " + Id(m->row) + cols);
        } else if (auto* m = dynamic_cast<PlxDbParentChangedMsg*>(msg)) {
            log.push_back("parent " + std::to_string(m->treeId) + " " + std::to_string(m->oldParentId) + " " +
                          std::to_string(m->newParentId));
        } else if (dynamic_cast<KytSubjectDiedMsg*>(msg)) {
            log.push_back("died");
        }
    }
    static std::string Id(const NodeRef& r) { return r ? std::to_string(r->id) : "null"; }
    std::vector<std::string> log;
    const PlxDbTree* lastAdded = nullptr;
    int seenInSqlAtDelete = -1;
};

class RowFamily : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        Tree().Attach(&recorder);
    }
    NodeRef Folder(const std::string& name, int32_t parent = 1)
    {
        return Tree().AddItem(name, PlxDbTree::Folder, 0, parent, false, false);
    }
    std::string Shell(const std::string& sql) { return Sqlite3Shell(lib, sql).out; }
    Recorder recorder;
};

TEST_F(RowFamily, InsertGivesANewSharedObjectAndAnnouncesIt)
{
    const PlxDbTree memory(&Tree(), "Pads", PlxDbTree::Folder, 0, 1, false, false);
    const NodeRef stored = Tree().InsertRow(memory);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored.get(), &memory);
    EXPECT_EQ(memory.id, 0);
    EXPECT_GT(stored->id, 5);
    EXPECT_EQ(stored->GetName(), "Pads");
    EXPECT_EQ(recorder.log, std::vector<std::string>{"add " + std::to_string(stored->id)});
    EXPECT_EQ(recorder.lastAdded, stored.get());
    EXPECT_EQ(stored->refCount, 1);

    StatementCounter counter(db->Handle());
    const NodeRef again = Tree().GetRow(stored->id);
    EXPECT_EQ(again.get(), stored.get());  // one object per id, from the cache
    EXPECT_EQ(counter.count, 0);           // a held GetRow runs no SQL
    EXPECT_EQ(stored->refCount, 2);
}

TEST_F(RowFamily, QueriesRefreshTheHeldObject)
{
    const NodeRef held = Folder("Leads");
    Shell("UPDATE Arbre SET nom = 'Solo', nom_minuscule = 'solo' WHERE id = " + std::to_string(held->id));
    PlxDbTreeTable::NodeList children;
    Tree().GetChildren(1, children);
    EXPECT_EQ(held->GetName(), "Solo");
    int same = 0;
    for (const auto& c : children)
        same += c.get() == held.get();
    EXPECT_EQ(same, 1);
}

TEST_F(RowFamily, HeldRowDeletedByKeyStaysUntilReleased)
{
    NodeRef held = Folder("Keys");
    const std::string id = std::to_string(held->id);
    recorder.log.clear();
    Tree().DeleteRow(held->id);
    EXPECT_EQ(recorder.log, std::vector<std::string>{"delete " + id});
    EXPECT_EQ(recorder.seenInSqlAtDelete, 1);
    EXPECT_TRUE(held->deleted);
    EXPECT_EQ(Shell("SELECT nom FROM Arbre WHERE id = " + id), "Keys\n");  // another process still sees it
    EXPECT_FALSE(Tree().GetRow(held->id));
    EXPECT_FALSE(Tree().GetChildByName(1, "keys"));
    held = NodeRef();
    EXPECT_EQ(Shell("SELECT count(*) FROM Arbre WHERE id = " + id), "0\n");
}

TEST_F(RowFamily, UndeleteCancelsTheDeletion)
{
    NodeRef held = Folder("Strings");
    const std::string id = std::to_string(held->id);
    Tree().DeleteChildren(1);  // every child of the top root: the unheld roots go now
    EXPECT_EQ(Shell("SELECT count(*) FROM Arbre WHERE parent = 1"), "1\n");
    held->Undelete();
    EXPECT_EQ(Tree().GetRow(held->id).get(), held.get());
    held = NodeRef();
    EXPECT_EQ(Shell("SELECT nom FROM Arbre WHERE id = " + id), "Strings\n");
}

// A held row deleted twice was deleted in SQL by the second deletion and
// then deleted again at its release.
TEST_F(RowFamily, SecondDeletionOfAHeldRowDeletesOnceOnly)
{
    NodeRef held = Folder("Brass");
    const std::string id = std::to_string(held->id);
    Tree().DeleteRow(held->id);
    Tree().DeleteRow(held->id);
    EXPECT_EQ(Shell("SELECT count(*) FROM Arbre WHERE id = " + id), "0\n");
    StatementCounter counter(db->Handle());
    held = NodeRef();
    EXPECT_EQ(counter.count, 0) << (counter.statements.empty() ? "" : counter.statements[0]);
}

TEST_F(RowFamily, UnheldRowIsDeletedAtOnceAndDeleteAllIsSilent)
{
    const int32_t id = Folder("Bells")->id;
    StatementCounter counter(db->Handle());
    Tree().DeleteRow(id);
    // the message's lookup, the recorder's count, the SELECT, the DELETE
    EXPECT_EQ(counter.count, 4) << testing::PrintToString(counter.statements);
    EXPECT_EQ(Shell("SELECT count(*) FROM Arbre WHERE id = " + std::to_string(id)), "0\n");

    Shell("DELETE FROM Arbre");
    recorder.log.clear();
    counter.count = 0;
    Tree().DeleteAllRows();
    EXPECT_EQ(counter.count, 1);
    EXPECT_TRUE(recorder.log.empty());
}

TEST_F(RowFamily, UpdateAnnouncesColumnsInArgumentOrder)
{
    NodeRef n = Folder("Choir");
    recorder.log.clear();
    n->open = true;
    n->item = 9;
    Tree().UpdateColumns2(n.get(), "ouvert", "item");
    const std::string id = std::to_string(n->id);
    EXPECT_EQ(recorder.log, std::vector<std::string>{"update " + id + " ouvert item"});
    EXPECT_EQ(Shell("SELECT ouvert, item FROM Arbre WHERE id = " + id), "T|9\n");
    EXPECT_THROW(Tree().UpdateColumns1(n.get(), "colour"), std::logic_error);

    n->Delete();  // held: only marked
    recorder.log.clear();
    n->SetOpen(false);
    EXPECT_EQ(recorder.log, std::vector<std::string>{"update null ouvert"});
}

TEST_F(RowFamily, UnknownColumnsOfAFileAreIgnored)
{
    Shell("ALTER TABLE Arbre ADD COLUMN couleur TEXT DEFAULT 'rouge'");
    const NodeRef n = Folder("Organ");
    EXPECT_EQ(n->GetName(), "Organ");
    EXPECT_EQ(Tree().GetChildByName(1, "ORGAN").get(), n.get());
}

// Another program rebuilt the table with its columns in another order (the
// same names, as many of them): the rows read afterwards are still read by
// column name, not by the places an earlier result had them in.
TEST_F(RowFamily, ColumnsReorderedByAnotherProgramAreReadByName)
{
    const NodeRef n = Folder("Organ");
    ASSERT_EQ(Tree().GetChildByName(1, "organ").get(), n.get());
    Shell("CREATE TABLE t (nom_minuscule TEXT, nom TEXT, ouvert TEXT, type INTEGER, item INTEGER, parent INTEGER, "
          "id INTEGER PRIMARY KEY);"
          "INSERT INTO t SELECT nom_minuscule, nom, ouvert, type, item, parent, id FROM Arbre;"
          "DROP TABLE Arbre; ALTER TABLE t RENAME TO Arbre;"
          "UPDATE Arbre SET nom = 'Piano', nom_minuscule = 'piano', item = 7, ouvert = 'T' WHERE nom = 'Organ';");
    const NodeRef again = Tree().GetChildByName(1, "PIANO");
    ASSERT_EQ(again.get(), n.get());
    EXPECT_EQ(n->GetName(), "Piano");
    EXPECT_EQ(n->lowerName, "piano");
    EXPECT_EQ(n->type, PlxDbTree::Folder);
    EXPECT_EQ(n->item, 7);
    EXPECT_EQ(n->parent, 1);
    EXPECT_TRUE(n->open);
}

// The row cache against an ordered map: enough ids (0, negative ones and
// the extremes among them, some twice) to grow the array several times and
// form runs of neighbouring slots, erased from their middle, where a slot
// moved back wrongly would lose a row or find a stale one.
TEST(RowCache, FindsEveryRowThroughInsertsAndErases)
{
    KytDbRowCache cache;
    std::map<int32_t, KytDbRow*> model;
    std::vector<char> rows(4096);
    auto rowOf = [&](size_t i) { return reinterpret_cast<KytDbRow*>(&rows[i]); };
    std::vector<int32_t> ids;
    for (int32_t i = -40; i < 40; ++i)
        ids.push_back(i * 64);
    for (int32_t i = 1; i < 300; ++i)
        ids.push_back(i * 7919 % 1000);
    ids.push_back(INT32_MIN);
    ids.push_back(INT32_MAX);
    uint32_t step = 1;
    for (size_t round = 0; round < 3; ++round) {
        for (size_t i = 0; i < ids.size(); ++i) {
            const bool fresh = model.emplace(ids[i], rowOf(i)).second;
            ASSERT_EQ(cache.Insert(ids[i], rowOf(i)), fresh) << ids[i];
        }
        for (size_t i = 0; i < ids.size(); i += 2 + round) {
            step = step * 1103515245u + 12345u;
            const int32_t id = ids[(i + step % 7) % ids.size()];
            cache.Erase(id);
            model.erase(id);
            cache.Erase(id);  // a second time: nothing
        }
        ASSERT_EQ(cache.Size(), model.size());
        for (int32_t id : ids) {
            const auto it = model.find(id);
            ASSERT_EQ(cache.Find(id), it == model.end() ? nullptr : it->second) << id;
        }
        EXPECT_EQ(cache.Find(12345), nullptr);
    }
    for (const auto& [id, row] : model)
        cache.Erase(id);
    EXPECT_EQ(cache.Size(), 0u);
    for (int32_t id : ids)
        EXPECT_EQ(cache.Find(id), nullptr);
}

// A table of another class: a tree row built on it is refused.
struct OtherRow : KytDbRow {
    OtherRow(KytDbTable* t, int32_t id) : KytDbRow(t, id) {}
};
class OtherTable : public TKytDbTable<OtherRow> {
public:
    explicit OtherTable(KytDb* db) : TKytDbTable<OtherRow>(db, "Arbre", "id") {}
};

TEST_F(RowFamily, RowOnAnotherTableClassIsABadCast)
{
    OtherTable other(&*db);
    EXPECT_THROW(PlxDbTree(&other, 1), std::bad_cast);
    EXPECT_EQ(other.CachedRow(1), nullptr);
}

class ThrowingSink : public KytDbCallback {
public:
    bool OnRow(int32_t, char**, char**) override
    {
        ++rows;
        throw std::runtime_error("sink failed");
    }
    int rows = 0;
};

TEST_F(RowFamily, ExceptionInASinkAbortsTheQuery)
{
    ThrowingSink sink;
    try {
        db->Query(&sink, "SELECT * FROM %s;", "Arbre");
        FAIL() << "no exception";
    } catch (const KytDbException& e) {
        EXPECT_EQ(e.Code(), SQLITE_ABORT);
        EXPECT_NE(std::string(e.what()).find("sink failed"), std::string::npos);
    }
    EXPECT_EQ(sink.rows, 1);
    EXPECT_TRUE(db->TableExists("Arbre"));
    EXPECT_FALSE(db->TableExists("Nowhere"));
    EXPECT_FALSE(db->TableExists("Arbre\"; DROP TABLE Arbre; --"));
    EXPECT_TRUE(db->TableExists("Arbre"));
}

TEST_F(RowFamily, ScriptFailingAtItsSecondStatementLeavesNothing)
{
    const char* scripts[] = {
        "INSERT INTO Module (nom_interne) VALUES ('a'); INSERT INTO Nowhere VALUES (1);",
        "BEGIN TRANSACTION; INSERT INTO Module (nom_interne) VALUES ('b'); INSERT INTO Nowhere VALUES (1); COMMIT;",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        EXPECT_THROW(db->Execute(script), KytDbException);
        EXPECT_FALSE(db->InTransaction());
        EXPECT_EQ(Shell("SELECT count(*) FROM Module"), "0\n");
        // Another process can write: no lock is left behind.
        EXPECT_EQ(Sqlite3Shell(lib, "INSERT INTO Module (nom_interne) VALUES ('x'); DELETE FROM Module;").status, 0);
    }
    // Inside a caller's transaction the script's own work goes, the caller's stays.
    db->BeginTransaction();
    db->Execute("INSERT INTO Module (nom_interne) VALUES ('kept');");
    EXPECT_THROW(db->Execute("INSERT INTO Module (nom_interne) VALUES ('c'); SELECT * FROM Nowhere;"), KytDbException);
    EXPECT_TRUE(db->InTransaction());
    db->CommitTransaction();
    EXPECT_EQ(Shell("SELECT group_concat(nom_interne) FROM Module"), "kept\n");
}

TEST_F(RowFamily, TransactionGuardRollsBackWhenAnExceptionLeaves)
{
    try {
        KytDbTransaction t(*db);
        Folder("A");
        Folder("B");
        throw std::runtime_error("user cancelled");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Shell("SELECT count(*) FROM Arbre WHERE parent = 1"), "4\n");
    {
        KytDbTransaction t(*db);
        Folder("C");
        t.Commit();
    }
    EXPECT_EQ(Shell("SELECT count(*) FROM Arbre WHERE parent = 1"), "5\n");
}

TEST_F(RowFamily, TableDeathIsAnnounced)
{
    db.reset();
    EXPECT_EQ(recorder.log, std::vector<std::string>{"died"});
}

}  // namespace
