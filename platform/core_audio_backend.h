// Where the CoreAudio stand-in gets its devices and streams: RtAudio (JACK,
// ALSA, PulseAudio) by default, or a fake that tests drive directly (inject
// devices, render cycles, rate changes and failing calls).
#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core_audio.h"

struct CoreAudioDeviceInfo {
    AudioDeviceID id;        // non-zero, stable while the device is present
    std::string name;        // shown to the user
    std::string uid;         // persistent identity ("jack:system", "alsa:hw:0,0", ...)
    UInt32 outputChannels;   // 0: an input-only device
    Float64 sampleRate;      // Hz, the device's current rate
    UInt32 bufferFrames;     // frames per buffer when the device runs
    bool defaultOutput = false;  // the system's default output device
};

// I/O thread of the backend. Fills frames samples of left and right.
typedef void (*CoreAudioRenderProc)(void* context, UInt32 frames, float* left, float* right);

class CoreAudioBackend {
public:
    virtual ~CoreAudioBackend();
    // UI thread. The devices now present, in system order; false when the
    // list cannot be read.
    virtual bool ListDevices(std::vector<CoreAudioDeviceInfo>& devices) = 0;
    // UI thread. Opens and starts a stereo float stream on the device at rate;
    // *frames is the wanted buffer size in, the one granted out. From then on
    // render is called on the backend's I/O thread. *stream is the handle.
    virtual OSStatus StartStream(const CoreAudioDeviceInfo& device, Float64 rate, UInt32* frames,
                                 CoreAudioRenderProc render, void* context, void** stream) = 0;
    // UI thread. Returns after the last render call has finished.
    virtual void StopStream(void* stream) = 0;
    // Every stand-in call that can fail asks this first; a fake says yes to
    // chosen calls. Any thread.
    virtual bool FailNextCall() { return false; }
};

// UI thread. Installs a backend (not owned; null: RtAudio) and returns the
// previous one. Units opened before keep their streams.
CoreAudioBackend* SetCoreAudioBackend(CoreAudioBackend* backend);

// Any thread (the backend's notification thread). The device's rate changed:
// the sample-rate listeners of the units bound to it are called from here.
void CoreAudioDeviceRateChanged(AudioDeviceID device, Float64 rate);

// Any non-zero 31-bit id derived from a device's uid: FNV-1a folded to 31
// bits, 0 mapped to 1. Backends use it so ids stay the same across restarts.
UInt32 CoreAudioStableId(const std::string& uid);

// A backend in memory: devices as injected, streams rendered on request.
class FakeCoreAudioBackend : public CoreAudioBackend {
public:
    // Installs itself; the previous backend comes back on destruction.
    FakeCoreAudioBackend();
    ~FakeCoreAudioBackend() override;

    // Test thread. Adds a device (id from the uid when 0); returns its id.
    AudioDeviceID AddDevice(const std::string& name, const std::string& uid, UInt32 outputChannels,
                            Float64 rate = 44100, UInt32 bufferFrames = 512, AudioDeviceID id = 0);
    void RemoveDevice(AudioDeviceID id);
    // Sets the device's rate and notifies the listeners on the calling thread.
    void ChangeRate(AudioDeviceID id, Float64 rate);
    // Makes id the only default output device (0: none).
    void SetDefaultOutput(AudioDeviceID id);
    // Makes the n-th stand-in call from now fail (1: the next one); 0: none.
    void FailCall(int n) { std::lock_guard<std::mutex> lock(m_mutex); m_failCountdown = n; }
    bool listFails = false;   // ListDevices answers false

    // Renders one buffer of the running stream on the calling thread, as the
    // I/O thread would; false when no stream runs.
    bool RenderCycle(UInt32 frames, std::vector<float>& left, std::vector<float>& right);
    bool IsStreaming() const;
    AudioDeviceID StreamDevice() const;
    Float64 StreamRate() const;
    int StreamsStarted() const { return m_streamsStarted; }

    bool ListDevices(std::vector<CoreAudioDeviceInfo>& devices) override;
    OSStatus StartStream(const CoreAudioDeviceInfo& device, Float64 rate, UInt32* frames, CoreAudioRenderProc render,
                         void* context, void** stream) override;
    void StopStream(void* stream) override;
    bool FailNextCall() override;

private:
    struct Stream {
        AudioDeviceID device;
        Float64 rate;
        UInt32 frames;
        CoreAudioRenderProc render;
        void* context;
    };
    mutable std::mutex m_mutex;
    std::vector<CoreAudioDeviceInfo> m_devices;
    std::vector<Stream*> m_streams;
    int m_failCountdown = 0;
    int m_streamsStarted = 0;
    CoreAudioBackend* m_previous;
};
