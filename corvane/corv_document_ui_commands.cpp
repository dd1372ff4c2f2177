// The document interface's command table, its saves into the library and
// the save questions before closing and loading.
#include "corvane/corv_document_ui_commands.h"

#include "corvane/corv_document.h"
#include "database/kyt_db.h"
#include "database/plx_db.h"
#include "database/plx_db_midi_link.h"
#include "database/plx_db_module.h"
#include "database/plx_db_patch.h"
#include "database/plx_db_performance.h"
#include "database/plx_db_preset.h"
#include "framework/kyt_names.h"
#include "framework/kyt_report.h"
#include "framework/kyt_time.h"
#include "player/corv_output_bus.h"
#include "plx/midi_links_dialog.h"
#include "corvane/dialog_preferences.h"
#include "plx/dialog_save_as_mac.h"
#include "plx/player.h"
#include "plx/plx_registry.h"
#include "plx/plx_window_commands.h"
#include "plx/plx.h"
#include "toolkit/kyt_command_handler.h"
#include "toolkit/kyt_nav_dialogs.h"

#include <list>
#include <sstream>

namespace {

// Connects command codes to library saves of the bound document's instrument, preset, midi links
// and performance, and asks the save questions before closing or loading. GetDocumentCommandStatus
// says whether a code is known and enabled, and ProcessDocumentCommand consults it before it
// dispatches. A plain save turns into its Save As form when there is no stored row to overwrite.
// The question methods run the same saves and treat a failed one like a cancel. BindCommands has
// to supply the document and library first; rows are written inside Guarded, and synth or bus
// state is captured under Suspend.
constexpr int kPlayerMode = 1;
constexpr int kBuilderMode = 0;
// Stored as a performance's midi link id when the document has no links row.
constexpr int kNoMidiLinks = -1;
constexpr int kPitchWheelRange = 200;   // cents, the range every new performance gets
constexpr int kWholeInstrument = 1;     // module index of the instrument preset

constexpr const char kSaveInstrumentFirst[] = "Can't save preset; you must save the instrument first.";
constexpr const char kSaveInstrumentFirstLinks[] = "Can't save midi links; you must save the instrument first.";
constexpr const char kPerformanceNeedsInstrument[] = "Can't save performance; you must save the instrument first.";
constexpr const char kPerformanceNeedsPreset[] = "Can't save performance; you must save the preset first.";
constexpr const char kNoBrowserRow[] = "Impossible to add new patch in the browser table; please contact support.";
constexpr const char kNoModuleFolder[] = "Can't save preset: no library item for this module type.";

// Answers of the save questions.
constexpr int kAnswerSave = 1;
// An answer that is neither save nor cancel lets the close or load go on with the changes unsaved.
constexpr int kAnswerCancel = 3;

// Returns a copy, so the result does not depend on the storage KytGetLocalTime points at. If that
// pointer is null, the time is all zeros.
struct tm Now()
{
    struct tm* now = KytGetLocalTime();
    return now ? *now : tm{};
}

// Holds the application's audio while a capture reads the synth or the bus.
class Suspend {
public:
    // A null application is accepted: the constructor and the destructor then both do nothing.
    explicit Suspend(Plx* application) : application(application)
    {
        if (application)
            application->SuspendAudio();
    }
    // Resuming in the destructor covers the early returns and the exceptions that can leave a
    // capture half way.
    ~Suspend()
    {
        if (application)
            application->ResumeAudio(false);
    }
    // A copy would resume the audio a second time for a single suspend.
    Suspend(const Suspend&) = delete;
    Suspend& operator=(const Suspend&) = delete;

private:
    Plx* application;
};

// Runs a save's library work; a library failure is shown and answers false,
// so a question answered "save" keeps the document open.
template <typename Body>
bool Guarded(KytWindow* window, Body&& body)
{
    // Only KytDbException is turned into a warning; other exceptions pass through. A false from
    // the body is handed on without a message, so the caller can't tell a cancelled dialog from a
    // library failure and simply stops in both cases.
    try {
        return body();
    } catch (const KytDbException& failure) {
        KytReportWarning(window, __FILE__, __LINE__, "The library could not store it: %s", failure.what());
        return false;
    }
}

}  // namespace

