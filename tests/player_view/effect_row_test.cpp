// The effect row: the six stage types and their layout texts, the
// effect-stage presets in a real library (selector, menu, save, load,
// delete), the stage module presets, and the master chain's state going
// through a real output bus.
#include "player_view/corv_effect_row.h"

#include "modules/lcd_selector_items.h"
#include "document/corv_document.h"
#include "player_view/corv_player.h"
#include "modular/module_tree.h"
#include "player_view/corv_sequencer.h"
#include "player_view/corv_sync_ping_pong_delay_module.h"
#include "document/corv_offline_application.h"
#include "database/plx_db.h"
#include "database/plx_db_module.h"
#include "database/plx_db_preset.h"
#include "database/plx_db_schema.h"
#include "modules/tempo_sync.h"
#include "platform/standard_alert.h"
#include "output_bus/corv_output_bus.h"
#include "player_view/corv_sprites.h"
#include "app/player.h"
#include "synth/kyt_output_bus.h"
#include "synth/module_type.h"
#include "synth/panel_layout.h"
#include "synth/type_repository.h"
#include "tests/support/temp_dir.h"
#include "tests/toolkit/views_support.h"
#include "toolkit/kyt_menu.h"
#include "toolkit/kyt_scroll_bar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The application object over the fixture's library (not its to close).
class LibraryApplication : public CorvOfflineApplication {
public:
    // The fixture owns the database and must keep it open for longer than this object lives.
    explicit LibraryApplication(PlxDb* db) { library = db; }
    // This body runs before the base destructor, which therefore finds no library to deal with.
    ~LibraryApplication() override { library = nullptr; }
};

// The row with the Save As dialog replaced by the names a test gives.
class ScriptedRow : public CorvEffectRow {
public:
    // Name goes in as the suggested name and comes out as the chosen one. False stands for a
    // cancelled dialog and leaves the suggestion as it was.
    bool AskName(const TKytRowRef<PlxDbTree>& folder, PlxDbTree::EType type, const std::string& title,
                 std::string& name) override
    {
        // Recorded before name is overwritten, so that the entry ends with the suggestion and not
        // with the answer.
        asked.push_back(title + " | " + folder->GetName() + " | " + std::to_string(int(type)) + " | " + name);
        // With no answers left the dialog counts as cancelled, so a test cancels by supplying
        // none.
        if (answers.empty())
            return false;
        name = answers.front();
        answers.erase(answers.begin());
        return true;
    }
    Strings asked;
    // Used up from the front, one for each dialog.
    Strings answers;
};

// Gives a test a new library file, an application and document working on it, and a view to put
// the row in. The row itself is not made in SetUp: a test first stores presets and sets the
// current name, then calls Row(), because the selector takes its entries from that state.
class EffectRow : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        lib = folder.File("fx.cvl");
        PlxDbCreateLibraryFile(lib);
        // The database object opens an existing file, so the file is created first. The optional
        // lets construction wait until then.
        db.emplace(lib);
        db->UpgradeSchema();  // the HiddenPresets root
        app = std::make_unique<LibraryApplication>(&*db);
        doc = new CorvDocument();
        doc->Initialize(app.get(), app->GetMidiManager(), app->GetTypeRepository(), 44100, &*db,
                        new CorvOfflineParameterSet(), nullptr);
        // The helpers below use the bus without a check, so a test must not start without one.
        ASSERT_NE(app->GetOutputBus(), nullptr);
        const KytPoint at(0, 0);
        const KytSize size(390, 290);
        view.Create(window.get(), &at, &size, nullptr, nullptr, -1, "CorvPlayer", nullptr);
    }
    // Takes things down in the reverse order of their use: the row before the view it sits in, the
    // document before the application it was initialized with, and the application before the
    // database it points to.
    void TearDown() override
    {
        // A test that did not call Row() has no row to detach.
        if (row)
            row->Detach();
        row.reset();
        view.Detach();
        // The document is closed between suspending and resuming, so that audio is not running on
        // it meanwhile.
        app->SuspendAudio();
        doc->Close();
        app->ResumeAudio(false);
        delete doc;
        app.reset();
        db.reset();
        ViewsTest::TearDown();
    }
    // Makes a row from the present state of the library and the application, replacing the earlier
    // one. References from a former call are then dead, and a test that calls this twice detaches
    // the old row first.
    ScriptedRow& Row()
    {
        row = std::make_unique<ScriptedRow>();
        EXPECT_TRUE(row->Create(app.get(), &view));
        return *row;
    }
    // Writes straight to the library, under the root where the row keeps its presets. A row that
    // already exists does not take notice until RefreshPresetSelector is called. Source is a state
    // text as ChainState returns it.
    void Store(const std::string& name, const std::string& source = "")
    {
        db->presetTable->CreatePreset(db->treeTable->GetHiddenPresetsRoot()->id, name, "", "", "", source, nullptr,
                                      nullptr, 0, false);
    }
    // Stage id 0 asks for the whole chain, where a stage's own id asks for that stage. The text is
    // the same as what a saved preset holds in its source column, so the two can be compared
    // directly.
    std::string ChainState()
    {
        std::ostringstream out;
        app->GetOutputBus()->WriteStageState(out, 0);
        return out.str();
    }
    // Turns the reverb's decay knob (parameter 2) to a new position.
    void ChangeReverb(int position) { bus_send_position(app->GetOutputBus(), CorvOutputBus::GetReverbId(), 2, position); }
    // Asks the current row, so Row() has to come first.
    bool Enabled(unsigned command)
    {
        std::string title;
        bool mark = false, checked = false;
        return row->GetCommandStatus(command, title, mark, checked);
    }
    // Reads the file through the sqlite3 command, in a process of its own, and so sees what was
    // really committed and not what the database object remembers. The query stands in double
    // quotes in a shell command: write its literals in single quotes and keep shell characters
    // such as $ out of it. If the command cannot be run the result is empty.
    std::string Sql(const std::string& query)
    {
        const std::string command = "sqlite3 -separator ' ' '" + lib + "' \"" + query + "\"";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            // A longer line arrives in several pieces, which are joined again by the append.
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            pclose(pipe);
        }
        return out;
    }

    // Declared first and so destroyed last, after the database whose file lies in it.
    testsupport::TempDir folder{"corv-effect-row"};
    std::string lib;
    std::optional<PlxDb> db;
    std::unique_ptr<LibraryApplication> app;
    // Owned by the fixture and deleted in TearDown, between closing the document and dropping the
    // application.
    CorvDocument* doc = nullptr;
    KytActiveRect view;
    std::unique_ptr<ScriptedRow> row;
};

