/*
 * Connects the host's calls to the player core: audio blocks and events go straight to the VST
 * ports, while program changes take a detour. HandleMidiPortNotify only queues them, and OnTimer
 * later pops them and calls HandleProgramChange, which SelectProgram also uses. Init must succeed
 * before the core is ready to play, and ReleasePluginWindow undoes its binding of the sync port to
 * the effect. The remaining methods rebuild bank slots from saved states and find the parameter
 * set the host's calls act on.
 */
#include "plugins/vst/plx_vst.h"

#include "database/kyt_db.h"
#include "database/plx_db.h"
#include "database/plx_db_preset.h"
#include "framework/kyt_names.h"
#include "modular/midi_state.h"
#include "app/plx_xml_state_parser.h"
#include "plugins/vst/vst_program_list.h"
#include "app/synth_document.h"
#include "plugins/vst/plx_audio_effect.h"
#include "plugins/vst/plx_parameter_set_vst.h"
#include "plugins/vst/vst_ports.h"
#include "toolkit/kyt_window.h"

#include <algorithm>
#include <sstream>

PlxVst::PlxVst(PlxAudioEffect* effect) : Plx(true), effect(effect)
{
    Install(kTimerMs);
    AddClient(this);
}

PlxVst::~PlxVst()
{
    // Undone in the reverse order of the constructor, and before the queue that OnTimer reads is
    // destroyed with the members.
    RemoveClient(this);
    Uninstall();
}

bool PlxVst::Init()
{
    const bool ok = Plx::Init();
    // The rate and the sync port are set even when Plx::Init failed; the result is checked only
    // afterwards.
    SetSampleRate(effect->getSampleRate());
    if (auto* sync = dynamic_cast<CVstSyncInputPort*>(GetSyncPort()))
        sync->SetEffect(effect);
    if (!ok)
        return false;
    // Every host block starts at frame 0: an event past its end is played at
    // its last frame, not held for a block that never comes.
    midiManager.SetBlockRelativeTimes(true);
    if (!OpenStartupDocument(false))
        return false;
    return midiManager.OpenPort(0);
}

bool PlxVst::HandleMidiPortNotify(const MidiPortNotify& notify)
{
    midiNotifyQueue.Push(notify);
    return true;
}

void PlxVst::HandleProgramChange(int channel, int program)
{
    Plx::HandleProgramChange(channel, program);
    if (effect->ReportsProgramChanges())
        effect->updateDisplay();
}

Plx::TreeRef PlxVst::AssignPresetToCurrentProgram(const TreeRef& item, bool flag)
{
    TreeRef result = Plx::AssignPresetToCurrentProgram(item, flag);
    effect->updateDisplay();
    return result;
}

// Process, ProcessEvents and GetHostParameterSet cast to the VST types without a check, so they
// depend on what these factories create.
CPortFactory* PlxVst::CreatePortFactory() { return new CVstPortFactory; }
SynthDocument* PlxVst::CreateDocument() { return effect->CreateDocument(); }
PlxParameterSet* PlxVst::CreateParameterSet() { return new PlxParameterSetVst(effect); }

void PlxVst::ReleasePluginWindow()
{
    // The hosted object is detached and deleted while its window still exists. Both pointers are
    // then nulled, so a second call skips these steps.
    if (pluginWindow.hosted) {
        pluginWindow.hosted->Detach();
        delete pluginWindow.hosted;
        pluginWindow.hosted = nullptr;
    }
    if (pluginWindow.window) {
        DisposeWindow(pluginWindow.window);
        pluginWindow.window = nullptr;
    }
    if (auto* sync = dynamic_cast<CVstSyncInputPort*>(GetSyncPort()))
        sync->SetEffect(nullptr);
}

void PlxVst::Suspend()
{
    if (t_midi_state* state = midiManager.GetMidiState())
        midi_state_reset_controllers(state);
}

