// The application object of the Audio Unit build: the player framework's Plx
// in plug-in mode with the build's factories (Audio Unit ports and parameter
// sets). The adapter (KytAu) makes one per component instance and feeds it
// the host's render, MIDI, rate and transport calls. MIDI program changes
// cross from the render thread to the main thread through a 128-node
// lock-free queue, drained by the core's own 10 ms timer; the core also keeps
// the plug-in window of the separate editor and the count of open views.
//
// Threads: Render, RenderWithInput, ReceiveMidiEvent and HandleMidiPortNotify
// on the host's render thread; everything else on the main thread.
#pragma once
#include "framework/kyt_interrupt_safe_queue.h"
#include "framework/kyt_timer_callback.h"
#include "platform/au_types.h"
#include "app/plx.h"

#include <memory>

struct PluginWindow;
class PlxParameterSetAu;

class PlxAu : public Plx, public KytTimerCallback, public KytTimerClient {
public:
    static constexpr int kMidiNotifyNodes = 128;
    static constexpr int kTimerMs = 10;

    // Plug-in mode; the queue's nodes made; no plug-in window, no view.
    explicit PlxAu(AudioComponentInstance instance);
    ~PlxAu() override;

    // Plx::Init, the start-up document, MIDI input port 0, the 10 ms timer
    // with this core as its client (registered here once, never from the
    // render thread). False when Plx::Init or the start-up document fails.
    bool Init() override;
    // Render thread: queues the record (every kind); a full queue drops it.
    bool HandleMidiPortNotify(const MidiPortNotify& notify) override;
    void HandleProgramChange(int channel, int program) override { Plx::HandleProgramChange(channel, program); }
    bool CanRun() override { return true; }
    CPortFactory* CreatePortFactory() override;
    PlxParameterSet* CreateParameterSet() override;

    // Main thread: the host's callback record into the sync port (null: none).
    virtual void SetHostCallbacks(const AuHostCallbackInfo* info);
    // Main thread, before Exit: the plug-in window goes, the timer goes, the
    // sync port forgets the host.
    virtual void Shutdown();
    // Render thread: the host's MIDI event to every open MIDI input port; the
    // last port's answer (0 without one).
    virtual OSStatus ReceiveMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 offset);
    // Render thread: one host block through the output port (inputs may be
    // null: silence in). Without the port the outputs get zeros.
    virtual OSStatus RenderWithInput(float** inputs, float** outputs, UInt32 frames);
    // Main thread: the rate (truncated) to the output port through its pending event.
    virtual void SetSampleRate(float rate);
    // Every 10 ms on the main thread: the queued records in arrival order;
    // program changes are carried out, the rest discarded.
    void OnTimer() override;

    // The current document's parameter set when it is the build's, else null.
    PlxParameterSetAu* GetHostParameterSet();
    AudioComponentInstance GetInstance() const { return instance; }
    // The separate editor window (view window types 2 and 3); made on demand.
    PluginWindow& GetPluginWindow();
    bool HasPluginWindow() const { return pluginWindow != nullptr; }
    void DisposePluginWindow();
    int& OpenViewCount() { return openViewCount; }
    bool IsDestroyPending() const { return destroyPending; }
    void SetDestroyPending(bool pending) { destroyPending = pending; }
    KytInterruptSafeQueue<MidiPortNotify>& GetMidiNotifyQueue() { return midiNotifyQueue; }

private:
    KytInterruptSafeQueue<MidiPortNotify> midiNotifyQueue{kMidiNotifyNodes};
    AudioComponentInstance instance;
    std::unique_ptr<PluginWindow> pluginWindow;
    int openViewCount = 0;
    bool destroyPending = false;
};

// The product's core: documents are instrument documents.
class CorvanePlxAu : public PlxAu {
public:
    using PlxAu::PlxAu;
    SynthDocument* CreateDocument() override;
};