// Keeps plain pointers that nothing here deletes, so they have to stay valid while commands can
// still arrive. The saves check the document and library for null before they use them.
void CorvDocumentUiCommands::BindCommands(Plx* app, PlxDb* db, CorvDocument* doc, KytWindow* owner)
{
    boundApplication = app;
    boundLibrary = db;
    boundDocument = doc;
    boundWindow = owner;
}

// The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
void CorvDocumentUiCommands::Warn(const char* text) { KytReportWarning(boundWindow, __FILE__, __LINE__, "%s", text); }

// Dereferences the folder and the library without a test; callers check both beforehand.
void CorvDocumentUiCommands::MakeUnique(std::string& name, const TreeRef& folder)
{
    boundLibrary->treeTable->MakeUniqueChildName(name, folder->id, false, false);
}

bool CorvDocumentUiCommands::HasInstrumentRow() { return boundDocument && boundDocument->GetInstrumentData(); }

// ---- the command table

bool CorvDocumentUiCommands::GetDocumentCommandStatus(unsigned code, std::string& text, bool& enabled)
{
    // The null checks sit inside these two flags: because && stops early, the cases below can call
    // the document through them without testing it again.
    const bool ready = boundDocument && boundLibrary;
    const bool player = ready && boundDocument->GetMode() == kPlayerMode;
    switch (code) {
    case kCorvCmdSave:
        enabled = ready && IsBenchDirty();
        // Only the two instrument commands set the text, since their wording depends on what the
        // bench holds. The other cases leave the caller's text alone.
        text = ready && BenchHoldsSubPatch() ? "&Save Sub-patch" : "&Save Instrument";
        return true;
    case kCorvCmdSaveAs:
        enabled = ready;
        text = ready && BenchHoldsSubPatch() ? "Save Sub-patch &As..." : "Save Instrument &As...";
        return true;
    case kCorvCmdSavePreset:
        enabled = player && boundDocument->IsPresetDirty();
        return true;
    case kCorvCmdSavePresetAs:
    case kCorvCmdSaveMidiLinksAs:
        enabled = player;
        return true;
    case kCorvCmdSaveMidiLinks:
        enabled = player && boundDocument->IsMidiLinksDirty();
        return true;
    case kCorvCmdSavePerformance:
    case kCorvCmdSavePerformanceAs:
        // Performances do not depend on the player mode, but they need an instrument row and are
        // off while the bench holds a sub-patch.
        enabled = HasInstrumentRow() && boundLibrary && !BenchHoldsSubPatch();
        return true;
    case kCorvCmdEditMidiLinks:
        enabled = boundDocument && boundDocument->GetSynth();
        return true;
    case kCorvCmdLocate:
        enabled = boundDocument && boundDocument->GetInstrumentSource();
        return true;
    case kCorvCmdPreferences:
        enabled = true;
        return true;
    default:
        // False means the code is not in this table, and text and enabled are left as the caller
        // set them.
        return false;
    }
}

// True means the code was recognised, not that a save succeeded; the results of the saves are
// dropped here.
bool CorvDocumentUiCommands::ProcessDocumentCommand(unsigned code)
{
    std::string text;
    bool enabled = false;
    if (!GetDocumentCommandStatus(code, text, enabled))
        return false;
    // A known but disabled command counts as handled, so nothing runs and the caller does not see
    // it as unknown.
    if (!enabled)
        return true;
    switch (code) {
    case kCorvCmdSave:
        SaveInstrument();
        break;
    case kCorvCmdSaveAs:
        SaveInstrumentAs();
        break;
    case kCorvCmdSavePreset:
        SavePreset(kWholeInstrument, std::string());
        break;
    case kCorvCmdSavePresetAs:
        SavePresetAs(kWholeInstrument, std::string());
        break;
    case kCorvCmdSaveMidiLinks:
        SaveMidiLinks();
        break;
    case kCorvCmdSaveMidiLinksAs:
        SaveMidiLinksAs();
        break;
    case kCorvCmdSavePerformance:
        SavePerformance();
        break;
    case kCorvCmdSavePerformanceAs:
        SavePerformanceAs();
        break;
    case kCorvCmdEditMidiLinks:
        EditMidiLinks();
        break;
    case kCorvCmdLocate: {
        // The enabled test above has already established that there is an instrument source, so
        // its id can be read directly. If the command is refused it still belongs to this method
        // and is deleted; once accepted, it is not touched again.
        auto* reveal = new PlxRevealTreeRow(boundDocument->GetInstrumentSource()->id);
        if (!SubmitDocumentCommand(reveal))
            delete reveal;
        break;
    }
    case kCorvCmdPreferences:
        RunPreferences();
        break;
    default:
        break;
    }
    return true;
}

