// The in-memory CoreMIDI backend that tests drive.
#include <algorithm>

#include "platform/core_midi_backend.h"

// Holds a list of sources and a list of connections, both guarded by one non-recursive mutex. The
// methods that change sources edit the list under the lock, release it, and only then call
// CoreMidiSourcesChanged, which reads the list back through ListSources on the same thread and
// would deadlock if the lock were still held. Bytes take a separate path: Connect records a
// receiver under the source's key, and Send calls the receivers whose key matches.
FakeCoreMidiBackend::FakeCoreMidiBackend() : m_previous(SetCoreMidiBackend(this)) {}

FakeCoreMidiBackend::~FakeCoreMidiBackend()
{
    SetCoreMidiBackend(m_previous);
    // Connections that were never disconnected are still owned here through raw pointers.
    for (Connection* connection : m_connections)
        delete connection;
}

void FakeCoreMidiBackend::AddSource(const CoreMidiSourceInfo& source)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sources.push_back(source);
    }
    CoreMidiSourcesChanged();
}

void FakeCoreMidiBackend::AddSource(const std::string& deviceName, const std::string& name, MIDIUniqueID id)
{
    CoreMidiSourceInfo source;
    // "Keys" and "Out" give "Keys:Out"; an empty device name gives just "Out".
    source.key = deviceName.empty() ? name : deviceName + ":" + name;
    source.name = name;
    source.deviceName = deviceName;
    source.uniqueId = id;
    AddSource(source);
}

void FakeCoreMidiBackend::RemoveSource(const std::string& key)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Removes every source with this key, but leaves its connections, so Send still reaches
        // them until Disconnect.
        m_sources.erase(std::remove_if(m_sources.begin(), m_sources.end(),
                                       [&key](const CoreMidiSourceInfo& s) { return s.key == key; }),
                        m_sources.end());
    }
    CoreMidiSourcesChanged();
}

void FakeCoreMidiBackend::SetOffline(const std::string& key, bool offline)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (CoreMidiSourceInfo& source : m_sources) {
            if (source.key == key) {
                // The first call gives the source its offline property, even when the value set is
                // false.
                source.hasOffline = true;
                source.offline = offline;
            }
        }
    }
    CoreMidiSourcesChanged();
}

void FakeCoreMidiBackend::SetDeviceOffline(const std::string& deviceName, bool offline)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (CoreMidiSourceInfo& source : m_sources)
            if (source.deviceName == deviceName)
                source.deviceOffline = offline;
    }
    CoreMidiSourcesChanged();
}

bool FakeCoreMidiBackend::Send(const std::string& key, const std::vector<UInt8>& bytes)
{
    // The lock stays held while the bytes are delivered, so Disconnect waits
    // for a delivery in progress as a real backend's does.
    std::lock_guard<std::mutex> lock(m_mutex);
    bool sent = false;
    for (Connection* connection : m_connections) {
        if (connection->key == key) {
            // Runs with m_mutex held, so receive must not call back into this backend's locking
            // methods.
            connection->receive(connection->context, bytes.data(), bytes.size());
            sent = true;
        }
    }
    return sent;
}

int FakeCoreMidiBackend::Connections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_connections.size());
}

bool FakeCoreMidiBackend::ListSources(std::vector<CoreMidiSourceInfo>& sources)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    sources = m_sources;
    return true;
}

OSStatus FakeCoreMidiBackend::Connect(const CoreMidiSourceInfo& source, const std::string&, CoreMidiReceiveProc receive,
                                      void* context, void** connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (connectFails)
        return kMIDIMessageSendErr;
    // Only the key is kept, so later changes to the source list don't affect the connection.
    m_connections.push_back(new Connection{source.key, receive, context});
    *connection = m_connections.back();
    return noErr;
}

void FakeCoreMidiBackend::Disconnect(void* connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A handle that is not in the list is ignored.
    auto it = std::find(m_connections.begin(), m_connections.end(), static_cast<Connection*>(connection));
    if (it != m_connections.end()) {
        delete *it;
        m_connections.erase(it);
    }
}

bool FakeCoreMidiBackend::FailNextCall()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failCountdown <= 0)
        return false;
    // After FailCall(2), the first call counts down to 1 and passes, the second reaches 0 and
    // fails, and later ones pass.
    return --m_failCountdown == 0;
}
