// The instrument document: sub-patch expansion, the synth's build through a
// temporary file, presets, MIDI links, polyphony and rendering.
#include "document/corv_document.h"

#include "builder/builder_frame.h"
#include "builder/graph.h"
#include "document/corv_document_ui.h"
#include "document/corv_recorder_dialog.h"
#include "database/plx_db.h"
#include "database/plx_db_midi_link.h"
#include "database/plx_db_patch.h"
#include "database/plx_db_preset.h"
#include "database/plx_db_tree.h"
#include "framework/kyt_path_variables.h"
#include "framework/kyt_report.h"
#include "framework/kyt_temp_file.h"
#include "framework/kyt_time.h"
#include "output_bus/corv_output_bus.h"
#include "app/plx.h"
#include "app/plx_messages.h"
#include "app/player.h"
#include "app/plx_parameter_set.h"
#include "port_manager/audio_port_manager/audio_port.h"
#include "synth/corv_synth.h"
#include "synth/module_type.h"

#include <algorithm>
#include <sqlite3.h>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>

namespace {

// Turns instrument text into a playing synth and keeps the document's library rows, texts and
// dirty flags in step with it. Text goes through ExpandPatchText, which pulls sub-patches from the
// library, then through LoadSynthFromText and CreateSynth; presets and MIDI links are afterwards
// read into the finished synth. Changes to the synth are meant to run with audio suspended:
// LoadInstrument, ReloadSynth and LoadPreset suspend it themselves, while OpenPerformance,
// LoadMidiLinks and Close expect it of their caller. This process-wide counter goes up each time
// RequireSuspension finds that missing.
std::atomic<int> g_unsuspended{0};

// The include line's fixed start: a number sign, "include", a blank, a quote.
constexpr std::string_view kIncludeStart = "#include \"";
// The fixed start is 10 characters, so an include needs at least one more. A line of just those 10
// is copied through as plain text; one of 11 goes on to the search for its closing quote.
constexpr size_t kIncludeMinLength = 11;

// The application's version, as written into generated MOM text.
constexpr const char kMomVersion[] = "4.1.8";

// A temporary patch graph of a text, as the builder would load it.
struct TextGraph {
    TextGraph(CTypeRepository* types, PlxDb* library, const std::string& text)
        : metaTypes(types), userTypes(library), graph("no_name", metaTypes, userTypes, missing)
    {
        std::istringstream in(text);
        graph.LoadLayout(in);
    }
    // The order of these members matters: they are constructed as declared, whatever the
    // initializer list says, and graph is handed the other three. It must stay last, which also
    // makes it the first to be destroyed.
    MetaTypeTable metaTypes;
    UserMetaTypeCache userTypes;
    MissingTypeList missing;
    Graph graph;
};

}  // namespace

CorvDocument::CorvDocument()
{
    // Without a local time creationDate keeps its initial value. LoadInstrument replaces it when
    // the library row has a readable date.
    if (const struct tm* now = KytGetLocalTime())
        creationDate = *now;
    // Stored sound-file paths may name the user's sound folder through it.
    KytRegisterAudioLibraryPathVariable();
}

CorvDocument::~CorvDocument() = default;

BuilderViewState& CorvDocument::GetBuilderViewState()
{
    // Made on first use. BuilderPatchText comes through here too, so loading an instrument creates
    // the state even when no builder is open.
    if (!builderState)
        builderState = std::make_unique<BuilderViewState>();
    return *builderState;
}

std::string& CorvDocument::BuilderPatchText() { return GetBuilderViewState().patchText; }

PlayerUndoState& CorvDocument::GetPlayerViewState()
{
    if (!playerState)
        playerState = std::make_unique<PlayerUndoState>();
    return *playerState;
}

void CorvDocument::UnlinkInstrument()
{
    // Only the link to the library goes. instrumentText and the synth stay, so the instrument
    // plays on as an unsaved one.
    instrumentRow = InstrumentRef();
    instrumentItem = TreeRef();
    SetInstrumentDirty(true);
}

void CorvDocument::UnlinkPreset()
{
    presetRow = PresetRef();
    presetItem = TreeRef();
    SetPresetDirty(true);
}

void CorvDocument::SetDisplayName(const std::string& name)
{
    // Renaming a preset the library still has cuts the link first, which also marks the preset
    // dirty. A preset without such a row keeps its flag. The message goes last because it reads
    // the name and the flag.
    if (HasLibraryPreset())
        UnlinkPreset();
    SetPresetName(name);
    NotifyPresetModified();
}

void CorvDocument::UnlinkMidiLinks()
{
    midiLinksRow = MidiLinksRef();
    midiLinksItem = TreeRef();
    SetMidiLinksDirty(true);
}

int CorvDocument::UnsuspendedSynthChanges()
{
    return g_unsuspended.load();
}