// The texts as the stage layouts read, typed line by line.
std::string Expected(const std::string& type)
{
    // The item lists come from the shared functions; the text around them is typed here. The
    // comparison is exact, so the trailing blanks in the lines count. In a widget line the fifth
    // number is the parameter index: 5 in the play button's "17, 61, 0, 3, 5".
    const std::string l7 = lcd_selector_items(7), l6 = lcd_selector_items(6), l8 = lcd_selector_items(8);
    if (type == "transport")
        return "WIDTH 94\n"
               "PLAY_LIGHTED_2004        17,  61,  0,   3, 5    \n"
               "STOP_LIGHTED_2004        17,  79,  0,   1, 6    \n"
               "SMALL_LCD_TEXT_SELECTOR  17,  16,  0, 998, 2, " + l7 + ", 3 \n"
               "SMALL_LCD_TEXT_SELECTOR  38,  16,  0,   9, 3, " + l6 + ", 1 \n"
               "SELECTOR2                35,  39,  0,   2, 4 \n";
    if (type == "volume")
        return "WIDTH 60\nMEDIUM_BLUE_KNOB_2004    17,   17, 0,   127, 1 \n";
    if (type == "recorder2")
        return "WIDTH 60\n"
               "EJECT_LIGHTED_2004    17,  43, 0,   1, 11                      \n"
               "RECORD_LIGHTED_2004   17,  61, 0,   3, 1                      \n"
               "STOP_LIGHTED_2004     17,  79, 0,   1, 2                      \n"
               "TEXT                   9,   5, 0, 127, 10, empty______________ \n"
               "SELECTOR3             39,  11, 0,   0, 8                      \n";
    // The two meters have parameters but the type has no messages, as the case table of the next
    // test expects.
    if (type == "level")
        return "WIDTH 25\n"
               "VU_METER_2004       0,  13, 0, 127, 20    \n"
               "VU_METER_PEAK_2004  0,  13, 0, 127, 22    \n";
    if (type == "reverberator")
        return "WIDTH 155\n"
               "BLUE_SELECTOR4_2004      5,  17, 0,     3, 1         \n"
               "MEDIUM_BLUE_KNOB_2004   50,   8, 0,   127, 2, 1      \n"
               "SMALL_BLACK_KNOB_2004    9,  67, 0,   127, 3         \n"
               "SMALL_BLACK_KNOB_2004   54,  66, 0,   127, 4         \n"
               "MEDIUM_BLUE_KNOB_2004   95,   8, 0,   127, 5, 1      \n"
               "SMALL_BLACK_KNOB_2004   99,  58, 0,   127, 6, 1      \n"
               "GREEN_SQUARE_2004      129,  -9, 0,     2, 7,        \n";
    // What is left is the delay; a type name not handled above would get this text too. Its first
    // two selectors share the position 10, 16 but have different parameters, 5 and 1.
    return "WIDTH 155\n"
           "SMALL_LCD_TEXT_SELECTOR      10,  16,  0, 127, 5, " + l8 + ", 3     \n"
           "SMALL_LCD_TEXT_SELECTOR      10,  16,  0,  24, 1, " + std::string(sync_division_labels()) + ", 3     \n"
           "MINI_LIGHTED_BUTTON_2004      0,  39,  0,   3, 8            \n"
           "MEDIUM_BLUE_KNOB_2004        50,  17,  0, 127, 4            \n"
           "MEDIUM_BLUE_KNOB_2004        95,   7,  0, 127, 3, 1         \n"
           "SMALL_BLACK_KNOB_2004        54,  67,  0, 127, 6            \n"
           "SMALL_BLACK_KNOB_2004        99,  58,  0, 127, 7, 1         \n"
           "GREEN_SQUARE_2004           129,  -9, 0,     2, 65535,          \n";
}