bool CorvDocumentUiCommands::HandleDocumentCustomCommand(KytCustomCommand* command)
{
    // The cast gives null for any other kind of command, and for a null pointer, and the method
    // then declines it. A matching command is reported as handled even if the user cancels the
    // dialog.
    auto* save = dynamic_cast<PlxSaveModulePresetCmd*>(command);
    if (!save)
        return false;
    SavePresetAs(save->moduleIndex, save->typeName);
    return true;
}

// The name works in both directions: callers pass a suggestion and then store whatever it holds
// after the dialog. False makes them stop before anything is created.
bool CorvDocumentUiCommands::RunSaveAs(const TreeRef& folder, PlxDbTree::EType type, const std::string& title,
                                       std::string& name)
{
    SaveAsModel model(boundWindow);
    return model.Run(folder, type, title, name);
}

bool CorvDocumentUiCommands::GetExitDirty()
{
    // Starts at true and the call's result is ignored, so the question is asked unless the
    // registry call changes the value.
    bool ask = true;
    PlxRegistry::GetExitDirty(ask);
    return ask;
}

bool CorvDocumentUiCommands::GetLoadDirty()
{
    bool ask = true;
    PlxRegistry::GetLoadDirty(ask);
    return ask;
}

void CorvDocumentUiCommands::RunPreferences()
{
    PreferencesModel model(boundWindow);
    model.Edit();
}

int CorvDocumentUiCommands::AskSaveChanges(const std::string& name, const char* kind)
{
    return ask_save_changes(boundWindow, name.c_str(), kind);
}

void CorvDocumentUiCommands::EditMidiLinks()
{
    // Without an application the dialog model gets a null midi state.
    MidiLinksModel model(boundApplication ? boundApplication->GetMidiManager()->GetMidiState() : nullptr, boundWindow, boundDocument);
    model.Edit();
}

// ---- saves

bool CorvDocumentUiCommands::SaveInstrument()
{
    if (!boundDocument || !boundLibrary)
        return false;
    const auto row = boundDocument->GetInstrumentData();
    const bool subPatch = BenchHoldsSubPatch();
    // The stored row is overwritten only if it is of the same kind as the bench. An instrument row
    // with a sub-patch now on the bench, or the reverse, goes to Save As, which files the two
    // kinds under different tree types and roots.
    if (!boundDocument->HasLibraryInstrument() || row->subpatch != subPatch)
        return SaveInstrumentAs();
    // The text, the inlet and outlet counts and the links are updated in one guarded body, so a
    // library failure in any of them skips the rebuild mark and the notification below.
    if (!Guarded(boundWindow, [&] {
        std::string name;
        boundDocument->GetInstrumentName(name);
        std::ostringstream mom;
        WriteBench(mom, name);
        row->SetNumInputs(GetBenchInletCount());
        row->SetNumOutputs(GetBenchOutletCount());
        row->SetSource(mom.str());
        UpdateSubPatchLinks();
        struct tm created = {};
        row->GetCreationDate(created);
        boundDocument->SetCreationDate(created);
        return true;
    }))
        return false;
    // RebuildPending() hands back a reference, and this assignment sets the document's flag
    // through it.
    boundDocument->RebuildPending() = true;
    boundDocument->NotifyInstrumentSelected();
    return true;
}

