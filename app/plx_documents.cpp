// The application's document list, the library items opened into it, the
// current performance and the startup document. UI thread.
#include "database/plx_db.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "modular/midi_state.h"
#include "output_bus/corv_output_bus.h"
#include "app/plx.h"
#include "app/plx_messages.h"
#include "app/plx_parameter_set.h"
#include "preferences/plx_registry.h"
#include "app/synth_document.h"

#include <cassert>
#include <sstream>

namespace {

void ResetControllers(CMidiInputPortManager& midi)
{
    // The state pointer can be null, and then there is nothing to reset.
    if (t_midi_state* state = midi.GetMidiState())
        midi_state_reset_controllers(state);
}

}  // namespace

SynthDocument* Plx::GetCurrentDocument() const
{
    // The end position stands for "no current document", so it is tested before the iterator is
    // dereferenced.
    return currentDocument == documents.end() ? nullptr : *currentDocument;
}

bool Plx::HasNoCurrentDocument() const { return currentDocument == documents.end(); }

// Keeps the current position, the pointer the audio side renders from and the current parameter
// set in step. It sends no message: callers announce the change themselves, since they still know
// the previous document.
void Plx::SetCurrent(DocumentList::iterator position)
{
    currentDocument = position;
    SynthDocument* d = GetCurrentDocument();
    // The release order makes what was written to the document before this store visible to a
    // thread that loads the pointer with acquire.
    renderDocument.store(d, std::memory_order_release);
    SetCurrentParameterSet(d ? d->GetParameterSet() : nullptr);
}

// Callers first take the document out of the list and make sure it is not the current one, so that
// neither the list nor renderDocument is left pointing at freed memory.
void Plx::DeleteDocument(SynthDocument* document)
{
    document->Close();
    delete document;
}

// Returns either the blank placeholder, which is already in the list, or a new document appended
// at the end. Making it current and announcing it is left to the caller. Null means that nothing
// was added.
SynthDocument* Plx::AddDocument()
{
    SynthDocument* current = GetCurrentDocument();
    if (current && placeholder && current->IsBlank()) {
        placeholder = false;
        return current;
    }
    SynthDocument* document = CreateDocument();
    PlxParameterSet* set = CreateParameterSet();
    // Either creation may have failed alone. Deleting a null pointer does nothing, so both can be
    // deleted without asking which one it was.
    if (!document || !set) {
        delete document;
        delete set;
        KytReportWarning(nullptr, __FILE__, __LINE__, "Could not create a new document.");
        return nullptr;
    }
    documents.push_back(document);
    // The document owns the set from here on, whatever Initialize answers.
    if (!document->Initialize(this, &midiManager, &typeRepository, GetOutputSampleRate(), library, set, syncPort)) {
        // The document was appended just above, so the last entry is the one to take out before it
        // is deleted.
        documents.pop_back();
        delete document;
        return nullptr;
    }
    return document;
}

bool Plx::NewDocument()
{
    // The blank document becomes the user's; with none left (a close that
    // kept none) there is nothing to hand over, so a document is made.
    if (placeholder && GetCurrentDocument()) {
        placeholder = false;
        return true;
    }
    // Cleared so that the document made here, once current, does not count as a placeholder that
    // AddDocument may hand out again or OpenInstrument may delete.
    placeholder = false;
    SynthDocument* previous = GetCurrentDocument();
    SynthDocument* document = AddDocument();
    if (!document)
        return false;
    // Listeners hear of the document before they are told that it is current. AddDocument has
    // appended it, which is why the last position is the right one to select.
    PlxNewDocumentMsg added(document);
    Notify(&added);
    SetCurrent(std::prev(documents.end()));
    SetCurrentMode(document->GetInitialMode());
    PlxCurrentDocChangedMsg changed(previous, document);
    Notify(&changed);
    return true;
}

void Plx::SelectNextDocument()
{
    if (documents.size() < 2)
        return;
    SynthDocument* old = GetCurrentDocument();
    // Wraps around: with A, B, C open and C current, next is the end position and becomes A. With
    // no current document the choice is also A.
    auto next = currentDocument == documents.end() ? documents.begin() : std::next(currentDocument);
    if (next == documents.end())
        next = documents.begin();
    SetCurrent(next);
    ResetControllers(midiManager);
    PlxCurrentDocChangedMsg msg(old, GetCurrentDocument());
    Notify(&msg);
}

void Plx::SelectPreviousDocument()
{
    if (documents.size() < 2)
        return;
    SynthDocument* old = GetCurrentDocument();
    // The mirror of SelectNextDocument: with A, B, C open, both A and "no current document" lead
    // to C.
    auto previous = currentDocument == documents.end() || currentDocument == documents.begin()
                        ? std::prev(documents.end())
                        : std::prev(currentDocument);
    SetCurrent(previous);
    ResetControllers(midiManager);
    PlxCurrentDocChangedMsg msg(old, GetCurrentDocument());
    Notify(&msg);
}

