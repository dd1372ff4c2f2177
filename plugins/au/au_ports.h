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
#include "plugins/common/plugin_ports.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/sync_input_port.h"

class CAuAudioOutputPort : public PluginAudioOutputPort {
public:
    static constexpr int kFrameLimit = 4096;
    // Neutral answers (-1) where the host fixes the value; the frame limit is fixed.
    static constexpr PluginPortLimits kLimits{-1, -1, -1, -1, -1, -1, kFrameLimit, kFrameLimit};

    CAuAudioOutputPort() : PluginAudioOutputPort(kLimits) {}
    // Render thread. The host's inputs (both channels, else silence: a render
    // without inputs never reads an earlier render's buffers), then the
    // render callback into the outputs. Outputs get zeros when nothing renders.
    void Render(float** inputs, float** outputs, UInt32 frames);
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

class CAuPortFactory : public PluginPortFactory<CAuAudioOutputPort, CAuMidiInputPort, CAuSyncInputPort> {
public:
    int GetOutputDeviceCount() override { return 1; }
    bool BuildDeviceTable() override { return true; }
};
