// The instrument document's interface: its two views, the mode switch, the
// synth rebuild and the library follow-up.
#include "document/corv_document_ui.h"

#include "builder/builder_frame.h"
#include "document/corv_document.h"
#include "player_view/corv_player.h"
#include "document/corv_document_ui_commands.h"
#include "app/dialog_preferences.h"
#include "database/plx_db.h"
#include "database/plx_db_midi_link.h"
#include "database/plx_db_patch.h"
#include "database/plx_db_preset.h"
#include "database/plx_db_tree.h"
#include "framework/kyt_names.h"
#include "app/dialog_save_as_mac.h"
#include "app/plx.h"
#include "app/plx_parameter_set.h"
#include "preferences/plx_registry.h"
#include "app/plx_window.h"
#include "synth/synth.h"

#include <algorithm>
#include <sstream>

namespace {

// The same numbers as the document's mode field (0 builder, 1 player). They are also handed to the
// application through SetCurrentMode and compared with its GetMode, so they cannot be renumbered
// here alone.
constexpr int kBuilderMode = 0;
constexpr int kPlayerMode = 1;

// A library date: the six fields the library stores (seconds to year). The
// rest of a struct tm (week day, year day, daylight flag) depends on how the
// record was made, not on the date, so a row re-read from the file would
// never equal the one written in this process.
bool SameDate(const struct tm& a, const struct tm& b)
{
    return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour && a.tm_mday == b.tm_mday &&
           a.tm_mon == b.tm_mon && a.tm_year == b.tm_year;
}

// A null column list names nothing, so an update message that carries no list never counts as a
// source change.
bool Names(const std::list<std::string>* columns, const char* name)
{
    return columns && std::find(columns->begin(), columns->end(), name) != columns->end();
}

// Whatever replaces the synth or reads state into its modules holds the
// application's audio suspension; it nests, so callers that hold one already
// lose nothing. Without an application there is nothing to suspend.
class Suspension {
public:
    // Use it as a named local: an unnamed temporary would resume the audio at the end of its own
    // statement, before the work it should cover.
    explicit Suspension(Plx* application) : application(application)
    {
        if (application)
            application->SuspendAudio();
    }
    ~Suspension()
    {
        if (application)
            application->ResumeAudio(false);
    }
    // A copy would call ResumeAudio a second time for one SuspendAudio and upset the nesting
    // count.
    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;

private:
    Plx* application;
};

// Reads the held row's columns again from the library file, so that what
// another program wrote there shows; a row gone from the file is marked
// deleted.
template <class Table, class Ref>
void Reread(Table* table, const Ref& row)
{
    // A row already marked deleted is not looked up again, so the mark stays once it is set.
    if (!table || !row || row->deleted)
        return;
    // Past the row cache: a held row is refreshed from the file's row.
    if (!table->GetRowWhereEquals(table->GetKeyColumn(), std::to_string(row->id).c_str())) {
        // The marks go onto the row object itself, not onto a local copy, so the checks that
        // follow in SyncWithLibrary work on the marked row.
        row->deleted = true;
        row->deletedInSql = true;
    }
}

}  // namespace

