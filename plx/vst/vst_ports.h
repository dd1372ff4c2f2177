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
#include "plugin_common/plugin_input_source.h"
#include "port_manager/audio_port_manager/audio_port.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/port_factory.h"
#include "port_manager/sync_input_port.h"

class AudioEffectX;

class CVstPortFactory : public CPortFactory {
public:
    CAudioPort* CreateAudioInputPort(int deviceIndex) override;   // null: the output port carries the input
    CAudioPort* CreateAudioPort(int deviceIndex) override;        // a CVstAudioOutputPort
    CMidiInputPort* CreateMidiInputPort() override;               // a CVstMidiInputPort
    CMidiOutputPort* CreateMidiOutputPort() override;             // null
    CSyncInputPort* CreateSyncInputPort() override;               // a CVstSyncInputPort
    int GetOutputDeviceCount() override { return deviceCount; }
    // One device, as a port counts it.
    bool BuildDeviceTable() override;

private:
    int deviceCount = 0;
};

// Block size and rate as the host set them; the other queries keep neutral answers.
class CVstAudioPortProperties : public CAudioPortProperties {
public:
    static constexpr int kMaxBlockFrames = 4096;

    int GetBufferFrameSize() override { return blockSize; }
    int GetMinBufferFrameSize() override { return 1; }
    int GetMaxBufferFrameSize() override { return kMaxBlockFrames; }
    int GetBufferFrameSizeStep() override { return 0; }
    void BufferHook1() override {}
    void BufferHook2() override {}
    void BufferHook3() override {}
    void BufferHook4() override {}
    int GetBufferOptions() override { return 0; }
    int GetSampleRate() override { return sampleRate; }
    int GetMinSampleRate() override { return 0; }
    int GetMaxSampleRate() override { return 0; }
    int GetSampleRateStep() override { return 0; }
    void SetSampleRate(int rate) override { sampleRate = rate; }
    void RateHook1() override {}
    void RateHook2() override {}
    void RateHook3() override {}
    int GetRateOptions() override { return 0; }
    int GetMinFrameLimit() override { return 0; }
    int GetMaxFrameLimit() override { return kMaxBlockFrames; }
    void LimitHook1() override {}
    void LimitHook2() override {}
    void SetBlockSize(int frames) { blockSize = frames; }

private:
    int blockSize = 1024;
    int sampleRate = 44100;
};

// The host's two input channels of the current block, or silence.
using CVstInputSource = PluginInputSource;

class CVstAudioOutputPort : public CAudioPort {
public:
    // Frames rendered at once by the accumulating form.
    static constexpr int kScratchFrames = CVstAudioPortProperties::kMaxBlockFrames;

    int GetDeviceCount() override { return 1; }
    // Stores the rate the application took over.
    bool AckPendingEvent(const CAudioPortEvent* event) override;
    CAudioPortProperties* GetProperties() override { return &properties; }
    AudioInSource* GetInputSource() override { return &input; }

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
    CVstAudioPortProperties properties;
    bool replacing = true;
    CVstInputSource input;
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
