// The document interface's command table, its saves into the library and
// the save questions before closing and loading.
#include "document/corv_document_ui_commands.h"

#include "document/corv_document.h"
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
#include "output_bus/corv_output_bus.h"
#include "app/midi_links_dialog.h"
#include "app/dialog_preferences.h"
#include "app/dialog_save_as_mac.h"
#include "app/player.h"
#include "preferences/plx_registry.h"
#include "app/plx_window_commands.h"
#include "app/plx.h"
#include "toolkit/kyt_command_handler.h"
#include "toolkit/kyt_nav_dialogs.h"

#include <list>
#include <sstream>

namespace {

// The mode values GetMode is compared with. ToggleMode flips between the modes instead of setting
// one, so callers test the current mode before calling it.
constexpr int kPlayerMode = 1;
constexpr int kBuilderMode = 0;
// Stored as a performance's MIDI link id when the document has no links row, since links are
// optional while the instrument and the preset are required.
constexpr int kNoMidiLinks = -1;
constexpr int kPitchWheelRange = 200;   // cents, the range every new performance gets
// SavePresetAs takes an index up to and including this one as the instrument preset, so 0 counts
// as well as 1; from 2 up it is a single module's preset, filed by type name.
constexpr int kWholeInstrument = 1;     // module index of the instrument preset

constexpr const char kSaveInstrumentFirst[] = "Can't save preset; you must save the instrument first.";
constexpr const char kSaveInstrumentFirstLinks[] = "Can't save midi links; you must save the instrument first.";
constexpr const char kPerformanceNeedsInstrument[] = "Can't save performance; you must save the instrument first.";
constexpr const char kPerformanceNeedsPreset[] = "Can't save performance; you must save the preset first.";
constexpr const char kNoBrowserRow[] = "Impossible to add new patch in the browser table; please contact support.";
constexpr const char kNoModuleFolder[] = "Can't save preset: no library item for this module type.";

// Answers of the save questions.
constexpr int kAnswerSave = 1;
// Any answer other than 1 or 3 means going on without saving. The questions also turn a failed
// save into this value, so a save that did not happen stops the close or the load.
constexpr int kAnswerCancel = 3;

// Returned by value, so a caller can use one copy for both the creation and the modification date
// of a new row. A null result from KytGetLocalTime becomes a zeroed date.
struct tm Now()
{
    struct tm* now = KytGetLocalTime();
    return now ? *now : tm{};
}

// Holds the application's audio while a capture reads the synth or the bus.
class Suspend {
public:
    // A null application makes both the constructor and the destructor do nothing.
    explicit Suspend(Plx* application) : application(application)
    {
        if (application)
            application->SuspendAudio();
    }
    // The resume sits in the destructor so that early returns, such as a failed WritePresetText,
    // and exceptions also bring the audio back.
    ~Suspend()
    {
        if (application)
            application->ResumeAudio(false);
    }
    // A copy would resume the audio a second time for one suspension.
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
    // A false from the body passes through without a message from here, so the body reports its
    // own failures and a cancelled name dialog stays silent. Exceptions other than KytDbException
    // go on to the caller.
    try {
        return body();
    } catch (const KytDbException& failure) {
        KytReportWarning(window, __FILE__, __LINE__, "The library could not store it: %s", failure.what());
        return false;
    }
}

}  // namespace

// Stores the pointers and does nothing else. Until both document and library are set, the save
// methods answer false, and the command table leaves every entry but the preferences and the MIDI
// link editor disabled.
void CorvDocumentUiCommands::BindCommands(Plx* app, PlxDb* db, CorvDocument* doc, KytWindow* owner)
{
    application = app;
    library = db;
    document = doc;
    window = owner;
}

// The text goes in as an argument of "%s", so a percent sign inside it is not read as a format.
void CorvDocumentUiCommands::Warn(const char* text) { KytReportWarning(window, __FILE__, __LINE__, "%s", text); }

