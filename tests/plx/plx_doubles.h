// Doubles of the application's ports for tests, benches and tools: a port
// (with its factory) that renders only when asked, at a rate the caller sets.
// The document double is TestDocument (test_document.h).
#pragma once
#include "port_manager/audio_port_manager/audio_port.h"
#include "port_manager/port_factory.h"

struct TestPortProperties : CAudioPortProperties {
    int rate = 44100;
    int GetBufferFrameSize() override { return 64; }
    int GetMinBufferFrameSize() override { return 64; }
    int GetMaxBufferFrameSize() override { return 64; }
    int GetBufferFrameSizeStep() override { return 0; }
    void BufferHook1() override {}
    void BufferHook2() override {}
    void BufferHook3() override {}
    void BufferHook4() override {}
    int GetBufferOptions() override { return 0; }
    int GetSampleRate() override { return rate; }
    int GetMinSampleRate() override { return rate; }
    int GetMaxSampleRate() override { return rate; }
    int GetSampleRateStep() override { return 0; }
    void SetSampleRate(int r) override { rate = r; }
    void RateHook1() override {}
    void RateHook2() override {}
    void RateHook3() override {}
    int GetRateOptions() override { return 0; }
    int GetMinFrameLimit() override { return 0; }
    int GetMaxFrameLimit() override { return 4096; }
    void LimitHook1() override {}
    void LimitHook2() override {}
};

// A port with no thread of its own: blocks render when the caller asks;
// acknowledged rates reach its properties.
struct TestPort : CAudioPort {
    explicit TestPort(int rate) { properties.rate = rate; }
    CAudioPortProperties* GetProperties() override { return &properties; }
    int GetDeviceCount() override { return 1; }
    bool AckPendingEvent(const CAudioPortEvent* event) override
    {
        properties.rate = event->value;
        return true;
    }
    void RenderBlock(int frames, float** channels) { Render(frames, channels); }
    TestPortProperties properties;
};

struct TestFactory : CPortFactory {
    bool initializes = true;
    int devices = 1;
    int rate = 44100;
    bool Initialize() override { return initializes; }
    int GetOutputDeviceCount() override { return devices; }
    int GetOutputDeviceSystemIndex(int) override { return 0; }
    CAudioPort* CreateAudioPort(int) override { return new TestPort(rate); }
};
