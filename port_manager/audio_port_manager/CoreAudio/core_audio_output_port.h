// The standalone program's real audio output: lists the output-capable audio
// devices, opens one through the HAL output unit as 32-bit float stereo, and
// calls the render callback from the device's I/O thread for every buffer.
// A change of the device's sample rate raises event kind 2 with the new rate.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "platform/core_audio.h"
#include "port_manager/audio_port_manager/audio_port.h"

// One listed output device. The list is shared by every port of the process,
// built by the first enumeration and kept until exit.
struct CCoreAudioDevice {
    AudioDeviceID device;
    std::string name;         // the device's name, in the application encoding
    std::string driverName;   // the same name again
    std::string key;          // the device's UID: its persistent identity
    bool enabled;             // true for every listed device
};

class CCoreAudioOutputPort final : public CAudioPort, public CAudioPortProperties {
public:
    CCoreAudioOutputPort();
    // Stops and closes a unit still open.
    ~CCoreAudioOutputPort() override;

    // UI thread. Opens device deviceIndex of the list and starts rendering;
    // false, after a warning, when the device is disabled or any step fails.
    bool Open(int deviceIndex, CAudioPortEventCallback eventCallback, void* eventData,
              CAudioPortRenderCallback renderCallback, void* renderData, CAudioPortManager* manager) override;
    // UI thread. Stops the unit (no render call runs after this returns) and
    // clears the base fields; nothing without a unit.
    void Close() override;
    // UI thread. Builds the shared device list when it is empty; devices the
    // output unit refuses (input-only ones) are left out.
    void EnumerateDevices() override;
    int GetDeviceCount() override;
    const char* GetDriverName(int deviceIndex) override;    // "" out of range
    const char* GetDisplayName(int deviceIndex) override;
    const char* GetDeviceKey(int deviceIndex) override;
    bool SupportsDeviceSelection() override;
    CAudioPortProperties* GetProperties() override;
    bool OpenSetupApplication(void* parentWindow) override;
    AudioInSource* GetInputSource() override;   // null: this port captures nothing

    // Properties facet. GetBufferFrameSize: the device's frames per buffer,
    // -1 when the query fails. GetSampleRate: any thread, the device's rate
    // truncated (read once per block by the application).
    int GetBufferFrameSize() override;
    int GetMinBufferFrameSize() override { return -1; }
    int GetMaxBufferFrameSize() override { return -1; }
    int GetBufferFrameSizeStep() override { return -1; }
    void BufferHook1() override {}
    void BufferHook2() override {}
    void BufferHook3() override {}
    void BufferHook4() override {}
    int GetBufferOptions() override { return 0; }
    int GetSampleRate() override;
    int GetMinSampleRate() override { return -1; }
    int GetMaxSampleRate() override { return -1; }
    int GetSampleRateStep() override { return -1; }
    void SetSampleRate(int) override {}
    void RateHook1() override {}
    void RateHook2() override {}
    void RateHook3() override {}
    int GetRateOptions() override { return 0; }
    int GetMinFrameLimit() override { return 0; }
    int GetMaxFrameLimit() override { return 4096; }
    void LimitHook1() override {}
    void LimitHook2() override {}

    // UI thread. The shared device list.
    static const std::vector<CCoreAudioDevice>& Devices();
    // Tests only: empties the shared list so the next enumeration builds it
    // again; marks a listed device disabled (every listed device is enabled).
    static void ForgetDevices();
    static void SetDeviceEnabled(int deviceIndex, bool enabled);

private:
    // The CoreAudio I/O thread.
    static OSStatus RenderProc(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                               UInt32 bus, UInt32 frames, AudioBufferList* data);
    // CoreAudio's notification thread.
    static void RateListener(void* refCon, AudioUnit unit, AudioUnitPropertyID property, AudioUnitScope scope,
                             AudioUnitElement element);
    void StopUnit();

    std::atomic<Float64> m_sampleRate;   // written by the listener, read by the application
    AudioDeviceID m_device;
    AudioUnit m_unit;                    // null when closed
    float* m_captureBlock;               // input capture: never enabled here, so always null
};
