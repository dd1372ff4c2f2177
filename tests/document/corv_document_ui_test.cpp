// The instrument document's interface over a real library file, the real
// application object (ports never opened), the builder frame and the player
// view in a headless window: the mode switch with its compiles counted, the
// voice count, the views' state across their release, and the library
// changing underneath the document (in this process and from sqlite3).
#include "document/corv_document_ui.h"

#include "builder/builder_frame.h"
#include "document/corv_document.h"
#include "player_view/corv_player.h"
#include "document/corv_document_ui_commands.h"
#include "document/corv_offline_application.h"
#include "database/plx_db.h"
#include "database/plx_db_schema.h"
#include "modular/module_tree.h"
#include "platform/standard_alert.h"
#include "synth/synth.h"
#include "tests/support/temp_dir.h"
#include "tests/toolkit/views_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

using Strings = std::vector<std::string>;

// The main window as the document interface reaches it.
class HostWindow : public KytCommandHandler, public CorvDocumentWindow {
public:
    HostWindow() : KytCommandHandler(nullptr) {}
    KytActiveRect* GetDocumentPanel() override { return panel; }
    KytSubject* GetToolbarSubject() override { return nullptr; }
    KytSubject* GetBrowserSubject() override { return &browser; }
    KytActiveRect* panel = nullptr;
    KytSubject browser;
};