// The command table and the saves over this interface's bench and mode.
class CorvDocumentUi::Commands : public CorvDocumentUiCommands {
public:
    // The interface owns this object through its commands pointer, so the reference holds for as
    // long as the object lives.
    explicit Commands(CorvDocumentUi& ui) : ui(ui) {}

protected:
    bool IsBenchDirty() override
    {
        // While a bench exists its own flag decides. The document's flag stands in once the views
        // have been released.
        if (ui.builder)
            return ui.builder->IsInstrumentDirty();
        return document && document->IsInstrumentDirty();
    }
    bool BenchHoldsSubPatch() override { return ui.builder && ui.builder->IsSubPatch(); }
    int GetBenchInletCount() override
    {
        return ui.builder && ui.builder->GetBench() ? ui.builder->GetBench()->OwnType().GetInputCount() : 0;
    }
    int GetBenchOutletCount() override
    {
        return ui.builder && ui.builder->GetBench() ? ui.builder->GetBench()->OwnType().GetOutputCount() : 0;
    }
    void WriteBench(std::ostream& out, const std::string& name) override
    {
        if (ui.builder) {
            // The bench writes its current nodes under the given name. The branch below has no
            // bench to write from and puts out the stored text as it stands, so the name has no
            // effect there.
            ui.builder->WriteMom(out, name, true);
        } else if (document) {
            // No bench (the views are down): the document's own text.
            out << document->GetInstrumentText();
            // No builder is there to take note of the save, so the document's flag is cleared
            // here. The builder branch leaves that flag to WriteMom.
            document->SetInstrumentDirty(false);
        }
    }
    void ToggleMode() override { ui.ToggleMode(); }
    void SyncWithLibrary() override { ui.SyncWithLibrary(); }
    bool SubmitDocumentCommand(KytCustomCommand* command) override { return ui.SubmitCommand(command); }
    bool RunSaveAs(const TreeRef& folder, PlxDbTree::EType type, const std::string& title, std::string& name) override
    {
        SaveAsModel model(window);
        return model.Run(folder, type, title, name);
    }
    bool GetExitDirty() override
    {
        // Starts as true, so the user is asked unless the registry call overwrites the value.
        bool ask = true;
        PlxRegistry::GetExitDirty(ask);
        return ask;
    }
    bool GetLoadDirty() override
    {
        bool ask = true;
        PlxRegistry::GetLoadDirty(ask);
        return ask;
    }
    void RunPreferences() override
    {
        PreferencesModel model(window);
        model.Edit();
    }

private:
    CorvDocumentUi& ui;
};

// The commands object gets a reference to an interface still under construction. Its constructor
// stores the reference and uses nothing of it.
CorvDocumentUi::CorvDocumentUi() : commands(std::make_unique<Commands>(*this)) {}

CorvDocumentUiCommands* CorvDocumentUi::GetCommands() const { return commands.get(); }

CorvDocumentUi::~CorvDocumentUi()
{
    // Observation ends before the views go, so that no table message reaches Update during the
    // teardown.
    StopObserving();
    // The document may have been given another interface since. Its pointer is cleared just when
    // it still names this one.
    if (instrumentDocument && instrumentDocument->GetDocumentUi() == this)
        instrumentDocument->SetDocumentUi(nullptr);
    if (player)
        player->Detach();
    if (builder)
        builder->Detach();
}

void CorvDocumentUi::StopObserving()
{
    // The flag is set after all four tables were found and attached, which is why they need no
    // null checks below. It also makes a second call do nothing.
    if (!observing || !database)
        return;
    observing = false;
    database->patchTable->Detach(this);
    database->presetTable->Detach(this);
    database->midiLinkTable->Detach(this);
    database->treeTable->Detach(this);
}

