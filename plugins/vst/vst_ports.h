// The ports of the VST 2 plug-in: audio, MIDI and tempo come from the host's
// calls instead of devices. One output port renders into the host's buffers
// and hands the host's input buffers to the audio-input modules; MIDI input
// ports queue the host's event lists; the sync port reads the host's
// transport. The core (PlxVst) makes the factory; the application's port
// managers open the ports through it.
//
// Threads: Render, ProcessEvents and Advance run on the host's audio thread
// and never lock, wait or allocate; the rest on the host's UI thread.
#pragma once
#include "platform/vst2_abi.h"
#include "plugins/common/plugin_ports.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/sync_input_port.h"

class AudioEffectX;

class CVstAudioOutputPort : public PluginAudioOutputPort {
public:
    static constexpr int kMaxBlockFrames = 4096;
    // Block sizes 1..4096, the rate and the frame limit as the host sets them.
    static constexpr PluginPortLimits kLimits{1, kMaxBlockFrames, 0, 0, 0, 0, 0, kMaxBlockFrames};
    // Frames rendered at once by the accumulating form.
    static constexpr int kScratchFrames = kMaxBlockFrames;

    CVstAudioOutputPort() : PluginAudioOutputPort(kLimits) {}

    // Audio thread. Before each Render: true for processReplacing, false for
    // the accumulating process.
    void SetReplacing(bool flag) { replacing = flag; }
    bool IsReplacing() const { return replacing; }
    // Audio thread. One host block: the inputs (both channels or none) feed
    // the audio-input modules; the render callback's block replaces the
    // outputs, or is added to them. Replacing outputs are zeros when the
    // render fails or there is nothing to render; accumulating outputs then
    // stay as they were. Null outputs render nothing.
    void Render(float** inputs, float** outputs, int32_t frames);

private:
    bool replacing = true;
    float scratchLeft[kScratchFrames] = {};
    float scratchRight[kScratchFrames] = {};
};

class CVstMidiInputPort : public CMidiInputPort {
public:
    // Audio thread. Every MIDI event of the list, in order, into the
    // manager's queue at its delta frame (a negative delta at 0); other kinds
    // (system exclusive among them) are skipped. A full queue drops events.
    void ProcessEvents(const VstEvents* events);
};

class CVstSyncInputPort : public CSyncInputPort {
public:
    bool IsExternal() const override { return effect != nullptr; }
    // Audio thread. The host's tempo, transport and position when it gives
    // them; otherwise the port runs free.
    void Advance(int frames, float sampleRate) override;
    // UI thread: the effect asked for the time (null: none).
    void SetEffect(AudioEffectX* e) { effect = e; }
    AudioEffectX* GetEffect() const { return effect; }

    // The request flags: tempo, position in quarter notes, transport.
    static constexpr int32_t kTimeRequest = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;

private:
    AudioEffectX* effect = nullptr;
};

class CVstPortFactory : public PluginPortFactory<CVstAudioOutputPort, CVstMidiInputPort, CVstSyncInputPort> {
public:
    int GetOutputDeviceCount() override { return deviceCount; }
    // One device, as a port counts it.
    bool BuildDeviceTable() override;

private:
    int deviceCount = 0;
};