// An undoable step that does nothing but carry its name.
class NamedStep : public KytCommand {
public:
    explicit NamedStep(const char* name) : KytCommand(name, false) {}
    bool Undo() override { return true; }
    bool Redo() override { return true; }
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string PolyChain()
{
    return ReadFile(std::string(CORVANE_SOURCE_DIR) + "/tests/builder/fixtures/poly_chain.layout");
}

// A sub-patch: its inlet into both inputs of a vca, the vca out.
const char kGainLayout[] = "[Node]\ntype=inlet_1\n\n[Node]\ntype=outlet_1\n\n[UserType]\nnb_in_slot=1\n"
                           "nb_out_slot=1\n\n[Node]\nname=v\nid_number=5\ntype=vca\ncommit=1\n\n"
                           "[Connection]\nin_node=0\nout_node=5\n\n[Connection]\nin_node=0\nout_node=5\nout_slot=1\n\n"
                           "[Connection]\nin_node=5\nout_node=1\n\n";
// An instrument: a vco through the sub-patch "Soft Gain" into the output.
const char kUserLayout[] = "[Node]\nname=O\nid_number=1\npos=(160, 60)\ntype=vco\n\n"
                           "[Node]\nname=T\nid_number=2\npos=(240, 60)\ntype=soft_gain\n\n"
                           "[Node]\nname=A\nid_number=4\npos=(400, 60)\ntype=audio_out\n\n"
                           "[Connection]\nin_node=1\nout_node=2\n\n[Connection]\nin_node=2\nout_node=4\n\n";

class DocumentUiTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        previousAlerts = SetAlertService(&alerts);
        // A case that starts afresh inside a test gets a new file.
        lib = folder.File("ui" + std::to_string(++libraries) + ".cvl");
        if (factory) {
            std::filesystem::copy_file(std::string(CORVANE_BIN_DIR) + "/resources/OriginalDatabase.cvl", lib,
                                       std::filesystem::copy_options::overwrite_existing);
            db.emplace(lib);
            db->UpgradeSchema();
        } else {
            PlxDbCreateLibraryFile(lib);
            db.emplace(lib);
        }
        plx = std::make_unique<CorvOfflineApplication>();
        plx->SetCurrentMode(0);
        host.panel = Make<KytActiveRect>(window.get(), 0, 0, 400, 300, "Synth Panel");
        doc = new CorvDocument();
        doc->Initialize(plx.get(), plx->GetMidiManager(), plx->GetTypeRepository(), 44100, &*db,
                        new CorvOfflineParameterSet(), nullptr);
    }
    void TearDown() override
    {
        if (ui)
            ui->Detach();
        ui.reset();
        plx->SuspendAudio();
        doc->Close();
        plx->ResumeAudio(false);
        delete doc;
        instrument = preset = links = PlxDbTreeTable::NodeRef();
        plx.reset();
        db.reset();
        SetAlertService(previousAlerts);
        ViewsTest::TearDown();
    }

    // The bench's MOM text (with its layout) of a layout, under name.
    std::string MomOf(const std::string& layout, const std::string& name)
    {
        CBuilder frame(nullptr, nullptr, &*db, plx->GetTypeRepository(), nullptr, nullptr);
        std::istringstream in(layout);
        frame.LoadPatch(in);
        std::ostringstream out;
        frame.WriteMom(out, name, false);
        return out.str();
    }
    PlxDbTreeTable::NodeRef AddPatch(const std::string& name, const std::string& source, bool subPatch)
    {
        PlxDbTreeTable& tree = *db->treeTable;
        const auto root = subPatch ? tree.GetLibraryRoot() : tree.GetPatchRoot();
        struct tm date = {};
        date.tm_year = 126;
        date.tm_mon = 2;
        date.tm_mday = 14;
        date.tm_hour = 10;
        auto row = db->patchTable->CreatePatch(root->id, name, "", "", "", source, &date, &date, subPatch,
                                               subPatch ? 1 : 0, subPatch ? 1 : 0, 0, 0, true);
        return tree.GetByTypeAndItem(subPatch ? PlxDbTree::Library : PlxDbTree::Instrument, row->id);
    }
    // The instrument of the layout stored in the library and loaded into the document.
    void LoadInstrument(const std::string& layout, const std::string& name = "Chain")
    {
        instrument = AddPatch(name, MomOf(layout, name), false);
        ASSERT_TRUE(doc->LoadInstrument(instrument));
    }
    // The main window's steps for a new document interface that becomes current.
    void OpenUi()
    {
        ui = std::make_unique<CorvDocumentUi>();
        ASSERT_TRUE(ui->Initialize(plx.get(), &*db, &host, doc, new CorvOfflineParameterSetUi(static_cast<CorvOfflineParameterSet*>(doc->GetParameterSet()))));
        ui->RestoreViews();
        ui->SetActive(false);
        ui->RefreshPanels();
        ui->SetActive(true);
    }
    void CloseUi()
    {
        ui->ReleaseViews();
        ui->Detach();
        ui.reset();
    }
    PlxDbTreeTable::NodeRef AddPreset(const std::string& name, const std::string& source)
    {
        auto row = db->presetTable->CreatePreset(instrument->id, name, "", "", "", source, nullptr, nullptr,
                                                 instrument->item, true);
        return db->treeTable->GetByTypeAndItem(PlxDbTree::Preset, row->id);
    }
    PlxDbTreeTable::NodeRef AddMidiLinks(const std::string& name, const std::string& source)
    {
        auto row = db->midiLinkTable->CreateMidiLink(instrument->id, name, "", "", "", source, nullptr, nullptr,
                                                     instrument->item, true);
        return db->treeTable->GetByTypeAndItem(PlxDbTree::MidiLink, row->id);
    }
    // The instrument with a preset of its current state and an empty link map, all from the library.
    void LoadPerformance()
    {
        LoadInstrument(PolyChain());
        std::string state;
        ASSERT_TRUE(doc->WritePresetText(state, 1, false));
        preset = AddPreset("Bright", state);
        links = AddMidiLinks("None", "");
        ASSERT_TRUE(doc->LoadPreset(preset));
        ASSERT_TRUE(doc->LoadMidiLinks(links));
    }
    // Runs SQL from a file, as another program changing the library would.
    void SqlFile(const std::string& statements)
    {
        const std::string file = folder.File("change.sql");
        TempHome::Write(file, statements);
        int status = -1;
        const std::string out = TempHome::Run("sqlite3 '" + lib + "' < '" + file + "' 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
    }
    // The flags and the rows still held, "instrument preset links" each "dirty" or "linked".
    std::string Links()
    {
        auto word = [](bool dirty, bool held) {
            return std::string(dirty ? "dirty" : "clean") + (held ? "+row" : "");
        };
        return word(doc->IsInstrumentDirty(), bool(doc->GetInstrumentData())) + " " +
               word(doc->IsPresetDirty(), bool(doc->GetPresetData())) + " " +
               word(doc->IsMidiLinksDirty(), bool(doc->GetMidiLinksData()));
    }
    int Compiles() const { return doc->GetSynthLoadCount(); }
    // What the bench does after every command of the user.
    void EditBench() { ui->GetBuilder()->SetInstrumentDirty(true); }
    // "instance type" of every module of the running synth.
    Strings Modules()
    {
        Strings out;
        if (Synth* synth = doc->GetSynth())
            synth->ForEachModule(
                [](t_module_info* info, void* user) {
                    static_cast<Strings*>(user)->push_back(std::string(info->name) + " " + info->type_name);
                },
                &out);
        return out;
    }
    std::string Sql(const std::string& statement, int* status = nullptr)
    {
        return TempHome::Run("sqlite3 '" + lib + "' \"" + statement + "\" 2>&1", status);
    }

    bool factory = false;   // a copy of the factory library in place of an empty one
    testsupport::TempDir folder{"corv-document-ui"};
    std::string lib;
    int libraries = 0;
    std::optional<PlxDb> db;
    std::unique_ptr<CorvOfflineApplication> plx;
    CorvDocument* doc = nullptr;
    HostWindow host;
    std::unique_ptr<CorvDocumentUi> ui;
    PlxDbTreeTable::NodeRef instrument;
    PlxDbTreeTable::NodeRef preset;
    PlxDbTreeTable::NodeRef links;
    ScriptedAlertService alerts;
    AlertService* previousAlerts = nullptr;
};