// Closes in a fixed order: move the current position away, tell the listeners while the document
// still exists, take it out of the list, then delete it. When the last document goes, a blank one
// replaces it unless keepNone is set.
void Plx::CloseCurrentDocument(bool keepNone)
{
    // Deleting a document the audio thread may be rendering: the caller holds a suspension.
    assert(suspendCount > 0);
    if (currentDocument == documents.end())
        return;
    SynthDocument* closed = *currentDocument;
    if (documents.size() > 1) {
        // SelectNextDocument moves currentDocument, so the old position is kept for the erase.
        // With at least two documents the new position is a different one and the erase does not
        // touch it.
        const auto position = currentDocument;
        SelectNextDocument();
        PlxForceCloseDocumentMsg msg(closed);
        Notify(&msg);
        documents.erase(position);
        DeleteDocument(closed);
        return;
    }
    // Also sets renderDocument to null, before the list is emptied and the document deleted.
    SetCurrent(documents.end());
    PlxForceCloseDocumentMsg msg(closed);
    Notify(&msg);
    documents.clear();
    if (!keepNone) {
        placeholder = false;   // the closed document is never reused as the blank one
        if (SynthDocument* replacement = AddDocument()) {
            SetCurrentMode(0);
            PlxNewDocumentMsg added(replacement);
            Notify(&added);
            SetCurrent(std::prev(documents.end()));
            PlxCurrentDocChangedMsg changed(nullptr, replacement);
            Notify(&changed);
            // Set once the replacement exists and is current. If AddDocument fails, the flag stays
            // false and no document is open.
            placeholder = true;
        }
    }
    // Deleted after the replacement was made, so the two cannot share an address and listeners
    // comparing pointers can tell them apart.
    DeleteDocument(closed);
}

bool Plx::IsCurrentDocumentReplaceable()
{
    SynthDocument* d = GetCurrentDocument();
    return !d || (placeholder && d->IsBlank());
}

// Makes the document holding this instrument current, loading it into a new document if none has
// it. The defaults are loaded on a switch to an already open document too, but not when that
// document is current already.
bool Plx::OpenInstrument(const TreeRef& node, bool loadDefaultPreset, bool loadDefaultMidiLinks)
{
    if (!node)
        return false;
    // Held until the function returns, so it covers the deletions and loads below. LoadPerformance
    // holds one of its own around this call, so suspensions must be able to nest.
    PlxAudioSuspension suspension(*this);
    SynthDocument* current = GetCurrentDocument();
    if (placeholder && current && current->IsBlank()) {
        SetCurrent(documents.end());
        PlxForceCloseDocumentMsg msg(current);
        Notify(&msg);
        documents.remove(current);
        DeleteDocument(current);
        // The change message below passes current as the previous document, which must not be the
        // one just deleted.
        current = nullptr;
    }
    auto found = documents.end();
    for (auto it = documents.begin(); it != documents.end(); ++it)
        if (!(*it)->HasNoInstrument() && (*it)->GetInstrumentId() == node->item) {
            found = it;
            break;
        }
    if (found == documents.end()) {
        SynthDocument* document = AddDocument();
        if (!document)
            return false;
        // On failure the document leaves without a message: it has not been announced or made
        // current yet.
        if (!document->LoadInstrument(node)) {
            documents.remove(document);
            DeleteDocument(document);
            return false;
        }
        found = std::find(documents.begin(), documents.end(), document);
        PlxNewDocumentMsg msg(document);
        Notify(&msg);
    } else if (found == currentDocument) {
        // Already current: its preset and links stay as they are, and no message is sent.
        return true;
    }
    ResetControllers(midiManager);
    SetCurrent(found);
    PlxCurrentDocChangedMsg changed(current, *found);
    Notify(&changed);
    LeavePerformanceOfOtherInstrument(node->item);

    if (library) {
        if (TKytRowRef<PlxDbPatch> patch = library->patchTable->GetRow(node->item)) {
            if (loadDefaultPreset) {
                // Stays empty when the patch has no default preset, and LoadPreset is still called
                // with it. MIDI links differ: they are loaded when a tree node for them is found.
                TreeRef presetNode;
                if (TKytRowRef<PlxDbPreset> preset = patch->GetDefaultPreset(true))
                    presetNode = library->treeTable->GetByTypeAndItem(PlxDbTree::Preset, preset->id);
                (*found)->LoadPreset(presetNode);
            }
            if (loadDefaultMidiLinks)
                if (TKytRowRef<PlxDbMidiLink> links = patch->GetDefaultMidiLink())
                    if (TreeRef linksNode = library->treeTable->GetByTypeAndItem(PlxDbTree::MidiLink, links->id))
                        (*found)->LoadMidiLinks(linksNode);
        }
    }
    placeholder = false;
    return true;
}

