// Fake port systems and ports for the port-layer tests: audio systems with
// scripted devices (some of which fail to open, or whose system cannot make a
// port at all), and a MIDI system that records what the factory asks.
#pragma once
#include <string>
#include <vector>

#include "port_manager/audio_port_manager/audio_port.h"
#include "port_manager/port_system.h"

struct FakeDevice {
    std::string name;
    std::string driver;
    std::string key;
    bool opens = true;
    int bufferFrames = 64;   // what the open port's properties report; -1: the query fails
};

class FakeAudioSystem;

class FakeAudioPortProperties : public CAudioPortProperties {
public:
    int frames = 64;
    int GetBufferFrameSize() override { return frames; }
    int GetMinBufferFrameSize() override { return -1; }
    int GetMaxBufferFrameSize() override { return -1; }
    int GetBufferFrameSizeStep() override { return -1; }
    void BufferHook1() override {}
    void BufferHook2() override {}
    void BufferHook3() override {}
    void BufferHook4() override {}
    int GetBufferOptions() override { return 0; }
    int GetSampleRate() override { return 48000; }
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
};

class FakeAudioPort : public CAudioPort {
public:
    explicit FakeAudioPort(FakeAudioSystem* system) : m_system(system) {}
    ~FakeAudioPort() override;
    bool Open(int deviceIndex, CAudioPortEventCallback eventCallback, void* eventData,
              CAudioPortRenderCallback renderCallback, void* renderData, CAudioPortManager* manager) override;
    void Close() override;
    void EnumerateDevices() override;
    int GetDeviceCount() override;
    const char* GetDriverName(int i) override;
    const char* GetDisplayName(int i) override;
    const char* GetDeviceKey(int i) override;
    bool SupportsDeviceSelection() override { return true; }
    void SetBufferFrameSize(int frames) override { m_requestedFrames = frames; }
    CAudioPortProperties* GetProperties() override { return &m_properties; }

    // Renders one block through the stored callback, as the port's audio thread would.
    void RenderOnce(int frames, float** channels) { Render(frames, channels); }

private:
    FakeAudioSystem* m_system;
    FakeAudioPortProperties m_properties;
    int m_requestedFrames = -1;
};

class FakeAudioSystem : public AudioPortSystem {
public:
    FakeAudioSystem(const char* name, int flags, std::vector<FakeDevice> devices, bool createFails = false)
        : AudioPortSystem(name, name, flags), devices(std::move(devices)), createFails(createFails)
    {
    }
    CAudioPort* CreatePort() override
    {
        ++portsCreated;
        if (createFails)
            return nullptr;
        ++portsLive;
        return new FakeAudioPort(this);
    }

    std::vector<FakeDevice> devices;
    bool createFails;
    int portsCreated = 0;
    int portsLive = 0;               // created and not yet deleted
    int enumerations = 0;
    std::vector<int> openAttempts;   // device indices (within this system) passed to Open
    std::vector<int> bufferRequests; // SetBufferFrameSize before an Open
    FakeAudioPort* openPort = nullptr;
};

inline FakeAudioPort::~FakeAudioPort()
{
    if (m_system->openPort == this)
        m_system->openPort = nullptr;
    --m_system->portsLive;
}

inline bool FakeAudioPort::Open(int deviceIndex, CAudioPortEventCallback eventCallback, void* eventData,
                                CAudioPortRenderCallback renderCallback, void* renderData,
                                CAudioPortManager* manager)
{
    m_system->openAttempts.push_back(deviceIndex);
    if (m_requestedFrames != -1)
        m_system->bufferRequests.push_back(m_requestedFrames);
    if (deviceIndex < 0 || size_t(deviceIndex) >= m_system->devices.size() || !m_system->devices[deviceIndex].opens)
        return false;
    m_properties.frames = m_requestedFrames != -1 ? m_requestedFrames : m_system->devices[deviceIndex].bufferFrames;
    m_system->openPort = this;
    return CAudioPort::Open(deviceIndex, eventCallback, eventData, renderCallback, renderData, manager);
}

inline void FakeAudioPort::Close()
{
    if (m_system->openPort == this)
        m_system->openPort = nullptr;
    CAudioPort::Close();
}

inline void FakeAudioPort::EnumerateDevices() { ++m_system->enumerations; }
inline int FakeAudioPort::GetDeviceCount() { return int(m_system->devices.size()); }
inline const char* FakeAudioPort::GetDriverName(int i) { return m_system->devices.at(size_t(i)).driver.c_str(); }
inline const char* FakeAudioPort::GetDisplayName(int i) { return m_system->devices.at(size_t(i)).name.c_str(); }
inline const char* FakeAudioPort::GetDeviceKey(int i) { return m_system->devices.at(size_t(i)).key.c_str(); }

// A MIDI system with the neutral answers, counting what it is asked.
class FakeMidiSystem : public MidiPortSystem {
public:
    FakeMidiSystem(const char* name, const char* description, bool opens = true)
        : MidiPortSystem(name, description), opens(opens)
    {
    }
    bool Open(CMidiInputPortManager* owner) override
    {
        ++openCalls;
        openedWith = owner;
        return opens;
    }
    void Close() override { ++closeCalls; }
    int GetSourceCount() override { return 3; }
    bool HasSetupApplication() override { return true; }
    void OpenSetupApplication() override { ++setupOpened; }

    bool opens;
    int openCalls = 0;
    int closeCalls = 0;
    int setupOpened = 0;
    CMidiInputPortManager* openedWith = nullptr;
};

// Disables every port system the test did not make (the standalone program's
// own), and re-enables them, in their old order, when it ends.
class OnlyTestSystems {
public:
    OnlyTestSystems();
    ~OnlyTestSystems();

private:
    std::vector<PortSystem*> m_disabled;
};

#include <memory>

class KytRegistry;
class CFPreferencesStore;
class MemoryPreferencesStore;

// A preferences registry instance over preferences kept in memory, for the
// life of the object: the port layer's keys are read and written through it.
class TestPreferences {
public:
    TestPreferences();
    ~TestPreferences();
    void Set(const char* key, const std::string& value);
    bool Has(const char* key);
    std::string Get(const char* key);   // "" when absent
    void Erase(const char* key);

private:
    std::unique_ptr<MemoryPreferencesStore> m_store;
    CFPreferencesStore* m_previousStore;
    std::unique_ptr<KytRegistry> m_registry;
};
