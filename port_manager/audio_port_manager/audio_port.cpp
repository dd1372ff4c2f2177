// Audio port base: neutral answers, callback storage and the pending-event count.
#include "port_manager/audio_port_manager/audio_port.h"

#include <atomic>

#include "framework/kyt_atomic.h"

// Holds the part of an audio port that does not depend on a driver. Open keeps the callbacks, the
// Raise methods funnel through RaiseEvent into the application's event callback, and the Ack
// methods count those events back down. Nothing here touches a device or a thread, so a derived
// port wraps its own start and stop around these versions of Open and Close.
CAudioPortProperties::~CAudioPortProperties() = default;

CAudioPort::CAudioPort()
    : m_manager(nullptr),
      m_eventCallback(nullptr),
      m_renderCallback(nullptr),
      m_eventData(nullptr),
      m_renderData(nullptr),
      m_deviceIndex(-1),
      m_pendingEvents(0)
{
}

CAudioPort::~CAudioPort() = default;

bool CAudioPort::Open(int deviceIndex, CAudioPortEventCallback eventCallback, void* eventData,
                      CAudioPortRenderCallback renderCallback, void* renderData, CAudioPortManager* manager)
{
    // A derived port calls this before starting its audio thread, because Render reads the
    // callback and its data without a lock.
    m_deviceIndex = deviceIndex;
    m_eventCallback = eventCallback;
    m_eventData = eventData;
    m_renderCallback = renderCallback;
    m_renderData = renderData;
    m_manager = manager;
    return true;
}

void CAudioPort::Close()
{
    // A derived port stops its audio thread first: Render tests m_renderCallback and then calls
    // it, so clearing it in between would call null.
    m_manager = nullptr;
    m_deviceIndex = -1;
    m_eventCallback = nullptr;
    m_renderCallback = nullptr;
    m_eventData = nullptr;
    m_renderData = nullptr;
    std::atomic_ref<SInt32>(m_pendingEvents).store(0);
}

void CAudioPort::EnumerateDevices() {}

int CAudioPort::GetDeviceCount() { return 1; }

const char* CAudioPort::GetDriverName(int) { return ""; }

const char* CAudioPort::GetDisplayName(int) { return ""; }

const char* CAudioPort::GetDeviceKey(int) { return ""; }

void CAudioPort::Refresh() {}

bool CAudioPort::SupportsDeviceSelection() { return false; }

int CAudioPort::GetPreferredSampleRate() { return -1; }

int CAudioPort::GetPreferredBlockSize() { return -1; }

int CAudioPort::RaiseEvent(int kind, int value)
{
    if (!m_eventCallback)
        return 0;
    // Counted before the call, so an acknowledgement given inside the callback cannot take the
    // count below zero.
    KytAtomicIncrement(&m_pendingEvents);
    CAudioPortEvent event = {kind, value, 0, 0};
    return m_eventCallback(&event, m_eventData);
}

int CAudioPort::RaiseValueEvent(int value) { return RaiseEvent(kAudioPortEventValue, value); }

void CAudioPort::RaisePendingEvent(int value) { RaiseEvent(kAudioPortEventPending, value); }

int CAudioPort::RaiseRequestEvent(int value) { return RaiseEvent(kAudioPortEventRequest, value); }

int CAudioPort::RaiseResetEvent() { return RaiseEvent(kAudioPortEventReset, 0); }

bool CAudioPort::AckValueEvent(const CAudioPortEvent*)
{
    // The record is not examined; one call settles one event, so two raised and one acknowledged
    // leave 1.
    KytAtomicDecrement(&m_pendingEvents);
    return true;
}

bool CAudioPort::AckPendingEvent(const CAudioPortEvent*)
{
    KytAtomicDecrement(&m_pendingEvents);
    return true;
}

bool CAudioPort::AckRequestEvent(const CAudioPortEvent*)
{
    KytAtomicDecrement(&m_pendingEvents);
    return true;
}

bool CAudioPort::IsAvailable() { return true; }

void CAudioPort::SetBufferFrameSize(int) {}

CAudioPortProperties* CAudioPort::GetProperties() { return nullptr; }

bool CAudioPort::OpenSetupApplication(void*) { return false; }

AudioInSource* CAudioPort::GetInputSource() { return nullptr; }

int CAudioPort::GetPendingEvents() const
{
    return KytAtomicRead(&m_pendingEvents);
}