// Changes name in place and dereferences folder, so callers test the folder for null first. They
// call it before the name dialog, which then opens with a name already made unique among the
// folder's children.
void CorvDocumentUiCommands::MakeUnique(std::string& name, const TreeRef& folder)
{
    library->treeTable->MakeUniqueChildName(name, folder->id, false, false);
}

bool CorvDocumentUiCommands::HasInstrumentRow() { return document && document->GetInstrumentData(); }

// ---- the command table

bool CorvDocumentUiCommands::GetDocumentCommandStatus(unsigned code, std::string& text, bool& enabled)
{
    // The result says whether the code belongs to this table, not whether the command can run;
    // enabled tells that. For the codes that set no text, the caller's text stays as it was.
    const bool ready = document && library;
    // The mode is read after the null test in ready. The preset and MIDI link saves hang on this
    // flag, so they are disabled in builder mode.
    const bool player = ready && document->GetMode() == kPlayerMode;
    switch (code) {
    case kCorvCmdSave:
        enabled = ready && IsBenchDirty();
        text = ready && BenchHoldsSubPatch() ? "&Save Sub-patch" : "&Save Instrument";
        return true;
    case kCorvCmdSaveAs:
        enabled = ready;
        text = ready && BenchHoldsSubPatch() ? "Save Sub-patch &As..." : "Save Instrument &As...";
        return true;
    case kCorvCmdSavePreset:
        enabled = player && document->IsPresetDirty();
        return true;
    case kCorvCmdSavePresetAs:
    case kCorvCmdSaveMidiLinksAs:
        enabled = player;
        return true;
    case kCorvCmdSaveMidiLinks:
        enabled = player && document->IsMidiLinksDirty();
        return true;
    case kCorvCmdSavePerformance:
    case kCorvCmdSavePerformanceAs:
        // No preset is required here: the command stays enabled without one, and the save itself
        // then warns that the preset must be saved first.
        enabled = HasInstrumentRow() && library && !BenchHoldsSubPatch();
        return true;
    case kCorvCmdEditMidiLinks:
        enabled = document && document->GetSynth();
        return true;
    case kCorvCmdLocate:
        enabled = document && document->GetInstrumentSource();
        return true;
    case kCorvCmdPreferences:
        enabled = true;
        return true;
    default:
        return false;
    }
}

bool CorvDocumentUiCommands::ProcessDocumentCommand(unsigned code)
{
    // Asks the same table that feeds the menus, so a command that is disabled there cannot be run
    // from here. The title text is not used.
    std::string text;
    bool enabled = false;
    if (!GetDocumentCommandStatus(code, text, enabled))
        return false;
    // A disabled command still counts as handled, so the caller does not take it for an unknown
    // code.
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
        // The source needs no null test here, because the table enables this command just when the
        // document and its source exist.
        auto* reveal = new PlxRevealTreeRow(document->GetInstrumentSource()->id);
        // An accepted command belongs to the receiver; a refused one is still ours and is deleted
        // here.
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
    // A null command or one of another class gives null here and is answered with false. For a
    // match the answer is true even if the user cancels the save, because it means the command was
    // recognised.
    auto* save = dynamic_cast<PlxSaveModulePresetCmd*>(command);
    if (!save)
        return false;
    SavePresetAs(save->moduleIndex, save->typeName);
    return true;
}

// name goes in as the suggestion and comes back as the name to store. On false the callers leave
// before they create a row or capture any state.
bool CorvDocumentUiCommands::RunSaveAs(const TreeRef& folder, PlxDbTree::EType type, const std::string& title,
                                       std::string& name)
{
    SaveAsModel model(window);
    return model.Run(folder, type, title, name);
}

bool CorvDocumentUiCommands::GetExitDirty()
{
    // Starts as true, so if the registry call leaves the variable untouched the question is asked
    // rather than skipped.
    bool ask = true;
    PlxRegistry::GetExitDirty(ask);
    return ask;
}

bool CorvDocumentUiCommands::GetLoadDirty()
{
    // As with the exit setting, true is the answer when the registry call does not change it.
    bool ask = true;
    PlxRegistry::GetLoadDirty(ask);
    return ask;
}