CorvSynth* CorvDocument::GetCorvSynth() const
{
    // The cast is unchecked and rests on CreateSynth, which installs a CorvSynth and nothing else.
    // A null synth stays null.
    return static_cast<CorvSynth*>(synth);
}

void CorvDocument::RequireSuspension() const
{
    // This only checks: it counts the miss, breaks into the debugger and returns, and the caller
    // carries on. A document without an application is not checked.
    if (application && application->GetSuspendCount() <= 0) {
        g_unsuspended.fetch_add(1);
        KytDebugBreak();
    }
}

void CorvDocument::Warn(const std::string& message) const
{
    // The text goes in as an argument, not as the format, since patch names in it may contain
    // percent signs. The reported line is this one, not the caller's.
    KytReportWarning(nullptr, kCorvDocumentSource, __LINE__, "%s", message.c_str());
}

void CorvDocument::RestoreActiveParameterSet()
{
    if (!application)
        return;
    // LoadSynthFromText makes this document's parameter set the current one before it builds.
    // After a failed build this gives the place back to the application's current document, or to
    // none.
    SynthDocument* current = application->GetCurrentDocument();
    application->SetCurrentParameterSet(current ? current->GetParameterSet() : nullptr);
}

bool CorvDocument::Initialize(Plx* app, CMidiInputPortManager* midi, CTypeRepository* repository, int rate,
                              PlxDb* db, PlxParameterSet* set, CSyncInputPort* sync)
{
    // The base class comes first because the code below reads application, sampleRate and syncPort
    // rather than the arguments. A bus that can't be built does not make the document fail.
    SynthDocument::Initialize(app, midi, repository, rate, db, set, sync);
    // The recorders of every synth ask the user through it.
    corv_install_recorder_dialog();
    // The first document makes the one bus every document plays through.
    if (application && !application->GetOutputBus()) {
        auto* bus = new CorvOutputBus();
        if (bus->Build(application, sampleRate, MidiState(), syncPort) == 1)
            application->SetOutputBus(bus);
        else
            delete bus;   // synths are then built without a master chain
    }
    return true;
}

void CorvDocument::Close()
{
    RequireSuspension();
    // DropSynth uses application and parameterSet, so it runs before the base class closes the
    // document. The message carries a pointer to this document and goes out before that as well.
    DropSynth();
    CorvInstrumentRemoveMsg msg(this);
    Notify(&msg);
    SynthDocument::Close();
}

// Expansion ------------------------------------------------------------------

bool CorvDocument::ExpandPatchText(const std::string& text, std::string& out)
{
    // The map does two jobs: it records the date of each sub-patch used, and its keys tell
    // ExpandIncludes what has been expanded already. Entries left from an earlier run would make
    // their sub-patches be skipped and their text be missing.
    subPatchDates.clear();
    // Every line of the text is copied with its newline (one more than the
    // text has when its last line has none), includes adding to that.
    std::string output;
    output.reserve(text.size() + 1);
    std::vector<std::string> stack;
    // On failure out keeps its former text, though subPatchDates may already hold the sub-patches
    // met before the error.
    if (!ExpandIncludes(text, output, std::string(), stack))
        return false;
    out = std::move(output);
    return true;
}