bool CorvDocumentUi::Initialize(Plx* app, PlxDb* db, KytCommandHandler* window, SynthDocument* doc,
                                PlxParameterSetUI* ui)
{
    // The base goes first: the application, database and parameter set interface used below are
    // its members. A false return further down can leave the tables attached; the destructor then
    // detaches them.
    SynthDocumentUi::Initialize(app, db, window, doc, ui);
    SetSuperHandler(window);
    instrumentDocument = dynamic_cast<CorvDocument*>(doc);
    if (!instrumentDocument)
        return false;
    commands->BindCommands(application, database, instrumentDocument, dynamic_cast<KytWindow*>(window));
    // All four tables or none: StopObserving relies on this when it detaches them together.
    if (database && database->patchTable && database->presetTable && database->midiLinkTable && database->treeTable) {
        database->patchTable->Attach(this);
        database->presetTable->Attach(this);
        database->midiLinkTable->Attach(this);
        database->treeTable->Attach(this);
        observing = true;
    }
    KytActiveRect* panel = nullptr;
    KytSubject* toolbarSubject = nullptr;
    KytSubject* browserSubject = nullptr;
    // Two kinds of host are accepted: the application's main window, or a window that offers its
    // panel and subjects through CorvDocumentWindow. With any other there is no panel to build the
    // views in, and the call fails.
    if (auto* main = dynamic_cast<PlxWindow*>(window)) {
        panel = &main->GetSynthPanel();
        toolbarSubject = main->GetToolbar();
        browserSubject = &main->GetBrowser();
    } else if (auto* host = dynamic_cast<CorvDocumentWindow*>(window)) {
        panel = host->GetDocumentPanel();
        toolbarSubject = host->GetToolbarSubject();
        browserSubject = host->GetBrowserSubject();
    }
    if (!panel)
        return false;
    CTypeRepository* types = instrumentDocument->GetTypeRepository();
    // The toolbar follows the panels' notifications when it observes them.
    auto* toolbarObserver = dynamic_cast<KytObserver*>(toolbarSubject);
    player = std::make_unique<CorvPlayer>();
    if (!player->Create(application, panel, this, types, toolbarObserver, instrumentDocument, parameterSetUi)) {
        player.reset();
        return false;
    }
    // Both views start hidden. SetActive later shows the one that fits the document's mode.
    player->Show(false);
    builder = std::make_unique<CBuilder>(window, panel, database, types, browserSubject, instrumentDocument);
    if (!builder->CreatePanes()) {
        builder.reset();
        return false;
    }
    // Puts the builder below this interface in the command chain; the interface itself was linked
    // to the window at the top of this method.
    builder->SetSuperHandler(this);
    builder->Show(false);
    // Registered after both views exist and before the announcements, so an observer that asks the
    // document for its interface gets a complete one.
    instrumentDocument->SetDocumentUi(this);
    instrumentDocument->NotifyInstrumentAdded();
    instrumentDocument->NotifyPresetModified();
    instrumentDocument->NotifyMidiLinksModified();
    return true;
}

bool CorvDocumentUi::RestoreViews()
{
    if (player && document && document->GetSynth()) {
        // The rows come first: RebuildPlayer clears and remakes them, so undo state restored
        // earlier would belong to rows that are then thrown away.
        RebuildPlayer();
        player->RestoreUndoState(instrumentDocument->GetPlayerViewState());
    }
    if (builder)
        builder->RestoreViewState(instrumentDocument->GetBuilderViewState());
    if (instrumentDocument)
        instrumentDocument->NotifyPolyphonyChanged();
    return true;
}

// The counterpart of RestoreViews. The state is saved into structures the document owns, which
// outlive the views, and it has to be read before Detach and reset. RestoreViews creates no views
// itself, so they must exist again before it is called.
bool CorvDocumentUi::ReleaseViews()
{
    if (player) {
        player->SaveUndoState(instrumentDocument->GetPlayerViewState());
        player->Detach();
        player.reset();
    }
    if (builder) {
        builder->SaveViewState(InstrumentName(), instrumentDocument->GetBuilderViewState());
        builder->Detach();
        builder.reset();
    }
    return true;
}

// Unlike ReleaseViews, this drops the views without saving their undo histories or bench state.
void CorvDocumentUi::Detach()
{
    if (instrumentDocument && instrumentDocument->GetDocumentUi() == this)
        instrumentDocument->SetDocumentUi(nullptr);
    if (player) {
        player->Detach();
        player.reset();
    }
    if (builder) {
        builder->Detach();
        builder.reset();
    }
    SynthDocumentUi::Detach();
}

std::string CorvDocumentUi::InstrumentName()
{
    std::string name;
    if (document)
        document->GetInstrumentName(name);
    return name;
}

// Hides one view and shows the other; a mode other than 0 or 1 would hide both.
void CorvDocumentUi::ShowMode(int mode)
{
    if (builder)
        builder->Show(mode == kBuilderMode);
    if (player)
        player->Show(mode == kPlayerMode);
}