bool CorvDocumentUiCommands::SaveInstrumentAs()
{
    if (!boundDocument || !boundLibrary)
        return false;
    const bool subPatch = BenchHoldsSubPatch();
    std::string name;
    // A stored "Bass" is offered as "Bass copy"; an instrument not in the library gets an untitled
    // name for its kind.
    if (boundDocument->HasLibraryInstrument()) {
        boundDocument->GetInstrumentName(name);
        name += " copy";
    } else {
        name = subPatch ? "untitled sub patch" : "untitled instrument";
    }
    const PlxDbTree::EType type = subPatch ? PlxDbTree::Library : PlxDbTree::Instrument;
    // Declared outside the guarded body because the check after it needs to know whether the new
    // row got a tree node.
    TreeRef node;
    if (!Guarded(boundWindow, [&] {
        const TreeRef folder = subPatch ? boundLibrary->treeTable->GetLibraryRoot() : boundLibrary->treeTable->GetPatchRoot();
        if (!folder) {
            Warn(kNoBrowserRow);
            return false;
        }
        // Runs before the dialog, so what the user first sees is the name that came back from the
        // uniqueness check.
        MakeUnique(name, folder);
        if (!RunSaveAs(folder, type, subPatch ? "Save Sub-Patch As" : "Save Instrument As", name))
            return false;
        std::ostringstream mom;
        // Written after the dialog because the text includes the name, which the user may have
        // changed there.
        WriteBench(mom, name);
        const struct tm now = Now();
        const auto row = boundLibrary->patchTable->CreatePatch(folder->id, name, "", "", "", mom.str(), &now, &now,
                                                          subPatch, GetBenchInletCount(), GetBenchOutletCount(), 0,
                                                          0, false);
        if (row)
            node = boundLibrary->treeTable->GetByTypeAndItem(type, row->id);
        // A creation that yields no row still comes through here with an empty row and node; the
        // test near the end of the method then reports it and returns false.
        boundDocument->SetInstrumentRow(row, node);
        boundDocument->SetInstrumentName(name);
        UpdateSubPatchLinks();
        struct tm created = {};
        if (row)
            row->GetCreationDate(created);
        boundDocument->SetCreationDate(created);
        return true;
    }))
        return false;
    boundDocument->RebuildPending() = true;
    // The preset and links belonged to the previous instrument.
    if (boundDocument->GetPresetData()) {
        // Emptying the row sends the next SavePreset to SavePresetAs, which files a new preset
        // under the new instrument. The dirty mark makes QuerySaveChanges offer that save. The
        // midi links below get the same treatment.
        boundDocument->SetPresetRow({}, {});
        boundDocument->SetPresetDirty(true);
    }
    if (boundDocument->GetMidiLinksData()) {
        boundDocument->SetMidiLinksRow({}, {});
        boundDocument->SetMidiLinksDirty(true);
    }
    // Catches both a row that was not created and a row with no place in the tree. The false
    // result makes a pending close question count as cancelled.
    if (!boundDocument->GetInstrumentData() || !node) {
        Warn(kNoBrowserRow);
        return false;
    }
    boundDocument->NotifyInstrumentModified();
    boundDocument->NotifyInstrumentSelected();
    return true;
}

void CorvDocumentUiCommands::UpdateSubPatchLinks()
{
    if (!boundDocument || !boundDocument->HasLibraryInstrument())
        return;
    std::list<std::string> missing;
    // Warns only when the update fails and also names something; a failure with an empty list
    // stays silent.
    if (boundDocument->GetInstrumentData()->UpdateSubPatchLinks(missing) || missing.empty())
        return;
    std::string names;
    for (const std::string& name : missing)
        names += (names.empty() ? "" : ", ") + name;
    KytReportWarning(boundWindow, __FILE__, __LINE__,
                     "The library has no sub-patch named %s. The instrument will not play until it is added.",
                     names.c_str());
}

bool CorvDocumentUiCommands::SavePreset(int moduleIndex, const std::string& typeName)
{
    if (!boundDocument || !boundLibrary)
        return false;
    // The row the document holds belongs to the instrument preset, so a module's preset (an index
    // above 1) must not overwrite it and goes to Save As.
    if (!boundDocument->GetPresetData() || moduleIndex > kWholeInstrument)
        return SavePresetAs(moduleIndex, typeName);
    // Nothing to store counts as success, which the save questions rely on.
    if (!boundDocument->IsPresetDirty())
        return true;
    std::string text;
    {
        // The inner block ends the suspension before the library is written, so audio is held only
        // while the synth is read.
        const Suspend suspension(boundApplication);
        if (!boundDocument->WritePresetText(text, moduleIndex, true))
            return false;
    }
    boundDocument->SetPresetText(text);
    if (!Guarded(boundWindow, [&] { boundDocument->GetPresetData()->SetSource(text); return true; }))
        return false;
    return true;
}

