// The CoreMIDI stand-in's real backend: the MIDI sources of RtMidi's ALSA
// sequencer and JACK MIDI APIs, watched for changes from a thread of its own.
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/audio_systems.h"
#include "platform/core_midi_backend.h"

namespace {

// How often the source list is compared with the last one.
constexpr auto kWatchPeriod = std::chrono::milliseconds(250);
constexpr const char* kListerName = "Corvane MIDI list";
constexpr const char* kInputPortName = "Input Port";

// RtMidi's ALSA names end in the sequencer address (" 20:0"), which changes
// when a device is plugged in again; the full name without it stays.
std::string FullPortName(RtMidi::Api api, const std::string& name)
{
    if (api != RtMidi::LINUX_ALSA)
        return name;
    static const std::regex address(" [0-9]+:[0-9]+$");
    return std::regex_replace(name, address, "");
}

void IgnoreErrors(RtMidiError::Type, const std::string&, void*) {}

// The audio stream's JACK client is called "Corvane" too: two clients of one
// name get "Corvane" and "Corvane-01" in whichever order they open, which
// swaps between runs and breaks saved connections. The MIDI side's JACK
// client has a name of its own; ALSA's sequencer keeps the plain one.
std::string JackSafeClientName(RtMidi::Api api, const std::string& clientName)
{
    const std::string name = clientName.empty() ? "Corvane" : clientName;
    return api == RtMidi::UNIX_JACK ? name + " MIDI" : name;
}

void DropJackMessage(const char*) {}

// Whether the API's system is there to open. RtMidi prints to stderr when
// its constructor fails (before an error callback can be set), so a system
// that is absent is asked first, quietly, and its API left alone.
bool SystemPresent(RtMidi::Api api)
{
    if (api == RtMidi::LINUX_ALSA) {
        QuietAlsaMessages quiet;
        snd_seq_t* seq = nullptr;
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
            return false;
        snd_seq_close(seq);
        return true;
    }
    if (api == RtMidi::UNIX_JACK) {
        // libjack's messages about a server that is not running go nowhere (as
        // RtAudio's JACK API already has them for the whole process).
        jack_set_error_function(DropJackMessage);
        jack_set_info_function(DropJackMessage);
        jack_status_t status{};
        jack_client_t* client = jack_client_open(kListerName, JackNoStartServer, &status);
        if (!client)
            return false;
        jack_client_close(client);
        return true;
    }
    return false;
}

const char* SystemName(RtMidi::Api api) { return api == RtMidi::LINUX_ALSA ? "ALSA sequencer" : "JACK"; }

struct RtConnection {
    std::unique_ptr<RtMidiIn> in;
    CoreMidiReceiveProc receive = nullptr;
    void* context = nullptr;
};

// RtMidi's receiving thread (the JACK process thread, or its ALSA thread).
void OnMessage(double, std::vector<unsigned char>* message, void* user)
{
    const RtConnection* connection = static_cast<const RtConnection*>(user);
    if (message && !message->empty())
        connection->receive(connection->context, message->data(), message->size());
}

class RtMidiBackend final : public CoreMidiBackend {
public:
    bool Start() override
    {
        std::vector<RtMidi::Api> compiled;
        RtMidi::getCompiledApi(compiled);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_listers.clear();
            std::vector<std::string> found;
            for (RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
                if (std::find(compiled.begin(), compiled.end(), api) == compiled.end() || !SystemPresent(api))
                    continue;
                try {
                    QuietAlsaMessages quiet;
                    auto lister = std::make_unique<RtMidiIn>(api, kListerName);
                    lister->setErrorCallback(IgnoreErrors);
                    m_listers.emplace_back(api, std::move(lister));
                    found.push_back(SystemName(api));
                } catch (const RtMidiError&) {
                    // No sequencer (or no server): this API lists nothing.
                }
            }
            MidiSystemsSetFound(std::move(found));
        }
        m_stopping = false;
        m_watcher = std::thread([this] { Watch(); });
        return true;
    }

    void Stop() override
    {
        {
            std::lock_guard<std::mutex> lock(m_watchMutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_watcher.joinable())
            m_watcher.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listers.clear();
    }

    bool ListSources(std::vector<CoreMidiSourceInfo>& sources) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sources.clear();
        for (auto& [api, lister] : m_listers) {
            try {
                const unsigned int count = lister->getPortCount();
                for (unsigned int i = 0; i < count; ++i) {
                    CoreMidiSourceInfo source;
                    source.key = FullPortName(api, lister->getPortName(i));
                    if (source.key.empty())
                        continue;
                    const size_t colon = source.key.find(':');
                    if (colon != std::string::npos && colon > 0 && colon + 1 < source.key.size()) {
                        source.deviceName = source.key.substr(0, colon);
                        source.name = source.key.substr(colon + 1);
                    } else {
                        source.name = source.key;
                    }
                    m_apiOfKey[source.key] = api;
                    sources.push_back(source);
                }
            } catch (const RtMidiError&) {
            }
        }
        return true;
    }

    OSStatus Connect(const CoreMidiSourceInfo& source, const std::string& clientName, CoreMidiReceiveProc receive,
                     void* context, void** handle) override
    {
        RtMidi::Api api;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_apiOfKey.find(source.key);
            if (it == m_apiOfKey.end())
                return kMIDIUnknownEndpoint;
            api = it->second;
        }
        auto connection = std::make_unique<RtConnection>();
        connection->receive = receive;
        connection->context = context;
        try {
            connection->in = std::make_unique<RtMidiIn>(api, JackSafeClientName(api, clientName));
            connection->in->setErrorCallback(IgnoreErrors);
            connection->in->ignoreTypes(false, false, false);   // SysEx, clock and sensing too: the parser decides
            // Port numbers are this object's own: find the source among them.
            const unsigned int count = connection->in->getPortCount();
            for (unsigned int i = 0; i < count; ++i) {
                if (FullPortName(api, connection->in->getPortName(i)) == source.key) {
                    connection->in->setCallback(OnMessage, connection.get());
                    connection->in->openPort(i, kInputPortName);
                    if (!connection->in->isPortOpen())
                        return kMIDIMessageSendErr;
                    *handle = connection.release();
                    return noErr;
                }
            }
        } catch (const RtMidiError&) {
            return kMIDIMessageSendErr;
        }
        return kMIDIUnknownEndpoint;
    }

    void Disconnect(void* handle) override
    {
        RtConnection* connection = static_cast<RtConnection*>(handle);
        // Deleting the input closes its client, which waits for a delivery in
        // progress; only then does the connection go.
        connection->in.reset();
        delete connection;
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_watchMutex);
        while (!m_wake.wait_for(lock, kWatchPeriod, [this] { return m_stopping; })) {
            lock.unlock();
            CoreMidiSourcesChanged();
            lock.lock();
        }
    }

    std::mutex m_mutex;   // the listers and the key table
    std::vector<std::pair<RtMidi::Api, std::unique_ptr<RtMidiIn>>> m_listers;
    std::map<std::string, RtMidi::Api> m_apiOfKey;
    std::mutex m_watchMutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_watcher;
};

}  // namespace

CoreMidiBackend& DefaultCoreMidiBackend()
{
    // Never destroyed: a MIDI system still open at exit disposes its client
    // from its own static destructor, which may run after this one would.
    static RtMidiBackend* backend = new RtMidiBackend;
    return *backend;
}