TEST(EffectStageTypes, LayoutsAreTheTypedTextsAndScanInFormatOrder)
{
    // Parameters stand in the order of the widget lines, not sorted. The number of messages is
    // separate from the number of widgets: recorder2 has five widgets and three messages.
    struct Case {
        const char* type;
        int width;
        std::vector<int> parameters;
        int messages;
    };
    const Case cases[] = {
        {"transport", 94, {5, 6, 2, 3, 4}, 5},
        {"volume", 60, {1}, 1},
        {"recorder2", 60, {11, 1, 2, 10, 8}, 3},
        {"level", 25, {20, 22}, 0},
        {"reverberator", 155, {1, 2, 3, 4, 5, 6, 7}, 7},
        {"sync_ping_pong_delay", 155, {5, 1, 8, 4, 3, 6, 7, 65535}, 8},
    };
    // The stage types exist as soon as the row is constructed; no Create, window or library is
    // needed to read them.
    CorvEffectRow row;
    std::vector<std::string> order;
    for (CModuleType* t : row.GetStageTypes().ModuleTypesInOrder())
        order.push_back(t->GetTypeName());
    EXPECT_EQ(order, Strings({"transport", "volume", "recorder2", "level", "reverberator", "sync_ping_pong_delay"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string text = CorvEffectStageLayout(c.type);
        EXPECT_EQ(text, Expected(c.type));
        t_panel_layout layout;
        // A scan that stops early would leave a shorter widget list, so the result is asserted
        // before the layout is used.
        ASSERT_EQ(panel_layout_scan(text.data(), text.size(), &layout), kPanelLayoutScanDone);
        EXPECT_EQ(layout.width, c.width);
        std::vector<int> parameters;
        for (const t_panel_widget& w : layout.widgets)
            parameters.push_back(w.parameterIndex);
        EXPECT_EQ(parameters, c.parameters);
        CModuleType* type = row.GetStageTypes().FindModuleType(c.type);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->GetMessageCount(), c.messages);
        ASSERT_NE(type->GetParsedLayout(), nullptr);
        // The type holds its own parsed copy of the layout, which must have as many widgets as the
        // fresh scan.
        EXPECT_EQ(type->GetParsedLayout()->widgets.size(), c.parameters.size());
    }
    // The delay's green square carries parameter 65535, and the type must have a message under
    // that number.
    EXPECT_STREQ(row.GetStageTypes().FindModuleType("sync_ping_pong_delay")->FindMessage(65535)->GetName(), "Bypass");
    EXPECT_EQ(CorvEffectStageLayout("transport").find("SELECTOR2                35,  39,  0,   2, 4 \n") !=
                  std::string::npos,
              true);
}

TEST_F(EffectRow, SelectorPlacesTheCurrentNameAmongTheStoredOnes)
{
    struct Case {
        Strings stored;
        const char* current;
        Strings names;
        int selected;
    };
    // The cases share one library, so a stored list may only extend the one before it. A current
    // name that is not stored is placed in alphabetical order, one that differs only in case
    // selects the stored entry, and an empty one becomes "Untitled" at the front.
    const Case cases[] = {
        {{}, "", {"Untitled"}, 0},
        {{"Alpha", "delta"}, "Beta", {"Alpha", "Beta", "delta"}, 1},
        {{"Alpha", "delta"}, "alpha", {"Alpha", "delta"}, 0},
        {{"Alpha", "delta"}, "", {"Untitled", "Alpha", "delta"}, 0},
        {{"Alpha", "delta"}, "zeta", {"Alpha", "delta", "zeta"}, 2},  // after every stored one: last
    };
    int stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        // Stored counts what the library already holds. The second case adds two names and brings
        // it to 2, so the later cases add nothing.
        for (size_t i = size_t(stored); i < c.stored.size(); ++i, ++stored)
            Store(c.stored[i]);
        // Set before the row is made, as Create fills the selector from it.
        app->SetEffectPresetName(c.current);
        ScriptedRow& r = Row();
        EXPECT_EQ(r.GetSelectorNames(), c.names);
        EXPECT_EQ(r.GetSelector().GetValue(), c.selected);
        // An entry takes 11 characters in the text, whatever the length of its name: "Alpha" is
        // followed by six blanks.
        EXPECT_EQ(r.GetSelectorText().size(), 11 * c.names.size());
        // The next Row() destroys this row, which must have left the view by then.
        r.Detach();
    }
    app->SetEffectPresetName("Beta");
    EXPECT_EQ(Row().GetSelectorText(), "Alpha      Beta       delta      ");
    EXPECT_EQ(At(row->GetSelector().GetPosition()), At(KytPoint(582, 32)));
    EXPECT_EQ(At(row->GetLed().GetPosition()), At(KytPoint(579, 48)));
    EXPECT_EQ(At(row->GetPresetButton().GetPosition()), At(KytPoint(652, 30)));
    EXPECT_EQ(row->GetSize().height, 120);
    EXPECT_STREQ(row->GetName(), "Output");
    EXPECT_EQ(row->GetId(), 0);
    Store("A much longer name");
    // The row does not see the new preset until it is asked to read the library again.
    row->RefreshPresetSelector();
    // Library order: Alpha, Beta placed before delta, then the new one.
    EXPECT_EQ(row->GetSelectorText().substr(33), "A much long");
}

