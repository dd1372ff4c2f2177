// Doubles of the application's ports for tests, benches and tools: a port
// (with its factory) that renders only when asked, at a rate the caller sets.
// The document double is TestDocument (test_document.h).
#pragma once
#include "port_manager/audio_port_manager/audio_port.h"
#include "port_manager/audio_port_manager/dummy_audio_output_port.h"
#include "port_manager/port_factory.h"

// The silent port's fixed answers, at a rate the test sets.
struct TestPortProperties : CDummyAudioPortProperties {
    int rate = 44100;
    int GetSampleRate() override { return rate; }
    void SetSampleRate(int r) override { rate = r; }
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