void CorvDocumentUiCommands::RunPreferences()
{
    PreferencesModel model(window);
    model.Edit();
}

int CorvDocumentUiCommands::AskSaveChanges(const std::string& name, const char* kind)
{
    return ask_save_changes(window, name.c_str(), kind);
}

void CorvDocumentUiCommands::EditMidiLinks()
{
    // A missing application gives the dialog a null MIDI state; with an application, its MIDI
    // manager must exist.
    MidiLinksModel model(application ? application->GetMidiManager()->GetMidiState() : nullptr, window, document);
    model.Edit();
}

// ---- saves

bool CorvDocumentUiCommands::SaveInstrument()
{
    // Writes the bench into the document's existing library row, or hands over to SaveInstrumentAs
    // when there is no row that fits. The document's state and the listeners are touched after the
    // library work has succeeded.
    if (!document || !library)
        return false;
    const auto row = document->GetInstrumentData();
    const bool subPatch = BenchHoldsSubPatch();
    // The row is read after HasLibraryInstrument has answered true. A row of the other kind is not
    // overwritten: if it was stored as an instrument and the bench now holds a sub-patch, the
    // bench is saved as a new entry.
    if (!document->HasLibraryInstrument() || row->subpatch != subPatch)
        return SaveInstrumentAs();
    if (!Guarded(window, [&] {
        std::string name;
        document->GetInstrumentName(name);
        std::ostringstream mom;
        WriteBench(mom, name);
        row->SetNumInputs(GetBenchInletCount());
        row->SetNumOutputs(GetBenchOutletCount());
        row->SetSource(mom.str());
        // Comes after SetSource, so the row already holds the new text when its sub-patch links
        // are brought up to date.
        UpdateSubPatchLinks();
        // The date is read back from the row, so saving over an instrument keeps its creation date
        // instead of setting today's.
        struct tm created = {};
        row->GetCreationDate(created);
        document->SetCreationDate(created);
        return true;
    }))
        return false;
    // RebuildPending returns a reference, and this sets the document's own flag. A failed save
    // returns above and leaves the flag alone.
    document->RebuildPending() = true;
    document->NotifyInstrumentSelected();
    return true;
}

bool CorvDocumentUiCommands::SaveInstrumentAs()
{
    // Creates a new library row, ties the document to it and cuts the ties to the old preset and
    // links. A cancelled dialog or a missing folder leaves the document as it was.
    if (!document || !library)
        return false;
    const bool subPatch = BenchHoldsSubPatch();
    std::string name;
    // A stored instrument "Bass" is offered as "Bass copy"; MakeUnique then adjusts that if the
    // folder already has such a child.
    if (document->HasLibraryInstrument()) {
        document->GetInstrumentName(name);
        name += " copy";
    } else {
        name = subPatch ? "untitled sub patch" : "untitled instrument";
    }
    // The tree type must match the folder chosen below, because the new row's tree node is looked
    // up by this type and the row's id.
    const PlxDbTree::EType type = subPatch ? PlxDbTree::Library : PlxDbTree::Instrument;
    TreeRef node;
    if (!Guarded(window, [&] {
        const TreeRef folder = subPatch ? library->treeTable->GetLibraryRoot() : library->treeTable->GetPatchRoot();
        if (!folder) {
            Warn(kNoBrowserRow);
            return false;
        }
        MakeUnique(name, folder);
        if (!RunSaveAs(folder, type, subPatch ? "Save Sub-Patch As" : "Save Instrument As", name))
            return false;
        std::ostringstream mom;
        WriteBench(mom, name);
        const struct tm now = Now();
        // One moment serves as both dates, so a new entry starts with equal creation and
        // modification times.
        const auto row = library->patchTable->CreatePatch(folder->id, name, "", "", "", mom.str(), &now, &now,
                                                          subPatch, GetBenchInletCount(), GetBenchOutletCount(), 0,
                                                          0, false);
        if (row)
            node = library->treeTable->GetByTypeAndItem(type, row->id);
        // Must come before UpdateSubPatchLinks, which works on the row the document holds at that
        // moment and would otherwise update the previous instrument's links.
        document->SetInstrumentRow(row, node);
        document->SetInstrumentName(name);
        UpdateSubPatchLinks();
        struct tm created = {};
        if (row)
            row->GetCreationDate(created);
        document->SetCreationDate(created);
        return true;
    }))
        return false;
    document->RebuildPending() = true;
    // The preset and links belonged to the previous instrument.
    if (document->GetPresetData()) {
        // Without a row and marked modified, the preset is offered again by the close questions,
        // and SavePreset then goes through SavePresetAs, which files it under the new instrument.
        // The links below are treated the same way.
        document->SetPresetRow({}, {});
        document->SetPresetDirty(true);
    }
    if (document->GetMidiLinksData()) {
        document->SetMidiLinksRow({}, {});
        document->SetMidiLinksDirty(true);
    }
    // A row without a tree node is also a failure, since the browser could not show it. The
    // listeners are then not told.
    if (!document->GetInstrumentData() || !node) {
        Warn(kNoBrowserRow);
        return false;
    }
    document->NotifyInstrumentModified();
    document->NotifyInstrumentSelected();
    return true;
}