TEST_F(EffectRow, SavedChainComesBackOnLoadAndTheLibraryHoldsIt)
{
    ScriptedRow& r = Row();
    // Lights the LED, so that its going out after the save means something.
    r.MarkModified();
    EXPECT_EQ(r.GetLed().GetValue(), 1);
    r.answers = {"Warm"};
    // 5998 is the Save As command. The preset takes the name from the dialog, which becomes the
    // current one.
    ASSERT_TRUE(r.ProcessCommand(5998));
    EXPECT_EQ(r.asked, Strings({"Save Effect Stage Preset As... | HiddenPresets | 9 | Preset"}));
    EXPECT_EQ(app->GetEffectPresetName(), "Warm");
    EXPECT_EQ(r.GetLed().GetValue(), 0);
    EXPECT_FALSE(app->IsEffectPresetModified());
    EXPECT_EQ(r.GetSelectorNames(), Strings({"Warm"}));
    const std::string saved = ChainState();

    // The columns are joined by single blanks, and the author and comment are empty, which leaves
    // two blanks after the 0. The row is checked to be of type 9 under a parent of type 17.
    EXPECT_EQ(Sql("SELECT a.type, r.type, p.id_patch, p.auteur, p.commentaire FROM Arbre a JOIN Arbre r ON "
                  "a.parent = r.id JOIN Preset p ON p.id_preset = a.item WHERE a.nom = 'Warm'"),
              "9 17 0  \n");
    // The line end is printed by sqlite3 and is not part of the stored text.
    EXPECT_EQ(Sql("SELECT source FROM Preset p JOIN Arbre a ON p.id_preset = a.item WHERE a.nom = 'Warm'"), saved + "\n");

    ChangeReverb(10);
    // Without a real difference the comparisons after the loads would prove nothing.
    ASSERT_NE(ChainState(), saved);
    r.MarkModified();

    r.LoadPreset("WARM", false, true);  // the current name, folded: nothing at all
    EXPECT_NE(ChainState(), saved);
    EXPECT_EQ(r.GetLed().GetValue(), 1);

    // The second argument makes the load happen although the name is already the current one.
    r.LoadPreset("Warm", true, true);
    EXPECT_EQ(ChainState(), saved);
    EXPECT_EQ(r.GetLed().GetValue(), 0);
    EXPECT_TRUE(app->IsPerformanceDirty());

    r.MarkModified();
    r.LoadPreset("Gone", false, true);  // not stored: the name stays, the LED goes off
    EXPECT_EQ(app->GetEffectPresetName(), "Warm");
    EXPECT_EQ(r.GetLed().GetValue(), 0);
}

TEST_F(EffectRow, DeletingTheCurrentPresetLeavesItUntitledAndModified)
{
    Store("Alpha");
    Store("Warm");
    // Differs in case from the stored "Warm", and must still count as that preset when the command
    // is enabled and carried out.
    app->SetEffectPresetName("warm");
    ScriptedRow& r = Row();
    EXPECT_TRUE(Enabled(5999));
    // 5999 deletes the current preset. The chain keeps its sound but no stored preset stands for
    // it any more, hence the empty name and the lit LED.
    EXPECT_TRUE(r.ProcessCommand(5999));
    EXPECT_EQ(app->GetEffectPresetName(), "");
    EXPECT_EQ(r.GetLed().GetValue(), 1);
    EXPECT_TRUE(app->IsEffectPresetModified());
    EXPECT_EQ(r.GetSelectorNames(), Strings({"Untitled", "Alpha"}));
    EXPECT_FALSE(Enabled(5999));
    EXPECT_EQ(Sql("SELECT count(*) FROM Preset"), "1\n");
    app->SetEffectPresetName("Stray");  // not stored
    // The status is worked out when asked for: a current name without a stored preset cannot be
    // deleted, but can still be saved.
    EXPECT_FALSE(Enabled(5999));
    EXPECT_TRUE(Enabled(5998));
}