class FactoryDocumentUiTest : public DocumentUiTest {
protected:
    FactoryDocumentUiTest() { factory = true; }
};

}  // namespace

// The panels the poly chain's player shows: its committed modules, the
// polyphonic vco by its first voice, shown without the voice suffix.
const Strings kChainPanels = {"K (polyvkey)", "O (vco)", "A (audio_send)"};

TEST_F(DocumentUiTest, SwitchingToThePlayerCompilesOnlyAnEditedBench)
{
    LoadInstrument(PolyChain());
    OpenUi();
    ASSERT_EQ(doc->GetMode(), 0);
    EXPECT_TRUE(ui->GetBuilder()->IsVisible());
    EXPECT_FALSE(ui->GetPlayer()->IsVisible());
    EXPECT_EQ(ui->GetModeSwitchTitle(), "Show Player");
    EXPECT_FALSE(ui->IsEmpty());
    const int loaded = Compiles();
    const int unsuspended = CorvDocument::UnsuspendedSynthChanges();

    // mode after the switch, compiles since the load, title
    const struct {
        bool edit;
        int mode;
        int compiles;
        const char* title;
    } steps[] = {
        {true, 1, 1, "Show Builder"},   // edited bench: one compile
        {false, 0, 1, "Show Player"},   // back to the builder: none
        {false, 1, 1, "Show Builder"},  // and to the player without an edit: none
        {true, 0, 1, "Show Player"},
        {false, 1, 2, "Show Builder"},  // edited in the builder: one more
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(&step - steps));
        if (step.edit)
            EditBench();
        EXPECT_TRUE(ui->ToggleMode());
        EXPECT_EQ(doc->GetMode(), step.mode);
        EXPECT_EQ(plx->GetMode(), step.mode);
        EXPECT_EQ(Compiles() - loaded, step.compiles);
        EXPECT_EQ(ui->GetModeSwitchTitle(), step.title);
        EXPECT_EQ(ui->GetBuilder()->IsVisible(), step.mode == 0);
        EXPECT_EQ(ui->GetPlayer()->IsVisible(), step.mode == 1);
        EXPECT_EQ(ui->GetPlayer()->GetPanelNames(), kChainPanels);
    }
    // Every switch ran with the audio suspended, and let it go again.
    EXPECT_EQ(plx->GetSuspendCount(), 0);
    EXPECT_EQ(CorvDocument::UnsuspendedSynthChanges(), unsuspended);
}