bool CorvDocumentUiCommands::SavePresetAs(int moduleIndex, const std::string& typeName)
{
    if (!boundDocument || !boundLibrary)
        return false;
    // Index 1 and anything below it mean the whole instrument. Higher indices name a single
    // module, whose preset needs no instrument row and is filed under its type instead.
    const bool instrumentPreset = moduleIndex <= kWholeInstrument;
    if (instrumentPreset && !HasInstrumentRow()) {
        Warn(kSaveInstrumentFirst);
        return false;
    }
    std::string name = "untitled preset";
    if (instrumentPreset && boundDocument->GetPresetData()) {
        boundDocument->GetPresetName(name);
        name += " copy";
    }
    if (!Guarded(boundWindow, [&] {
        // The folder depends on the kind of preset: the instrument's own node, the node of a
        // built-in module type, or, for a type the module table doesn't know, the first library
        // sub-patch whose name matches.
        TreeRef folder;
        if (instrumentPreset) {
            folder = boundDocument->GetInstrumentSource();
        } else if (const auto module = boundLibrary->moduleTable->GetByInternalName(typeName)) {
            folder = boundLibrary->treeTable->GetByTypeAndItem(PlxDbTree::Module, module->id);
        } else {
            std::string subPatch = typeName;
            KytUnderscoresToSpaces(subPatch);
            PlxDbTreeTable::NodeList found;
            boundLibrary->treeTable->GetByTypeAndName(PlxDbTree::Library, subPatch, found);
            if (!found.empty())
                folder = found.front();
        }
        // One test covers all three ways of finding the folder, including a module record that has
        // no tree node.
        if (!folder) {
            Warn(instrumentPreset ? kSaveInstrumentFirst : kNoModuleFolder);
            return false;
        }
        MakeUnique(name, folder);
        if (!RunSaveAs(folder, PlxDbTree::Preset, "Save Preset As", name))
            return false;
        std::string text;
        {
            // The capture waits until the dialog has closed, so audio is not held while the user
            // types a name.
            const Suspend suspension(boundApplication);
            // A module's preset leaves the instrument preset's changes marked.
            if (!boundDocument->WritePresetText(text, moduleIndex, instrumentPreset))
                return false;
        }
        if (instrumentPreset) {
            boundDocument->SetPresetText(text);
            boundDocument->SetPresetDirty(false);
            // The old row is let go before the new one is created. If the creation throws or gives
            // no row, the document does not keep the new text tied to the previous preset.
            boundDocument->SetPresetRow({}, {});
        }
        const struct tm now = Now();
        const auto row =
            boundLibrary->presetTable->CreatePreset(folder->id, name, "", "", "", text, &now, &now, 0, false);
        // A module's preset is stored without becoming the document's current preset.
        if (instrumentPreset && row) {
            boundDocument->SetPresetRow(row, boundLibrary->treeTable->GetByTypeAndItem(PlxDbTree::Preset, row->id));
            boundDocument->SetPresetName(name);
        }
        return true;
    }))
        return false;
    boundDocument->NotifyPresetModified();
    return true;
}

bool CorvDocumentUiCommands::SaveMidiLinks()
{
    if (!boundDocument || !boundLibrary)
        return false;
    // Follows the order of SavePreset: no row means Save As, no changes means success, and
    // otherwise capture under suspension, then store.
    if (!boundDocument->GetMidiLinksData())
        return SaveMidiLinksAs();
    if (!boundDocument->IsMidiLinksDirty())
        return true;
    std::string text = boundDocument->GetMidiLinkText();
    {
        const Suspend suspension(boundApplication);
        boundDocument->WriteMidiLinksText(text, true);
    }
    boundDocument->SetMidiLinkText(text);
    if (!Guarded(boundWindow, [&] { boundDocument->GetMidiLinksData()->SetSource(text); return true; }))
        return false;
    return true;
}

bool CorvDocumentUiCommands::SaveMidiLinksAs()
{
    if (!boundDocument || !boundLibrary)
        return false;
    // Links are filed under the instrument's tree node, so this needs the node as well as the row.
    // Both are checked before any dialog opens.
    const TreeRef folder = boundDocument->GetInstrumentSource();
    if (!HasInstrumentRow() || !folder) {
        Warn(kSaveInstrumentFirstLinks);
        return false;
    }
    std::string name = "untitled midi links";
    if (boundDocument->GetMidiLinksData()) {
        boundDocument->GetMidiLinksName(name);
        name += " copy";
    }
    if (!Guarded(boundWindow, [&] {
        MakeUnique(name, folder);
        if (!RunSaveAs(folder, PlxDbTree::MidiLink, "Save Midi Links As", name))
            return false;
        // Starts from the document's present link text and passes it to the writer, after the
        // dialog and with the audio held.
        std::string text = boundDocument->GetMidiLinkText();
        {
            const Suspend suspension(boundApplication);
            boundDocument->WriteMidiLinksText(text, true);
        }
        boundDocument->SetMidiLinkText(text);
        const struct tm now = Now();
        const auto row =
            boundLibrary->midiLinkTable->CreateMidiLink(folder->id, name, "", "", "", text, &now, &now, 0, false);
        if (row) {
            boundDocument->SetMidiLinksRow(row, boundLibrary->treeTable->GetByTypeAndItem(PlxDbTree::MidiLink, row->id));
            boundDocument->SetMidiLinksName(name);
        }
        return true;
    }))
        return false;
    boundDocument->NotifyMidiLinksModified();
    return true;
}