TEST_F(EffectRow, MenuListsAtMost998PresetsAndSaveStillWorks)
{
    // One transaction for the thousand inserts, as SQLite would otherwise commit after each of
    // them.
    db->BeginTransaction();
    for (int i = 0; i < 1000; ++i) {
        // Padding with zeros makes the alphabetical order the numerical one, so P0002 is the third
        // entry.
        char name[16];
        std::snprintf(name, sizeof name, "P%04d", i);
        Store(name);
    }
    db->CommitTransaction();
    app->SetEffectPresetName("p0002");
    ScriptedRow& r = Row();
    KytMenu menu;
    r.BuildPresetMenu(menu);
    EXPECT_EQ(int(r.GetMenuNames().size()), 998);
    // The names fill the commands from 5000 to 5997. One more would run into 5998 and 5999, which
    // save and delete.
    EXPECT_EQ(CountMenuItems(menu.GetMenu()), 2 + 1 + 998);
    menu.Dispose();
    std::string title;
    bool mark = false, checked = false;
    // Entry 2 has the command 5000 + 2. The current name was given as "p0002", so the mark ignores
    // case.
    EXPECT_TRUE(r.GetCommandStatus(5002, title, mark, checked));
    EXPECT_TRUE(mark && checked);
    // Cleared so that a flag left over from 5002 cannot be taken for the answer about 5003.
    mark = checked = false;
    r.GetCommandStatus(5003, title, mark, checked);
    EXPECT_FALSE(mark);
    r.answers = {"Fresh"};
    EXPECT_TRUE(r.ProcessCommand(5998));
    EXPECT_EQ(app->GetEffectPresetName(), "Fresh");
    // The limit applies to the menu and not to the library, which takes the new preset as well.
    EXPECT_EQ(Sql("SELECT count(*) FROM Preset"), "1001\n");
}

TEST_F(EffectRow, StageModulePresetsSaveUniqueNamesAndLoadIntoOneStage)
{
    // The folder for a stage's presets is found by its type name, so the library needs a module of
    // the type "reverberator".
    const auto module = db->moduleTable->CreateModule(db->treeTable->GetModuleRoot()->id, "Reverberator",
                                                      "reverberator", "Effects", false);
    ScriptedRow& r = Row();
    const int reverb = CorvOutputBus::GetReverbId();
    // One answer for two commands: the first one saves, the second finds none and is cancelled.
    r.answers = {"untitled preset"};
    PlxSaveModulePresetCmd save(reverb, "reverberator");
    EXPECT_TRUE(r.HandleCustomCommand(&save));
    PlxSaveModulePresetCmd again(reverb, "reverberator");
    EXPECT_TRUE(r.HandleCustomCommand(&again));  // cancelled
    ASSERT_EQ(r.asked.size(), 2u);
    EXPECT_EQ(r.asked[0], "Save Preset As | Reverberator | 9 | untitled preset");
    // The first save took the plain name, so the suggestion now gets a number.
    EXPECT_EQ(r.asked[1], "Save Preset As | Reverberator | 9 | untitled preset 2");

    std::ostringstream before;
    // The stage has not changed since it was saved, so this is also the state the preset holds.
    app->GetOutputBus()->WriteStageState(before, reverb);
    ChangeReverb(10);
    // The preset lies below the tree entry of its module, so that entry is looked up first, by
    // type and item.
    const auto item = db->treeTable->GetChildByName(db->treeTable->GetByTypeAndItem(PlxDbTree::Module, module->id)->id,
                                                    "untitled preset");
    ASSERT_TRUE(item);
    PlxLoadModulePresetCmd load(reverb, item);
    EXPECT_TRUE(r.HandleCustomCommand(&load));
    std::ostringstream after;
    app->GetOutputBus()->WriteStageState(after, reverb);
    EXPECT_EQ(after.str(), before.str());

    ScriptedAlertService alerts;
    // The former service is put back before the assertions below: an ASSERT that fails returns at
    // once, and the local alerts object must not stay installed after that.
    AlertService* previous = SetAlertService(&alerts);
    PlxLoadModulePresetCmd gone(reverb, TKytRowRef<PlxDbTree>());
    // An empty reference stands for a preset that is gone. The command reports it and returns
    // false, whereas saving for an unknown stage shows an alert and still returns true.
    EXPECT_FALSE(r.HandleCustomCommand(&gone));
    PlxSaveModulePresetCmd unknown(reverb, "no_such_stage");
    EXPECT_TRUE(r.HandleCustomCommand(&unknown));
    SetAlertService(previous);
    ASSERT_EQ(alerts.Shown().size(), 2u);
    EXPECT_NE(alerts.Shown()[0].message.find("The preset could not be found in the database. It has probably been deleted."),
              std::string::npos);
    EXPECT_EQ(r.asked.size(), 2u) << "no folder: no dialog";
}