void CorvDocumentUiCommands::UpdateSubPatchLinks()
{
    // Brings the row's links to the sub-patches it uses up to date. Missing sub-patches cause a
    // warning but do not fail the save, which is why nothing is returned.
    if (!document || !document->HasLibraryInstrument())
        return;
    std::list<std::string> missing;
    // Silent when the row reports success, and also when it reports failure but names nothing that
    // is missing.
    if (document->GetInstrumentData()->UpdateSubPatchLinks(missing) || missing.empty())
        return;
    std::string names;
    // Puts the separator before each name but the first, so A and B give "A, B".
    for (const std::string& name : missing)
        names += (names.empty() ? "" : ", ") + name;
    KytReportWarning(window, __FILE__, __LINE__,
                     "The library has no sub-patch named %s. The instrument will not play until it is added.",
                     names.c_str());
}

bool CorvDocumentUiCommands::SavePreset(int moduleIndex, const std::string& typeName)
{
    // Overwrites the row of the instrument preset. Module presets, with an index above 1, and
    // presets without a row go to SavePresetAs.
    if (!document || !library)
        return false;
    if (!document->GetPresetData() || moduleIndex > kWholeInstrument)
        return SavePresetAs(moduleIndex, typeName);
    // An unmodified preset counts as saved, so callers that ask for success can go on.
    if (!document->IsPresetDirty())
        return true;
    std::string text;
    {
        // The inner block ends the suspension before the library write, so the audio is held just
        // while the synth is read.
        const Suspend suspension(application);
        if (!document->WritePresetText(text, moduleIndex, true))
            return false;
    }
    document->SetPresetText(text);
    if (!Guarded(window, [&] { document->GetPresetData()->SetSource(text); return true; }))
        return false;
    return true;
}