bool CorvDocument::ExpandIncludes(const std::string& text, std::string& output, const std::string& current,
                                  std::vector<std::string>& stack)
{
    // The stack holds the names on the path from the instrument, whose own name is empty, down to
    // the text being read. Each include is replaced in place by its expanded source. If the
    // instrument includes B and then C, and B includes C, the text of C lands inside B and the
    // later include adds nothing. After an error the stack is not unwound, as the whole expansion
    // is given up.
    stack.push_back(current);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + pos, end - pos);
        // For a last line without a newline end is the text's size, so pos passes it and the loop
        // ends. "a\nb" comes out as "a\nb\n", while a text that ends in a newline gains no extra
        // line.
        pos = end + 1;
        if (line.size() < kIncludeMinLength || line.substr(0, kIncludeStart.size()) != kIncludeStart) {
            output.append(line);
            output += '\n';
            continue;
        }
        // The search starts behind the opening quote. Whatever follows the closing one on the line
        // is dropped.
        const size_t close = line.find('"', kIncludeStart.size());
        if (close == std::string_view::npos) {
            const std::string where =
                current.empty() ? std::string("in the current instrument") : "in patch \"" + current + "\"";
            Warn("The include line \"" + std::string(line) + "\" " + where +
                 " has no closing quote.\nThe instrument can't be opened in the player.");
            return false;
        }
        std::string name(line.substr(kIncludeStart.size(), close - kIncludeStart.size()));
        // Underscores in an include stand for blanks: "Low_Pass" is looked up as "Low Pass". The
        // stack holds names in this converted form, so the comparison below is like with like.
        std::replace(name.begin(), name.end(), '_', ' ');

        // This test must come before the one on subPatchDates. A sub-patch enters that map before
        // its own includes are read, so with the order reversed a circular include would be passed
        // over silently as already expanded.
        if (std::find(stack.begin(), stack.end(), name) != stack.end()) {
            if (name == current)
                Warn("The sub-patch named \"" + name + "\" includes itself.\n\n"
                     "You will need to open it and correct the problem before you can load the instrument.");
            else
                Warn("The sub-patch named \"" + name + "\" includes itself indirectly.\n\n"
                     "To correct the problem, remove all instances of \"" + name + "\" from \"" + current +
                     "\".\n\nYou will need to correct the problem before you can use the instrument.\n");
            return false;
        }

        InstrumentRef row;
        // Without a library the row stays empty and the include is reported as not found. If
        // several library items share the name, the first one returned is used.
        if (database && database->treeTable && database->patchTable) {
            PlxDbTreeTable::NodeList items;
            database->treeTable->GetByTypeAndName(PlxDbTree::Library, name, items);
            if (!items.empty() && items.front())
                row = database->patchTable->GetRow(items.front()->item);
        }
        if (!row) {
            if (!current.empty())
                Warn("The sub-patch named \"" + name + "\" used in patch \"" + current +
                     "\" was not found. \nThe instrument can't be opened in the player.");
            else
                Warn("The sub-patch named \"" + name +
                     "\" used in the current instrument was not found. \nThe instrument can't be opened in the player.");
            return false;
        }
        if (subPatchDates.count(row->id))
            continue;   // each sub-patch once, at its first include
        std::string source;
        row->GetSource(source);
        struct tm date = {};
        // A date that can't be read is stored as zeros, and reset in case the call wrote part of
        // it. The entry is needed all the same, because its key prevents a second expansion.
        if (!row->GetModificationDate(date))
            date = {};
        subPatchDates[row->id] = date;
        if (!ExpandIncludes(source, output, name, stack))
            return false;
    }
    stack.pop_back();
    return true;
}

// The synth -------------------------------------------------------------------

bool CorvDocument::CreateSynth(FILE* source, int rate, t_midi_state* midi)
{
    RequireSuspension();
    DropSynth();   // callers drop it first; one left here would be lost
    // The document and the parameter set both point at the new synth while it is being built. If
    // the build fails both are set back to null, so neither keeps a pointer to the deleted object.
    auto* made = new CorvSynth();
    SetSynth(made);
    if (parameterSet)
        parameterSet->SetSynth(made);
    KytOutputBus* bus = application ? application->GetOutputBus() : nullptr;
    const bool built =
        made->Initialize(source, *types, parameterSet ? parameterSet->GetGuiQueueWriter() : nullptr,
                         parameterSet ? &parameterSet->SynthQueue() : nullptr, rate, midi, syncPort, bus);
    if (built)
        return true;
    // The messages are read from the synth itself, so they must be logged before it is deleted.
    for (const std::string& line : made->BuildErrors())
        KytLog(kCorvDocumentSource, __LINE__, "%s\n", line.c_str());
    delete made;
    SetSynth(nullptr);
    if (parameterSet)
        parameterSet->SetSynth(nullptr);
    return false;
}

bool CorvDocument::LoadSynthFromText(const std::string& text, int rate, t_midi_state* midi)
{
    RequireSuspension();
    // The set becomes current before the build and stays so if the build fails; LoadInstrument and
    // OpenPerformance then call RestoreActiveParameterSet.
    if (application)
        application->SetCurrentParameterSet(parameterSet.get());
    KytTempFile temp(false);
    if (!temp.file) {
        Warn("Unable to create temporary file, synth not loaded.");
        return false;
    }
    // The build reads from this same stream, so the text has to be flushed and the position set
    // back to the start. A short write, as on a full disk, stops here instead of building from
    // half a text.
    if (fwrite(text.data(), 1, text.size(), temp.file) != text.size() || fflush(temp.file) != 0 ||
        fseek(temp.file, 0, SEEK_SET) != 0) {
        Warn("Unable to use temporary file, synth not loaded.");
        return false;
    }
    // The build closes the stream on every path; the file itself goes here.
    FILE* stream = temp.file;
    // Clearing the member hands the stream over, so that temp no longer refers to a FILE the build
    // has closed.
    temp.file = nullptr;
    const bool built = CreateSynth(stream, rate, midi);
    remove(temp.path.c_str());
    if (!built)
        return false;
    ++synthLoads;
    synth->Start();
    return true;
}

void CorvDocument::DropSynth()
{
    // With no synth this returns before the suspension check, so calling it twice does no harm.
    if (!synth)
        return;
    RequireSuspension();
    Synth* old = synth;
    // Both pointers are cleared before the synth is released, so that nothing reaches it through
    // the document or the parameter set while it is being taken down.
    SetSynth(nullptr);
    if (parameterSet)
        parameterSet->SetSynth(nullptr);
    old->Release();
    delete old;
}

