// The application object of the VST plug-in: the player framework's Plx in
// plug-in mode, with the build's factories (VST ports, VST parameter sets,
// documents through the effect). It routes the host's processing, event and
// rate calls to the VST ports, and carries MIDI program changes from the
// audio thread to the UI thread through a lock-free queue drained by its own
// 10 ms timer, so that library loads never run on the audio thread.
//
// Threads: Process, ProcessEvents and HandleMidiPortNotify on the host's
// audio thread; everything else on the UI thread.
#pragma once
#include "framework/kyt_interrupt_safe_queue.h"
#include "framework/kyt_timer_callback.h"
#include "platform/vst2_abi.h"
#include "plugins/common/plugin_window.h"
#include "app/plx.h"

class PlxAudioEffect;
class PlxParameterSetVst;
class XmlPerformanceState;
struct VstProgram;

class PlxVst : public Plx, public KytTimerCallback, public KytTimerClient {
public:
    static constexpr int kMidiNotifyNodes = 1024;
    static constexpr int kTimerMs = 10;

    // Plug-in mode; the queue's nodes made; the 10 ms timer installed with
    // this object as its client.
    explicit PlxVst(PlxAudioEffect* effect);
    ~PlxVst() override;

    // Plx::Init, the host's rate, the sync port bound to the effect, the
    // start-up document and MIDI input port 0 (the host's stream).
    bool Init() override;
    // Audio thread: queues the record; a full queue drops it. True.
    bool HandleMidiPortNotify(const MidiPortNotify& notify) override;
    // Plx's, then the host's display refresh when the effect reports changes.
    void HandleProgramChange(int channel, int program) override;
    bool CanRun() override { return false; }
    TreeRef AssignPresetToCurrentProgram(const TreeRef& item, bool flag) override;
    CPortFactory* CreatePortFactory() override;
    SynthDocument* CreateDocument() override;
    PlxParameterSet* CreateParameterSet() override;

    // Closes the plug-in window (deleting the window object it hosts) and
    // unbinds the sync port from the effect.
    virtual void ReleasePluginWindow();
    virtual void Resume() {}
    // The MIDI channels' controllers back to their defaults.
    virtual void Suspend();
    // Audio thread: the host's list to every open MIDI input port.
    virtual void ProcessEvents(const VstEvents* events);
    // Audio thread: one host block through the output port. Without a port,
    // replacing outputs get zeros.
    virtual void Process(float** inputs, float** outputs, int32_t frames, bool replacing);
    // A rate that differs from the port's (as integers) reaches the documents.
    virtual void SetSampleRate(float rate);
    // Every 10 ms: drains the queue; program changes are carried out.
    void OnTimer() override;

    // With 1 <= n <= the bank's slots: the program change of slot n on the
    // application's channel (through HandleProgramChange), true. Else false.
    bool SelectProgram(int n);

    // Bank slot n (1-based; nothing outside the slots) from a state's
    // performance entry: its name and preset text, and the library's preset
    // row its path names (key, date, dirty when the texts differ), or key 0,
    // the factory date and dirty without one.
    void SetBankProgramFromEntity(const XmlPerformanceState& entity, int n);
    // A legacy program: its XML's performance entry into slot n (when it has
    // one), and its name unless empty or "Untitled ...".
    void SetBankProgramFromLegacy(int n, const VstProgram& program);

    // The parameter set of the first document, or null. Any thread.
    PlxParameterSetVst* GetHostParameterSet();
    PlxAudioEffect* GetEffect() const { return effect; }
    // The separate editor window, kept while the core lives (UI thread).
    PluginWindow& GetPluginWindow() { return pluginWindow; }
    KytInterruptSafeQueue<MidiPortNotify>& GetMidiNotifyQueue() { return midiNotifyQueue; }

private:
    PlxAudioEffect* effect;   // not owned
    KytInterruptSafeQueue<MidiPortNotify> midiNotifyQueue{kMidiNotifyNodes};
    PluginWindow pluginWindow;
};