TEST_F(DocumentUiTest, AVoiceCountSetInTheBuilderRebuildsAtTheNextSwitch)
{
    LoadInstrument(PolyChain());
    OpenUi();
    EXPECT_EQ(ui->GetVoiceCount(), 8);
    const int loaded = Compiles();
    // The document's polyphony setting goes to the bench.
    EXPECT_TRUE(doc->SetVoiceSettings(3));
    EXPECT_EQ(ui->GetVoiceCount(), 3);
    EXPECT_TRUE(doc->RebuildPending());
    EXPECT_EQ(Compiles(), loaded);
    ui->ToggleMode();
    EXPECT_EQ(Compiles(), loaded + 1);
    EXPECT_FALSE(doc->RebuildPending());
    // The synth plays the new count: the instrument text says 3 voices.
    EXPECT_NE(doc->GetInstrumentText().find("args=44100,1,1.000000,0,3\n"), std::string::npos);
    // In player mode a new count rebuilds at once; the same count changes nothing.
    ui->SetVoiceCount(5);
    EXPECT_EQ(Compiles(), loaded + 2);
    ui->SetVoiceCount(5);
    EXPECT_EQ(Compiles(), loaded + 2);
    EXPECT_EQ(doc->GetVoiceCount(), 5);
    EXPECT_NE(doc->GetInstrumentText().find("args=44100,1,1.000000,0,5\n"), std::string::npos);
}

TEST_F(DocumentUiTest, UndoHistoriesOutliveTheViews)
{
    LoadInstrument(PolyChain());
    OpenUi();
    ui->GetBuilder()->GetBench()->GetUndoHandler().DoCommand(new NamedStep("Move"));
    ui->ToggleMode();
    ui->GetPlayer()->GetCurrentUndoHistory().DoCommand(new NamedStep("Knob"));
    CloseUi();
    OpenUi();
    std::string builderText, playerText;
    ui->GetBuilder()->GetBench()->GetUndoHandler().GetUndoText(builderText);
    ui->GetPlayer()->GetCurrentUndoHistory().GetUndoText(playerText);
    EXPECT_EQ(builderText, "Undo Move");
    EXPECT_EQ(playerText, "Undo Knob");
    // The rebuilt views show the document's mode.
    EXPECT_TRUE(ui->GetPlayer()->IsVisible());
    EXPECT_EQ(ui->GetPlayer()->GetPanelNames(), kChainPanels);
}

TEST_F(DocumentUiTest, ASubPatchBenchStaysInTheBuilder)
{
    const auto item = AddPatch("Soft Gain", MomOf(kGainLayout, "Soft Gain"), true);
    ASSERT_TRUE(doc->LoadInstrument(item));
    OpenUi();
    EXPECT_FALSE(ui->CanShowPlayer());
    EXPECT_FALSE(ui->IsEmpty());
    doc->SetMode(1);
    ui->RefreshPanels();
    EXPECT_EQ(doc->GetMode(), 0);
    EXPECT_EQ(ui->GetModeSwitchTitle(), "Show Player");
    plx->SetCurrentMode(1);
    EXPECT_EQ(ui->GetModeSwitchTitle(), "Show Builder");
    EXPECT_EQ(CorvDocumentUi().GetModeSwitchTitle(), "Show Builder");  // no application
    // A switch of a sub-patch bench compiles nothing.
    const int before = Compiles();
    ui->ToggleMode();
    EXPECT_EQ(Compiles(), before);
}

TEST_F(DocumentUiTest, ASubPatchRewrittenByAnotherProgramRebuildsAtTheNextSwitch)
{
    const auto sub = AddPatch("Soft Gain", MomOf(kGainLayout, "Soft Gain"), true);
    LoadInstrument(kUserLayout);
    OpenUi();
    ui->ToggleMode();
    const int before = Compiles();
    EXPECT_NE(std::find(Modules().begin(), Modules().end(), "v vca"), Modules().end());
    // Another program renames the vca and stamps the row.
    int status = -1;
    Sql("UPDATE Patch SET source = replace(replace(replace(source, 'v(1)', 'w(1)'), ' v,', ' w,'), '(v,', '(w,'), "
        "date_modification = '2031-05-06T07:08:09Z' WHERE id_patch = " + std::to_string(sub->item),
        &status);
    ASSERT_EQ(status, 0);
    ui->ToggleMode();
    ui->ToggleMode();
    EXPECT_EQ(Compiles(), before + 1);
    const Strings modules = Modules();
    EXPECT_NE(std::find(modules.begin(), modules.end(), "w vca"), modules.end()) << ::testing::PrintToString(modules);
    EXPECT_EQ(std::find(modules.begin(), modules.end(), "v vca"), modules.end());
}

