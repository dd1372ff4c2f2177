// What the plug-in builds' ports share: audio, MIDI and tempo come from the
// host's calls instead of devices. The factory makes one output port, which
// carries the host's input too (no input port, no MIDI output); the output
// port's properties are the host's block size and rate, with the neutral
// answers each build gives (its PluginPortLimits table); the output port
// stores the rate the application took over.
#pragma once
#include "plugins/common/plugin_input_source.h"
#include "port_manager/audio_port_manager/audio_port.h"
#include "port_manager/port_factory.h"

template <class AudioOutput, class MidiInput, class SyncInput>
class PluginPortFactory : public CPortFactory {
public:
    CAudioPort* CreateAudioInputPort(int) override { return nullptr; }   // the output port carries the input
    CAudioPort* CreateAudioPort(int) override { return new AudioOutput; }
    CMidiInputPort* CreateMidiInputPort() override { return new MidiInput; }
    CMidiOutputPort* CreateMidiOutputPort() override { return nullptr; }
    CSyncInputPort* CreateSyncInputPort() override { return new SyncInput; }
};

// The answers of the queries a host's fixed block and rate leave open.
struct PluginPortLimits {
    int minBufferFrames, maxBufferFrames, bufferFrameStep;
    int minSampleRate, maxSampleRate, sampleRateStep;
    int minFrameLimit, maxFrameLimit;
};

class PluginAudioPortProperties : public CAudioPortProperties {
public:
    explicit PluginAudioPortProperties(const PluginPortLimits& limits) : limits(limits) {}

    int GetBufferFrameSize() override { return bufferFrames; }
    int GetMinBufferFrameSize() override { return limits.minBufferFrames; }
    int GetMaxBufferFrameSize() override { return limits.maxBufferFrames; }
    int GetBufferFrameSizeStep() override { return limits.bufferFrameStep; }
    void BufferHook1() override {}
    void BufferHook2() override {}
    void BufferHook3() override {}
    void BufferHook4() override {}
    int GetBufferOptions() override { return 0; }
    int GetSampleRate() override { return sampleRate; }
    int GetMinSampleRate() override { return limits.minSampleRate; }
    int GetMaxSampleRate() override { return limits.maxSampleRate; }
    int GetSampleRateStep() override { return limits.sampleRateStep; }
    void SetSampleRate(int rate) override { sampleRate = rate; }
    void RateHook1() override {}
    void RateHook2() override {}
    void RateHook3() override {}
    int GetRateOptions() override { return 0; }
    int GetMinFrameLimit() override { return limits.minFrameLimit; }
    int GetMaxFrameLimit() override { return limits.maxFrameLimit; }
    void LimitHook1() override {}
    void LimitHook2() override {}

private:
    const PluginPortLimits limits;
    int bufferFrames = 1024;
    int sampleRate = 44100;
};

// The output port's shared part; each build renders the host's blocks its own way.
class PluginAudioOutputPort : public CAudioPort {
public:
    explicit PluginAudioOutputPort(const PluginPortLimits& limits) : properties(limits) {}

    int GetDeviceCount() override { return 1; }
    // Stores the rate the application took over.
    bool AckPendingEvent(const CAudioPortEvent* event) override
    {
        if (event)
            properties.SetSampleRate(event->value);
        return CAudioPort::AckPendingEvent(event);
    }
    CAudioPortProperties* GetProperties() override { return &properties; }
    AudioInSource* GetInputSource() override { return &input; }
    PluginInputSource& GetInput() { return input; }

protected:
    PluginAudioPortProperties properties;
    PluginInputSource input;   // the host's two input channels of the current block, or silence
};