void PlxVst::ProcessEvents(const VstEvents* events)
{
    const int count = midiManager.GetOpenPortCount();
    for (int i = 0; i < count; ++i)
        static_cast<CVstMidiInputPort*>(midiManager.GetOpenPort(i))->ProcessEvents(events);
}

void PlxVst::Process(float** inputs, float** outputs, int32_t frames, bool replacing)
{
    auto* port = static_cast<CVstAudioOutputPort*>(audioPortManager.GetOutputPort());
    if (!port) {
        // Only replacing output is cleared: in accumulating mode the buffers already hold other
        // sound, and adding silence means leaving them alone.
        if (replacing && outputs && outputs[0] && outputs[1] && frames > 0) {
            std::fill(outputs[0], outputs[0] + frames, 0.0f);
            std::fill(outputs[1], outputs[1] + frames, 0.0f);
        }
        return;
    }
    port->SetReplacing(replacing);
    port->Render(inputs, outputs, frames);
}

void PlxVst::SetSampleRate(float rate)
{
    CAudioPortProperties* properties = audioPortManager.GetPortProperties();
    // Compared as integers, so 44100.5 against a port at 44100 raises no event.
    if (properties && properties->GetSampleRate() != int(rate))
        audioPortManager.RaisePendingEvent(int(rate));
}

void PlxVst::OnTimer()
{
    MidiPortNotify notify;
    // Empties the whole queue on each tick; records of other kinds are popped and dropped.
    while (midiNotifyQueue.Pop(notify))
        if (notify.kind == kMidiRealtimeProgramChange)
            HandleProgramChange(notify.a, notify.b);
}

bool PlxVst::SelectProgram(int n)
{
    if (n < 1 || n > GetProgramBank().Count())
        return false;
    // Slots count from 1 here but programs from 0, so slot 1 selects program 0. The channel is
    // shifted in the same way.
    HandleProgramChange(GetMidiChannel() - 1, n - 1);
    return true;
}

void PlxVst::SetBankProgramFromEntity(const XmlPerformanceState& entity, int n)
{
    PlxMidiBank& bank = GetProgramBank();
    if (n < 1 || n > bank.Count())
        return;
    TKytRowRef<PlxDbPreset> row;
    if (entity.path && library) {
        const TreeRef node = FindTreeItemByPath(entity.path->components);
        // A path that leads nowhere, or to something other than a preset, leaves row empty, and
        // the slot is then filled from the entity alone with key 0.
        if (node && node->type == PlxDbTree::Preset)
            row = library->presetTable->GetRow(node->item);
    }
    int32_t key = 0;
    struct tm date {};
    bool dirty = true;
    if (row) {
        key = row->id;
        row->GetModificationDate(date);
        std::string source;
        row->GetSource(source);
        // The slot is unmodified only if the library's text equals the saved text exactly; a
        // preset edited in the library since then makes it dirty.
        dirty = source != entity.presetData;
    } else {
        KytDbParseDate(PlxMidiProgram::kDefaultDate, date);
    }
    PlxMidiProgram program;
    program.Set(entity.name, entity.presetData, dirty, key, date, KytMakeUniquePrefix());
    bank.SetProgram(n, program);
}

void PlxVst::SetBankProgramFromLegacy(int n, const VstProgram& program)
{
    PlxXmlStateParser parser;
    parser.Parse(program.xml);
    // Without a performance entry the slot keeps what it had.
    if (parser.keptPerformance) {
        SetBankProgramFromEntity(*parser.keptPerformance, n);
        // "Untitled 3" keeps the entity's name. The trailing space counts: a plain "Untitled" is
        // taken as a real name.
        if (!program.name.empty() && program.name.compare(0, 9, "Untitled ") != 0)
            GetProgramBank().SetProgramName(n, program.name);
    }
    parser.Clear();
}

PlxParameterSetVst* PlxVst::GetHostParameterSet()
{
    // The host's indices refer to the first document's set; null until a document exists.
    const DocumentList& list = GetDocuments();
    if (list.empty())
        return nullptr;
    return static_cast<PlxParameterSetVst*>(list.front()->GetParameterSet());
}
