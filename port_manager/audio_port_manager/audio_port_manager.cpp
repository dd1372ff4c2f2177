// The audio port manager: default device, fallback order, buffer-size reopening.
#include "port_manager/audio_port_manager/audio_port_manager.h"

#include <cstring>
#include <memory>

#include "framework/kyt_report.h"
#include "framework/kyt_timer_callback.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_registry.h"

// Chooses, opens and replaces the application's audio device, working with positions in the
// factory's table that are translated to a system index before a port is opened. Open has to come
// first, since it stores the factory and the callbacks that OpenPort and ReopenWithBufferSize pass
// to the ports they create. A new port reaches its member only after its own Open has succeeded,
// and a port held in a member leaves through ClosePortObject. The queries and acknowledgements go
// on to the factory or the output port, with a neutral answer when it is absent.
std::atomic<bool> AudioSetupRequested{false};

CAudioPortManager::CAudioPortManager()
    : m_factory(nullptr),
      m_inputDeviceIndex(-1),
      m_outputDeviceIndex(-1),
      m_inputPort(nullptr),
      m_outputPort(nullptr),
      m_eventCallback(nullptr),
      m_eventData(nullptr),
      m_renderCallback(nullptr),
      m_renderData(nullptr)
{
}

CAudioPortManager::~CAudioPortManager() { CloseAll(); }

// Takes the pointer by reference so that the member itself becomes null, which makes a second call
// harmless. Close has to run before delete, because the base destructor does not call it.
void CAudioPortManager::ClosePortObject(CAudioPort*& port)
{
    if (port) {
        port->Close();
        delete port;
        port = nullptr;
    }
}

bool CAudioPortManager::Open(CPortFactory* factory, CAudioPortEventCallback eventCallback, void* eventData,
                             CAudioPortRenderCallback renderCallback, void* renderData)
{
    // Kept even when no device is found, because a later OpenPort reads them from here.
    m_factory = factory;
    m_eventCallback = eventCallback;
    m_eventData = eventData;
    m_renderCallback = renderCallback;
    m_renderData = renderData;

    const int count = m_factory ? m_factory->GetOutputDeviceCount() : 0;
    if (count <= 0)
        return true;   // no device: the application runs silent

    // The saved default, found by its key. The table keeps keys cut to their
    // first 255 bytes and the saved key comes from the table, so the port's
    // key is cut the same way before comparing.
    int defaultIndex = -1;
    std::string stored;
    if (AudioPortMgrRegistry::GetDefaultDevice(stored)) {
        for (int j = 0; j < count && defaultIndex < 0; ++j) {
            // This port exists only to be asked for its key; it is never opened and is freed at
            // the end of each pass. The first match ends the search.
            std::unique_ptr<CAudioPort> port(m_factory->CreateAudioPort(j));
            if (port && PortDeviceKeyCut(port->GetDeviceKey(m_factory->GetOutputDeviceSystemIndex(j))) == stored)
                defaultIndex = j;
        }
        if (defaultIndex >= 0 && OpenPort(defaultIndex, false))
            return true;
    }

    // Also reached when no default was ever saved. The flag is set before the wake so that the
    // tick finds it.
    AudioSetupRequested = true;
    KytTimerWake();  // the window's tick shows the dialog
    for (int i = 0; i < count; ++i) {
        if (i == defaultIndex)
            continue;   // it failed already
        // Not stored as default, so the saved choice survives a temporary fallback. With three
        // devices and a failed default at 1, the order tried is 0, then 2.
        if (OpenPort(i, false))
            return true;
        KytReportWarning(nullptr, __FILE__, __LINE__, "Audio port opening error.\n");
    }
    KytReportError(nullptr, __FILE__, __LINE__, "No audio port found.\n");
    return false;
}

bool CAudioPortManager::OpenPort(int index, bool storeAsDefault)
{
    // The old port goes first, so if creating or opening the new one fails, no output port is left
    // open.
    ClosePort();
    if (!m_factory)
        return false;
    CAudioPort* port = m_factory->CreateAudioPort(index);
    if (!port)
        return false;
    if (!port->Open(m_factory->GetOutputDeviceSystemIndex(index), m_eventCallback, m_eventData, m_renderCallback,
                    m_renderData, this)) {
        delete port;
        return false;
    }
    // From here the manager owns the port, so the early returns below must not delete it.
    m_outputPort = port;

    // Bring the input port (when there is one) to the output's buffer size. A
    // port without a properties facet has no size to match.
    if (CAudioPortProperties* properties = port->GetProperties()) {
        const int frames = properties->GetBufferFrameSize();
        if (frames == -1)
            return false;   // the port stays open; the next OpenPort or ClosePort replaces it
        // Returns true at once when no input port is open. An output reporting 64 frames has an
        // open input port reopened at 64 unless it already reports that size.
        if (!ReopenWithBufferSize(m_inputDeviceIndex, frames, true))
            return false;
    }

    // Set only after the input port matches; until then it stays at the -1 that ClosePort left.
    m_outputDeviceIndex = index;
    if (storeAsDefault) {
        std::string key;
        m_factory->GetOutputDeviceKey(index, key);
        AudioPortMgrRegistry::SetDefaultDevice(key);
    }
    return true;
}

