// The ports of the Audio Unit build: nothing drives itself, the host's calls
// do. One output port renders when the host renders and carries the host's
// input buffers to the audio-input modules; the MIDI input port queues the
// host's MIDI events at their offsets; the sync port reads beat and tempo
// from the host's callbacks. The core (PlxAu) makes the factory; the
// application's port managers open the ports through it.
//
// Threads: Render, PushEvent and Advance run on the host's render thread and
// never lock, wait or allocate; the rest on the main thread.
#pragma once
#include "platform/au_types.h"
#include "plugin_common/plugin_input_source.h"
#include "port_manager/audio_port_manager/audio_port.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/port_factory.h"
#include "port_manager/sync_input_port.h"

class CAuPortFactory : public CPortFactory {
public:
    CAudioPort* CreateAudioInputPort(int deviceIndex) override;   // null: the output port carries the input
    CAudioPort* CreateAudioPort(int deviceIndex) override;        // a CAuAudioOutputPort
    CMidiInputPort* CreateMidiInputPort() override;               // a CAuMidiInputPort
    CMidiOutputPort* CreateMidiOutputPort() override;             // null
    CSyncInputPort* CreateSyncInputPort() override;               // a CAuSyncInputPort
    int GetOutputDeviceCount() override { return 1; }
    bool BuildDeviceTable() override { return true; }
};

class CAuAudioPortProperties : public CAudioPortProperties {
public:
    static constexpr int kFrameLimit = 4096;

    int GetBufferFrameSize() override { return bufferFrames; }
    int GetMinBufferFrameSize() override { return -1; }
    int GetMaxBufferFrameSize() override { return -1; }
    int GetBufferFrameSizeStep() override { return -1; }
    void BufferHook1() override {}
    void BufferHook2() override {}
    void BufferHook3() override {}
    void BufferHook4() override {}
    int GetBufferOptions() override { return 0; }
    int GetSampleRate() override { return sampleRate; }
    int GetMinSampleRate() override { return -1; }
    int GetMaxSampleRate() override { return -1; }
    int GetSampleRateStep() override { return -1; }
    void SetSampleRate(int rate) override { sampleRate = rate; }
    void RateHook1() override {}
    void RateHook2() override {}
    void RateHook3() override {}
    int GetRateOptions() override { return 0; }
    int GetMinFrameLimit() override { return GetMaxFrameLimit(); }
    int GetMaxFrameLimit() override { return kFrameLimit; }
    void LimitHook1() override {}
    void LimitHook2() override {}
    void SetBufferFrameSize(int frames) { bufferFrames = frames; }

private:
    int bufferFrames = 1024;
    int sampleRate = 44100;
};

// The host's two input channels of the current block, or silence.
using CAuInputSource = PluginInputSource;

class CAuAudioOutputPort : public CAudioPort {
public:
    int GetDeviceCount() override { return 1; }
    // Stores the rate the application took over.
    bool AckPendingEvent(const CAudioPortEvent* event) override;
    CAudioPortProperties* GetProperties() override { return &properties; }
    AudioInSource* GetInputSource() override { return &input; }

    // Render thread. The host's inputs (both channels, else silence: a render
    // without inputs never reads an earlier render's buffers), then the
    // render callback into the outputs. Outputs get zeros when nothing renders.
    void Render(float** inputs, float** outputs, UInt32 frames);
    CAuInputSource& GetInput() { return input; }

private:
    CAuAudioPortProperties properties;
    CAuInputSource input;
};

class CAuMidiInputPort : public CMidiInputPort {
public:
    // Render thread. One channel message into the manager's queue at the
    // sample offset (the manager holds it inside the block). A full queue
    // drops it. Answers 0.
    OSStatus PushEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 offset);
};

class CAuSyncInputPort : public CSyncInputPort {
public:
    bool IsExternal() const override { return true; }
    // Render thread. The host's beat and tempo when its callback answers;
    // otherwise the port runs free for the block.
    void Advance(int frames, float sampleRate) override;
    // Main thread: the host's callback record (null: none), cleared with the
    // last host beat by Clear.
    void SetHostCallbacks(const AuHostCallbackInfo* info) { callbacks = info; }
    const AuHostCallbackInfo* GetHostCallbacks() const { return callbacks; }
    void Clear()
    {
        callbacks = nullptr;
        lastHostBeat = 0.0;
    }
    double GetLastHostBeat() const { return lastHostBeat; }

private:
    double lastHostBeat = 0.0;
    const AuHostCallbackInfo* callbacks = nullptr;
};