void CorvDocumentUi::SetActive(bool active)
{
    if (!instrumentDocument)
        return;
    if (!active) {
        if (builder)
            builder->Show(false);
        if (player)
            player->Show(false);
        return;
    }
    const std::string name = InstrumentName();
    // Changes that arrive while the document is hidden just set the pending flag, and the rebuild
    // is made here on activation. In builder mode the flag stays set until the next switch to the
    // player.
    if (instrumentDocument->RebuildPending() && instrumentDocument->GetMode() == kPlayerMode) {
        UpdatePlayerSynth(name);
        instrumentDocument->RebuildPending() = false;
    }
    // The application's mode wins over the document's. With the application at 1 and the document
    // at 0, ToggleMode takes the document to 1 and updates the synth. A sub-patch, or a document
    // without a synth, keeps its own mode.
    if (builder && !builder->IsSubPatch() && document->GetSynth() && application &&
        application->GetMode() != instrumentDocument->GetMode())
        ToggleMode();
    ShowMode(instrumentDocument->GetMode());
    instrumentDocument->NotifyInstrumentSelected();
}

void CorvDocumentUi::RefreshPanels()
{
    if (player) {
        player->Refresh();
        if (parameterSetUi)
            parameterSetUi->FlushToInterface();
    }
    if (!builder || !instrumentDocument)
        return;
    const int mode = instrumentDocument->GetMode();
    // A sub-patch is not shown in the player, so the document's mode falls back to builder. The
    // views themselves are not touched here.
    if (mode == kPlayerMode && builder->IsSubPatch()) {
        instrumentDocument->SetMode(kBuilderMode);
        return;
    }
    if (!player)
        return;
    // The visible view decides. With mode 1 and the builder on screen, ToggleMode sets the mode to
    // 0 and the builder stays; the mirrored case ends in mode 1 with the player.
    if ((mode == kPlayerMode && builder->IsVisible()) || (mode == kBuilderMode && player->IsVisible()))
        ToggleMode();
}

bool CorvDocumentUi::ToggleMode()
{
    if (!instrumentDocument)
        return true;
    // Held for the whole switch, so the mode change, the synth update and the player's new rows
    // happen with the audio stopped. RebuildPlayer's own suspension nests inside it.
    const Suspension suspension(application);
    const int mode = instrumentDocument->GetMode() == kBuilderMode ? kPlayerMode : kBuilderMode;
    instrumentDocument->SetMode(mode);
    if (application)
        application->RequestAllNotesOff();
    // The player must show what the bench holds now, so the synth is brought up to date before the
    // player appears. A sub-patch is not an instrument and is not compiled as one.
    if (mode == kPlayerMode && !(builder && builder->IsSubPatch()))
        UpdatePlayerSynth(InstrumentName());
    ShowMode(mode);
    if (mode == kBuilderMode && builder)
        builder->SetFocus();
    // SetActive compares a document's mode with this value, so a document activated later follows
    // the switch made here.
    if (application)
        application->SetCurrentMode(mode);
    return true;
}

bool CorvDocumentUi::IsEmpty()
{
    if (!builder || !builder->GetBench())
        return true;
    if (!builder->GetBench()->Nodes().empty())
        return false;
    // A text the bench could not lay out still plays: the way back to the
    // Player stays open while the bench is untouched.
    return !(document && document->GetSynth() && !builder->IsInstrumentDirty());
}

bool CorvDocumentUi::CanShowPlayer() { return !builder || !builder->IsSubPatch(); }

void CorvDocumentUi::RefreshPlayer()
{
    if (player)
        player->Refresh();
}

std::string CorvDocumentUi::GetModeSwitchTitle()
{
    // The title names the view the switch leads to, not the current one: application mode 0 gives
    // "Show Player". Without an application it reads "Show Builder".
    return application && application->GetMode() == kBuilderMode ? "Show Player" : "Show Builder";
}

bool CorvDocumentUi::HasRunningSynth() { return document && document->GetSynth(); }