TEST_F(DocumentUiTest, ASubPatchChangedWhileHiddenRebuildsWhenShownInThePlayer)
{
    const auto sub = AddPatch("Soft Gain", MomOf(kGainLayout, "Soft Gain"), true);
    LoadInstrument(kUserLayout);
    OpenUi();
    ui->ToggleMode();
    ui->SetActive(false);
    const int before = Compiles();
    const auto row = db->patchTable->GetRow(sub->item);
    std::string source;
    row->GetSource(source);
    row->SetSource(source + "\n");
    EXPECT_TRUE(doc->RebuildPending());
    EXPECT_EQ(Compiles(), before);
    ui->RefreshPanels();
    ui->SetActive(true);
    EXPECT_EQ(Compiles(), before + 1);
    EXPECT_FALSE(doc->RebuildPending());
    // While shown, a change waits for the next switch instead.
    row->SetSource(source);
    EXPECT_FALSE(doc->RebuildPending());
}

TEST_F(DocumentUiTest, APresetRewrittenByAnotherProgramIsAppliedUnlessEdited)
{
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited);
        TearDown();
        SetUp();
        LoadPerformance();
        OpenUi();
        std::string state;
        ASSERT_TRUE(doc->WritePresetText(state, 1, false));
        std::string changed = state;
        const std::string from = "pulse_width      0.2\n";
        ASSERT_NE(changed.find(from), std::string::npos) << changed;
        changed.replace(changed.find(from), from.size(), "pulse_width      0.35\n");
        std::string quoted;
        for (char c : changed)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        SqlFile("UPDATE Preset SET source = '" + quoted + "' WHERE id_preset = " + std::to_string(preset->item) +
                ";\n");
        if (edited)
            doc->SetPresetDirty(true);
        ui->ToggleMode();
        std::ostringstream now;
        doc->GetSynth()->WriteState(1, now);
        EXPECT_EQ(now.str(), edited ? state : changed);
        EXPECT_EQ(doc->GetPresetText(), edited ? state : changed);
    }
}

TEST_F(DocumentUiTest, ADeletedInstrumentRowUnlinksTheWholeDocument)
{
    LoadPerformance();
    OpenUi();
    EXPECT_EQ(Links(), "clean+row clean+row clean+row");
    db->patchTable->DeleteRow(instrument->item);
    EXPECT_EQ(Links(), "dirty dirty dirty");
    // The document plays on; the next switch finds nothing left to follow.
    ui->ToggleMode();
    EXPECT_EQ(doc->GetMode(), 1);
    EXPECT_TRUE(doc->GetSynth());
}

