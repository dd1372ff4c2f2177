/*
 * Runs the application core inside a VST 2 host, with the effect object supplying documents, the
 * sample rate and display updates. Audio blocks and event lists arrive through Process and
 * ProcessEvents and go straight to the open ports, which come from CreatePortFactory. Program
 * changes from MIDI take a detour: HandleMidiPortNotify queues the notice and OnTimer carries it
 * out later. Init opens the start-up document before MIDI port 0.
 */
#include "plx/vst/plx_vst.h"

#include "modular/midi_state.h"
#include "plx/synth_document.h"
#include "plx/vst/plx_audio_effect.h"
#include "plx/vst/plx_parameter_set_vst.h"
#include "plx/vst/vst_ports.h"

#include <algorithm>

PlxVst::PlxVst(PlxAudioEffect* effect) : Plx(true), effect(effect)
{
    Install(kTimerMs);
    AddClient(this);
}

PlxVst::~PlxVst()
{
    RemoveClient(this);
    Uninstall();
}

bool PlxVst::Init()
{
    const bool ok = Plx::Init();
    // The rate and the sync port are set up even when the base Init failed; ok is tested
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

CPortFactory* PlxVst::CreatePortFactory() { return new CVstPortFactory; }
SynthDocument* PlxVst::CreateDocument() { return effect->CreateDocument(); }
PlxParameterSet* PlxVst::CreateParameterSet() { return new PlxParameterSetVst(effect); }

void PlxVst::ReleasePluginWindow()
{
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
        // Without a port a replacing call must still write silence, or the host would play what
        // its buffers held. An accumulating call adds nothing, so its outputs stay as they are.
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
    // Compared as whole hertz: 44100.5 against a stored 44100 raises nothing. A change is handed
    // on as a pending event, not written to the properties here.
    if (properties && properties->GetSampleRate() != int(rate))
        audioPortManager.RaisePendingEvent(int(rate));
}

void PlxVst::OnTimer()
{
    MidiPortNotify notify;
    // Drains the whole queue on each tick; notices of other kinds are taken out and dropped.
    while (midiNotifyQueue.Pop(notify))
        if (notify.kind == kMidiRealtimeProgramChange)
            HandleProgramChange(notify.a, notify.b);
}

bool PlxVst::SelectProgram(int n)
{
    if (n < 1 || n > GetProgramBank().Count())
        return false;
    // Program and channel count from 1 outside and from 0 inside: n = 1 on channel 1 becomes
    // program 0 on channel 0.
    HandleProgramChange(GetMidiChannel() - 1, n - 1);
    return true;
}

PlxParameterSetVst* PlxVst::GetHostParameterSet()
{
    const DocumentList& list = GetDocuments();
    if (list.empty())
        return nullptr;
    return static_cast<PlxParameterSetVst*>(list.front()->GetParameterSet());
}