bool CorvDocumentUiCommands::SavePresetAs(int moduleIndex, const std::string& typeName)
{
    // Stores a preset as a new row: under the instrument for the whole instrument, or under the
    // module type or sub-patch for a single module. Only the first kind changes which preset the
    // document is tied to.
    if (!document || !library)
        return false;
    const bool instrumentPreset = moduleIndex <= kWholeInstrument;
    if (instrumentPreset && !HasInstrumentRow()) {
        Warn(kSaveInstrumentFirst);
        return false;
    }
    std::string name = "untitled preset";
    if (instrumentPreset && document->GetPresetData()) {
        document->GetPresetName(name);
        name += " copy";
    }
    if (!Guarded(window, [&] {
        TreeRef folder;
        if (instrumentPreset) {
            // Three places are tried by case: the instrument's own node, the node of the module
            // type with this internal name, or, if no module has that name, a library sub-patch.
            folder = document->GetInstrumentSource();
        } else if (const auto module = library->moduleTable->GetByInternalName(typeName)) {
            folder = library->treeTable->GetByTypeAndItem(PlxDbTree::Module, module->id);
        } else {
            // Sub-patches are looked up with spaces in place of underscores, so Big_Filter is
            // searched as "Big Filter". If several match, the first is taken.
            std::string subPatch = typeName;
            KytUnderscoresToSpaces(subPatch);
            PlxDbTreeTable::NodeList found;
            library->treeTable->GetByTypeAndName(PlxDbTree::Library, subPatch, found);
            if (!found.empty())
                folder = found.front();
        }
        if (!folder) {
            Warn(instrumentPreset ? kSaveInstrumentFirst : kNoModuleFolder);
            return false;
        }
        MakeUnique(name, folder);
        if (!RunSaveAs(folder, PlxDbTree::Preset, "Save Preset As", name))
            return false;
        // Captured after the dialog has closed, so the audio keeps running while the user types a
        // name.
        std::string text;
        {
            const Suspend suspension(application);
            // A module's preset leaves the instrument preset's changes marked.
            if (!document->WritePresetText(text, moduleIndex, instrumentPreset))
                return false;
        }
        // The old row is let go before the new one is created. If the creation then fails, the
        // document is tied to no preset row, and the next save asks for a name again.
        if (instrumentPreset) {
            document->SetPresetText(text);
            document->SetPresetDirty(false);
            document->SetPresetRow({}, {});
        }
        const struct tm now = Now();
        const auto row =
            library->presetTable->CreatePreset(folder->id, name, "", "", "", text, &now, &now, 0, false);
        if (instrumentPreset && row) {
            document->SetPresetRow(row, library->treeTable->GetByTypeAndItem(PlxDbTree::Preset, row->id));
            document->SetPresetName(name);
        }
        return true;
    }))
        return false;
    document->NotifyPresetModified();
    return true;
}

bool CorvDocumentUiCommands::SaveMidiLinks()
{
    if (!document || !library)
        return false;
    // Links without a row need a name and a place first. This test comes before the modified test,
    // so unmodified links without a row are still stored.
    if (!document->GetMidiLinksData())
        return SaveMidiLinksAs();
    if (!document->IsMidiLinksDirty())
        return true;
    // Starts from the text the document holds, which WriteMidiLinksText is given to work on, and
    // the result goes to both the document and the row.
    std::string text = document->GetMidiLinkText();
    {
        const Suspend suspension(application);
        document->WriteMidiLinksText(text, true);
    }
    document->SetMidiLinkText(text);
    if (!Guarded(window, [&] { document->GetMidiLinksData()->SetSource(text); return true; }))
        return false;
    return true;
}

bool CorvDocumentUiCommands::SaveMidiLinksAs()
{
    if (!document || !library)
        return false;
    const TreeRef folder = document->GetInstrumentSource();
    // Links are filed under the instrument's tree node, so both the row and the node must exist
    // before a name is asked for.
    if (!HasInstrumentRow() || !folder) {
        Warn(kSaveInstrumentFirstLinks);
        return false;
    }
    std::string name = "untitled midi links";
    if (document->GetMidiLinksData()) {
        document->GetMidiLinksName(name);
        name += " copy";
    }
    if (!Guarded(window, [&] {
        MakeUnique(name, folder);
        if (!RunSaveAs(folder, PlxDbTree::MidiLink, "Save Midi Links As", name))
            return false;
        std::string text = document->GetMidiLinkText();
        {
            const Suspend suspension(application);
            document->WriteMidiLinksText(text, true);
        }
        document->SetMidiLinkText(text);
        const struct tm now = Now();
        const auto row =
            library->midiLinkTable->CreateMidiLink(folder->id, name, "", "", "", text, &now, &now, 0, false);
        // The document is tied to the new links only if a row came back; otherwise it keeps the
        // row and name it had.
        if (row) {
            document->SetMidiLinksRow(row, library->treeTable->GetByTypeAndItem(PlxDbTree::MidiLink, row->id));
            document->SetMidiLinksName(name);
        }
        return true;
    }))
        return false;
    document->NotifyMidiLinksModified();
    return true;
}