TEST_F(DocumentUiTest, RowsDeletedByAnotherProgramUnlinkAtTheNextSwitch)
{
    // rows deleted by sqlite3, what the document then holds
    const struct {
        const char* sql;
        const char* links;
    } cases[] = {
        {"DELETE FROM Patch WHERE id_patch = %d;", "dirty dirty dirty"},
        {"DELETE FROM Preset WHERE id_preset = %p;", "clean+row dirty clean+row"},
        {"DELETE FROM MidiLink WHERE id_midilink = %m;", "clean+row clean+row dirty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        TearDown();
        SetUp();
        LoadPerformance();
        OpenUi();
        std::string sql = c.sql;
        for (auto [mark, id] : {std::pair<const char*, int32_t>{"%d", instrument->item}, {"%p", preset->item},
                                {"%m", links->item}})
            if (size_t at = sql.find(mark); at != std::string::npos)
                sql.replace(at, 2, std::to_string(id));
        SqlFile(sql + "\n");
        const int before = Compiles();
        ui->ToggleMode();
        EXPECT_EQ(Links(), c.links);
        // Losing the instrument row counts as a change: the synth is rebuilt.
        EXPECT_EQ(Compiles() - before, std::string(c.links).find("+row") == 0 ? 0 : 1);
    }
}

TEST_F(DocumentUiTest, ARenameComparesTheItemIdOnly)
{
    // Another instrument first, so the document's rows have ids 2 (instrument) and 1.
    AddPatch("Spare", MomOf(PolyChain(), "Spare"), false);
    LoadPerformance();
    ASSERT_EQ(instrument->item, 2);
    ASSERT_EQ(preset->item, 1);
    ASSERT_EQ(links->item, 1);
    const auto other = AddPreset("Other", "");
    ASSERT_EQ(other->item, instrument->item);
    OpenUi();
    Strings heard;
    struct Listener : KytObserver {
        explicit Listener(Strings& heard) : heard(heard) {}
        void Update(KytMsg* msg) override
        {
            if (dynamic_cast<CorvInstrumentModifyMsg*>(msg))
                heard.push_back("instrument");
            else if (dynamic_cast<CorvPresetModifyMsg*>(msg))
                heard.push_back("preset");
            else if (dynamic_cast<CorvMidiLinksModifyMsg*>(msg))
                heard.push_back("links");
        }
        Strings& heard;
    } listener(heard);
    doc->Attach(&listener);
    // item ids 2 (a preset the document does not hold), 1 (its preset), 1 (its link map)
    other->Rename("Twin");
    preset->Rename("Darker");
    links->Rename("Some");
    doc->Detach(&listener);
    EXPECT_EQ(heard, (Strings{"instrument", "preset", "preset"}));
}

TEST_F(DocumentUiTest, TheSaveCommandStoresTheBenchAndTheNextSwitchPlaysIt)
{
    LoadInstrument(PolyChain());
    OpenUi();
    ui->SetVoiceCount(3);
    EditBench();
    std::string text;
    bool usesMark = false, checked = false;
    EXPECT_TRUE(ui->GetCommandStatus(kCorvCmdSave, text, usesMark, checked));
    EXPECT_TRUE(ui->ProcessCommand(kCorvCmdSave));
    EXPECT_FALSE(doc->IsInstrumentDirty());
    // The library file holds the bench's three voices.
    const std::string stored = Sql("SELECT source FROM Patch WHERE id_patch = " + std::to_string(instrument->item));
    EXPECT_NE(stored.find("polyvkey\tK(1)(44100,1,1.000000,0,3);"), std::string::npos) << stored;
    const int before = Compiles();
    ui->ToggleMode();
    EXPECT_EQ(Compiles(), before + 1);
    EXPECT_NE(doc->GetInstrumentText().find("polyvkey\tK(1)(44100,1,1.000000,0,3);"), std::string::npos);
    // SaveAll with nothing modified stores nothing more.
    ui->SaveAll();
    EXPECT_EQ(Sql("SELECT source FROM Patch WHERE id_patch = " + std::to_string(instrument->item)), stored);
}

TEST_F(DocumentUiTest, ANewSubPatchSourceRebuildsTheBenchKeepingTheInstrumentFlag)
{
    const auto sub = AddPatch("Soft Gain", MomOf(kGainLayout, "Soft Gain"), true);
    LoadInstrument(kUserLayout);
    OpenUi();
    CBenchWnd* bench = ui->GetBuilder()->GetBench();
    const auto row = db->patchTable->GetRow(sub->item);
    std::string source;
    row->GetSource(source);
    for (const bool modified : {false, true}) {
        SCOPED_TRACE(modified);
        ui->GetBuilder()->SetInstrumentDirty(modified);
        bench->SelectNode(bench->FindNodeByName("T"));
        const std::string help = modified ? "the signal" : "a signal";
        std::string changed = source;
        const std::string from = "in_help_0=inlet #1";
        ASSERT_NE(changed.find(from), std::string::npos);
        changed.replace(changed.find(from), from.size(), "in_help_0=" + help);
        row->SetSource(changed);
        Node* node = bench->FindNodeByName("T");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->type->GetInputHelp(0), help);
        EXPECT_EQ(doc->IsInstrumentDirty(), modified);
        EXPECT_TRUE(bench->GetSelection().empty());
    }
}

