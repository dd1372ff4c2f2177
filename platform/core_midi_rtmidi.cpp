// The CoreMIDI stand-in's real backend: the MIDI sources of RtMidi's ALSA
// sequencer and JACK MIDI APIs, watched for changes from a thread of its own
// that sleeps until the ALSA sequencer announces one (JACK's sources are
// compared every 250 ms).
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/audio_systems.h"
#include "platform/core_midi_backend.h"
#include "platform/jack_list_client.h"

namespace {

// How often the source list is compared with the last one when a system
// present gives no announcements to wait on.
constexpr int kWatchPeriodMs = 250;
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
    return false;  // JACK's probe is its lister's client (JackSourceLister)
}

const char* SystemName(RtMidi::Api api) { return api == RtMidi::LINUX_ALSA ? "ALSA sequencer" : "JACK"; }

// JACK's MIDI sources ("client:port", the names RtMidi's JACK inputs give
// them), listed through the program's JACK list client, which is never
// activated (platform/jack_list_client.h; the audio backend lists through
// it too). RtMidi's lister is an activated client: JACK woke a thread of
// ours at every period to run its empty process callback, a second wake-up
// per period beside the audio's, also in an idle program. As RtMidi's
// lister, it joins the server running at the start (none: JACK lists
// nothing, and nothing is tried again, which would print libjack's complaint
// at every list); after the server has gone it lists nothing, also once the
// audio side has opened a client on a new server.
//
// It stays inactive, so JACK tells it of no port that comes or goes: its
// sources are compared every 250 ms. An activated lister (without a process
// callback) would be told, but the server then waits for its notification
// thread at every port change, and on a loaded machine a late answer made
// the server stop the program's audio stream.
class JackSourceLister {
public:
    explicit JackSourceLister(void (*lost)(void*) = nullptr, void* context = nullptr)
    {
        JackListClientUse(true, [this](jack_client_t* client, unsigned generation) {
            m_generation = client ? generation : 0;
        });
        if (m_generation != 0)
            JackListClientWatchLoss(lost, context);
    }
    // False when no server ran at the start: JACK is not there.
    bool Present() const { return m_generation != 0; }
    JackSourceLister(const JackSourceLister&) = delete;
    JackSourceLister& operator=(const JackSourceLister&) = delete;
    ~JackSourceLister()
    {
        if (m_generation != 0)
            JackListClientWatchLoss(nullptr, nullptr);
    }

    // Any one thread at a time (the backend's lock). None without a server.
    std::vector<std::string> List()
    {
        std::vector<std::string> names;
        if (m_generation == 0)
            return names;
        JackListClientUse(false, [this, &names](jack_client_t* client, unsigned generation) {
            if (!client || generation != m_generation)
                return;  // the server this lister joined has gone
            if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput)) {
                for (const char** port = ports; *port; ++port)
                    names.emplace_back(*port);
                jack_free(ports);
            }
        });
        return names;
    }