bool CorvDocument::Render(int frames, float** outputs) noexcept
{
    // Mode 0 is silent even when a synth exists. In another mode without a synth the buffers are
    // left as the caller passed them. outputs must hold two channels of at least frames samples.
    if (mode == 0) {
        std::fill(outputs[0], outputs[0] + frames, 0.0f);
        std::fill(outputs[1], outputs[1] + frames, 0.0f);
        return true;
    }
    if (!synth)
        return true;
    // An exception leaving a noexcept function would end the program, so it becomes a false result
    // here.
    try {
        KytAudioTarget target{outputs[0], outputs[1], frames};
        CAudioPort* port = application ? application->GetAudioPortManager()->GetOutputPort() : nullptr;
        synth->Render(MidiState(), &target, frames, port ? port->GetInputSource() : nullptr);
    } catch (...) {
        return false;
    }
    return true;
}

// Loading ---------------------------------------------------------------------

bool CorvDocument::LoadInstrument(const TreeRef& item)
{
    // Held until the function returns, by whichever path, so audio stays suspended across dropping
    // the old synth and building the new one.
    std::optional<PlxAudioSuspension> suspension;
    if (application)
        suspension.emplace(*application);
    // Set directly and not through the setters: no dirty message is sent and modificationCounter
    // does not move.
    instrumentDirty = presetDirty = midiLinksDirty = false;
    InstrumentRef row;
    if (item && database && database->patchTable)
        row = database->patchTable->GetRow(item->item);
    if (!row || row->deleted) {
        Warn("The instrument could not be found. It has probably been deleted in another Corvane window.");
        return false;
    }
    std::string source;
    row->GetSource(source);
    BuilderPatchText() = source;
    // A sub-patch is not built on its own and opens in mode 0. A text that can't be expanded does
    // the same and still counts as loaded, with its row held. A failed build, by contrast, returns
    // false before the row is taken.
    if (row->subpatch) {
        mode = 0;
    } else {
        std::string expanded;
        if (!ExpandPatchText(source, expanded)) {
            mode = 0;
        } else {
            DropSynth();
            if (!LoadSynthFromText(expanded, sampleRate, MidiState())) {
                Warn("Unable to load instrument.");
                RestoreActiveParameterSet();
                return false;
            }
            mode = application ? application->GetMode() : 1;
        }
    }
    instrumentRow = row;
    instrumentItem = item;
    instrumentText = source;
    struct tm created = {};
    if (row->GetCreationDate(created))
        creationDate = created;
    NotifyInstrumentModified();
    NotifyInstrumentSelected();
    return true;
}