// A sub-patch renamed in the library while the document is open: the bench's
// module takes the new type name without the instrument being marked, the
// next MOM text names the new type and momc accepts it with the library's
// renamed sub-patch in place of its include, and the file holds the new name.
TEST_F(DocumentUiTest, ASubPatchRenamedInTheLibraryRetypesTheBenchWithoutMarkingIt)
{
    const auto sub = AddPatch("Soft Gain", MomOf(kGainLayout, "Soft Gain"), true);
    LoadInstrument(kUserLayout);
    OpenUi();
    CBuilder* frame = ui->GetBuilder();
    const int marks = frame->GetDirtyMarks();
    ASSERT_FALSE(doc->IsInstrumentDirty());
    sub->Rename("Warm Gain");
    Node* node = frame->GetBench()->FindNodeByName("T");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->type->GetName(), "Warm_Gain");
    EXPECT_FALSE(doc->IsInstrumentDirty());
    EXPECT_EQ(frame->GetDirtyMarks(), marks);

    std::ostringstream mom;
    frame->WriteMom(mom, "Chain", false);
    std::string text = mom.str();
    const std::string include = "#include \"warm_gain\"\n";
    ASSERT_NE(text.find(include), std::string::npos) << text;
    const std::string subSource = Sql("SELECT source FROM Patch WHERE id_patch = " + std::to_string(sub->item));
    EXPECT_NE(subSource.find("module warm_gain("), std::string::npos) << subSource;
    text.replace(text.find(include), include.size(), subSource + "\n");
    const std::string file = folder.File("renamed.mom");
    TempHome::Write(file, text);
    int status = -1;
    const std::string check =
        TempHome::Run("'" + std::string(CORVANE_BIN_DIR) + "/momc' --check --real '" + file + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check << text;
    EXPECT_EQ(Sql("SELECT nom FROM Arbre WHERE type = 10 AND item = " + std::to_string(sub->item)), "Warm Gain\n");
    // The switch to the player compiles the bench under the new name.
    const int before = Compiles();
    ui->ToggleMode();
    EXPECT_EQ(Compiles(), before + 1);
    EXPECT_NE(doc->GetInstrumentText().find("warm_gain"), std::string::npos);
}