private:
    unsigned m_generation = 0;  // of the list client joined at the start; 0: none
};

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
            CloseAnnouncements();
            m_polls = false;
            std::vector<std::string> found;
            m_jackLister.reset();
            for (RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
                if (std::find(compiled.begin(), compiled.end(), api) == compiled.end())
                    continue;
                if (api == RtMidi::UNIX_JACK) {
                    // The lister's own client is the probe: one JACK client
                    // opened at start, not two (each costs the start-up some 15 ms).
                    m_jackLister = std::make_unique<JackSourceLister>(&Announce, this);
                    if (!m_jackLister->Present()) {
                        m_jackLister.reset();
                        continue;
                    }
                    m_polls = true;
                    found.push_back(SystemName(api));
                    continue;
                }
                if (!SystemPresent(api))
                    continue;
                try {
                    QuietAlsaMessages quiet;
                    auto lister = std::make_unique<RtMidiIn>(api, kListerName);
                    lister->setErrorCallback(IgnoreErrors);
                    m_listers.emplace_back(api, std::move(lister));
                    if (!OpenAnnouncements())
                        m_polls = true;
                    found.push_back(SystemName(api));
                } catch (const RtMidiError&) {
                    // No sequencer (or no server): this API lists nothing.
                }
            }
            MidiSystemsSetFound(std::move(found));
        }
        m_stopping = false;
        if (m_wakeFd < 0)
            m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wakeFd < 0)
            m_polls = true;
        m_watcher = std::thread([this] { Watch(); });
        return true;
    }

    void Stop() override
    {
        m_stopping = true;
        Announce(this);
        if (m_watcher.joinable())
            m_watcher.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listers.clear();
        m_jackLister.reset();
        CloseAnnouncements();
    }

    bool ListSources(std::vector<CoreMidiSourceInfo>& sources) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sources.clear();
        for (auto& [api, lister] : m_listers) {
            try {
                const unsigned int count = lister->getPortCount();
                for (unsigned int i = 0; i < count; ++i)
                    AddSource(api, lister->getPortName(i), sources);
            } catch (const RtMidiError&) {
            }
        }
        if (m_jackLister)
            for (const std::string& name : m_jackLister->List())
                AddSource(RtMidi::UNIX_JACK, name, sources);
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
    // Under m_mutex. A source of api by the name its lister gave.
    void AddSource(RtMidi::Api api, const std::string& portName, std::vector<CoreMidiSourceInfo>& sources)
    {
        CoreMidiSourceInfo source;
        source.key = FullPortName(api, portName);
        if (source.key.empty())
            return;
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

    // Any thread (JACK's shutdown callback, Stop): the watcher looks again.
    static void Announce(void* self)
    {
        const int fd = static_cast<RtMidiBackend*>(self)->m_wakeFd;
        const uint64_t one = 1;
        if (fd >= 0)
            [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
    }

    // Under m_mutex. The ALSA sequencer's announcements (clients and ports
    // that start, end or change) reach a port of a client of our own.
    bool OpenAnnouncements()
    {
        QuietAlsaMessages quiet;
        if (snd_seq_open(&m_announcements, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) {
            m_announcements = nullptr;
            return false;
        }
        snd_seq_set_client_name(m_announcements, kListerName);
        const int port = snd_seq_create_simple_port(m_announcements, "Announcements",
                                                    SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                    SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0 ||
            snd_seq_connect_from(m_announcements, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
            CloseAnnouncements();
            return false;
        }
        return true;
    }
    void CloseAnnouncements()
    {
        if (m_announcements)
            snd_seq_close(m_announcements);
        m_announcements = nullptr;
    }

    // Sleeps until a system announces a change (or Stop), then compares the
    // lists. A system that gives no announcements is compared every 250 ms.
    void Watch()
    {
        pthread_setname_np(pthread_self(), "corv-midi-watch");  // as ps and the idle bench show it
        std::vector<pollfd> fds;
        while (!m_stopping) {
            fds.assign(1, pollfd{m_wakeFd, POLLIN, 0});
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_announcements) {
                    const int n = snd_seq_poll_descriptors_count(m_announcements, POLLIN);
                    if (n > 0) {
                        fds.resize(1 + size_t(n));
                        snd_seq_poll_descriptors(m_announcements, fds.data() + 1, unsigned(n), POLLIN);
                    }
                }
            }
            const int ready = poll(fds.data(), fds.size(), m_polls ? kWatchPeriodMs : -1);
            if (m_stopping)
                break;
            if (ready < 0)
                continue;  // a signal
            if (fds[0].revents & POLLIN) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t r = read(m_wakeFd, &count, sizeof count);
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_announcements) {
                    snd_seq_event_t* event = nullptr;
                    while (snd_seq_event_input(m_announcements, &event) >= 0) {
                    }
                }
            }
            CoreMidiSourcesChanged();
        }
    }

    std::mutex m_mutex;   // the listers, the announcements' client and the key table
    std::vector<std::pair<RtMidi::Api, std::unique_ptr<RtMidiIn>>> m_listers;   // ALSA's
    std::unique_ptr<JackSourceLister> m_jackLister;                              // when RtMidi has JACK
    std::map<std::string, RtMidi::Api> m_apiOfKey;
    snd_seq_t* m_announcements = nullptr;   // when ALSA's sequencer is listed
    bool m_polls = false;                   // a system present announces nothing: compare every 250 ms
    int m_wakeFd = -1;                      // eventfd: JACK's server gone, or Stop
    std::atomic<bool> m_stopping{false};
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