bool CorvDocumentUiCommands::SavePerformance()
{
    // A performance refers to its instrument, preset and links by row id, so the first two must be
    // stored before it. Missing ones cause a warning rather than a nested save.
    if (!document || !library || !application)
        return false;
    if (!HasInstrumentRow()) {
        Warn(kPerformanceNeedsInstrument);
        return false;
    }
    if (!document->GetPresetData()) {
        Warn(kPerformanceNeedsPreset);
        return false;
    }
    const auto performance = application->GetCurrentPerformanceRow();
    // With no current performance, or one that is not stored, there is no row to overwrite and a
    // new one is made.
    if (!performance || !application->IsCurrentPerformanceStored())
        return SavePerformanceAs();
    // Without an output bus both texts stay empty, and the performance is stored with empty effect
    // state.
    std::ostringstream busPreset, busLinks;
    if (CorvOutputBus* bus = application->GetOutputBus()) {
        const Suspend suspension(application);
        bus->WriteStageState(busPreset, 0);
        bus->WriteMidiLinks(busLinks);
    }
    const auto links = document->GetMidiLinksData();
    if (!Guarded(window, [&] {
        performance->SetPatchId(document->GetInstrumentData()->id);
        performance->SetPresetId(document->GetPresetData()->id);
        performance->SetMidiLinkId(links ? links->id : kNoMidiLinks);
        performance->SetPolyphony(document->GetVoiceCount());
        performance->SetFxPresetSource(busPreset.str());
        performance->SetFxMidiSource(busLinks.str());
        performance->SetFxPresetName(application->GetEffectPresetName());
        return true;
    }))
        return false;
    // Reached after every setter above has succeeded; a library failure leaves the performance
    // marked as modified.
    application->SetPerformanceDirty(false);
    return true;
}

bool CorvDocumentUiCommands::SavePerformanceAs()
{
    if (!document || !library || !application)
        return false;
    if (!HasInstrumentRow()) {
        Warn(kPerformanceNeedsInstrument);
        return false;
    }
    if (!document->GetPresetData()) {
        Warn(kPerformanceNeedsPreset);
        return false;
    }
    // Keeps this name when there is no current performance row; otherwise "Live" is offered as
    // "Live copy".
    std::string name = "untitled performance";
    if (application->GetCurrentPerformanceRow())
        name = application->GetPerformanceName() + " copy";
    if (!Guarded(window, [&] {
        const TreeRef folder = library->treeTable->GetPerformanceRoot();
        if (!folder) {
            Warn(kNoBrowserRow);
            return false;
        }
        MakeUnique(name, folder);
        if (!RunSaveAs(folder, PlxDbTree::Performance, "Save Performance As", name))
            return false;
        // The bus is read after the name dialog has been accepted, so the stored effect state is
        // the one at that moment, not the one when the command was chosen.
        std::ostringstream busPreset, busLinks;
        if (CorvOutputBus* bus = application->GetOutputBus()) {
            const Suspend suspension(application);
            bus->WriteStageState(busPreset, 0);
            bus->WriteMidiLinks(busLinks);
        }
        const auto links = document->GetMidiLinksData();
        const auto row = library->performanceTable->CreatePerformance(
            folder->id, name, document->GetInstrumentData()->id, document->GetPresetData()->id,
            links ? links->id : kNoMidiLinks, application->GetEffectPresetName(), busPreset.str(), "",
            busLinks.str(), document->GetVoiceCount(), kPitchWheelRange, false);
        if (!row) {
            Warn(kNoBrowserRow);
            return false;
        }
        // Makes the new row the application's current performance, which is where SavePerformance
        // looks for the row to overwrite.
        application->SetCurrentPerformance(library->treeTable->GetByTypeAndItem(PlxDbTree::Performance, row->id),
                                           row, name, true);
        return true;
    }))
        return false;
    return true;
}

// ---- questions