TEST_F(EffectRow, ChoosingInTheSelectorLoadsOnlyAnotherPreset)
{
    Store("Alpha", ChainState());
    ChangeReverb(10);
    const std::string changed = ChainState();
    Store("Beta", changed);
    app->SetEffectPresetName("Beta");
    ScriptedRow& r = Row();
    ASSERT_EQ(r.GetSelectorNames(), Strings({"Alpha", "Beta"}));
    r.MarkModified();
    // Now the chain matches neither preset, so an unwanted load would be noticed.
    ChangeReverb(100);
    // The third field is the index of the chosen entry: 1 is "Beta", which is already current.
    KytNotification same{&r.GetSelector(), 0x300, 1, 0};
    r.HandleNotification(&same);
    EXPECT_EQ(r.GetLed().GetValue(), 1) << "the current entry: nothing happens";
    EXPECT_NE(ChainState(), changed);
    // Entry 0, "Alpha", is another preset and is loaded although the chain has unsaved changes.
    KytNotification other{&r.GetSelector(), 0x300, 0, 0};
    r.HandleNotification(&other);
    EXPECT_EQ(app->GetEffectPresetName(), "Alpha");
    EXPECT_EQ(r.GetLed().GetValue(), 0);
    EXPECT_NE(ChainState(), changed);
    KytNotification back{&r.GetSelector(), 0x300, 1, 0};
    r.HandleNotification(&back);
    EXPECT_EQ(ChainState(), changed);
    KytNotification released{&r.GetPresetButton(), 0x400, 0, 0};
    EXPECT_TRUE(r.HandleNotification(&released));
}

TEST_F(EffectRow, PresetsLoadWhileTheAudioThreadRendersTheChain)
{
    Store("Dry", ChainState());
    ChangeReverb(10);
    Store("Wet", ChainState());
    ScriptedRow& r = Row();
    CorvOutputBus* bus = app->GetOutputBus();
    // Shared by the two threads, hence atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // The audio side as the application runs it: a block only while the gate is open.
    std::thread audio([&] {
        while (!stop.load()) {
            // Leave is called whether or not Enter let the thread in, so the two stay paired even
            // when the gate is closed.
            if (app->GetAudioGate().Enter(true)) {
                bus->BeginRender(nullptr, nullptr);
                bus->BeginBlock(64);
                bus->EndBlock(64);
                blocks.fetch_add(1);
            }
            app->GetAudioGate().Leave(true);
            std::this_thread::yield();
        }
    });
    // Waits for a first block, so that the loads below really meet a running audio thread.
    while (blocks.load() == 0)
        std::this_thread::yield();
    // The names alternate and i ends at 19, an odd number, so "Wet" is loaded last.
    for (int i = 0; i < 20; ++i)
        r.LoadPreset(i % 2 ? "Wet" : "Dry", true, false);
    // The thread runs until it sees this, so it has to come before the join. No ASSERT may stand
    // between starting the thread and joining it: an early return would destroy a joinable
    // std::thread, which ends the program.
    stop.store(true);
    audio.join();
    EXPECT_EQ(app->GetEffectPresetName(), "Wet");
    EXPECT_GT(blocks.load(), 0);
    // Each suspension made by a load must have been taken back; one left over would keep the audio
    // off.
    EXPECT_EQ(app->GetSuspendCount(), 0);
}

// The player view: rows made on demand, labels, panel classes and widths,
// the seven stages, scrolling, and engine records without a panel.
class PlayerView : public EffectRow {
protected:
    void SetUp() override
    {
        // The player is created from the application, view and document that the base makes.
        EffectRow::SetUp();
        player = std::make_unique<CorvPlayer>();
        ASSERT_TRUE(player->Create(app.get(), &view, &chain, app->GetTypeRepository(), nullptr, doc, nullptr));
    }
    void TearDown() override
    {
        player->Detach();
        player.reset();  // before the window it was made in
        EffectRow::TearDown();
    }
    // Passes a module to the player in the form of an engine record. The row number travels in the
    // commit field, and a container is marked by has_clones.
    bool Add(int parent, int index, const char* name, const char* type, int row, bool container = false)
    {
        t_module_info info{};
        info.parent_index = parent;
        info.parent_name = "main";
        info.index = index;
        info.name = name;
        info.type_name = type;
        info.commit = row;
        info.has_clones = container ? 1 : 0;
        return player->AddModule(info);
    }
    // Puts kind, name, width, position and parent into one string, so that a single comparison
    // covers them. An id without a panel gives "none".
    std::string Describe(int id)
    {
        CorvModule* p = player->FindPanel(id);
        if (!p)
            return "none";
        std::string kind = dynamic_cast<CorvSequencer*>(p) ? "sequencer" : "panel";
        return kind + " " + p->GetName() + " " + std::to_string(p->GetSize().width) + " at " + At(p->GetPosition()) +
               " in " + p->GetParent()->GetName();
    }
    // The player is created with a pointer to this handler, so the handler must live longer;
    // TearDown drops the player first.
    KytCommandHandler chain{nullptr};
    std::unique_ptr<CorvPlayer> player;
};

