// The item tables: statements and messages the shell cannot see (one UPDATE
// and one message per setter, the columns they name), the key of UserConfig,
// the program map, and the patch operations on a library in memory.
#include <gtest/gtest.h>

#include "platform/standard_alert.h"
#include "tests/database/library_fixture.h"

namespace {

// Logs the row messages of one table as short strings; a message for another row type fails all
// three casts and is ignored. Changed columns are joined by commas in the order the message holds
// them, so a setter that writes two columns gives one entry such as "update
// commentaire,date_modification".
template <class T>
class Messages : public KytObserver {
public:
    void Update(KytMsg* msg) override
    {
        if (auto* m = dynamic_cast<TKytRowUpdateMsg<T>*>(msg)) {
            std::string cols;
            for (const auto& c : *m->changedColumns)
                cols += (cols.empty() ? "" : ",") + c;
            log.push_back("update " + cols);
        } else if (dynamic_cast<TKytRowAddMsg<T>*>(msg)) {
            log.push_back("add");
        } else if (dynamic_cast<TKytRowDeleteMsg<T>*>(msg)) {
            log.push_back("delete");
        }
    }
    std::vector<std::string> log;
};

// The in-memory library starts without these four tables, which the plain CREATE statements rely
// on. The one bank row, number 0, is what the program tests look up. The keys are ordinary integer
// keys here; the test of deleted performances runs the upgrade to change that.
class ItemTables : public testing::Test {
protected:
    PlxDb db{PlxDb::InMemory{}};
    void SetUp() override
    {
        db.Execute("BEGIN; CREATE TABLE BanqueMidi (id_banquemidi INTEGER PRIMARY KEY, auteur TEXT, copyright TEXT, "
                   "commentaire TEXT, date_creation DATE, date_modification DATE, num_banque INTEGER NOT NULL);"
                   "INSERT INTO BanqueMidi (num_banque) VALUES (0);"
                   "CREATE TABLE ProgrammeMidi (id_programmemidi INTEGER PRIMARY KEY, id_banque INTEGER NOT NULL, "
                   "id_preset INTEGER NOT NULL, num_programme INTEGER NOT NULL);"
                   "CREATE TABLE Performance (id_performance INTEGER PRIMARY KEY, id_patch INTEGER, id_preset INTEGER, "
                   "id_midilink INTEGER, fx_preset_name TEXT, fx_preset_source TEXT, fx_midi_name TEXT, "
                   "fx_midi_source TEXT, polyphony INTEGER, pitch_wheel_range INTEGER);"
                   "CREATE TABLE UserConfig (id_type INTEGER PRIMARY KEY, id_subtype INTEGER NOT NULL, data TEXT);"
                   "COMMIT;");
    }
};

TEST_F(ItemTables, PerformanceSettersWriteOneColumnAndStampNothing)
{
    auto perf = db.performanceTable->CreatePerformance(1, "Live", -1, 0, 7, "Hall", "fx", "Map", "links", 8, 200, false);
    EXPECT_EQ(perf->id_patch, -1);
    EXPECT_EQ(perf->id_preset, 0);
    Messages<PlxDbPerformance> messages;
    db.performanceTable->Attach(&messages);
    // Observer and counter are attached after the creation, so they see just what the setter does;
    // comparing whole vectors also rules out a second statement or message.
    StatementCounter counter(db.Handle());
    perf->SetPolyphony(16);
    EXPECT_EQ(counter.statements, std::vector<std::string>{"UPDATE Performance SET polyphony = 16 WHERE id_performance = " +
                                                           std::to_string(perf->id) + ";"});
    EXPECT_EQ(messages.log, std::vector<std::string>{"update polyphony"});
    // The copy takes its name from the argument and its other values from perf, among them the -1
    // in id_patch.
    const auto copy = db.performanceTable->CopyPerformance(1, perf, "Live \xC3\xA9");
    EXPECT_EQ(copy->fx_preset_name, "Hall");
    EXPECT_EQ(copy->pitch_wheel_range, 200);
    EXPECT_EQ(copy->id_patch, -1);
    std::string name;
    copy->GetName(name);
    EXPECT_EQ(name, "Live \xC3\xA9");
}

TEST_F(ItemTables, TextSettersStampTheModificationDateInTheSameUpdate)
{
    auto map = db.midiLinkTable->CreateMidiLink(1, "Map", "", "", "", "", nullptr, nullptr, 0, false);
    Messages<PlxDbMidiLink> messages;
    db.midiLinkTable->Attach(&messages);
    struct tm unset;
    EXPECT_FALSE(map->GetModificationDate(unset));
    // The two clock readings bracket the setter, so the check holds even if the second changes
    // while it runs.
    const time_t before = time(nullptr);
    StatementCounter counter(db.Handle());
    map->SetComment("caf\xC3\xA9");
    const time_t after = time(nullptr);
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(messages.log, std::vector<std::string>{"update commentaire,date_modification"});
    struct tm stamped;
    ASSERT_TRUE(map->GetModificationDate(stamped));
    // With -1, mktime works out daylight saving itself; a wrong flag in the struct would shift the
    // result by an hour and out of the bracket.
    stamped.tm_isdst = -1;
    const time_t when = mktime(&stamped);
    EXPECT_GE(when, before);
    EXPECT_LE(when, after);
}

// The type alone is the primary key, while GetEntry compares the subtype too: with (3, 2) stored,
// asking for (3, 1) finds nothing, yet adding (3, 1) breaks the key. While entry is held, the
// lookup gives back the same object.
TEST_F(ItemTables, UserConfigKeyIsTheType)
{
    const auto entry = db.userConfigTable->AddEntry(3, 2, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(entry->id, 3);
    EXPECT_EQ(entry->id_type, 3);
    EXPECT_FALSE(db.userConfigTable->GetEntry(3, 1));
    EXPECT_EQ(db.userConfigTable->GetEntry(3, 2).get(), entry.get());
    try {
        db.userConfigTable->AddEntry(3, 1, "x");
        FAIL() << "added";
    } catch (const KytDbException& e) {
        EXPECT_EQ(e.PrimaryCode(), SQLITE_CONSTRAINT);
    }
    Messages<PlxDbUserConfig> messages;
    db.userConfigTable->Attach(&messages);
    entry->SetData("new");
    EXPECT_EQ(messages.log, std::vector<std::string>{"update data"});
}

TEST_F(ItemTables, ProgramMap)
{
    const auto bank = db.midiBankTable->GetByNumber(0);
    ASSERT_TRUE(bank);
    EXPECT_FALSE(db.midiBankTable->GetByNumber(1));
    // The arguments are bank, preset and program number. Presets 40 and 41 share number 5, which
    // the table allows, so the query by number gives two rows.
    db.midiProgramTable->AddProgram(bank->id, 40, 5);
    db.midiProgramTable->AddProgram(bank->id, 41, 5);
    db.midiProgramTable->AddProgram(bank->id, 42, 0);
    PlxDbMidiProgramTable::RowList list;
    StatementCounter counter(db.Handle());
    db.midiProgramTable->GetByBankAndNumber(bank->id, 5, list);
    EXPECT_EQ(counter.statements[0], "SELECT * FROM ProgrammeMidi WHERE id_banque = " + std::to_string(bank->id) +
                                         " AND num_programme = 5;");
    EXPECT_EQ(list.size(), 2u);
    Messages<PlxDbMidiProgram> messages;
    db.midiProgramTable->Attach(&messages);
    db.midiProgramTable->DeleteByPreset(40);
    EXPECT_TRUE(messages.log.empty());
    // Of the three entries, those of presets 41 and 42 are left. The list held two rows before
    // this call, so a size of 2 also shows that it is refilled and not added to.
    db.midiProgramTable->GetByBank(bank->id, list);
    EXPECT_EQ(list.size(), 2u);
}

// The quote in the internal name tests the escaping: vco'2 is written as 'vco''2'. The lookup is
// case-sensitive, so VCO'2 finds nothing. The name VCO is not part of this INSERT; it is read back
// from the module's tree node.
TEST_F(ItemTables, ModuleByInternalNameIsExact)
{
    Messages<PlxDbModule> messages;
    db.moduleTable->Attach(&messages);
    StatementCounter counter(db.Handle());
    const auto m = db.moduleTable->CreateModule(3, "VCO", "vco'2", "G\xC3\xA9n\xC3\xA9rateurs", false);
    EXPECT_EQ(counter.statements[0], "INSERT INTO Module (categorie, nom_interne) VALUES ('G\xC3\xA9n\xC3\xA9rateurs', 'vco''2');");
    EXPECT_EQ(messages.log, std::vector<std::string>{"add"});
    EXPECT_EQ(db.moduleTable->GetByInternalName("vco'2").get(), m.get());
    EXPECT_FALSE(db.moduleTable->GetByInternalName("VCO'2"));
    EXPECT_EQ(db.treeTable->GetByTypeAndItem(PlxDbTree::Module, m->id)->GetName(), "VCO");
}

// Leading digits compare by value, so 2 comes before 10 and 007 before 8. A name that starts with
// a number comes before one that does not, and equal numbers leave the rest to decide. Each pair
// is tried both ways round, since sorting needs a strict order.
TEST_F(ItemTables, NumericAwareOrder)
{
    const std::pair<const char*, const char*> less[] = {
        {"2 Strings", "10 Brass"}, {"10 Brass", "Bass"}, {"7 Pad", "7 Pad B"}, {"9", "10"}, {"Alpha", "beta"},
        {"10", "Alpha"}, {"007", "8"},
    };
    for (const auto& [a, b] : less) {
        SCOPED_TRACE(std::string(a) + " < " + b);
        EXPECT_TRUE(NumericAwareNameLess(std::string(a), std::string(b)));
        EXPECT_FALSE(NumericAwareNameLess(std::string(b), std::string(a)));
    }
}

TEST_F(ItemTables, PatchLinksGoWithThePatchHoweverItLeaves)
{
    auto sub = db.patchTable->CreatePatch(4, "my filter", "", "", "", "", nullptr, nullptr, true, 1, 1, 0, 0, false);
    auto inst = db.patchTable->CreatePatch(2, "Lead", "", "", "", "#include \"my_filter\"\n", nullptr, nullptr, false,
                                           0, 0, 0, 0, false);
    std::list<std::string> missing;
    // The include uses the identifier form of the name: the patch "my filter" is found as
    // my_filter, which gives the one link row to sub.
    EXPECT_TRUE(inst->UpdateSubPatchLinks(missing));
    PlxDbPatchLinkTable::RowList links;
    db.patchLinkTable->GetBySubPatch(sub->id, links);
    ASSERT_EQ(links.size(), 1u);
    links.clear();
    // Copied out now, because sub is emptied before the last lookup.
    const int32_t subId = sub->id;
    sub->Delete();  // held: the links go at the release
    db.patchLinkTable->GetBySubPatch(subId, links);
    EXPECT_EQ(links.size(), 1u);
    links.clear();
    sub = {};
    db.patchLinkTable->GetBySubPatch(subId, links);
    EXPECT_TRUE(links.empty());
}

}  // namespace

namespace {

// Messages reach observers after the commit of the operation, and never for
// a change that was rolled back; an inner transaction's rollback keeps the
// outer one's work.
TEST_F(ItemTables, MessagesFollowTheCommitAndNeverARollback)
{
    Messages<PlxDbPreset> presets;
    db.presetTable->Attach(&presets);
    // A refused name rolls the preset row back with it: no row, no message.
    const int32_t before = db.presetTable->CountRowsWhereEquals("1", "1");
    // The byte FF cannot occur in UTF-8, which is why this name is refused.
    EXPECT_THROW(db.presetTable->CreatePreset(2, "bad\xFFname", "", "", "", "", nullptr, nullptr, 0, false),
                 KytDbException);
    EXPECT_EQ(db.presetTable->CountRowsWhereEquals("1", "1"), before);
    EXPECT_TRUE(presets.log.empty());

    {
        KytDbTransaction outer(db);
        const auto kept = db.presetTable->CreatePreset(2, "Kept", "", "", "", "", nullptr, nullptr, 0, false);
        {
            // The inner transaction is left without Commit, so its destructor undoes the comment
            // and the second preset. Their messages go too: the log ends with one add, for Kept,
            // and no update.
            KytDbTransaction inner(db);
            kept->SetComment("undone");
            db.presetTable->CreatePreset(2, "Undone", "", "", "", "", nullptr, nullptr, 0, false);
        }  // rolled back
        EXPECT_TRUE(presets.log.empty());  // nothing is told before the commit
        outer.Commit();
    }
    EXPECT_EQ(presets.log, std::vector<std::string>{"add"});
    EXPECT_TRUE(db.treeTable->GetChildByName(2, "Kept"));
    EXPECT_FALSE(db.treeTable->GetChildByName(2, "Undone"));
    db.presetTable->Detach(&presets);
}

// A performance takes its program-change entries along, and its key is never
// given to a later performance.
TEST_F(ItemTables, ADeletedPerformanceLeavesNoProgramAndNoKeyBehind)
{
    // The upgrade can raise alerts, so a scripted service takes them; the former one is put back
    // at once because alerts is a local object.
    ScriptedAlertService alerts;
    AlertService* previous = SetAlertService(&alerts);
    db.UpgradeSchema();  // the keys of the upgrade's tables become AUTOINCREMENT
    SetAlertService(previous);
    // Ids only: a row still held would leave the file at its release.
    const int32_t a = db.performanceTable->CreatePerformance(1, "A", 0, 0, 0, "", "", "", "", 8, 200, false)->id;
    const int32_t last = db.performanceTable->CreatePerformance(1, "B", 0, 0, 0, "", "", "", "", 8, 200, false)->id;
    const int32_t bank = db.midiBankTable->GetByNumber(0)->id;
    db.midiProgramTable->AddProgram(bank, a, 1);
    db.midiProgramTable->AddProgram(bank, last, 2);
    // The id_preset of a program entry holds the performance's id here, so deleting this row must
    // remove program 2 and leave program 1.
    db.performanceTable->DeleteRow(last);
    PlxDbMidiProgramTable::RowList programs;
    db.midiProgramTable->GetByBank(bank, programs);
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs.front()->id_preset, a);
    // The highest key is the one deleted, because a plain integer key would hand it out again:
    // after keys 1 and 2 the next would be 2, while AUTOINCREMENT gives 3.
    EXPECT_GT(db.performanceTable->CreatePerformance(1, "C", 0, 0, 0, "", "", "", "", 8, 200, false)->id, last);
}

}  // namespace
