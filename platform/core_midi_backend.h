// Where the CoreMIDI stand-in gets its sources and bytes: RtMidi (ALSA
// sequencer, JACK MIDI) by default, or a fake that tests drive directly
// (inject sources, replugs, offline changes, bytes and failing calls).
#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core_midi.h"

struct CoreMidiSourceInfo {
    std::string key;          // the full port name, the backend's identity of the source
    std::string name;         // the source's own name (its "name" property)
    std::string deviceName;   // empty: the source has no entity and no device
    bool hasManufacturer = false;
    std::string manufacturer;
    bool hasOffline = false;  // false: the source has no "offline" property
    bool offline = false;
    bool deviceOffline = false;
    MIDIUniqueID uniqueId = 0;   // 0: CoreMidiStableId(key)
};

// The backend's receiving thread. One MIDI message (or part of a long one).
typedef void (*CoreMidiReceiveProc)(void* context, const UInt8* bytes, size_t count);

class CoreMidiBackend {
public:
    virtual ~CoreMidiBackend();
    // UI thread: the first client was created (false: no MIDI service) or
    // the last one disposed. A backend that watches for changes calls
    // CoreMidiSourcesChanged from its own thread between the two; Stop
    // returns after that thread has ended.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // The sources now present, in system order; false when they cannot be read.
    virtual bool ListSources(std::vector<CoreMidiSourceInfo>& sources) = 0;
    // UI or notification thread. From then on the source's messages go to
    // receive on the backend's receiving thread, until Disconnect, which
    // returns after the last call.
    virtual OSStatus Connect(const CoreMidiSourceInfo& source, const std::string& clientName,
                             CoreMidiReceiveProc receive, void* context, void** connection) = 0;
    virtual void Disconnect(void* connection) = 0;
    // Every stand-in call that can fail asks this first. Any thread.
    virtual bool FailNextCall() { return false; }
};

// UI thread, no client open. Installs a backend (not owned; null: RtMidi) and
// returns the previous one; the stand-in's object list is emptied.
CoreMidiBackend* SetCoreMidiBackend(CoreMidiBackend* backend);

// The backend's watching thread (or a test). Lists the sources again and
// sends each client the notifications of the differences: sources added,
// removed, and offline flags changed (of a source or of its device).
void CoreMidiSourcesChanged();

// A non-zero 31-bit id of a full port name: FNV-1a folded to 31 bits, 0 as 1.
MIDIUniqueID CoreMidiStableId(const std::string& key);

// A backend in memory. Changes are announced at once, on the calling thread.
class FakeCoreMidiBackend : public CoreMidiBackend {
public:
    // Installs itself; the previous backend comes back on destruction.
    FakeCoreMidiBackend();
    ~FakeCoreMidiBackend() override;

    // Test thread. Adds a source "device:name" (or "name" without a device).
    void AddSource(const CoreMidiSourceInfo& source);
    void AddSource(const std::string& deviceName, const std::string& name, MIDIUniqueID id = 0);
    void RemoveSource(const std::string& key);
    void SetOffline(const std::string& key, bool offline);
    void SetDeviceOffline(const std::string& deviceName, bool offline);
    // Sends bytes from the source to every connection to it, as one message.
    // False when nothing is connected to it.
    bool Send(const std::string& key, const std::vector<UInt8>& bytes);
    int Connections() const;
    // Makes the n-th stand-in call from now fail (1: the next one); 0: none.
    void FailCall(int n) { std::lock_guard<std::mutex> lock(m_mutex); m_failCountdown = n; }
    bool startFails = false;
    bool connectFails = false;

    bool Start() override { return !startFails; }
    void Stop() override {}
    bool ListSources(std::vector<CoreMidiSourceInfo>& sources) override;
    OSStatus Connect(const CoreMidiSourceInfo& source, const std::string& clientName, CoreMidiReceiveProc receive,
                     void* context, void** connection) override;
    void Disconnect(void* connection) override;
    bool FailNextCall() override;

private:
    struct Connection {
        std::string key;
        CoreMidiReceiveProc receive;
        void* context;
    };
    mutable std::mutex m_mutex;
    std::vector<CoreMidiSourceInfo> m_sources;
    std::vector<Connection*> m_connections;
    int m_failCountdown = 0;
    CoreMidiBackend* m_previous;
};