bool CorvDocumentUiCommands::QuerySaveChanges()
{
    // True means the document may close. The questions run from the instrument to its preset and
    // links, because these two can be filed only under a stored instrument.
    if (!document)
        return true;
    // Library changes are pulled in first, so the names and modified marks read below are up to
    // date. Its answer is not needed here.
    SyncWithLibrary();
    const bool exit = GetExitDirty();
    bool proceed = true;
    // With the exit setting off no question is asked, and the method answers true whatever is
    // modified.
    if (exit && document->IsInstrumentDirty()) {
        std::string name;
        document->GetInstrumentName(name);
        int answer = AskSaveChanges(name, BenchHoldsSubPatch() ? "Sub-Patch" : "Instrument");
        // A save that fails, or whose name dialog is cancelled, is treated as Cancel, so the
        // document stays open with its changes.
        if (answer == kAnswerSave && !SaveInstrument())
            answer = kAnswerCancel;
        if (answer == kAnswerCancel) {
            // Sets the mark again so that a stopped close leaves the instrument modified, whatever
            // the save attempt did to the mark.
            document->SetInstrumentDirty(true);
            proceed = false;
        }
    }
    // A sub-patch on the bench has no preset or links question, so its own answer is final.
    if (!proceed || BenchHoldsSubPatch() || !exit)
        return proceed;
    // Tested after the instrument question on purpose: a new instrument saved just above now has a
    // row, so its preset is asked about too. Answering 1 for the instrument and 3 here keeps the
    // instrument saved but stops the close.
    if (document->HasLibraryInstrument() && document->IsPresetDirty()) {
        std::string name;
        document->GetPresetName(name);
        int answer = AskSaveChanges(name, "Preset");
        if (answer == kAnswerSave && !SavePreset(kWholeInstrument, std::string()))
            answer = kAnswerCancel;
        if (answer == kAnswerCancel) {
            document->SetPresetDirty(true);
            return false;
        }
    }
    if (document->HasLibraryInstrument() && document->IsMidiLinksDirty()) {
        std::string name;
        document->GetMidiLinksName(name);
        int answer = AskSaveChanges(name, "Midi Link");
        if (answer == kAnswerSave && !SaveMidiLinks())
            answer = kAnswerCancel;
        if (answer == kAnswerCancel) {
            document->SetMidiLinksDirty(true);
            return false;
        }
    }
    return true;
}

bool CorvDocumentUiCommands::ConfirmLoadPreset(int request)
{
    if (!document)
        return true;
    // The question is asked for request 1; other values skip it but still end in player mode
    // below.
    if (document->IsPresetDirty() && GetLoadDirty() && request == 1) {
        // The test is needed because ToggleMode would leave the player if it were already showing.
        // The switch happens before the question, so a cancelled load still ends in player mode.
        if (document->GetMode() != kPlayerMode)
            ToggleMode();
        std::string name;
        document->GetPresetName(name);
        int answer = AskSaveChanges(name, "Preset");
        if (answer == kAnswerSave && !SavePreset(kWholeInstrument, std::string()))
            answer = kAnswerCancel;
        if (answer == kAnswerCancel)
            return false;
    }
    // Covers the paths that skipped the question, so true is returned with the player requested in
    // each case.
    if (document->GetMode() == kBuilderMode)
        ToggleMode();
    return true;
}

bool CorvDocumentUiCommands::ConfirmLoadMidiLinks()
{
    // With nothing to ask, the load may go ahead and the mode stays as it is, unlike in
    // ConfirmLoadPreset.
    if (!document || !document->IsMidiLinksDirty() || !GetLoadDirty())
        return true;
    if (document->GetMode() != kPlayerMode)
        ToggleMode();
    std::string name;
    document->GetMidiLinksName(name);
    const int answer = AskSaveChanges(name, "MidiLinks");
    // The save's result is the answer, so a failed or cancelled save blocks the load.
    if (answer == kAnswerSave)
        return SaveMidiLinks();
    // Answer 3 blocks the load; any other answer lets it go ahead without saving the modified
    // links.
    return answer != kAnswerCancel;
}