void CorvDocument::OpenPerformance(const TreeRef& presetItemIn, const TreeRef& midiLinksItemIn,
                                   const std::string& newInstrumentText, const std::string& newPresetText,
                                   const std::string& newMidiLinkText, const std::string& newPresetName,
                                   const std::string& newMidiLinksName, int newMode)
{
    RequireSuspension();
    // With a synth, only a non-empty text equal to the current one avoids the rebuild, so an empty
    // text does cause one. Without a synth, an empty text loads nothing.
    const bool mustLoad = synth ? !(!newInstrumentText.empty() && newInstrumentText == instrumentText)
                                : !newInstrumentText.empty();
    // The instrument is unchanged, so the library's preset and links go into the running synth
    // first. The texts passed in are then applied further down only where they differ from those.
    if (!mustLoad && synth) {
        if (presetItemIn)
            LoadPreset(presetItemIn, 1);
        if (midiLinksItemIn)
            LoadMidiLinks(midiLinksItemIn);
    }
    mode = newMode;
    bool loaded = false;
    if (mustLoad) {
        BuilderPatchText() = newInstrumentText;
        // Only mode 1 builds a synth. In another mode the text is just stored for the builder, and
        // loaded stays false.
        if (newMode == 1) {
            std::string expanded;
            if (!ExpandPatchText(newInstrumentText, expanded)) {
                // The old synth does not play the new text: the instrument
                // opens in the builder with what it was given, unapplied.
                DropSynth();
                mode = 0;
                instrumentText = newInstrumentText;
                SetInstrumentDirty(true);
                presetText = newPresetText;
                if (!newPresetName.empty())
                    SetPresetName(newPresetName);
                midiLinkText = newMidiLinkText;
                if (!newMidiLinksName.empty())
                    SetMidiLinksName(newMidiLinksName);
                if (application)
                    application->SetCurrentMode(0);
                return;
            }
            DropSynth();
            if (!LoadSynthFromText(expanded, sampleRate, MidiState())) {
                Warn("Unable to load instrument.");
                RestoreActiveParameterSet();
                return;
            }
            loaded = true;
        }
        instrumentText = newInstrumentText;
        SetInstrumentDirty(true);
    }
    // A rebuilt synth still plays the library's preset and links the state
    // names: the document holds their rows again, and what it applies is
    // modified only where it differs from them.
    if (loaded && database) {
        // A library that fails while it is read leaves the row unheld.
        try {
            // presetText is set to the library's source, not to the text passed in, so that the
            // comparison below can tell whether the state differs from the saved preset.
            if (presetItemIn && !presetItemIn->deleted && database->presetTable)
                if (const PresetRef row = database->presetTable->GetRow(presetItemIn->item); row && !row->deleted) {
                    std::string source;
                    row->GetSource(source);
                    presetRow = row;
                    presetItem = presetItemIn;
                    presetText = source;
                }
            if (midiLinksItemIn && !midiLinksItemIn->deleted && database->midiLinkTable)
                if (const MidiLinksRef row = database->midiLinkTable->GetRow(midiLinksItemIn->item);
                    row && !row->deleted) {
                    std::string source;
                    row->GetSource(source);
                    midiLinksRow = row;
                    midiLinksItem = midiLinksItemIn;
                    midiLinkText = source;
                }
        } catch (...) {
        }
    }
    if ((loaded || newPresetText != presetText) && synth && !newPresetText.empty()) {
        // Worked out before the call, because ApplyPresetText clears the flag and presetText is
        // then overwritten. If the library row holds A and the state also A, the preset is applied
        // to the rebuilt synth and stays unmodified; with B it is marked dirty.
        const bool modified = !HasLibraryPreset() || newPresetText != presetText;
        ApplyPresetText(newPresetText, 1);
        presetText = newPresetText;
        if (!newPresetName.empty())
            SetPresetName(newPresetName);
        SetPresetDirty(modified);
        NotifyPresetModified();
    }
    if ((loaded || newMidiLinkText != midiLinkText) && synth && !newMidiLinkText.empty()) {
        // Taken beforehand for the same reason: ApplyMidiLinksText clears the flag, and the text
        // compared with is about to be replaced.
        const bool modified = !HasLibraryMidiLinks() || newMidiLinkText != midiLinkText;
        ApplyMidiLinksText(MidiState(), newMidiLinkText);
        midiLinkText = newMidiLinkText;
        if (!newMidiLinksName.empty())
            SetMidiLinksName(newMidiLinksName);
        SetMidiLinksDirty(modified);
        NotifyMidiLinksModified();
    }
    if (application)
        application->SetCurrentMode(newMode);
}

void CorvDocument::ReloadSynth(const std::vector<std::string>& freshModules)
{
    std::optional<PlxAudioSuspension> suspension;
    if (application)
        suspension.emplace(*application);
    if ((instrumentRow && instrumentRow->subpatch) || instrumentText.empty())
        return;
    std::string expanded;
    // The old synth is dropped only after the expansion has worked, so a broken include leaves it
    // playing and marks the instrument dirty.
    if (!ExpandPatchText(instrumentText, expanded)) {
        SetInstrumentDirty(true);
        return;
    }
    std::string preset;
    std::string links;
    bool presetWasDirty = false;
    bool linksWereDirty = false;
    // What the user changed lives only in the old synth, so it must be written out before
    // DropSynth. A clean preset is taken from its stored text, unless that is empty. Passing false
    // for saving keeps the dirty flags as they are.
    if (synth) {
        presetWasDirty = IsPresetDirty();
        if (presetWasDirty || presetText.empty())
            WritePresetText(preset, 1, false);
        else
            preset = presetText;
        if (IsMidiLinksDirty()) {
            WriteMidiLinksText(links, false);
            linksWereDirty = true;
        } else {
            links = midiLinkText;
        }
    }
    DropSynth();
    if (!LoadSynthFromText(expanded, sampleRate, MidiState())) {
        SetInstrumentDirty(true);
        return;
    }
    // The named modules' own state as the new text made them, put back over
    // the carried preset: what a settings dialog set is what plays.
    std::vector<std::pair<int, std::string>> fresh;
    for (const std::string& name : freshModules) {
        auto keep = [&](t_module* m) {
            std::ostringstream state;
            if (m && synth->WriteState(m->index, state) != -1)
                fresh.emplace_back(m->index, state.str());
            return m != nullptr;
        };
        // A name not found as it stands is tried with voice numbers, up to 256, stopping at the
        // first gap. With eight voices "osc" yields osc_0 to osc_7, and the missing osc_8 ends the
        // loop.
        if (!keep(synth->FindModuleByPath({name})))
            for (int voice = 0; voice < 256 && keep(synth->FindModuleByPath({name + "_" + std::to_string(voice)}));
                 ++voice) {
            }
    }
    // ApplyPresetText clears the flag, so it is set again afterwards. Fresh module states also
    // make the preset dirty, since what plays then may differ from the carried text.
    if (!preset.empty()) {
        ApplyPresetText(preset, 1);
        SetPresetDirty(presetWasDirty || !fresh.empty());
    }
    // This must follow the whole preset, which would otherwise overwrite these states. The indexes
    // were taken from the new synth and so fit it.
    for (const auto& [index, state] : fresh) {
        std::istringstream in(state);
        synth->ReadState(index, in, false);
    }
    ApplyMidiLinksText(MidiState(), links);
    SetMidiLinksDirty(linksWereDirty);
}