bool CorvDocumentUiCommands::SavePerformance()
{
    if (!boundDocument || !boundLibrary || !boundApplication)
        return false;
    // A performance refers to its instrument and preset by row id, so both must already be in the
    // library. Midi links are optional.
    if (!HasInstrumentRow()) {
        Warn(kPerformanceNeedsInstrument);
        return false;
    }
    if (!boundDocument->GetPresetData()) {
        Warn(kPerformanceNeedsPreset);
        return false;
    }
    const auto performance = boundApplication->GetCurrentPerformanceRow();
    // A current performance that is not stored has no library row to update, so it takes the Save
    // As path too.
    if (!performance || !boundApplication->IsCurrentPerformanceStored())
        return SavePerformanceAs();
    std::ostringstream busPreset, busLinks;
    // Without an output bus both streams stay empty, and empty texts are stored for the effects.
    if (CorvOutputBus* bus = boundApplication->GetOutputBus()) {
        const Suspend suspension(boundApplication);
        bus->WriteStageState(busPreset, 0);
        bus->WriteMidiLinks(busLinks);
    }
    const auto links = boundDocument->GetMidiLinksData();
    // The pitch wheel range is not among the values written, so an existing performance keeps the
    // one it has.
    if (!Guarded(boundWindow, [&] {
        performance->SetPatchId(boundDocument->GetInstrumentData()->id);
        performance->SetPresetId(boundDocument->GetPresetData()->id);
        performance->SetMidiLinkId(links ? links->id : kNoMidiLinks);
        performance->SetPolyphony(boundDocument->GetVoiceCount());
        performance->SetFxPresetSource(busPreset.str());
        performance->SetFxMidiSource(busLinks.str());
        performance->SetFxPresetName(boundApplication->GetEffectPresetName());
        return true;
    }))
        return false;
    // Reached only after every update went through; a failure leaves the dirty state as it was.
    boundApplication->SetPerformanceDirty(false);
    return true;
}

bool CorvDocumentUiCommands::SavePerformanceAs()
{
    if (!boundDocument || !boundLibrary || !boundApplication)
        return false;
    if (!HasInstrumentRow()) {
        Warn(kPerformanceNeedsInstrument);
        return false;
    }
    if (!boundDocument->GetPresetData()) {
        Warn(kPerformanceNeedsPreset);
        return false;
    }
    std::string name = "untitled performance";
    // Any current performance row, stored or not, supplies the base for the suggested name.
    if (boundApplication->GetCurrentPerformanceRow())
        name = boundApplication->GetPerformanceName() + " copy";
    if (!Guarded(boundWindow, [&] {
        const TreeRef folder = boundLibrary->treeTable->GetPerformanceRoot();
        if (!folder) {
            Warn(kNoBrowserRow);
            return false;
        }
        MakeUnique(name, folder);
        if (!RunSaveAs(folder, PlxDbTree::Performance, "Save Performance As", name))
            return false;
        std::ostringstream busPreset, busLinks;
        if (CorvOutputBus* bus = boundApplication->GetOutputBus()) {
            const Suspend suspension(boundApplication);
            bus->WriteStageState(busPreset, 0);
            bus->WriteMidiLinks(busLinks);
        }
        const auto links = boundDocument->GetMidiLinksData();
        const auto row = boundLibrary->performanceTable->CreatePerformance(
            folder->id, name, boundDocument->GetInstrumentData()->id, boundDocument->GetPresetData()->id,
            links ? links->id : kNoMidiLinks, boundApplication->GetEffectPresetName(), busPreset.str(), "",
            busLinks.str(), boundDocument->GetVoiceCount(), kPitchWheelRange, false);
        if (!row) {
            Warn(kNoBrowserRow);
            return false;
        }
        // The new row becomes the current performance together with its tree node and name, so
        // later commands work on it rather than on the one it was copied from.
        boundApplication->SetCurrentPerformance(boundLibrary->treeTable->GetByTypeAndItem(PlxDbTree::Performance, row->id),
                                           row, name, true);
        return true;
    }))
        return false;
    return true;
}