TEST_F(PlayerView, RowsAppearOnDemandAndPanelsTakeTheirClassAndWidth)
{
    // The instrument's own entry scrolls back to the top left.
    player->GetHorizontalBar()->SetValue(300);
    player->GetVerticalBar()->SetValue(200);
    ASSERT_EQ(At(player->GetScrollOrigin()), "300,200");
    EXPECT_TRUE(Add(0, 1, "", "main", 0));
    EXPECT_EQ(At(player->GetScrollOrigin()), "0,0");
    // The effect row exists already but is not counted among these rows.
    EXPECT_TRUE(player->GetRows().empty());
    EXPECT_TRUE(Add(1, 2, "osc_0", "vco", 3));
    // Asking for row 3 makes the rows before it as well. They are 160 pixels apart.
    ASSERT_EQ(player->GetRows().size(), 3u);
    for (const auto& [index, row] : player->GetRows())
        EXPECT_EQ(row->GetPosition().y, 125 + 160 * index);
    EXPECT_TRUE(Add(1, 3, "echo_0", "no_such_type", 1, true));
    EXPECT_TRUE(Add(1, 4, "_0", "no_such_type", 1, true));
    EXPECT_TRUE(Add(1, 5, "seq", "sequencer_dg", 1));
    // The width is read from the type's layout, so the test does not depend on its number.
    const int vcoWidth = app->GetTypeRepository()->FindModuleType("vco")->GetParsedLayout()->width;
    // Underscores are shown as blanks. A container also loses its number, "echo_0" becoming
    // "echo", unless nothing would remain: "_0" stays as " 0". Containers of unknown type are 32
    // wide, so the second panel in row 1 starts at 15 + 32 = 47.
    EXPECT_EQ(Describe(2), "panel osc 0 " + std::to_string(vcoWidth) + " at 15,0 in Row 3");
    EXPECT_EQ(Describe(3), "panel echo 32 at 15,0 in Row 1");
    EXPECT_EQ(Describe(4), "panel  0 32 at 47,0 in Row 1");
    EXPECT_EQ(Describe(5).substr(0, 13), "sequencer seq");

    t_message m{};
    m.kind = message_int;
    // No panel has this number; the message is refused and not passed on.
    m.module = 999;
    m.index = 1;
    EXPECT_FALSE(player->RouteEngineMessage(m));

    player->Clear();
    EXPECT_TRUE(player->GetPanels().empty());
    EXPECT_TRUE(player->GetRows().empty());
    // Clear takes away the instrument's rows and panels, but the effect row must still be there.
    EXPECT_NE(player->GetEffectRow(), nullptr);
}

TEST_F(PlayerView, TheEffectRowHoldsTheSevenStages)
{
    CorvEffectRow* fx = player->GetEffectRow();
    ASSERT_NE(fx, nullptr);
    // The width does not follow the contents: the layout widths of the seven stages add up to 574,
    // and the row stays 682 wide even when stages are missing.
    EXPECT_EQ(fx->GetSize().width, 682);
    Strings labels;
    for (int i = 0; i < fx->GetPanels().Count(); ++i)
        labels.push_back(fx->GetPanels()[i]->GetName());
    // The labels come in the order in which the stages stand in the row, which is not the order of
    // the stage types.
    EXPECT_EQ(labels, Strings({"Sync", "Delay", "Reverb", "Output", "Left", "Right", "Recorder"}));
    EXPECT_EQ(player->FindPanel(CorvOutputBus::GetTransportId())->GetId(), 0x7FFF0001);
    EXPECT_EQ(player->FindPanel(CorvOutputBus::GetReverbId())->GetSize().height, 120);
    EXPECT_NE(dynamic_cast<CorvSyncPingPongDelayModule*>(player->FindPanel(CorvOutputBus::GetDelayId())), nullptr);
}

// A player view whose delay stage cannot be made.
class NoDelayPlayer : public CorvPlayer {
protected:
    // Returning null here makes the second of the seven stages fail, with the transport before it
    // already made.
    CorvModule* MakeDelayPanel() override { return nullptr; }
};

TEST_F(PlayerView, AFailedStageSkipsTheStagesAfterIt)
{
    NoDelayPlayer broken;
    EXPECT_FALSE(broken.Create(app.get(), &view, &chain, app->GetTypeRepository(), nullptr, doc, nullptr));
    // The stage made before the failure stays in place and can be found.
    EXPECT_NE(broken.FindPanel(CorvOutputBus::GetTransportId()), nullptr);
    for (int id : {CorvOutputBus::GetDelayId(), CorvOutputBus::GetReverbId(), CorvOutputBus::GetVolumeId(),
                   CorvOutputBus::GetLeftLevelId(), CorvOutputBus::GetRightLevelId(), CorvOutputBus::GetRecorderId()})
        EXPECT_EQ(broken.FindPanel(id), nullptr) << id;
    ASSERT_NE(broken.GetEffectRow(), nullptr);
    EXPECT_EQ(broken.GetEffectRow()->GetSize().width, 682);
    // Built again without a Clear: the old row's stage goes with it.
    EXPECT_FALSE(broken.BuildEffectRow());
    // One panel and not two: the transport of the first attempt must not remain beside the new
    // one.
    EXPECT_EQ(broken.GetPanels().size(), 1u);
    ASSERT_NE(broken.FindPanel(CorvOutputBus::GetTransportId()), nullptr);
    EXPECT_EQ(broken.FindPanel(CorvOutputBus::GetTransportId())->GetParent(), broken.GetEffectRow());
    // This player is local and is destroyed before the fixture's view, so it has to leave the view
    // here.
    broken.Detach();
}