bool CorvDocumentUi::GetCommandStatus(unsigned code, std::string& text, bool& usesMark, bool& checked)
{
    bool enabled = false;
    // The document's commands are asked first. For a code they know, usesMark and checked stay as
    // the caller passed them.
    if (commands->GetDocumentCommandStatus(code, text, enabled))
        return enabled;
    return SynthDocumentUi::GetCommandStatus(code, text, usesMark, checked);
}

bool CorvDocumentUi::ProcessCommand(unsigned code)
{
    return commands->ProcessDocumentCommand(code) || SynthDocumentUi::ProcessCommand(code);
}

bool CorvDocumentUi::HandleCustomCommand(KytCustomCommand* command)
{
    // A module preset is saved here; the request still goes up the chain.
    commands->HandleDocumentCustomCommand(command);
    return SynthDocumentUi::HandleCustomCommand(command);
}

bool CorvDocumentUi::QuerySaveChanges() { return commands->QuerySaveChanges(); }

bool CorvDocumentUi::ConfirmLoadPreset(int request) { return commands->ConfirmLoadPreset(request); }

bool CorvDocumentUi::ConfirmLoadMidiLinks() { return commands->ConfirmLoadMidiLinks(); }

void CorvDocumentUi::SaveInstrument() { commands->SaveInstrument(); }

void CorvDocumentUi::SaveInstrumentAs() { commands->SaveInstrumentAs(); }

// Saves in order of dependence: the preset and MIDI links are saved for a library instrument, so
// the instrument goes first. A save that returns false ends the sequence. A sub-patch stops after
// its own save, since it has no preset or links to store.
void CorvDocumentUi::SaveAll()
{
    if (!instrumentDocument)
        return;
    if (instrumentDocument->IsInstrumentDirty() && !commands->SaveInstrument())
        return;
    if ((builder && builder->IsSubPatch()) || !instrumentDocument->HasLibraryInstrument())
        return;
    if (instrumentDocument->IsPresetDirty() && !commands->SavePreset(1, std::string()))
        return;
    if (instrumentDocument->IsMidiLinksDirty())
        commands->SaveMidiLinks();
}

int CorvDocumentUi::GetVoiceCount()
{
    CBenchWnd* bench = builder ? builder->GetBench() : nullptr;
    // Zero covers no bench, a sub-patch and an instrument without a polyphonic source.
    // SetVoiceCount refuses in the same three cases.
    if (!bench || bench->IsSubPatch() || !bench->HasPolyphonicSource())
        return 0;
    return bench->GetVoiceCount();
}

void CorvDocumentUi::SetVoiceCount(int count)
{
    CBenchWnd* bench = builder ? builder->GetBench() : nullptr;
    // An equal count returns here too, so setting 8 voices on a bench that has 8 costs no rebuild.
    if (!bench || bench->IsSubPatch() || !bench->HasPolyphonicSource() || count == bench->GetVoiceCount())
        return;
    bench->SetVoiceCount(count);
    // Set before the update, which takes the flag as a reason to rebuild; the new count then does
    // not depend on the bench's dirty flag or the modification counter. In builder mode the
    // rebuild waits for the next switch to the player.
    instrumentDocument->RebuildPending() = true;
    if (instrumentDocument->GetMode() == kPlayerMode)
        UpdatePlayerSynth(InstrumentName());
    instrumentDocument->NotifyPolyphonyChanged();
}

