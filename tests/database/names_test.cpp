// Renaming and upgrading as the shell cannot see them: the messages a rename
// sends and their fields, the one UPDATE of both name columns, and an
// up-to-date library that the upgrade only reads.
#include <gtest/gtest.h>

#include "platform/standard_alert.h"
#include "tests/database/library_fixture.h"

namespace {

// Logs tree messages in the order they arrive and keeps a copy of the rename message, so that a
// test can read its fields after Rename has returned.
class TreeMessages : public KytObserver {
public:
    void Update(KytMsg* msg) override
    {
        if (auto* m = dynamic_cast<TKytRowUpdateMsg<PlxDbTree>*>(msg)) {
            std::string cols;
            for (const auto& c : *m->changedColumns)
                cols += (cols.empty() ? "" : ",") + c;
            log.push_back("update " + cols);
        } else if (auto* r = dynamic_cast<PlxDbRenameMsg*>(msg)) {
            log.push_back("rename");
            rename = *r;
        }
    }
    std::vector<std::string> log;
    std::optional<PlxDbRenameMsg> rename;
};

// The scripted alert service goes in before the upgrade, so what the upgrade shows is recorded,
// and each test starts from an upgraded library. TearDown puts the former service back while
// alerts still exists.
class Names : public testing::Test {
protected:
    void SetUp() override
    {
        previous = SetAlertService(&alerts);
        db.UpgradeSchema();
    }
    void TearDown() override { SetAlertService(previous); }
    ScriptedAlertService alerts;
    AlertService* previous = nullptr;
    PlxDb db{PlxDb::InMemory{}};
};

// Rename changes two places: the tree row and the module line in the patch source. "Filter A" has
// the identifier form filter_a, so that is the word the source starts with here and the one that
// gets replaced.
TEST_F(Names, RenameWritesBothColumnsOnceThenTellsTheObservers)
{
    const auto sub = db.patchTable->CreatePatch(4, "Filter A", "", "", "", "module filter_a(1 in, 1 out)(f)\n", nullptr,
                                                nullptr, true, 1, 1, 0, 0, false);
    const auto node = db.treeTable->GetByTypeAndItem(PlxDbTree::Library, sub->id);
    TreeMessages messages;
    db.treeTable->Attach(&messages);
    StatementCounter counter(db.Handle());
    node->Rename("Filter \xC3\xA9");
    ASSERT_FALSE(counter.statements.empty());
    EXPECT_EQ(counter.statements[0], "UPDATE Arbre SET nom = 'Filter \xC3\xA9', nom_minuscule = 'filter \xC3\xA9' WHERE id = " +
                                         std::to_string(node->id) + ";");
    EXPECT_EQ(messages.log, (std::vector<std::string>{"update nom,nom_minuscule", "rename"}));
    ASSERT_TRUE(messages.rename);
    const PlxDbRenameMsg& m = *messages.rename;
    EXPECT_EQ(m.oldName, "Filter A");
    EXPECT_EQ(m.newName, "Filter \xC3\xA9");
    EXPECT_EQ(m.oldDisplayName, "Filter A");
    EXPECT_EQ(m.newDisplayName, "Filter \xC3\xA9");
    EXPECT_EQ(m.type, PlxDbTree::Library);
    EXPECT_EQ(m.treeId, node->id);
    EXPECT_EQ(m.itemId, sub->id);
    std::string source;
    sub->GetSource(source);
    EXPECT_EQ(source, "module filter_\xC3\xA9(1 in, 1 out)(f)\n");  // only A-Z are lowered in the identifier form
    db.treeTable->Detach(&messages);
}

// A folder has no source, so the single statement is the UPDATE of its name columns, yet observers
// get the same two messages in the same order as for a patch.
TEST_F(Names, RenamingAFolderRewritesNothingButStillTells)
{
    const auto folder = db.treeTable->AddItem("Pads", PlxDbTree::Folder, 0, 2, false, false);
    TreeMessages messages;
    db.treeTable->Attach(&messages);
    StatementCounter counter(db.Handle());
    folder->Rename("Leads");
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(messages.log, (std::vector<std::string>{"update nom,nom_minuscule", "rename"}));
    EXPECT_EQ(messages.rename->type, PlxDbTree::Folder);
    db.treeTable->Detach(&messages);
}

// In the third case the lines are ab, abc, an empty one and xab. The whole-line form changes just
// the first, the line-start form also turns abc into Xc, and neither touches xab. A missing last
// line break is added, but empty input stays empty.
TEST_F(Names, RewritersKeepEveryLineAndEndEachWithALineBreak)
{
    struct Case {
        const char* input;
        const char* whole;   // ReplaceWholeLines("ab", "X")
        const char* starts;  // ReplaceLineStarts("ab", "X")
    } cases[] = {
        {"", "", ""},
        {"ab", "X\n", "X\n"},
        {"ab\nabc\n\nxab", "X\nabc\n\nxab\n", "X\nXc\n\nxab\n"},
        {"\n\n", "\n\n", "\n\n"},
        {"a", "a\n", "a\n"},
    };
    for (const Case& c : cases) {
        // The old content shows that a call replaces out instead of appending to it.
        std::string out = "stale";
        PlxDbTree::ReplaceWholeLines("ab", "X", c.input, out);
        EXPECT_EQ(out, c.whole) << c.input;
        PlxDbTree::ReplaceLineStarts("ab", "X", c.input, out);
        EXPECT_EQ(out, c.starts) << c.input;
    }
}

TEST_F(Names, AnUpToDateLibraryIsOnlyRead)
{
    StatementCounter counter(db.Handle());
    db.UpgradeSchema();
    // Four existence checks, two root lookups, three stored CREATE texts
    // (their keys are rebuilt once) and the version stamp.
    EXPECT_EQ(counter.count, 10);
    for (const auto& s : counter.statements)
        EXPECT_TRUE(s.rfind("SELECT", 0) == 0 || s == "PRAGMA user_version;") << s;
    EXPECT_TRUE(counter.transactions.empty());
    EXPECT_TRUE(alerts.Shown().empty());
}

// A separate library is used because the trigger must be there before the first upgrade. ABORT
// fails each insertion into the tree table; the second alert shows that the first failure does not
// end the upgrade, and the UserConfig table shows that it went on after both.
TEST_F(Names, AFailedRootInsertionWarnsAndTheLaterStepsRun)
{
    PlxDb old{PlxDb::InMemory{}};
    // The top root's children cannot take new names: the root insertions fail.
    old.Execute("CREATE TRIGGER no_roots BEFORE INSERT ON Arbre BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    old.UpgradeSchema();
    std::vector<std::string> texts;
    for (const auto& a : alerts.Shown())
        texts.push_back(a.message);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Data error 1006 was encountered. Please contact Kytmark Systems for assistance.",
                         "Data error 1007 was encountered. Please contact Kytmark Systems for assistance."}));
    EXPECT_TRUE(old.userConfigTable->Exists());
}

}  // namespace