bool Plx::OpenInstrumentOfItem(const TreeRef& node)
{
    TreeRef n = node;
    // Climbs to the owner of the item. A preset below an instrument ends at that instrument; one
    // below a Library node stops there and is refused, as is an item that reaches the top.
    while (n && n->type != PlxDbTree::Instrument && n->type != PlxDbTree::Library && n->type != PlxDbTree::Module &&
           n->type != PlxDbTree::TopRoot)
        n = n->GetParent();
    if (!n || n->type != PlxDbTree::Instrument)
        return false;
    const int32_t instrumentId = n->item;
    for (auto it = documents.begin(); it != documents.end(); ++it)
        if (!(*it)->HasNoInstrument() && (*it)->GetInstrumentId() == instrumentId) {
            // An open document is just brought to the front: unlike OpenInstrument, this loads no
            // defaults, so its present settings stay.
            if (it != currentDocument) {
                SynthDocument* old = GetCurrentDocument();
                SetCurrent(it);
                PlxCurrentDocChangedMsg msg(old, *it);
                Notify(&msg);
            }
            return true;
        }
    TreeRef instrument = library ? library->treeTable->GetByTypeAndItem(PlxDbTree::Instrument, instrumentId) : TreeRef();
    // A node marked deleted (still held somewhere) counts as gone.
    if (!instrument || instrument->deleted) {
        KytReportWarning(nullptr, __FILE__, __LINE__,
                         "Unable to find the instrument associated to the preset or midi links you chose.\nIt has "
                         "probably been deleted.");
        return false;
    }
    OpenInstrument(instrument, true, true);
    // Success is judged by the outcome: the current document must now hold the wanted instrument.
    SynthDocument* d = GetCurrentDocument();
    return d && !d->HasNoInstrument() && d->GetInstrumentId() == instrumentId;
}

void Plx::LoadPreset(const TreeRef& node, bool openInstrumentFirst, int loadMode)
{
    if (!node || node->deleted)
        return;
    SynthDocument* d = GetCurrentDocument();
    // A preset the current document takes itself is loaded there, whatever openInstrumentFirst and
    // loadMode say.
    if (d && d->TakesPreset(node)) {
        d->LoadOwnPreset(node);
        return;
    }
    // The owning instrument is opened in mode 1 and on request; otherwise the preset goes into the
    // current document. If opening fails, nothing is loaded.
    if (loadMode == 1 && openInstrumentFirst && !OpenInstrumentOfItem(node))
        return;
    // Fetched again, because opening the instrument may have switched documents and deleted the
    // one d points to.
    if (SynthDocument* current = GetCurrentDocument())
        current->LoadPreset(node);
}

void Plx::LoadMidiLinks(const TreeRef& node, bool openInstrumentFirst)
{
    if (!node || node->deleted)
        return;
    if (openInstrumentFirst && !OpenInstrumentOfItem(node))
        return;
    if (SynthDocument* current = GetCurrentDocument())
        current->LoadMidiLinks(node);
}

bool Plx::LoadPerformance(const TreeRef& node)
{
    if (!node || !library)
        return false;
    PlxAudioSuspension suspension(*this);
    try {
        PerformanceRef row = library->performanceTable->GetRow(node->item);
        if (!row)
            return false;
        PlxDbTreeTable& tree = *library->treeTable;
        TreeRef instrument = tree.GetByTypeAndItem(PlxDbTree::Instrument, row->id_patch);
        // An id of 0 or below means that the performance has no preset, which leaves the reference
        // empty. The links follow the same rule; the instrument alone is required.
        TreeRef preset = row->id_preset > 0 ? tree.GetByTypeAndItem(PlxDbTree::Preset, row->id_preset) : TreeRef();
        TreeRef links =
            row->id_midilink > 0 ? tree.GetByTypeAndItem(PlxDbTree::MidiLink, row->id_midilink) : TreeRef();
        if (!instrument)
            return false;
        if (outputBus)
            row->GetFxPresetName(effectPresetName);
        // The defaults are not loaded, because the performance brings its own preset and links.
        if (!OpenInstrument(instrument, false, false))
            return false;
        if (SynthDocument* d = GetCurrentDocument())
            d->SetPolyphony(row->polyphony);
        if (preset)
            LoadPreset(preset, false, 1);
        if (links)
            LoadMidiLinks(links, false);
        if (outputBus) {
            std::string text;
            row->GetFxPresetSource(text);
            std::istringstream presetIn(text);
            outputBus->ReadStageState(presetIn, 0);
            row->GetFxMidiSource(text);
            std::istringstream linksIn(text);
            outputBus->ReadMidiLinks(linksIn);
        }
        // Comes last because OpenInstrument may have switched to an untitled, dirty performance on
        // the way; this puts the loaded one in place and clears the flag.
        SetCurrentPerformance(node, row, node->GetName(), true);
        return true;
    } catch (const std::exception&) {
        // What was opened or loaded before the exception stays; the performance is just not made
        // current.
        return false;
    }
}