// The scroll position stays within the 2561-pixel content, and never below
// 0: a client wider or taller than the content would shift every panel.
TEST_F(PlayerView, ResizeKeepsTheScrollPositionWithinTheContent)
{
    struct Case {
        int clientWidth, clientHeight;
        KytPoint from, to;
    };
    // The largest position is 2561 less the client size: 2561 - 600 = 1961 across and 2561 - 200 =
    // 2361 down. A client 3000 wide would give -439, which becomes 0. The third case already
    // stands at the limit and must not move.
    const Case cases[] = {
        {600, 200, KytPoint(2200, 0), KytPoint(1961, 0)},
        {600, 200, KytPoint(1000, 2500), KytPoint(1000, 2361)},
        {600, 200, KytPoint(1961, 2361), KytPoint(1961, 2361)},
        {3000, 200, KytPoint(2200, 100), KytPoint(0, 100)},
        {3000, 2700, KytPoint(2200, 2300), KytPoint(0, 0)},
    };
    // SetSize takes the outer size while the cases give client sizes, so the difference between
    // the two is added back.
    const KytSize frame(player->GetSize().width - player->GetClientSize().width,
                        player->GetSize().height - player->GetClientSize().height);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clientWidth) + "x" + std::to_string(c.clientHeight) + " from " + At(c.from));
        player->SetSize(KytSize(4000 + frame.width, 4000 + frame.height));  // room for the starting point
        player->GetHorizontalBar()->SetValue(c.from.x);
        player->GetVerticalBar()->SetValue(c.from.y);
        // Makes sure the bars took the starting values, or the result below could be right by
        // accident.
        ASSERT_EQ(At(player->GetScrollOrigin()), At(c.from));
        player->SetSize(KytSize(c.clientWidth + frame.width, c.clientHeight + frame.height));
        ASSERT_EQ(player->GetClientSize().width, c.clientWidth);
        player->OnResize(false);
        EXPECT_EQ(At(player->GetScrollOrigin()), At(c.to));
        EXPECT_EQ(player->GetHorizontalBar()->GetPage(), c.clientWidth);
    }
}

// The sequencer kind of a layout is asked first: a sequencer layout under the
// delay's type name still makes a sequencer panel.
TEST_F(PlayerView, ASequencerLayoutWinsOverTheDelaysName)
{
    // A repository of its own, so that layouts can be put under other type names without changing
    // the application's types. It is declared before the player that uses it and so outlives it.
    CTypeRepository types;
    CCategory* category = types.GetCategory("Test");
    ASSERT_NE(category, nullptr);
    const char* sequencerLayout = app->GetTypeRepository()->FindModuleType("sequencer_dg")->GetPanelLayout();
    ASSERT_NE(sequencerLayout, nullptr);
    category->CreateModuleType("sync_ping_pong_delay")->SetPanelLayout(sequencerLayout);
    const char* delayLayout = app->GetTypeRepository()->FindModuleType("sync_ping_pong_delay")->GetPanelLayout();
    ASSERT_NE(delayLayout, nullptr);
    category->CreateModuleType("other_delay")->SetPanelLayout(delayLayout);
    CorvPlayer own;
    ASSERT_TRUE(own.Create(app.get(), &view, &chain, &types, nullptr, doc, nullptr));
    // Filled by hand because the fixture's Add works on its own player, not on this one. The
    // second module reuses the record and changes the index, name and type.
    t_module_info info{};
    info.parent_index = 1;
    info.parent_name = "main";
    info.commit = 1;
    info.index = 2;
    info.name = "steps";
    info.type_name = "sync_ping_pong_delay";
    ASSERT_TRUE(own.AddModule(info));
    info.index = 3;
    info.name = "other";
    info.type_name = "other_delay";
    ASSERT_TRUE(own.AddModule(info));
    EXPECT_NE(dynamic_cast<CorvSequencer*>(own.FindPanel(2)), nullptr);
    // The type name alone would ask for the delay class; the sequencer layout has to decide first.
    EXPECT_EQ(dynamic_cast<CorvSyncPingPongDelayModule*>(own.FindPanel(2)), nullptr);
    // The delay's layout under another name is a plain panel.
    CorvModule* other = own.FindPanel(3);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(dynamic_cast<CorvSequencer*>(other), nullptr);
    EXPECT_EQ(dynamic_cast<CorvSyncPingPongDelayModule*>(other), nullptr);
    own.Detach();
}

}  // namespace