// Presets and links -----------------------------------------------------------

bool CorvDocument::ApplyPresetText(const std::string& text, int moduleIndex)
{
    if (!synth)
        return false;
    std::istringstream in(text);
    if (synth->ReadState(moduleIndex, in, true) == -1) {
        Warn("Internal loading of the preset has failed. Preset not loaded.");
        return false;
    }
    // Index 1 is treated as the document's whole preset. A state read into another module leaves
    // the flag alone.
    if (moduleIndex == 1)
        SetPresetDirty(false);
    return true;
}

bool CorvDocument::LoadPreset(const TreeRef& item, int moduleIndex)
{
    std::optional<PlxAudioSuspension> suspension;
    if (application)
        suspension.emplace(*application);
    if (moduleIndex == 1 && instrumentRow && instrumentRow->subpatch)
        return false;
    // No item means nothing to load and counts as success, even without a synth.
    if (!item)
        return true;
    if (!synth)
        return false;
    PresetRef row;
    if (database && database->presetTable)
        row = database->presetTable->GetRow(item->item);
    if (!row || row->deleted) {
        Warn("The preset could not be found in the database. It has probably been deleted.");
        return false;
    }
    std::string text;
    row->GetSource(text);
    if (!ApplyPresetText(text, moduleIndex))
        return false;
    // The held row, item and text change only after the state has been read, so a failed load
    // keeps the link to the former preset. Loading into another module never changes them.
    if (moduleIndex == 1) {
        presetText = text;
        presetItem = item;
        presetRow = row;
        NotifyPresetModified();
        synth->ResetModules();
    }
    return true;
}

bool CorvDocument::WritePresetText(std::string& out, int moduleIndex, bool saving)
{
    out.clear();
    if (!synth)
        return false;
    std::ostringstream text;
    if (synth->WriteState(moduleIndex, text) == -1) {
        Warn("Internal saving of the preset has failed. Preset not saved.");
        return false;
    }
    // Saving clears the flag; otherwise it keeps its value. Writing never marks a preset dirty.
    SetPresetDirty(IsPresetDirty() && !saving);
    out = text.str();
    return true;
}

bool CorvDocument::ApplyMidiLinksText(t_midi_state* midi, const std::string& text)
{
    if (!synth)
        return false;
    // The flag is cleared before the links are read. A caller that needs it set must do so
    // afterwards, as OpenPerformance and ReloadSynth do.
    SetMidiLinksDirty(false);
    std::istringstream in(text);
    return synth->ReadMidiLinks(midi, in);
}

bool CorvDocument::LoadMidiLinks(const TreeRef& item)
{
    // Unlike LoadPreset, this does not suspend audio itself, so the caller must already hold a
    // suspension.
    RequireSuspension();
    MidiLinksRef row;
    if (item && database && database->midiLinkTable)
        row = database->midiLinkTable->GetRow(item->item);
    midiLinksRow = row;
    if (!row || row->deleted) {
        Warn("The midi links could not be found in the database. It has probably been deleted.");
        return false;
    }
    std::string text;
    row->GetSource(text);
    if (!ApplyMidiLinksText(MidiState(), text))
        return false;
    midiLinkText = text;
    midiLinksItem = item;
    NotifyMidiLinksModified();
    return true;
}

void CorvDocument::WriteMidiLinksText(std::string& out, bool saving)
{
    if (!synth)
        return;
    std::ostringstream text;
    synth->WriteMidiLinks(text);
    // Without a synth, or after a failed write, out keeps what the caller put in it, whereas
    // WritePresetText empties it first.
    if (text.good())
        out = text.str();
    if (saving)
        SetMidiLinksDirty(false);
}

// Polyphony -------------------------------------------------------------------

namespace {

// The voice counts of the last few texts read, for every document of the
// process: a host restores a state into a new document each time, and each
// read the same text into a graph of every type anew (a twentieth of a
// restore). Any thread that owns a document; a copy of a memo is kept, its
// text shared.
class VoiceCountStore {
public:
    template <class Same>
    bool Find(const Same& same, CorvDocument::VoiceCountMemo& out)
    {
        // The memo is copied out under the lock, because another thread's Keep may overwrite the
        // slot at any time afterwards. Slots not yet filled are turned down by the caller's test
        // of valid.
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& kept : memos)
            if (same(kept)) {
                out = kept;
                return true;
            }
        return false;
    }