// The factory instruments opened from the library as the browser opens them,
// in the player: the bench shows the instrument's modules and wires, the way
// to the builder and back compiles nothing, and the bench, once edited,
// compiles into the same modules.
TEST_F(FactoryDocumentUiTest, AFactoryInstrumentOpensOnTheBenchAndSwitchesBack)
{
    // The module lines and wire lines of each patch.mom, read by hand.
    const struct {
        const char* name;
        Strings modules;
        size_t wires;
    } cases[] = {
        {"Simple Lead",
         {"amp vca", "env adsr", "keys keyboard", "master volume", "osc vco", "speaker stereo_audio_out"},
         7},
        {"Pluck Chord",
         {"amp vca", "bass vco", "c_bass constant", "c_fifth constant", "c_root constant", "c_third constant",
          "chord mix4", "clock lfo", "dc highpass1", "env adsr", "fifth vco", "master volume", "root vco",
          "speaker stereo_audio_out", "third vco", "tone lowpass2"},
         16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (ui)
            CloseUi();
        plx->SetCurrentMode(1);
        int status = -1;
        const std::string item =
            Sql(std::string("select item from Arbre where type = 7 and nom = '") + c.name + "'", &status);
        ASSERT_EQ(status, 0) << item;
        instrument = db->treeTable->GetByTypeAndItem(PlxDbTree::Instrument, std::atoi(item.c_str()));
        ASSERT_TRUE(instrument) << item;
        ASSERT_TRUE(doc->LoadInstrument(instrument)) << c.name;
        OpenUi();
        ASSERT_EQ(doc->GetMode(), 1);
        EXPECT_TRUE(ui->GetPlayer()->IsVisible());
        EXPECT_FALSE(ui->IsEmpty());

        const Graph& bench = *ui->GetBuilder()->GetBench();
        Strings onBench;
        for (const Node& node : bench.Nodes())
            onBench.push_back(node.name + " " + node.type->GetMomName());
        std::sort(onBench.begin(), onBench.end());
        EXPECT_EQ(onBench, c.modules);
        EXPECT_EQ(bench.Wires().size(), c.wires);

        const int loaded = Compiles();
        const Strings modules = Modules();
        const Strings panels = ui->GetPlayer()->GetPanelNames();
        EXPECT_TRUE(ui->ToggleMode());
        EXPECT_EQ(doc->GetMode(), 0);
        EXPECT_TRUE(ui->GetBuilder()->IsVisible());
        EXPECT_FALSE(ui->IsEmpty());
        EXPECT_TRUE(ui->ToggleMode());
        EXPECT_EQ(doc->GetMode(), 1);
        EXPECT_EQ(Compiles(), loaded);
        EXPECT_EQ(ui->GetPlayer()->GetPanelNames(), panels);

        // An edit compiles the bench once: the same modules play (in the
        // builder's own order, so compared as sets).
        EXPECT_TRUE(ui->ToggleMode());
        EditBench();
        EXPECT_TRUE(ui->ToggleMode());
        EXPECT_EQ(Compiles(), loaded + 1);
        const auto Sorted = [](Strings names) {
            std::sort(names.begin(), names.end());
            return names;
        };
        EXPECT_EQ(Sorted(Modules()), Sorted(modules));
        EXPECT_EQ(Sorted(ui->GetPlayer()->GetPanelNames()), Sorted(panels));
    }
}

// Instrument texts without a builder layout, stored as a tool or a hand
// would store them: the bench lays them out (modules and wires counted from
// each text's lines, voice copies folded into their first voice), the way to
// the Player and back compiles nothing, and an edited bench compiles into the
// same modules. A text the bench cannot show says why, and the Player stays
// reachable.
TEST_F(DocumentUiTest, AnInstrumentTextWithoutLayoutOpensLaidOutOnTheBench)
{
    const struct {
        const char* file;
        size_t nodes, wires;
    } cases[] = {
        {"examples/flute.mom", 5, 7},
        {"examples/marimba.mom", 5, 6},
        {"examples/organ.mom", 9, 19},
        {"examples/sequencer.mom", 7, 9},
        {"examples/poly-synth.mom", 5, 6},
        {"tests/builder/fixtures/no_layout/skip_column.mom", 7, 8},
        {"tests/builder/fixtures/no_layout/three_voices.mom", 6, 7},
        {"tests/builder/fixtures/no_layout/sub_patch.mom", 4, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (ui)
            CloseUi();
        plx->SetCurrentMode(0);
        std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/" + c.file);
        std::ostringstream text;
        text << in.rdbuf();
        ASSERT_FALSE(text.str().empty());
        instrument = AddPatch(std::filesystem::path(c.file).stem().string(), text.str(), false);
        ASSERT_TRUE(doc->LoadInstrument(instrument));
        OpenUi();
        const Graph& bench = *ui->GetBuilder()->GetBench();
        EXPECT_EQ(bench.Nodes().size(), c.nodes);
        EXPECT_EQ(bench.Wires().size(), c.wires);
        for (const Wire& wire : bench.Wires())
            EXPECT_GE(wire.path.SegmentCount(), 3) << "every wire is drawn";
        EXPECT_FALSE(ui->GetBuilder()->IsInstrumentDirty());
        const int loaded = Compiles();
        const Strings modules = Modules();
        EXPECT_TRUE(ui->ToggleMode());
        EXPECT_EQ(doc->GetMode(), 1);
        EXPECT_EQ(Compiles(), loaded);
        EXPECT_TRUE(ui->ToggleMode());
        EditBench();
        EXPECT_TRUE(ui->ToggleMode());
        EXPECT_EQ(Compiles(), loaded + 1);
        EXPECT_EQ(Modules().size(), modules.size());
        EXPECT_FALSE(Modules().empty());
    }

    // A declaration in its text: it plays, the bench stays empty and says why, and
    // the Player is one switch away.
    CloseUi();
    plx->SetCurrentMode(0);
    const size_t alertsBefore = alerts.Shown().size();
    instrument = AddPatch("Looped", "module main(0 in, 0 out)(looped)\n{\n"
                                    "    keyboard kb(1)(44100, 1, 1.0, 1);\n"
                                    "    int i;\n"
                                    "    vco osc(1)(44100, 1024);\n"
                                    "    stereo_audio_out speaker(1)(44100, 1024);\n"
                                    "    wire(kb, 2, osc, 1);\n    wire(osc, 1, speaker, 1);\n}\n",
                          false);
    ASSERT_TRUE(doc->LoadInstrument(instrument));
    ASSERT_NE(doc->GetSynth(), nullptr);
    OpenUi();
    EXPECT_TRUE(ui->GetBuilder()->GetBench()->Nodes().empty());
    ASSERT_GT(alerts.Shown().size(), alertsBefore);
    EXPECT_NE(alerts.Shown().back().message.find("line 4:"), std::string::npos) << alerts.Shown().back().message;
    EXPECT_NE(alerts.Shown().back().message.find("still plays"), std::string::npos);
    EXPECT_FALSE(ui->IsEmpty());
    EXPECT_TRUE(ui->ToggleMode());
    EXPECT_EQ(doc->GetMode(), 1);
    EXPECT_NE(doc->GetSynth(), nullptr);
}