// ---- questions

bool CorvDocumentUiCommands::QuerySaveChanges()
{
    if (!boundDocument)
        return true;
    // Runs before any dirty flag is read, so the questions below go by the state after the sync.
    SyncDocumentWithLibrary();
    // With this setting off no question is asked and the close goes ahead, whatever is unsaved.
    const bool exit = GetExitDirty();
    bool proceed = true;
    if (exit && boundDocument->IsInstrumentDirty()) {
        std::string name;
        boundDocument->GetInstrumentName(name);
        int answer = AskSaveChanges(name, BenchHoldsSubPatch() ? "Sub-Patch" : "Instrument");
        // A save that fails, or whose dialog the user cancels, becomes a cancel, so the document
        // stays open with its changes.
        if (answer == kAnswerSave && !SaveInstrument())
            answer = kAnswerCancel;
        if (answer == kAnswerCancel) {
            boundDocument->SetInstrumentDirty(true);
            proceed = false;
        }
    }
    // A sub-patch on the bench ends the questions here; its presets and links are not asked about.
    if (!proceed || BenchHoldsSubPatch() || !exit)
        return proceed;
    // Tested after the instrument question on purpose of order: if that answer went through
    // SaveInstrumentAs, the instrument is now in the library and its old preset row has been
    // dropped and marked dirty, so this question follows. If the instrument was never stored,
    // there is nowhere to file a preset and the question is skipped.
    if (boundDocument->HasLibraryInstrument() && boundDocument->IsPresetDirty()) {
        std::string name;
        boundDocument->GetPresetName(name);
        int answer = AskSaveChanges(name, "Preset");
        if (answer == kAnswerSave && !SavePreset(kWholeInstrument, std::string()))
            answer = kAnswerCancel;
        if (answer == kAnswerCancel) {
            // The capture in SavePreset can clear the mark before the library write fails, so it
            // is set again to have the changes offered next time. The links below do the same.
            boundDocument->SetPresetDirty(true);
            return false;
        }
    }
    if (boundDocument->HasLibraryInstrument() && boundDocument->IsMidiLinksDirty()) {
        std::string name;
        boundDocument->GetMidiLinksName(name);
        int answer = AskSaveChanges(name, "Midi Link");
        if (answer == kAnswerSave && !SaveMidiLinks())
            answer = kAnswerCancel;
        if (answer == kAnswerCancel) {
            boundDocument->SetMidiLinksDirty(true);
            return false;
        }
    }
    return true;
}

bool CorvDocumentUiCommands::ConfirmLoadPreset(int request)
{
    if (!boundDocument)
        return true;
    // Only request 1 can bring up the question. Other values skip it but still reach the mode
    // switch at the end.
    if (boundDocument->IsPresetDirty() && GetLoadDirty() && request == 1) {
        if (boundDocument->GetMode() != kPlayerMode)
            SwitchDocumentMode();
        std::string name;
        boundDocument->GetPresetName(name);
        int answer = AskSaveChanges(name, "Preset");
        if (answer == kAnswerSave && !SavePreset(kWholeInstrument, std::string()))
            answer = kAnswerCancel;
        if (answer == kAnswerCancel)
            return false;
    }
    // Leaves the document in player mode for the load. If the switch was already made for the
    // question, the mode is no longer builder and it is not switched twice.
    if (boundDocument->GetMode() == kBuilderMode)
        SwitchDocumentMode();
    return true;
}

bool CorvDocumentUiCommands::ConfirmLoadMidiLinks()
{
    // Unlike ConfirmLoadPreset, this leaves the mode alone when there is nothing to ask.
    if (!boundDocument || !boundDocument->IsMidiLinksDirty() || !GetLoadDirty())
        return true;
    if (boundDocument->GetMode() != kPlayerMode)
        SwitchDocumentMode();
    std::string name;
    boundDocument->GetMidiLinksName(name);
    const int answer = AskSaveChanges(name, "MidiLinks");
    // The result of the save decides directly: a failed or cancelled save stops the load, as a
    // cancel does.
    if (answer == kAnswerSave)
        return SaveMidiLinks();
    return answer != kAnswerCancel;
}