bool CAudioPortManager::ReopenWithBufferSize(int index, int frames, bool input)
{
    // References, so the code below updates whichever pair was selected.
    CAudioPort*& port = input ? m_inputPort : m_outputPort;
    int& deviceIndex = input ? m_inputDeviceIndex : m_outputDeviceIndex;
    if (!port)
        return true;
    CAudioPortProperties* properties = port->GetProperties();
    // A port without properties cannot be compared and is therefore always reopened.
    if (properties && properties->GetBufferFrameSize() == frames)
        return true;

    ClosePortObject(port);
    // The index parameter is a copy, so it still names the device even when the caller passed this
    // very member.
    deviceIndex = -1;
    if (!m_factory)
        return false;
    CAudioPort* fresh = input ? m_factory->CreateAudioInputPort(index) : m_factory->CreateAudioPort(index);
    if (!fresh)
        return false;
    // The size has to be set before Open to apply to the device being opened.
    fresh->SetBufferFrameSize(frames);
    const int systemIndex =
        input ? m_factory->GetInputDeviceSystemIndex(index) : m_factory->GetOutputDeviceSystemIndex(index);
    if (!fresh->Open(systemIndex, m_eventCallback, m_eventData, m_renderCallback, m_renderData, this)) {
        // Not yet stored in the member, so it is deleted here; the member stays null and its index
        // -1.
        delete fresh;
        return false;
    }
    port = fresh;
    deviceIndex = index;   // the same device, open again
    return true;
}

void CAudioPortManager::ClosePort()
{
    ClosePortObject(m_outputPort);
    m_outputDeviceIndex = -1;
}

void CAudioPortManager::CloseAll()
{
    ClosePortObject(m_inputPort);
    ClosePortObject(m_outputPort);
}

int CAudioPortManager::GetDeviceCount() { return m_factory ? m_factory->GetOutputDeviceCount() : 0; }

int CAudioPortManager::GetDeviceFlags(int index) { return m_factory ? m_factory->GetOutputDeviceFlags(index) : 0; }

void CAudioPortManager::GetDeviceKey(int index, std::string& key)
{
    if (m_factory)
        m_factory->GetOutputDeviceKey(index, key);
    else
        key.clear();
}

void CAudioPortManager::GetDeviceName(int index, char* buffer, size_t length)
{
    if (!buffer || length == 0)
        return;
    const char* name = m_factory ? m_factory->GetOutputDeviceName(index) : nullptr;
    // Leaves room for the terminator: a length of 8 copies at most 7 bytes, and a length of 1 or a
    // null name gives an empty string.
    const size_t n = name ? strnlen(name, length - 1) : 0;
    if (n)
        memcpy(buffer, name, n);
    buffer[n] = '\0';
}

bool CAudioPortManager::IsDefaultPort()
{
    if (!m_outputPort || !m_factory)
        return false;
    std::string stored;
    if (!AudioPortMgrRegistry::GetDefaultDevice(stored))
        return false;
    // Keys are compared because the saved default is a key, not a table position.
    std::string key;
    m_factory->GetOutputDeviceKey(m_outputDeviceIndex, key);
    return key == stored;
}

CAudioPortProperties* CAudioPortManager::GetPortProperties()
{
    return m_outputPort ? m_outputPort->GetProperties() : nullptr;
}

void CAudioPortManager::RaisePendingEvent(int rate)
{
    if (m_outputPort)
        m_outputPort->RaisePendingEvent(rate);
}

bool CAudioPortManager::SupportsDeviceSelection()
{
    return m_outputPort ? m_outputPort->SupportsDeviceSelection() : false;
}

bool CAudioPortManager::AckValueEvent(const CAudioPortEvent* event)
{
    // With the port gone there is no count left to lower, so the event is taken as answered.
    return m_outputPort ? m_outputPort->AckValueEvent(event) : true;
}

bool CAudioPortManager::AckPendingEvent(const CAudioPortEvent* event)
{
    return m_outputPort ? m_outputPort->AckPendingEvent(event) : true;
}

bool CAudioPortManager::AckRequestEvent(const CAudioPortEvent* event)
{
    return m_outputPort ? m_outputPort->AckRequestEvent(event) : true;
}

bool CAudioPortManager::IsPortAvailable() { return m_outputPort ? m_outputPort->IsAvailable() : true; }

bool CAudioPortManager::OpenSetupApplication(void* parentWindow)
{
    return m_outputPort ? m_outputPort->OpenSetupApplication(parentWindow) : false;
}
