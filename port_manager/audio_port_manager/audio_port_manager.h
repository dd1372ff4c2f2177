// The audio port manager: owns the application's open output port. It opens the
// saved default device or else the first device that works, reopens ports when
// the user picks another device or buffer size, and forwards the application's
// event acknowledgements to the open port. UI thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>

#include "port_manager/audio_port_manager/audio_port.h"

class CPortFactory;

// Set when the saved default device is absent or fails to open; the
// application's window timer clears it and shows the audio settings once.
extern std::atomic<bool> AudioSetupRequested;

class CAudioPortManager {
public:
    CAudioPortManager();
    ~CAudioPortManager();
    CAudioPortManager(const CAudioPortManager&) = delete;
    CAudioPortManager& operator=(const CAudioPortManager&) = delete;

    // Keeps the factory (not owned) and the callbacks, then opens the saved
    // default device, or else the first device that opens. True with no port
    // when the factory lists no device; false when every device failed.
    bool Open(CPortFactory* factory, CAudioPortEventCallback eventCallback, void* eventData,
              CAudioPortRenderCallback renderCallback, void* renderData);
    // Replaces the open output port with device index of the factory's table;
    // with storeAsDefault the device's key becomes the saved default.
    bool OpenPort(int index, bool storeAsDefault);
    // Reopens the input or output port with a new buffer size (nothing to do
    // when none is open or the size is already right).
    bool ReopenWithBufferSize(int index, int frames, bool input);
    void ClosePort();
    void CloseAll();

    int GetDeviceCount();
    int GetDeviceFlags(int index);
    void GetDeviceKey(int index, std::string& key);
    // At most length - 1 bytes of the name, always NUL-terminated (length > 0).
    void GetDeviceName(int index, char* buffer, size_t length);
    // True when the open output device is the saved default.
    bool IsDefaultPort();

    CAudioPortProperties* GetPortProperties();
    // Any thread. The open output port raises its rate-change event (kind 2,
    // the new rate) to the application; nothing without a port.
    void RaisePendingEvent(int rate);
    bool SupportsDeviceSelection();
    // Any thread the application answers on; true without a port.
    bool AckValueEvent(const CAudioPortEvent* event);
    bool AckPendingEvent(const CAudioPortEvent* event);
    bool AckRequestEvent(const CAudioPortEvent* event);
    bool IsPortAvailable();
    bool OpenSetupApplication(void* parentWindow);

    int GetOutputDeviceIndex() const { return m_outputDeviceIndex; }
    CAudioPort* GetOutputPort() const { return m_outputPort; }

private:
    static void ClosePortObject(CAudioPort*& port);

    CPortFactory* m_factory;
    int m_inputDeviceIndex;
    int m_outputDeviceIndex;
    CAudioPort* m_inputPort;    // owned; the standalone factory makes none
    CAudioPort* m_outputPort;   // owned; null when none is open
    CAudioPortEventCallback m_eventCallback;
    void* m_eventData;
    CAudioPortRenderCallback m_renderCallback;
    void* m_renderData;
};