void Plx::SetCurrentPerformance(const TreeRef& node, const PerformanceRef& row, const std::string& name,
                                bool clearDirty)
{
    currentPerformanceItem = node;
    currentPerformanceRow = row;
    // With clearDirty false the flag keeps the value the caller gave it. It is settled before the
    // message, which carries it.
    if (clearDirty)
        SetPerformanceDirty(false);
    performanceName = name;
    PlxPerformanceModifyMsg msg(name, performanceDirty);
    Notify(&msg);
}

// A performance names one instrument. Once another instrument plays, the
// stored performance no longer describes what is open: the toolbar would go
// on naming it, and Save Performance would write the new set-up over it. The
// set-up becomes a new, unsaved performance (Save asks for its name). A
// performance being loaded opens its own instrument and is made current
// right after.
void Plx::LeavePerformanceOfOtherInstrument(int instrumentId)
{
    if (!currentPerformanceRow || currentPerformanceRow->deleted)
        return;
    // With a performance of patch 12 current, opening instrument 12 keeps it, while opening 15
    // goes on to detach it.
    if (currentPerformanceRow->id_patch == instrumentId)
        return;
    SetPerformanceDirty(true);
    SetCurrentPerformance(TreeRef(), PerformanceRef(), kUntitledPerformance, false);
}

bool Plx::IsCurrentPerformanceStored()
{
    if (!currentPerformanceRow || currentPerformanceRow->deleted)
        return false;
    // The text itself is not used: reading it is a test of whether the row can still be read, and
    // an exception counts as not stored.
    try {
        std::string text;
        currentPerformanceRow->GetFxPresetSource(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool Plx::OpenStartupDocument(bool skipDefault)
{
    SynthDocument* document = AddDocument();
    if (!document)
        return false;
    PlxNewDocumentMsg added(document);
    Notify(&added);
    // Searched for, not taken from the end, because AddDocument may return a placeholder from
    // anywhere in the list.
    SetCurrent(std::find(documents.begin(), documents.end(), document));

    // Stays 0 when no default is stored. The registry setting decides whether the id names a
    // performance or an instrument.
    int id = 0;
    PlxRegistry::GetDefaultInstrument(id);
    const bool performances = KytRegistry::UsesPerformances();
    TreeRef node;
    const auto item = performances ? PlxDbTree::Performance : PlxDbTree::Instrument;
    if (id != 0 && !skipDefault && library)
        node = library->treeTable->GetByTypeAndItem(item, id);
    // The fallback is tried when a default is stored but its node is not found. With an id of 0 it
    // is not used.
    if (!node && id != 0 && !skipDefault && library && PlxRegistry::EffectDefaultFallback() != 0)
        node = library->treeTable->GetByTypeAndItem(item, PlxRegistry::EffectDefaultFallback());
    if (node) {
        SetCurrentMode(1);
        if (performances)
            LoadPerformance(node);
        else
            OpenInstrument(node, true, true);
    } else if (!skipDefault) {
        // Nothing opened (no stored item, or it is gone): the blank document
        // shows the bench, so the application is in the builder too and the
        // toolbar's button offers the player.
        SetCurrentMode(0);
        document->SetMode(0);
        PlxCurrentDocChangedMsg changed(nullptr, document);
        Notify(&changed);
    }
    return true;
}

Plx::TreeRef Plx::FindTreeItemByPath(const std::vector<std::string>& path)
{
    if (path.empty() || !library)
        return TreeRef();
    // Only the last node's row is wanted: the folders above it by id.
    PlxDbTreeTable& tree = *library->treeTable;
    std::optional<int32_t> id = tree.GetRootIdByType(PlxDbTree::TopRoot);
    // Walks down from the top root, which the path does not name. For A, B, C the loop finds the
    // ids of A and B, and C is fetched below B. A single name skips the loop; a missing folder
    // ends it and gives an empty reference.
    for (size_t i = 0; id && i + 1 < path.size(); ++i)
        id = tree.GetChildIdByName(*id, path[i]);
    return id ? tree.GetChildByName(*id, path.back()) : TreeRef();
}
