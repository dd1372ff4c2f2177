#include "plugins/au/plx_au.h"

#include "document/corv_document.h"
#include "plugins/common/plugin_window.h"
#include "plugins/au/au_ports.h"
#include "plugins/au/plx_parameter_set_au.h"
#include "app/synth_document.h"

#include <algorithm>

PlxAu::PlxAu(AudioComponentInstance instance) : Plx(true), instance(instance) {}

PlxAu::~PlxAu()
{
    pluginWindow.reset();
    RemoveClient(this);
    Uninstall();
}

bool PlxAu::Init()
{
    if (!Plx::Init())
        return false;
    // Every host block starts at frame 0: an event past its end plays at its
    // last frame, not held for a block that never comes.
    midiManager.SetBlockRelativeTimes(true);
    if (!OpenStartupDocument(false))
        return false;
    midiManager.OpenPort(0);
    // The client is registered once, here: the render thread never touches
    // the timer's list, and every tick drains what the blocks queued since.
    Install(kTimerMs);
    AddClient(this);
    return true;
}

bool PlxAu::HandleMidiPortNotify(const MidiPortNotify& notify)
{
    midiNotifyQueue.Push(notify);
    return true;
}

CPortFactory* PlxAu::CreatePortFactory() { return new CAuPortFactory; }
PlxParameterSet* PlxAu::CreateParameterSet() { return new PlxParameterSetAu(instance); }

void PlxAu::SetHostCallbacks(const AuHostCallbackInfo* info)
{
    if (auto* sync = dynamic_cast<CAuSyncInputPort*>(GetSyncPort()))
        sync->SetHostCallbacks(info);
}

void PlxAu::Shutdown()
{
    DisposePluginWindow();
    RemoveClient(this);
    Uninstall();
    if (auto* sync = dynamic_cast<CAuSyncInputPort*>(GetSyncPort()))
        sync->Clear();
}

OSStatus PlxAu::ReceiveMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 offset)
{
    OSStatus result = 0;
    const int count = midiManager.GetOpenPortCount();
    for (int i = 0; i < count; ++i)
        result = static_cast<CAuMidiInputPort*>(midiManager.GetOpenPort(i))->PushEvent(status, channel, data1, data2,
                                                                                        offset);
    return result;
}

OSStatus PlxAu::RenderWithInput(float** inputs, float** outputs, UInt32 frames)
{
    auto* port = dynamic_cast<CAuAudioOutputPort*>(audioPortManager.GetOutputPort());
    if (port) {
        port->Render(inputs, outputs, frames);
    } else if (outputs && outputs[0] && outputs[1]) {
        std::fill(outputs[0], outputs[0] + frames, 0.0f);
        std::fill(outputs[1], outputs[1] + frames, 0.0f);
    }
    return 0;
}

void PlxAu::SetSampleRate(float rate) { audioPortManager.RaisePendingEvent(int(rate)); }

void PlxAu::OnTimer()
{
    MidiPortNotify notify;
    while (midiNotifyQueue.Pop(notify))
        if (notify.kind == kMidiRealtimeProgramChange)
            HandleProgramChange(notify.a, notify.b);
}

PlxParameterSetAu* PlxAu::GetHostParameterSet()
{
    // The current document as the render thread sees it: host parameter
    // calls come from any thread.
    SynthDocument* document = renderDocument.load(std::memory_order_acquire);
    return document ? dynamic_cast<PlxParameterSetAu*>(document->GetParameterSet()) : nullptr;
}

PluginWindow& PlxAu::GetPluginWindow()
{
    if (!pluginWindow)
        pluginWindow = std::make_unique<PluginWindow>();
    return *pluginWindow;
}

void PlxAu::DisposePluginWindow() { pluginWindow.reset(); }

SynthDocument* CorvanePlxAu::CreateDocument() { return new CorvDocument(); }
