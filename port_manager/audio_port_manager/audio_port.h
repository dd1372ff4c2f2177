// The audio port interface: one driver family's device list, one open device,
// and the two callbacks the application supplies (render, once per block on the
// port's audio thread; events, on the thread that raised them).
#pragma once
#include "platform/mac_types.h"

class CAudioPortManager;
class AudioInSource;

// Event record handed to the event callback; built on the raising thread and
// valid only during the call (an application that defers the work copies it).
struct CAudioPortEvent {
    SInt32 kind;       // see the kinds below; plug-in ports raise 5 and up
    SInt32 value;
    SInt32 reserved1;  // 0 in every event of this layer
    SInt32 reserved2;  // 0 in every event of this layer
};

enum {
    kAudioPortEventValue = 1,    // answered by AckValueEvent through the manager
    kAudioPortEventPending = 2,  // value: new sample rate in Hz; answered by AckPendingEvent
    kAudioPortEventRequest = 3,  // answered by AckRequestEvent
    kAudioPortEventReset = 4,    // value 0; answered by the callback's result (IsPortAvailable)
};

// Event callback: runs on the raising thread; its result is returned by the
// raising operation.
typedef int (*CAudioPortEventCallback)(CAudioPortEvent* event, void* userData);
// Render callback: audio thread of the port, once per block, never concurrently
// with itself. reserved is 0 from the standalone ports and passed on unchanged;
// channels holds two pointers (left, right), each to frames non-interleaved
// floats that the callback overwrites. The result is ignored.
typedef int (*CAudioPortRenderCallback)(int reserved, int frames, float** channels, void* userData);

// Numeric facet of a port. The system's own code calls only GetBufferFrameSize
// and GetSampleRate; the other queries and hooks keep fixed answers per port.
class CAudioPortProperties {
public:
    virtual ~CAudioPortProperties();
    virtual int GetBufferFrameSize() = 0;        // frames per block; -1 on error
    virtual int GetMinBufferFrameSize() = 0;
    virtual int GetMaxBufferFrameSize() = 0;
    virtual int GetBufferFrameSizeStep() = 0;
    virtual void BufferHook1() = 0;
    virtual void BufferHook2() = 0;
    virtual void BufferHook3() = 0;
    virtual void BufferHook4() = 0;
    virtual int GetBufferOptions() = 0;
    virtual int GetSampleRate() = 0;             // Hz, truncated
    virtual int GetMinSampleRate() = 0;
    virtual int GetMaxSampleRate() = 0;
    virtual int GetSampleRateStep() = 0;
    virtual void SetSampleRate(int rate) = 0;
    virtual void RateHook1() = 0;
    virtual void RateHook2() = 0;
    virtual void RateHook3() = 0;
    virtual int GetRateOptions() = 0;
    virtual int GetMinFrameLimit() = 0;
    virtual int GetMaxFrameLimit() = 0;
    virtual void LimitHook1() = 0;
    virtual void LimitHook2() = 0;
};

// An audio device driver as the application core sees it. The base answers
// neutrally; each driver family overrides what it has. Created by the port
// factory, opened and deleted by the audio port manager.
class CAudioPort {
public:
    CAudioPort();
    virtual ~CAudioPort();
    CAudioPort(const CAudioPort&) = delete;
    CAudioPort& operator=(const CAudioPort&) = delete;

    // UI thread. Opens device deviceIndex of the family and from then on calls
    // the callbacks; the base stores them and answers true.
    virtual bool Open(int deviceIndex, CAudioPortEventCallback eventCallback, void* eventData,
                      CAudioPortRenderCallback renderCallback, void* renderData, CAudioPortManager* manager);
    // UI thread. Stops the port's audio thread (no render call runs after it
    // returns) and clears the callbacks, the device index and the pending events.
    virtual void Close();
    // UI thread: the device list of the family.
    virtual void EnumerateDevices();
    virtual int GetDeviceCount();
    virtual const char* GetDriverName(int deviceIndex);
    virtual const char* GetDisplayName(int deviceIndex);
    // The persistent identity of the device (saved as the default device).
    virtual const char* GetDeviceKey(int deviceIndex);
    virtual void Refresh();
    virtual bool SupportsDeviceSelection();
    virtual int GetPreferredSampleRate();
    virtual int GetPreferredBlockSize();
    // Any thread. Each raising operation does nothing and returns 0 without an
    // event callback; otherwise it counts one pending event and calls the callback.
    virtual int RaiseValueEvent(int value);
    virtual void RaisePendingEvent(int value);
    virtual int RaiseRequestEvent(int value);
    virtual int RaiseResetEvent();
    // Any thread (usually main): the application's acknowledgement of one event.
    virtual bool AckValueEvent(const CAudioPortEvent* event);
    virtual bool AckPendingEvent(const CAudioPortEvent* event);
    virtual bool AckRequestEvent(const CAudioPortEvent* event);
    virtual bool IsAvailable();
    // UI thread, before Open.
    virtual void SetBufferFrameSize(int frames);
    virtual CAudioPortProperties* GetProperties();
    virtual bool OpenSetupApplication(void* parentWindow);
    // Captured input for the audio input modules, or null.
    virtual AudioInSource* GetInputSource();

    // Events raised and not yet acknowledged. Any thread.
    int GetPendingEvents() const;
    int GetDeviceIndex() const { return m_deviceIndex; }
    CAudioPortManager* GetManager() const { return m_manager; }
    bool HasRenderCallback() const { return m_renderCallback != nullptr; }

protected:
    // Calls the render callback when one is set. Audio thread.
    void Render(int frames, float** channels)
    {
        if (m_renderCallback)
            m_renderCallback(0, frames, channels, m_renderData);
    }
    int RaiseEvent(int kind, int value);

    CAudioPortManager* m_manager;
    CAudioPortEventCallback m_eventCallback;
    CAudioPortRenderCallback m_renderCallback;
    void* m_eventData;
    void* m_renderData;
    int m_deviceIndex;
    SInt32 m_pendingEvents;   // changed only atomically
};