    void Keep(const CorvDocument::VoiceCountMemo& memo) noexcept
    {
        std::lock_guard<std::mutex> hold(lock);
        // The slots are filled in turn, 0 to 3 and then 0 again, so a fifth memo replaces the
        // oldest.
        memos[next] = memo;
        next = (next + 1) % kMemos;
    }

private:
    static constexpr size_t kMemos = 4;   // a host's instances taking turns
    std::mutex lock;
    CorvDocument::VoiceCountMemo memos[kMemos];
    size_t next = 0;
};

VoiceCountStore& KeptVoiceCounts()
{
    // Never destroyed: a document closed during static destruction still finds it.
    static VoiceCountStore* const store = new VoiceCountStore;
    return *store;
}

}  // namespace


const CorvDocument::VoiceCountMemo& CorvDocument::TextVoiceCount()
{
    // What the graph's sub-patch types are read from: any write through the
    // library's connection, or a commit by another one, may change them.
    long long changes = 0;
    unsigned dataVersion = 0;
    // Both numbers are needed: the change count covers only writes through this connection, and
    // data_version does not move for the connection's own commits. Without a library both stay 0.
    if (sqlite3* db = database ? database->Handle() : nullptr) {
        changes = sqlite3_total_changes64(db);
        // Read inside a read transaction: that is when another commit is seen.
        sqlite3_stmt* version = nullptr;
        // If the version can't be read, changes becomes negative and, as voiceCountReads grows
        // with each read, different every time. The next call therefore can't match this memo, and
        // the negative value keeps it out of the shared store.
        if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &version, nullptr) == SQLITE_OK &&
            sqlite3_step(version) == SQLITE_ROW)
            dataVersion = static_cast<unsigned>(sqlite3_column_int64(version, 0));
        else
            changes = -1 - voiceCountReads;   // unknown: read the text again
        // Finalizing a null statement is a harmless no-op, so a failed prepare needs no separate
        // path.
        sqlite3_finalize(version);
    }
    // The repository's own version never moves; the process-wide count of
    // type changes does at every change to a registered type.
    const uint64_t typesVersion = types ? module_type_changes() : 0;
    // A pointer alone would not do as a key, since a new library may be created at the address of
    // a deleted one.
    const uint64_t serial = database ? database->Serial() : 0;
    VoiceCountMemo& memo = voiceCountMemo;
    // The text is compared last, after the cheap tests, because it can be long.
    const auto same = [&](const VoiceCountMemo& m) {
        return m.valid && m.library == database && m.librarySerial == serial && m.libraryChanges == changes &&
               m.libraryDataVersion == dataVersion && m.types == types && m.typesVersion == typesVersion &&
               m.text && *m.text == instrumentText;
    };
    if (same(memo))
        return memo;
    // A library read that failed is read again, by this document and others.
    const bool shared = changes >= 0;
    if (shared && KeptVoiceCounts().Find(same, memo))
        return memo;
    // The graph and the copy of the text can both throw, so they are made before the memo is
    // touched. A failure there leaves the old memo whole.
    TextGraph temp(types, database, instrumentText);
    auto text = std::make_shared<const std::string>(instrumentText);
    memo.polyphonic = temp.graph.HasPolyphonicSource();
    memo.voices = memo.polyphonic ? temp.graph.GetVoiceCount() : 0;
    memo.text = std::move(text);
    memo.library = database;
    memo.librarySerial = serial;
    memo.libraryChanges = changes;
    memo.libraryDataVersion = dataVersion;
    memo.types = types;
    memo.typesVersion = typesVersion;
    memo.valid = true;
    ++voiceCountReads;
    if (shared)
        KeptVoiceCounts().Keep(memo);
    return memo;
}

int32_t CorvDocument::GetVoiceCount()
{
    // With an interface the bench is what the user edits.
    if (documentUi)
        return documentUi->GetVoiceCount();
    if (instrumentText.empty())
        return 0;
    return TextVoiceCount().voices;
}

