// The document base: defaults, names, MIDI links and control labels.
#include "app/synth_document.h"

#include "database/plx_db_midi_link.h"
#include "database/plx_db_patch.h"
#include "database/plx_db_preset.h"
#include "database/plx_db_tree.h"
#include "framework/kyt_names.h"
#include "modular/module.h"
#include "app/plx_parameter_set.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "synth/module_type.h"
#include "synth/synth.h"
#include "synth/type_repository.h"

#include <algorithm>

// Constructor and destructor are defined here, where PlxParameterSet is a complete type; the
// header only forward-declares it, and the unique_ptr needs the full type to delete it.
SynthDocument::SynthDocument() = default;
SynthDocument::~SynthDocument() = default;

bool SynthDocument::Initialize(Plx* app, CMidiInputPortManager* midi, CTypeRepository* repository, int rate,
                               PlxDb* db, PlxParameterSet* set, CSyncInputPort* sync)
{
    application = app;
    midiInput = midi;
    types = repository;
    sampleRate = rate;
    database = db;
    // Ownership of the set passes to the document here, and a set from an earlier call is deleted.
    // The other pointers are only borrowed.
    parameterSet.reset(set);
    syncPort = sync;
    return true;
}

void SynthDocument::Close()
{
    // The borrowed pointers and the synth pointer keep their values. From here GetParameterSet
    // answers null and GetControlDisplayName builds its labels from the module path.
    parameterSet.reset();
}

void SynthDocument::SetMode(int) {}
bool SynthDocument::TakesPreset(const TreeRef&) { return false; }
void SynthDocument::LoadOwnPreset(const TreeRef&) {}
void SynthDocument::SetSampleRate(int rate, bool) { sampleRate = rate; }
bool SynthDocument::IsReady() { return true; }
void SynthDocument::OpenPerformance(const InstrumentRef&, const PresetRef&, const std::string&, const MidiLinksRef&) {}
void SynthDocument::OnOpened() {}
void SynthDocument::RestoreState(const TreeRef&, const TreeRef&, const XmlDocument&) {}
bool SynthDocument::IsUntitled() { return false; }
void SynthDocument::OnModified() {}
bool SynthDocument::IsRunning() { return false; }
bool SynthDocument::IsInstrumentDirty() { return false; }
bool SynthDocument::IsPresetDirty() { return false; }
bool SynthDocument::IsMidiLinksDirty() { return false; }
void SynthDocument::SetInstrumentName(const std::string& name) { instrumentName = name; }
void SynthDocument::SetPresetName(const std::string& name) { presetName = name; }
void SynthDocument::SetMidiLinksName(const std::string& name) { midiLinksName = name; }
// There is no separate display name: it goes through the virtual SetPresetName, so an override of
// that also sees it.
void SynthDocument::SetDisplayName(const std::string& name) { SetPresetName(name); }
bool SynthDocument::IsSubPatch() { return false; }
bool SynthDocument::IsReadOnly() { return false; }
bool SynthDocument::IsEmpty() { return false; }
int SynthDocument::GetDefaultMode() { return 1; }
int SynthDocument::GetMode() { return 1; }
// Both questions are virtual. With the base's IsEmpty the answer is false, so a document becomes
// reusable only once a derived class can report itself empty.
bool SynthDocument::IsReusable() { return IsEmpty() && !IsInstrumentDirty(); }

// Names. A library that fails while it is read gives the stored name.

void SynthDocument::GetPresetName(std::string& out)
{
    // The stored name goes in first, so a null row needs no branch of its own.
    out = presetName;
    try {
        if (const PresetRef row = GetPresetData())
            row->GetName(out);
    } catch (...) {
        // GetName may have changed the output before it threw, so the stored name is written
        // again.
        out = presetName;
    }
}

void SynthDocument::GetMidiLinksName(std::string& out)
{
    out = midiLinksName;
    try {
        if (const MidiLinksRef row = GetMidiLinksData())
            row->GetName(out);
    } catch (...) {
        out = midiLinksName;
    }
}

void SynthDocument::GetInstrumentName(std::string& out)
{
    out = instrumentName;
    try {
        const InstrumentRef row = GetInstrumentData();
        // A row without its table or tree cannot be looked up, and the stored name already in the
        // output stands.
        if (!row || !row->patchTable || !row->patchTable->tree)
            return;
        // An instrument removed from the library keeps the name it was opened with.
        const PlxDbTree::EType type = row->subpatch ? PlxDbTree::Library : PlxDbTree::Instrument;
        // The entry is looked up under the type chosen above, Library for a subpatch and
        // Instrument otherwise. An id of 0 means no entry, and the stored name stays.
        if (row->patchTable->tree->GetIdByTypeAndItem(type, row->id))
            row->GetName(out);
    } catch (...) {
        out = instrumentName;
    }
}

// MIDI links

t_midi_state* SynthDocument::MidiState() const
{
    return midiInput ? midiInput->GetMidiState() : nullptr;
}

void SynthDocument::SelectControl(int module, int parameter)
{
    if (synth)
        synth->SetSelection(module, parameter);
}

// The synth is tested first, so a call without one leaves the dirty flag alone. The same guard
// opens the other link operations that change something.
void SynthDocument::SetMidiLinkMinimum()
{
    if (!synth)
        return;
    synth->SetLinkMinimumFromControl();
    SetMidiLinksDirty(true);
}

void SynthDocument::SetMidiLinkMaximum()
{
    if (!synth)
        return;
    synth->SetLinkMaximumFromControl();
    SetMidiLinksDirty(true);
}