bool CorvDocumentUi::UpdatePlayerSynth(const std::string& name)
{
    if (!instrumentDocument || !builder)
        return true;
    std::string id = name;
    KytMakeIdentifier(id);
    // Has to run before the bench is written out: it may load a changed library source into the
    // bench, and that is the text to compile.
    const bool unchanged = SyncWithLibrary();
    CorvDocument& doc = *instrumentDocument;
    // Any one of three reasons is enough: the library differed, the bench has edits not built yet,
    // or a rebuild is pending. With a dirty bench and lastBuiltCount 5, a counter of 5 means those
    // edits are already in the synth, while 6 asks for a rebuild.
    const bool rebuild = !unchanged ||
                         (builder->IsInstrumentDirty() && doc.GetModificationCounter() != lastBuiltCount) ||
                         doc.RebuildPending();
    if (!rebuild)
        return true;
    lastBuiltCount = doc.GetModificationCounter();
    doc.RebuildPending() = false;
    std::ostringstream text;
    builder->WriteMom(text, id, false);
    doc.SetInstrumentText(text.str());
    CBenchWnd* bench = builder->GetBench();
    // The modules the bench reports as changed take their values from the new text; the others
    // carry over the old synth's state. Without the list, a setting just edited on the bench would
    // be overwritten by its old value.
    doc.ReloadSynth(bench ? bench->TakeSettingsChanged() : std::vector<std::string>());
    // The player's rows were made from the modules of the synth just replaced, so they are made
    // again from the new one.
    RebuildPlayer();
    doc.NotifyPolyphonyChanged();
    return true;
}

void CorvDocumentUi::RebuildPlayer()
{
    if (!player)
        return;
    const Suspension suspension(application);
    player->ClearRows();
    player->BuildEffectRow();
    if (Synth* synth = document ? document->GetSynth() : nullptr) {
        synth->ForEachModule(CorvPlayer::AddModuleCallback, player.get());
        // Comes after the modules have passed through the callback, so that the rows exist by the
        // time the state is refreshed.
        synth->RefreshState();
    }
}

void CorvDocumentUi::UnlinkAll()
{
    instrumentDocument->UnlinkInstrument();
    instrumentDocument->UnlinkPreset();
    instrumentDocument->UnlinkMidiLinks();
}

// Brings the document in line with its library rows. True means the running synth can stay; false
// tells UpdatePlayerSynth to rebuild. Edits not yet saved win over the library: a dirty part keeps
// its own text.
bool CorvDocumentUi::SyncWithLibrary()
{
    if (!instrumentDocument)
        return true;
    // Covers the whole sync, because applying a preset or MIDI links changes the running synth's
    // state.
    const Suspension suspension(application);
    CorvDocument& doc = *instrumentDocument;
    bool result = true;
    // The held rows show what other programs wrote since.
    if (database) {
        Reread(database->patchTable, doc.GetInstrumentData());
        Reread(database->presetTable, doc.GetPresetData());
        Reread(database->midiLinkTable, doc.GetMidiLinksData());
    }
    // 1. The instrument.
    if (const auto row = doc.GetInstrumentData()) {
        const bool benchHoldsInstrument = builder && !builder->IsSubPatch();
        // A row the library now marks as a sub-patch no longer fits a bench that holds a whole
        // instrument. UnlinkAll releases the preset and links as well, so nothing is left for the
        // later steps.
        if (!doc.HasLibraryInstrument() || (benchHoldsInstrument && row->subpatch)) {
            UnlinkAll();
            return false;
        }
        struct tm created = {};
        row->GetCreationDate(created);
        // Any difference in the date counts, not just a later one: 10:00:00 held against 10:05:00
        // in the row makes a clean bench take the row's source. A dirty bench keeps its text, and
        // the held date stays too, so the next sync finds the difference again.
        if (!SameDate(created, doc.GetCreationDate()) && !(builder && builder->IsInstrumentDirty())) {
            // The library's instrument is newer than the bench: the bench takes it.
            std::string source;
            row->GetSource(source);
            if (builder) {
                std::istringstream in(source);
                builder->LoadPatch(in);
            }
            doc.SetInstrumentText(source);
            doc.SetCreationDate(created);
            result = false;
        }
    }
    // 2. The preset; a deleted row is unlinked after the MIDI links.
    bool unlinkPreset = false;
    if (const auto row = doc.GetPresetData()) {
        if (!doc.HasLibraryPreset()) {
            result = false;
            unlinkPreset = true;
        } else {
            std::string text;
            row->GetSource(text);
            // The text is recorded after it was applied, so a failed attempt is tried again at the
            // next sync. The result stays as it was: new preset values go into the existing synth
            // and need no rebuild.
            if (text != doc.GetPresetText() && !doc.IsPresetDirty() && doc.ApplyPresetText(text, 1))
                doc.SetPresetText(text);
        }
    }
    // 3. The MIDI links.
    if (const auto row = doc.GetMidiLinksData()) {
        if (!doc.HasLibraryMidiLinks()) {
            result = false;
            doc.UnlinkMidiLinks();
        } else {
            std::string text;
            row->GetSource(text);
            if (text != doc.GetMidiLinkText() && !doc.IsMidiLinksDirty() &&
                doc.ApplyMidiLinksText(doc.GetMidiState(), text))
                doc.SetMidiLinkText(text);
        }
    }
    if (unlinkPreset)
        doc.UnlinkPreset();
    // 4. The sub-patches the instrument text included, in ascending id.
    if (result && database && database->patchTable) {
        for (const auto& [id, recorded] : doc.SubPatchDates()) {
            const auto row = database->patchTable->GetRow(id);
            // A sub-patch with no row in the table is passed over and does not by itself ask for a
            // rebuild.
            if (!row)
                continue;
            struct tm modified = {};
            row->GetModificationDate(modified);
            // The recorded date is from the last expansion of the text. One sub-patch modified
            // since then is enough, so the loop stops there.
            if (!SameDate(modified, recorded)) {
                result = false;
                break;
            }
        }
    }
    return result;
}

