// The document interface's command table, saves and save questions, over a
// copy of the factory library; rows are read back with plain SQL.
#include "database/kyt_db.h"
#include "database/plx_db_module.h"
#include "database/plx_db_preset.h"
#include "app/player.h"
#include "app/plx_window_commands.h"
#include "app/synth_document_ui.h"
#include "synth/synth.h"
#include "tests/support/run_command.h"
#include "tests/document/saving_fixture.h"
#include "tests/document/dialog_environment.h"
#include "tests/app/dialog_user.h"
#include "preferences/plx_registry.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// Splits a command code high byte first, so a failed expectation prints letters instead of a
// number: 0x73617665 gives "save". Each cast to char keeps the low eight bits of the shifted
// value.
std::string FourChars(unsigned code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// The tests share one pattern: queue the user's replies in ui.saveAs or ui.answers, run a command
// or save through ui, compare ui.TakeLog() with the dialogs that should have come up, then read
// the stored rows with Query. TakeLog also empties the log, so a call whose result is dropped
// clears away the entries of the preparation.
class SavingTest : public SavingFixture {
protected:
    // The rows of a query, columns joined by '|'.
    std::vector<std::string> Query(const std::string& sql)
    {
        std::vector<std::string> rows;
        sqlite3_stmt* statement = nullptr;
        // EXPECT, since gtest's ASSERT macros can't be used in a function that returns a value.
        // After a failed prepare the statement stays null: the loop is skipped, finalizing null
        // does nothing, and the caller gets no rows.
        EXPECT_EQ(sqlite3_prepare_v2(db->Handle(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // Numbers arrive as decimal text, so three integer columns read as "-1|0|200". A
                // null pointer is an SQL NULL and is spelled out, which keeps an unset column
                // apart from an empty string. The text is copied into row at once because SQLite's
                // pointer doesn't outlive the next step.
                const auto* text = sqlite3_column_text(statement, i);
                row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        return rows;
    }
    // Expects the code to be a known one, so a code the document must refuse is tested by calling
    // GetDocumentCommandStatus directly.
    bool Enabled(unsigned code)
    {
        std::string text;
        bool enabled = false;
        EXPECT_TRUE(ui.GetDocumentCommandStatus(code, text, enabled));
        return enabled;
    }
    std::string Text(unsigned code)
    {
        std::string text;
        bool enabled = false;
        ui.GetDocumentCommandStatus(code, text, enabled);
        return text;
    }
    // Stores the untitled document as an instrument under name.
    void StoreInstrument(const std::string& name)
    {
        // A reply is {accepted, name}. An empty name takes the one the dialog proposes, and
        // {false, ""} is a cancel.
        ui.saveAs.push_back({true, name});
        // A fatal failure here leaves this helper only; the calling test runs on.
        ASSERT_TRUE(ui.SaveInstrumentAs());
        ui.TakeLog();
    }
};

TEST_F(SavingTest, TheCommandTableFollowsTheDocument)
{
    struct Row {
        unsigned code;
        bool untitled, stored;   // enabled on the untitled document, then once stored with a preset
    };
    // The same table is read twice, before and after StoreInstrument. Save, for example, goes from
    // enabled to disabled because the stored instrument has no unsaved changes left.
    const Row rows[] = {
        {kCorvCmdSave, true, false},          {kCorvCmdSaveAs, true, true},
        {kCorvCmdSavePreset, false, false},   {kCorvCmdSavePresetAs, true, true},
        {kCorvCmdSaveMidiLinks, false, false}, {kCorvCmdSaveMidiLinksAs, true, true},
        {kCorvCmdSavePerformance, false, true}, {kCorvCmdSavePerformanceAs, false, true},
        {kCorvCmdEditMidiLinks, true, true},  {kCorvCmdLocate, false, true},
        {kCorvCmdPreferences, true, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Enabled(r.code), r.untitled) << FourChars(r.code);
    EXPECT_EQ(Text(kCorvCmdSave), "&Save Instrument");
    EXPECT_EQ(Text(kCorvCmdSaveAs), "Save Instrument &As...");
    StoreInstrument("Stored");
    for (const Row& r : rows)
        EXPECT_EQ(Enabled(r.code), r.stored) << FourChars(r.code);
    std::string unknown;
    // Starts as true so that a refused code is judged by the return value; both the status call
    // and the command call must report the code as not theirs.
    bool enabled = true;
    EXPECT_FALSE(ui.GetDocumentCommandStatus(FourCC("abcd"), unknown, enabled));
    EXPECT_FALSE(ui.ProcessDocumentCommand(FourCC("abcd")));

    // A sub-patch on the bench: its texts, no performance; the builder: no presets.
    ui.subPatch = true;
    EXPECT_EQ(Text(kCorvCmdSave), "&Save Sub-patch");
    EXPECT_EQ(Text(kCorvCmdSaveAs), "Save Sub-patch &As...");
    // The instrument row is still there and enabled this command a moment ago, so the sub-patch on
    // the bench is what turns it off.
    EXPECT_FALSE(Enabled(kCorvCmdSavePerformance));
    doc->SetMode(0);
    // Both parts are made dirty first, so that the disabled commands below are due to mode 0 and
    // not to there being nothing to save.
    doc->SetPresetDirty(true);
    doc->SetMidiLinksDirty(true);
    for (unsigned code : {kCorvCmdSavePreset, kCorvCmdSavePresetAs, kCorvCmdSaveMidiLinks, kCorvCmdSaveMidiLinksAs})
        EXPECT_FALSE(Enabled(code)) << FourChars(code);

    EXPECT_TRUE(ui.ProcessDocumentCommand(kCorvCmdLocate));
    // Must be fatal: the next line reads the first element. Locate doesn't touch the tree itself
    // but submits a command that carries the node to reveal.
    ASSERT_EQ(ui.submitted.size(), 1u);
    auto* reveal = dynamic_cast<PlxRevealTreeRow*>(ui.submitted[0].get());
    ASSERT_NE(reveal, nullptr);
    // The id is that of the tree node, not of the patch row the node points to.
    EXPECT_EQ(reveal->nodeId, doc->GetInstrumentSource()->id);
    EXPECT_TRUE(ui.ProcessDocumentCommand(kCorvCmdPreferences));
    EXPECT_TRUE(ui.ProcessDocumentCommand(kCorvCmdEditMidiLinks));
    EXPECT_EQ(ui.TakeLog(), (std::vector<std::string>{"preferences", "links dialog"}));
}

// 'svas' proposes "untitled instrument" in the patch root, unique there; a
// cancel stores nothing and changes no flag; the stored row holds the
// written text byte for byte and its links match its includes.
TEST_F(SavingTest, SaveInstrumentAsProposesAUniqueNameAndStoresTheWrittenText)
{
    // A cancelled dialog still counts as a handled command, so ProcessDocumentCommand returns
    // true; SaveInstrumentAs called directly would return false.
    ui.saveAs.push_back({false, ""});
    EXPECT_TRUE(ui.ProcessDocumentCommand(kCorvCmdSaveAs));
    // A Save As entry in the log reads: parent folder, node type, dialog title, proposed name. The
    // node types met in these tests are 7 for instruments, 9 for presets, 10 for sub-patches, 12
    // for MIDI links and 16 for performances.
    EXPECT_EQ(ui.TakeLog(), (std::vector<std::string>{"save as Instruments|7|Save Instrument As|untitled instrument"}));
    EXPECT_TRUE(doc->IsInstrumentDirty());
    EXPECT_FALSE(doc->GetInstrumentData());

    // Makes the written text include the "Soft Gain" sub-patch, so that there is a link to check.
    // No reply is queued for the save that follows, and it goes through under the proposed name.
    ui.include = true;
    EXPECT_TRUE(ui.SaveInstrumentAs());
    ui.TakeLog();
    EXPECT_FALSE(doc->IsInstrumentDirty());
    EXPECT_TRUE(doc->RebuildPending());
    std::string name;
    doc->GetInstrumentName(name);
    EXPECT_EQ(name, "untitled instrument");
    // The join needs the type as well as the item: item holds an id from whichever table the type
    // selects, so a preset and a patch may carry the same number.
    const auto rows = Query("select p.source, p.subpatch, a.nom, a.type from Patch p join Arbre a on a.item = p.id_patch "
                            "and a.type = 7 where a.nom = 'untitled instrument'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], ui.written + "|NULL|untitled instrument|7") << "an instrument's flag is unset";
    // In PatchLink, id_patch is the patch that includes and id_subpatch the one included. Both
    // lead back to tree names, and exactly one link is expected for the one include.
    EXPECT_EQ(Query("select s.nom from PatchLink l join Arbre s on s.item = l.id_subpatch and s.type = 10 "
                    "join Arbre i on i.item = l.id_patch and i.type = 7 where i.nom = 'untitled instrument'"),
              std::vector<std::string>{"Soft Gain"});

    // The next untitled document gets the unique form.
    ui.include = false;
    OpenUntitled();
    // Without a row the document counts as never stored. With one, Save As would propose the
    // stored name with " copy" instead of a fresh untitled name.
    doc->SetInstrumentRow({}, {});
    // A cancel is enough here, as just the proposed name is checked: "untitled instrument" is
    // taken in this folder, so the number 2 is added.
    ui.saveAs.push_back({false, ""});
    ui.SaveInstrumentAs();
    EXPECT_EQ(ui.TakeLog(),
              (std::vector<std::string>{"save as Instruments|7|Save Instrument As|untitled instrument 2"}));
}

// A bench that now holds a sub-patch, over a stored instrument: 'save' asks
// for a sub-patch in the sub-patch root with the name and " copy".
TEST_F(SavingTest, SaveOfASubPatchOverAnInstrumentRowSavesAs)
{
    StoreInstrument("Lead");
    ui.subPatch = true;
    // StoreInstrument left the document clean, and Save is for unsaved changes.
    doc->SetInstrumentDirty(true);
    ui.saveAs.push_back({true, ""});
    EXPECT_TRUE(ui.ProcessDocumentCommand(kCorvCmdSave));
    EXPECT_EQ(ui.TakeLog(), (std::vector<std::string>{"save as Sub-patches|10|Save Sub-Patch As|Lead copy"}));
    // A sub-patch row carries the flag T, where an instrument's is NULL, and its input and output
    // counts, here one of each.
    EXPECT_EQ(Query("select p.subpatch, p.nombre_entrees, p.nombre_sorties from Patch p join Arbre a on "
                    "a.item = p.id_patch and a.type = 10 where a.nom = 'Lead copy'"),
              std::vector<std::string>{"T|1|1"});

    // Saved in place: the text and counts are rewritten, no dialog.
    ui.subPatch = false;
    // Gives the document a row of the same kind as the bench again, which is what lets the next
    // save go in place.
    StoreInstrument("Solo");
    // Changes the text after the row was stored. If the text stayed the same, the comparison below
    // would pass even when nothing was rewritten.
    ui.include = true;
    doc->SetInstrumentDirty(true);
    EXPECT_TRUE(ui.ProcessDocumentCommand(kCorvCmdSave));
    EXPECT_TRUE(ui.TakeLog().empty());
    EXPECT_EQ(Query("select p.source from Patch p join Arbre a on a.item = p.id_patch and a.type = 7 where a.nom = 'Solo'"),
              std::vector<std::string>{ui.written});
}

// The parts build on each other: presets and MIDI links need an instrument row, and a performance
// needs a preset row too. A refused save leaves a warning and opens no dialog; the commands still
// return true as handled, while the direct calls return false.
TEST_F(SavingTest, WithoutAnInstrumentRowPartsAreNotSaved)
{
    struct Case {
        unsigned code;
        const char* warning;
    };
    const Case cases[] = {
        {kCorvCmdSavePresetAs, "Can't save preset; you must save the instrument first."},
        {kCorvCmdSaveMidiLinksAs, "Can't save midi links; you must save the instrument first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FourChars(c.code));
        EXPECT_TRUE(ui.ProcessDocumentCommand(c.code));
        EXPECT_EQ(LastWarning(), c.warning);
    }
    EXPECT_FALSE(ui.SavePerformanceAs());
    EXPECT_EQ(LastWarning(), "Can't save performance; you must save the instrument first.");
    // With the instrument stored, the refusal moves on to the next missing part, the preset.
    StoreInstrument("Alone");
    EXPECT_FALSE(ui.SavePerformance());
    EXPECT_EQ(LastWarning(), "Can't save performance; you must save the preset first.");
    EXPECT_TRUE(ui.TakeLog().empty()) << "no dialog came up";
}

// Presets, MIDI links and performances under the stored instrument; a
// performance without links stores -1, the voice count and 200; saved again
// in place it takes the links. An instrument saved as a new item leaves the
// preset and links unlinked and dirty.
TEST_F(SavingTest, PresetsLinksAndPerformancesAreStoredUnderTheInstrument)
{
    // The library is a copy of the factory's and may hold performances of its own, so the count is
    // taken now and compared as a difference at the end.
    const std::vector<std::string> factoryPerformances = Query("select count(*) from Performance");
    ASSERT_EQ(factoryPerformances.size(), 1u);
    // The factory's nodes end where the fixture's sub-patch begins.
    const std::vector<std::string> factoryNodes =
        Query("select min(id) - 1 from Arbre where type = 10 and nom = 'Soft Gain'");
    ASSERT_EQ(factoryNodes.size(), 1u);
    StoreInstrument("Keys");
    doc->SetPresetDirty(true);
    ui.saveAs.push_back({true, ""});
    EXPECT_TRUE(ui.ProcessDocumentCommand(kCorvCmdSavePresetAs));
    EXPECT_EQ(ui.TakeLog(), (std::vector<std::string>{"save as Keys|9|Save Preset As|untitled preset"}));
    EXPECT_FALSE(doc->IsPresetDirty());
    std::string preset;
    // Written again after the save, from the same state, to be compared with the text in the row.
    ASSERT_TRUE(doc->WritePresetText(preset, 1, false));
    EXPECT_EQ(Query("select r.source from Preset r join Arbre a on a.item = r.id_preset and a.type = 9 "
                    "where a.nom = 'untitled preset'"),
              std::vector<std::string>{preset});

    ui.saveAs.push_back({true, ""});
    EXPECT_TRUE(ui.ProcessDocumentCommand(kCorvCmdSavePerformanceAs));
    EXPECT_EQ(ui.TakeLog(),
              (std::vector<std::string>{"save as Performances|16|Save Performance As|untitled performance"}));
    EXPECT_EQ(Query("select id_midilink, polyphony, pitch_wheel_range from Performance p join Arbre a on "
                    "a.item = p.id_performance and a.type = 16 where a.nom = 'untitled performance'"),
              std::vector<std::string>{"-1|0|200"}) << "no polyphonic source: no voice count";
    EXPECT_FALSE(app->IsPerformanceDirty());

    // The typed name wins over the proposal: the log shows "untitled midi links", the row is
    // called "Map".
    ui.saveAs.push_back({true, "Map"});
    EXPECT_TRUE(ui.ProcessDocumentCommand(kCorvCmdSaveMidiLinksAs));
    EXPECT_EQ(ui.TakeLog(), (std::vector<std::string>{"save as Keys|12|Save Midi Links As|untitled midi links"}));
    // The performance was clean after its first save. Now that the links have a row, saving in
    // place replaces the -1 by that row's id.
    app->SetPerformanceDirty(true);
    EXPECT_TRUE(ui.ProcessDocumentCommand(kCorvCmdSavePerformance));
    EXPECT_TRUE(ui.TakeLog().empty());
    EXPECT_EQ(Query("select p.id_midilink from Performance p join Arbre a on a.item = p.id_performance and "
                    "a.type = 16 where a.nom = 'untitled performance'"),
              Query("select m.id_midilink from MidiLink m join Arbre a on a.item = m.id_midilink and a.type = 12 "
                    "where a.nom = 'Map'"));
    EXPECT_FALSE(app->IsPerformanceDirty());
    // One more than at the start, not two: the second save rewrote the row and added none.
    EXPECT_EQ(Query("select count(*) from Performance"),
              std::vector<std::string>{std::to_string(std::stoi(factoryPerformances.front()) + 1)})
        << "the factory's and the one saved";

    // The nodes as the sqlite3 shell reads them; a second process writes
    // afterwards and the file checks whole.
    int status = -1;
    // The path and the SQL are each wrapped in single quotes for the shell, so the SQL passed this
    // way holds no quoted strings and selects by numeric type and id.
    const std::string shell = "sqlite3 '" + lib + "' ";
    const std::string nodes = testsupport::RunCommand(
        shell + "'select a.nom, a.type, p.nom from Arbre a join Arbre p on p.id = a.parent where a.type in "
                "(7,9,10,12,16) and a.id > " + factoryNodes.front() + " order by a.id'",
        &status);
    EXPECT_EQ(status, 0);
    // Ordered by id, the nodes appear as they were created. The preset and the links sit under
    // their instrument, while the performance has a root of its own.
    EXPECT_EQ(nodes, "Soft Gain|10|Sub-patches\nKeys|7|Instruments\nuntitled preset|9|Keys\n"
                     "untitled performance|16|Performances\nMap|12|Keys\n");
    // The update changes no value but needs the write lock, so it would fail if the document's
    // connection still held a transaction open. It prints nothing; the "ok" comes from the
    // integrity check.
    EXPECT_EQ(testsupport::RunCommand(shell + "'update Arbre set ouvert = ouvert; pragma integrity_check'", &status),
              "ok\n");
    EXPECT_EQ(status, 0);

    // Save As of the instrument unlinks both; 'SvPr' then offers a Save As under the new one.
    ui.saveAs.push_back({true, ""});
    ASSERT_TRUE(ui.SaveInstrumentAs());
    EXPECT_EQ(ui.TakeLog(), (std::vector<std::string>{"save as Instruments|7|Save Instrument As|Keys copy"}));
    // The stored preset and links belong to "Keys". The new instrument has neither, so the
    // document lets go of both rows and marks the contents as unsaved.
    EXPECT_FALSE(doc->GetPresetData());
    EXPECT_FALSE(doc->GetMidiLinksData());
    EXPECT_TRUE(doc->IsPresetDirty());
    EXPECT_TRUE(doc->IsMidiLinksDirty());
    ui.saveAs.push_back({false, ""});
    // Without a preset row there is nothing to save in place, so the plain save turns into a Save
    // As.
    EXPECT_TRUE(ui.ProcessDocumentCommand(kCorvCmdSavePreset));
    EXPECT_EQ(ui.TakeLog(), (std::vector<std::string>{"save as Keys copy|9|Save Preset As|untitled preset"}));
}

// A module preset goes under its type's Module node, else under the
// sub-patch that defines the type, and leaves the instrument preset alone;
// a type with neither warns and stores nothing.
TEST_F(SavingTest, AModulePresetIsStoredUnderItsType)
{
    StoreInstrument("Pad");
    db->moduleTable->CreateModule(db->treeTable->GetModuleRoot()->id, "Volume", "volume", "Mixers", true);
    doc->SetPresetDirty(true);
    // The same module serves all the cases; the type name passed with the command is what selects
    // the folder.
    const int amp = doc->GetSynth()->FindModuleByPath({"amp"})->index;
    struct Case {
        const char* type;
        const char* folder;   // "" when none
    };
    // The first element names Case so that the list's type can be deduced; the others convert to
    // it. "volume" has the Module node made above, "soft_gain" has a sub-patch and no such node,
    // and the last has neither.
    for (const Case c : {Case{"volume", "Volume"}, {"soft_gain", "Soft Gain"}, {"nothing_here", ""}}) {
        SCOPED_TRACE(c.type);
        const size_t before = Query("select id_preset from Preset").size();
        PlxSaveModulePresetCmd command(amp, c.type);
        // Returns true even when nothing is stored: the command was recognised, and the warning
        // tells the user the rest.
        EXPECT_TRUE(ui.HandleDocumentCustomCommand(&command));
        if (*c.folder) {
            EXPECT_EQ(ui.TakeLog(), (std::vector<std::string>{std::string("save as ") + c.folder +
                                                               "|9|Save Preset As|untitled preset"}));
            EXPECT_EQ(Query("select count(*) from Preset").back(), std::to_string(before + 1));
        } else {
            EXPECT_TRUE(ui.TakeLog().empty());
            EXPECT_EQ(LastWarning(), "Can't save preset: no library item for this module type.");
            EXPECT_EQ(Query("select id_preset from Preset").size(), before);
        }
        // The module preset must not become the document's own preset, or a later Save would
        // overwrite it with the whole instrument's.
        EXPECT_FALSE(doc->GetPresetData());
        EXPECT_TRUE(doc->IsPresetDirty()) << "the instrument preset's changes are still unsaved";
    }
    // Both presets kept the plain name, without a number, because names need to be unique within
    // one parent only.
    EXPECT_EQ(Query("select p.nom from Arbre a join Arbre p on p.id = a.parent where a.type = 9 and a.nom = "
                    "'untitled preset' order by p.nom"),
              (std::vector<std::string>{"Soft Gain", "Volume"}));
    // A command of another type is reported as not handled.
    PlxSwitchModeCmd other;
    EXPECT_FALSE(ui.HandleDocumentCustomCommand(&other));
}

TEST_F(SavingTest, AMissingSubPatchIsNamedInAWarning)
{
    StoreInstrument("Uses");
    const auto gain = Query("select item from Arbre where type = 10 and nom = 'Soft Gain'");
    ASSERT_EQ(gain.size(), 1u);
    // Done after the instrument is stored, so the save below goes in place and meets an include
    // whose patch row is gone.
    db->patchTable->DeleteRow(std::stoi(gain[0]));
    ui.include = true;
    doc->SetInstrumentDirty(true);
    const size_t before = Warnings();
    // The missing sub-patch doesn't stop the save: it succeeds with one warning.
    EXPECT_TRUE(ui.SaveInstrument());
    EXPECT_EQ(Warnings(), before + 1);
    // The search is case-sensitive: the warning has the include's name in lower case with a space,
    // not the library's "Soft Gain".
    EXPECT_NE(LastWarning().find("soft gain"), std::string::npos) << LastWarning();
}

// The close questions, each a table row: the answers given, the questions
// asked and whether the close goes on.
TEST_F(SavingTest, CloseQuestions)
{
    StoreInstrument("Organ");
    ui.saveAs.push_back({true, ""});
    doc->SetPresetDirty(true);
    // Gives the preset a row while the links stay without one. That is why answering "save" for
    // the preset logs no dialog in the table below, but for the links brings up a Save As.
    ASSERT_TRUE(ui.SavePresetAs(1, ""));
    ui.TakeLog();
    struct Case {
        const char* name;
        bool exitDirty, instrument, preset, links;   // dirty flags before the close
        std::vector<int> answers;
        std::vector<std::string> asked;
        bool proceeds;
    };
    // Answers are 1 for save, 2 for don't save and 3 for cancel. The sync comes first even when
    // nothing is asked; then instrument, preset and links are asked about in that order if dirty,
    // and the first cancel ends the round.
    const std::vector<Case> cases = {
        {"Exit_Dirty off asks nothing", false, true, true, true, {}, {"sync"}, true},
        {"all three, don't save", true, true, true, true, {2, 2, 2},
         {"sync", "ask Instrument|Organ", "ask Preset|untitled preset", "ask Midi Link|untitled midi links"}, true},
        {"cancel stops the questions", true, true, true, true, {3}, {"sync", "ask Instrument|Organ"}, false},
        {"cancel at the preset", true, false, true, true, {3}, {"sync", "ask Preset|untitled preset"}, false},
        {"saved preset, links cancelled", true, false, true, true, {1, 3},
         {"sync", "ask Preset|untitled preset", "ask Midi Link|untitled midi links"}, false},
        {"links to be saved, their Save As cancelled", true, false, false, true, {1},
         {"sync", "ask Midi Link|untitled midi links", "save as Organ|12|Save Midi Links As|untitled midi links"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.exitDirty = c.exitDirty;
        // Set afresh for each case, since an earlier one may have saved a part and cleared its
        // flag.
        doc->SetInstrumentDirty(c.instrument);
        doc->SetPresetDirty(c.preset);
        doc->SetMidiLinksDirty(c.links);
        ui.answers.assign(c.answers.begin(), c.answers.end());
        // Just the last case uses this cancel. In the others it stays in the queue and is cleared
        // below, so that it can't answer a later dialog.
        ui.saveAs.push_back({false, ""});
        EXPECT_EQ(ui.QuerySaveChanges(), c.proceeds);
        EXPECT_EQ(ui.TakeLog(), c.asked);
        ui.saveAs.clear();
    }
    // The cancelled Save As of a "save" answer keeps the instrument dirty.
    EXPECT_TRUE(doc->IsMidiLinksDirty());
}

// A never-stored instrument answered "save" whose Save As is cancelled: the
// close stops and the instrument stays dirty.
TEST_F(SavingTest, ACancelledSaveAsKeepsTheDocumentOpenAndDirty)
{
    // The question calls the document "untitled", while the Save As that follows proposes
    // "untitled instrument".
    ui.answers = {1};
    ui.saveAs.push_back({false, ""});
    EXPECT_FALSE(ui.QuerySaveChanges());
    EXPECT_EQ(ui.TakeLog(), (std::vector<std::string>{"sync", "ask Instrument|untitled",
                                                      "save as Instruments|7|Save Instrument As|untitled instrument"}));
    EXPECT_TRUE(doc->IsInstrumentDirty());
    EXPECT_FALSE(doc->GetInstrumentData());
}

// A preset row deleted behind the document's back (by another process): the
// library sync marks the preset dirty and the close asks about it.
TEST_F(SavingTest, APresetDeletedInTheLibraryIsAskedAbout)
{
    StoreInstrument("Bass");
    doc->SetPresetDirty(true);
    ui.saveAs.push_back({true, "Deep"});
    ASSERT_TRUE(ui.SavePresetAs(1, ""));
    ui.TakeLog();
    // Fatal, because the test proves something only if the preset is clean here: the later
    // question must then come from the sync.
    ASSERT_FALSE(doc->IsPresetDirty());
    const std::string id = std::to_string(doc->GetPresetData()->id);
    int status = -1;
    // Deleting through another process gives the document no notice. QuerySaveChanges therefore
    // has to sync before it looks at the dirty flags.
    testsupport::RunCommand("sqlite3 '" + lib + "' 'delete from Preset where id_preset = " + id + "'", &status);
    ASSERT_EQ(status, 0);
    // "Don't save" lets the close go on although the preset's row is gone; the question still
    // knows its name.
    ui.answers = {2};
    EXPECT_TRUE(ui.QuerySaveChanges());
    EXPECT_EQ(ui.TakeLog(), (std::vector<std::string>{"sync", "ask Preset|Deep"}));
}

TEST_F(SavingTest, LoadQuestions)
{
    StoreInstrument("Flute");
    struct Case {
        const char* name;
        int request;
        bool loadDirty, presetDirty;
        int mode;
        std::vector<int> answers;
        std::vector<std::string> log;
        bool answer;
    };
    // A load in mode 0 first switches to the player, logged as "toggle", and then asks, so a
    // cancel comes after the switch. The preset has no row here, so answering 1 leads to a Save
    // As, and cancelling that stops the load.
    const std::vector<Case> cases = {
        {"request 2 never asks but goes to the player", 2, true, true, 0, {}, {"toggle"}, true},
        {"clean preset in the player", 1, true, false, 1, {}, {}, true},
        {"Load_Dirty off", 1, false, true, 0, {}, {"toggle"}, true},
        {"asked in the player, cancel", 1, true, true, 0, {3}, {"toggle", "ask Preset|untitled preset"}, false},
        {"don't save", 1, true, true, 1, {2}, {"ask Preset|untitled preset"}, true},
        {"save, cancelled Save As", 1, true, true, 1, {1},
         {"ask Preset|untitled preset", "save as Flute|9|Save Preset As|untitled preset"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.loadDirty = c.loadDirty;
        doc->SetPresetDirty(c.presetDirty);
        // Set on every pass, as a case that toggles may leave the document in another mode than
        // the next one needs.
        doc->SetMode(c.mode);
        ui.answers.assign(c.answers.begin(), c.answers.end());
        // Replaces the queue with a single cancel, dropping one that an earlier case didn't use.
        ui.saveAs.assign(1, {false, ""});
        EXPECT_EQ(ui.ConfirmLoadPreset(c.request), c.answer);
        EXPECT_EQ(ui.TakeLog(), c.log);
    }
    doc->SetMode(1);
    doc->SetMidiLinksDirty(true);
    ui.loadDirty = true;
    // The flag isn't set again between the passes: "don't save" lets the load proceed but leaves
    // the links dirty, so the second pass is asked too.
    for (const auto& [answer, result] : std::vector<std::pair<int, bool>>{{2, true}, {3, false}}) {
        ui.answers = {answer};
        EXPECT_EQ(ui.ConfirmLoadMidiLinks(), result);
        EXPECT_EQ(ui.TakeLog(), std::vector<std::string>{"ask MidiLinks|untitled midi links"});
    }
    doc->SetMidiLinksDirty(false);
    EXPECT_TRUE(ui.ConfirmLoadMidiLinks());
    EXPECT_TRUE(ui.TakeLog().empty());
}

// The real Save As dialog over the shipped NIB, answered by a scripted user,
// and the "Exit_Dirty" key through the application's preference keys.
class RealDialogsTest : public SavingTest {
protected:
    void SetUp() override
    {
        // Before the fixture, so that the resources, registry and virtual clock are in place when
        // the document is made. TearDown runs in the opposite order, as the document must be gone
        // before the registry is.
        dialogs.Start();
        SavingTest::SetUp();
        // Sends Save As to the real dialog; the save questions are still answered from ui.answers
        // and logged.
        ui.realDialogs = true;
    }
    void TearDown() override
    {
        SavingTest::TearDown();
        dialogs.Stop();
    }
    DialogEnvironment dialogs;
};

TEST_F(RealDialogsTest, TheSaveAsDialogProposesTheNameAndStoresWhatItAccepts)
{
    std::vector<std::string> seen;
    DialogUser user;
    // The first step reads the title and the proposed name from control 3003 and types over it,
    // the second accepts with 3001. The lambda holds seen by reference, so seen is declared before
    // user and outlives it.
    user.Start({[&](WindowRef w) {
                    seen.push_back(DialogUser::WindowTitle(w) + "|" + DialogUser::Text(w, 3003));
                    DialogUser::Type("Brass");
                },
                [&](WindowRef w) { DialogUser::Click(w, 3001); }});
    EXPECT_TRUE(ui.ProcessDocumentCommand(kCorvCmdSaveAs));
    EXPECT_EQ(seen, std::vector<std::string>{"Save Instrument As|untitled instrument"});
    EXPECT_EQ(Query("select p.source from Patch p join Arbre a on a.item = p.id_patch and a.type = 7 where a.nom = "
                    "'Brass'"),
              std::vector<std::string>{ui.written});

    // Cancel stores nothing and keeps the flags.
    doc->SetInstrumentDirty(true);
    user.Start({[&](WindowRef w) { DialogUser::Click(w, 3004); }});
    EXPECT_FALSE(ui.SaveInstrumentAs());
    EXPECT_TRUE(doc->IsInstrumentDirty());
    // The pattern also catches "Brass copy", the name a Save As of the stored "Brass" would
    // propose.
    EXPECT_EQ(Query("select count(*) from Arbre where nom like 'Brass%'"), std::vector<std::string>{"1"});

    // "Exit_Dirty" off: the close asks nothing.
    ui.TakeLog();
    // The instrument is still dirty from the cancelled dialog, so the missing question is due to
    // this key alone. Turned on again below, the same state does ask.
    ASSERT_TRUE(PlxRegistry::SetExitDirty(false));
    EXPECT_TRUE(ui.QuerySaveChanges());
    EXPECT_EQ(ui.TakeLog(), std::vector<std::string>{"sync"});
    ASSERT_TRUE(PlxRegistry::SetExitDirty(true));
    ui.answers = {3};
    EXPECT_FALSE(ui.QuerySaveChanges());
    EXPECT_EQ(ui.TakeLog(), (std::vector<std::string>{"sync", "ask Instrument|Brass"}));
}

}  // namespace