// The module argument is ignored. The links are marked dirty as soon as the synth is armed,
// without waiting to see whether a link goes away.
void SynthDocument::ForgetMidiLinks(t_module*)
{
    if (!synth)
        return;
    synth->ArmMidiUnlearn(MidiState());
    SetMidiLinksDirty(true);
}

void SynthDocument::LearnMidiLink(t_module*)
{
    if (!synth)
        return;
    synth->ArmMidiLearn(MidiState());
    SetMidiLinksDirty(true);
}

void SynthDocument::RemoveMidiLink(const std::vector<std::string>& path, int parameter, int channel, int controller)
{
    RemoveMidiLink(MidiState(), path, parameter, channel, controller);
}

void SynthDocument::RemoveMidiLink(t_midi_state* midi, const std::vector<std::string>& path, int parameter,
                                   int channel, int controller)
{
    if (!synth)
        return;
    SetMidiLinksDirty(true);
    synth->RemoveMidiLink(midi, path, parameter, channel, controller);
}

// The unnamed third argument, the port system, is dropped; the link is added with the document's
// own MIDI state.
void SynthDocument::AddMidiLink(const std::vector<std::string>& path, int parameter, int, int channel, int controller,
                                float minimum, float maximum)
{
    AddMidiLink(MidiState(), path, parameter, channel, controller, minimum, maximum);
}

void SynthDocument::AddMidiLink(t_midi_state* midi, const std::vector<std::string>& path, int parameter, int channel,
                                int controller, float minimum, float maximum)
{
    if (!synth)
        return;
    SetMidiLinksDirty(true);
    // The synth takes the controller before the channel, the reverse of this method's order. Both
    // are ints, so the compiler would not notice a swap.
    synth->AddMidiLink(midi, path, parameter, controller, channel, minimum, maximum);
}

void SynthDocument::ReplaceMidiLink(const std::vector<std::string>& path, int oldParameter, int oldChannel,
                                    int oldController, int newParameter, int, int newChannel, int newController,
                                    float minimum, float maximum)
{
    if (!synth)
        return;
    SetMidiLinksDirty(true);
    // The path serves the old and the new link alike, so a replacement stays on the same module.
    // The old link goes in as channel, controller, parameter and the new one as parameter,
    // controller, channel; keep this order when editing.
    synth->ReplaceMidiLink(path, oldChannel, oldController, oldParameter, newParameter, newController, newChannel,
                           minimum, maximum);
}

void SynthDocument::ListMidiLinks(SynthDocumentMidiLinks& out)
{
    out = SynthDocumentMidiLinks{};
    if (!synth)
        return;
    synth->ListMidiLinks(out.typeNames, out.paths, out.parameters, out.controllers, out.channels, out.minima,
                         out.maxima);
    // Copies taken before a caller edits the lists: the old values still identify the link
    // ReplaceMidiLink has to find after the current ones have changed.
    out.oldParameters = out.parameters;
    out.oldChannels = out.channels;
    out.oldControllers = out.controllers;
    for (const std::string& name : out.typeNames) {
        CModuleType* type = types ? types->FindModuleType(name.c_str()) : nullptr;
        const char* display = type ? type->GetDisplayName() : nullptr;
        // Every type name adds exactly one entry, falling back to the name itself for an unknown
        // type or an empty display name, so the indexes match the other lists.
        out.displayNames.push_back(display && *display ? display : name);
    }
}

// Labels

bool SynthDocument::FindParameterInfo(const char* typeName, int parameter, PlxParameterInfo& out)
{
    CModuleType* type = types && typeName ? types->FindModuleType(typeName) : nullptr;
    if (!type)
        return false;
    // The parameter is matched against the message's id, not its position: id 7 found at position
    // 2 gives index 7. The output is written only on a match.
    for (int i = 0; i < type->GetMessageCount(); ++i) {
        CMessage* message = type->GetMessage(static_cast<unsigned>(i));
        if (!message || message->GetId() != parameter)
            continue;
        out.index = parameter;
        const char* name = message->GetName();
        const char* help = message->GetHelpText();
        // A std::string must not be built from a null pointer, so a missing text becomes an empty
        // one.
        out.name = name ? name : "";
        out.help = help ? help : "";
        return true;
    }
    return false;
}

std::string SynthDocument::GetControlDisplayName(t_module* module, int parameter)
{
    if (!module)
        return "N/A";
    if (parameterSet) {
        char name[513] = "";
        try {
            // The key is the module's index with the parameter. A name found here is returned as
            // it is, underscores included; an empty one falls through to the path label.
            parameterSet->GetParameterName({module->index, parameter}, name, 512);
        } catch (const ParamNotFoundException&) {
            // Not a host parameter: the label comes from the path below.
            name[0] = '\0';
        }
        if (name[0])
            return name;
    }
    PlxParameterInfo info;
    if (!synth || !FindParameterInfo(module->type_name, parameter, info))
        return "N/A";
    std::string label;
    for (const std::string& element : synth->GetModulePath(module)) {
        std::string bare = KytStripUniquePrefix(element);
        if (bare.empty())
            continue;
        // Drops the suffix of a first instance: "osc_0" becomes "osc", while "osc_1" and "osc_10"
        // stay. The size test keeps a bare "_0" from becoming empty.
        if (bare.size() > 2 && bare.ends_with("_0"))
            bare.resize(bare.size() - 2);
        label += bare + " - ";
    }
    if (label.size() > 1) {
        // Cuts the last two characters, the dash and the space after it: "osc - filter - " becomes
        // "osc - filter " and then "osc - filter : ". With no path elements the label is the
        // parameter name alone.
        label.resize(label.size() - 2);
        label += ": ";
    }
    label += info.name;
    std::replace(label.begin(), label.end(), '_', ' ');
    return label;
}