void CorvDocumentUi::Update(KytMsg* msg)
{
    if (!instrumentDocument)
        return;
    CorvDocument& doc = *instrumentDocument;
    if (auto* updated = dynamic_cast<TKytRowUpdateMsg<PlxDbPatch>*>(msg)) {
        const bool shown = (builder && builder->IsVisible()) || (player && player->IsVisible());
        // Four things must hold: the row is a sub-patch, its source changed, the last expansion
        // included it, and neither view is visible. A visible document is not marked here;
        // SyncWithLibrary finds the new date at the next update.
        if (updated->row && updated->row->subpatch && Names(updated->changedColumns, "source") &&
            doc.SubPatchDates().count(updated->row->id) && !shown)
            doc.RebuildPending() = true;
        return;
    }
    if (auto* renamed = dynamic_cast<PlxDbRenameMsg*>(msg)) {
        // Only the id is compared: the tree node's kind is not.
        const int32_t id = renamed->itemId;
        if (doc.HasLibraryInstrument() && doc.GetInstrumentData()->id == id)
            doc.NotifyInstrumentModified();
        else if (doc.HasLibraryPreset() && doc.GetPresetData()->id == id)
            doc.NotifyPresetModified();
        else if (doc.HasLibraryMidiLinks() && doc.GetMidiLinksData()->id == id)
            doc.NotifyMidiLinksModified();
        return;
    }
    if (auto* deleted = dynamic_cast<TKytRowDeleteMsg<PlxDbPatch>*>(msg)) {
        // The deletion has marked the held row deleted already: holding it is
        // what counts here.
        if (deleted->row && doc.GetInstrumentData() && deleted->row->id == doc.GetInstrumentData()->id) {
            doc.UnlinkInstrument();
            // Unlinking marks a part as modified, so a preset that has no library row is left as
            // it is.
            if (doc.HasLibraryPreset())
                doc.UnlinkPreset();
            if (doc.HasLibraryMidiLinks())
                doc.UnlinkMidiLinks();
        }
        return;
    }
    if (auto* deleted = dynamic_cast<TKytRowDeleteMsg<PlxDbPreset>*>(msg)) {
        // Compares with the held row instead of asking HasLibraryPreset, for the same reason as
        // with the instrument above.
        if (deleted->row && doc.GetPresetData() && deleted->row->id == doc.GetPresetData()->id)
            doc.UnlinkPreset();
        return;
    }
    if (auto* deleted = dynamic_cast<TKytRowDeleteMsg<PlxDbMidiLink>*>(msg)) {
        if (deleted->row && doc.GetMidiLinksData() && deleted->row->id == doc.GetMidiLinksData()->id)
            doc.UnlinkMidiLinks();
    }
}
