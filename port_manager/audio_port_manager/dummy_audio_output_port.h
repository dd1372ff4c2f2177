// The silent output port of the "None" audio system: one device that plays
// nothing but keeps the engine running (synths, MIDI input, meters) from a
// thread of its own, at the pace of a real 44100 Hz device.
#pragma once
#include <atomic>
#include <memory>

#include "port_manager/audio_port_manager/audio_port.h"

class KytThread;

// Fixed answers of the silent port's properties facet.
class CDummyAudioPortProperties : public CAudioPortProperties {
public:
    int GetBufferFrameSize() override { return 64; }
    int GetMinBufferFrameSize() override { return 64; }
    int GetMaxBufferFrameSize() override { return 64; }
    int GetBufferFrameSizeStep() override { return 0; }
    void BufferHook1() override {}
    void BufferHook2() override {}
    void BufferHook3() override {}
    void BufferHook4() override {}
    int GetBufferOptions() override { return 0; }
    int GetSampleRate() override { return 44100; }
    int GetMinSampleRate() override { return 44100; }
    int GetMaxSampleRate() override { return 44100; }
    int GetSampleRateStep() override { return 0; }
    void SetSampleRate(int) override {}
    void RateHook1() override {}
    void RateHook2() override {}
    void RateHook3() override {}
    int GetRateOptions() override { return 0; }
    int GetMinFrameLimit() override { return 8192; }
    int GetMaxFrameLimit() override { return 8192; }
    void LimitHook1() override {}
    void LimitHook2() override {}
    virtual int GetReserved23() { return 0; }
    virtual int GetReserved24() { return 1; }
    virtual int GetReserved25() { return 1; }
    virtual int GetReserved26() { return 1; }
    virtual int GetReserved27() { return 0; }
};

class CDummyAudioOutputPort : public CAudioPort {
public:
    // Frames handed to the render callback per call.
    static constexpr int kBlockFrames = 1536;

    CDummyAudioOutputPort();
    ~CDummyAudioOutputPort() override;

    // UI thread. Starts the render thread; false (port closed) when the
    // thread cannot be started.
    bool Open(int deviceIndex, CAudioPortEventCallback eventCallback, void* eventData,
              CAudioPortRenderCallback renderCallback, void* renderData, CAudioPortManager* manager) override;
    // UI thread. Returns only after the render thread's last call has finished.
    void Close() override;
    void EnumerateDevices() override;
    int GetDeviceCount() override;
    const char* GetDriverName(int deviceIndex) override;    // "No driver"
    const char* GetDisplayName(int deviceIndex) override;   // "No audio output"
    const char* GetDeviceKey(int deviceIndex) override;     // "None"
    void Refresh() override;
    bool SupportsDeviceSelection() override;
    // The port raises no events: true, nothing counted down.
    bool AckPendingEvent(const CAudioPortEvent* event) override;
    bool IsAvailable() override;
    CAudioPortProperties* GetProperties() override;

private:
    static int RenderLoop(KytThread* thread, void* self);
    void RunRenderLoop();
    void StopThread();

    CDummyAudioPortProperties m_properties;
    float m_left[kBlockFrames];    // handed to the render callback, then discarded
    float m_right[kBlockFrames];
    std::atomic<bool> m_running;   // written by the UI thread, read by the render loop
    std::unique_ptr<KytThread> m_thread;   // a fresh one per Open: each starts one thread only
};