bool CorvDocument::SetVoiceSettings(int voices)
{
    if (documentUi) {
        documentUi->SetVoiceCount(voices);
        return true;
    }
    if (instrumentText.empty())
        return false;
    // Written back under the graph's own name, a sub-patch's head would change.
    if (instrumentRow && instrumentRow->subpatch)
        return false;
    // A host restores the count with every state: most often it is the text's own.
    if (const VoiceCountMemo& memo = TextVoiceCount(); !memo.polyphonic || voices == memo.voices)
        return true;
    // The memo keeps only numbers, so a change needs the graph again. If the text has 8 voices, a
    // request for 8 has returned above, while one for 16 gets here and has the whole text written
    // anew.
    TextGraph temp(types, database, instrumentText);
    std::optional<PlxAudioSuspension> suspension;
    if (application)
        suspension.emplace(*application);
    temp.graph.SetVoiceCount(voices);
    std::ostringstream text;
    temp.graph.WriteMom(text, kMomVersion);
    // The new text no longer matches the memo, so the notification below reads the new count
    // without the memo being reset.
    instrumentText = text.str();
    BuilderPatchText() = instrumentText;
    // Only mode 1 rebuilds at once; otherwise rebuildPending records that the synth no longer
    // matches the text.
    if (mode == 1)
        ReloadSynth();
    else
        rebuildPending = true;
    NotifyPolyphonyChanged();
    return true;
}

// Flags, settings, library tests, messages --------------------------------------

void CorvDocument::SetInstrumentDirty(bool dirty)
{
    // Counted even when the flag does not change, so further edits to an instrument that is
    // already dirty still move the counter.
    ++modificationCounter;
    if (dirty == instrumentDirty)
        return;
    instrumentDirty = dirty;
    CorvInstrumentDirtyMsg msg(dirty, this);
    Notify(&msg);
}

void CorvDocument::SetPresetDirty(bool dirty)
{
    if (dirty == presetDirty)
        return;
    presetDirty = dirty;
    CorvPresetDirtyMsg msg(dirty);
    Notify(&msg);
}

void CorvDocument::SetMidiLinksDirty(bool dirty)
{
    if (dirty == midiLinksDirty)
        return;
    midiLinksDirty = dirty;
    CorvMidiLinksDirtyMsg msg(dirty);
    Notify(&msg);
}

void CorvDocument::SetSampleRate(int rate, bool reload)
{
    if (rate == sampleRate)
        return;
    // Without reload a running synth keeps the rate it was built with, and the new one applies
    // from the next build.
    sampleRate = rate;
    if (reload)
        ReloadSynth();
}

int32_t CorvDocument::GetInstrumentId()
{
    return instrumentRow ? instrumentRow->id : 0;
}

namespace {

// A row the document holds that the library still has, with a readable source.
template <class Ref>
bool HasLibraryRow(const Ref& row)
{
    if (!row || row->deleted)
        return false;
    // Reading the source is the test itself and the text is thrown away. A row whose source can't
    // be read counts as not in the library.
    try {
        std::string source;
        row->GetSource(source);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool CorvDocument::HasLibraryInstrument() { return HasLibraryRow(instrumentRow); }
bool CorvDocument::HasLibraryPreset() { return HasLibraryRow(presetRow); }
bool CorvDocument::HasLibraryMidiLinks() { return HasLibraryRow(midiLinksRow); }

void CorvDocument::SetInstrumentRow(const InstrumentRef& row, const TreeRef& item)
{
    // Sets the link only: text, dirty flag and messages are left to the caller.
    instrumentRow = row;
    instrumentItem = item;
}

void CorvDocument::SetPresetRow(const PresetRef& row, const TreeRef& item)
{
    presetRow = row;
    presetItem = item;
}

void CorvDocument::SetMidiLinksRow(const MidiLinksRef& row, const TreeRef& item)
{
    midiLinksRow = row;
    midiLinksItem = item;
}

void CorvDocument::NotifyInstrumentModified()
{
    std::string name;
    GetInstrumentName(name);
    // The third argument is false only for a library sub-patch; an instrument without a row counts
    // as a full one.
    CorvInstrumentModifyMsg msg(name, this, !instrumentRow || !instrumentRow->subpatch);
    Notify(&msg);
}

void CorvDocument::NotifyInstrumentAdded()
{
    std::string name;
    GetInstrumentName(name);
    CorvInstrumentAddMsg msg(name, this, !instrumentRow || !instrumentRow->subpatch, instrumentDirty);
    Notify(&msg);
}

void CorvDocument::NotifyInstrumentSelected()
{
    CorvInstrumentSelectMsg msg(this);
    Notify(&msg);
}

void CorvDocument::NotifyPresetModified()
{
    std::string name;
    GetPresetName(name);
    CorvPresetModifyMsg msg(name, presetDirty);
    Notify(&msg);
}

void CorvDocument::NotifyMidiLinksModified()
{
    std::string name;
    GetMidiLinksName(name);
    CorvMidiLinksModifyMsg msg(name, midiLinksDirty);
    Notify(&msg);
}

void CorvDocument::NotifyPolyphonyChanged()
{
    // Without an interface GetVoiceCount may have to read the whole instrument text into a graph,
    // so this message can be costly after the text has changed.
    KytNotifyToolbarPolyphonyChangedMsg msg(GetVoiceCount());
    Notify(&msg);
}
