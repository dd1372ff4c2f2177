// The CoreAudio stand-in's real backend: output devices and streams of
// RtAudio's JACK, ALSA and PulseAudio APIs, in that order.
#include <jack/jack.h>
#include <rtaudio/RtAudio.h>

#include "platform/audio_systems.h"
#include "platform/jack_list_client.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "platform/core_audio_backend.h"

namespace {

// How long a device list is reused: the output port reads several properties
// per device while enumerating, and each fresh list probes every API.
constexpr auto kListLifetime = std::chrono::milliseconds(500);
// The JACK client name of our streams.
constexpr const char* kStreamName = "Corvane";

struct RtDevice {
    CoreAudioDeviceInfo info;
    RtAudio::Api api;
    unsigned int index;   // RtAudio's device number within its API at listing time
};

struct RtStream {
    RtAudio audio;
    CoreAudioRenderProc render;
    void* context;
    explicit RtStream(RtAudio::Api api) : audio(api), render(nullptr), context(nullptr) {}
};

// I/O thread of RtAudio. Non-interleaved: the left channel, then the right.
int StreamCallback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus, void* user)
{
    RtStream* stream = static_cast<RtStream*>(user);
    float* samples = static_cast<float*>(output);
    stream->render(stream->context, frames, samples, samples + frames);
    return 0;
}

Float64 PreferredRate(const RtAudio::DeviceInfo& info)
{
    if (info.preferredSampleRate)
        return info.preferredSampleRate;
    if (!info.sampleRates.empty())
        return info.sampleRates.back();
    return 44100;
}

// JACK's devices as RtAudio's JACK API lists them (the same numbers, names,
// channels and rates: its streams open them by these numbers), read through
// one JACK client where RtAudio opens one for the count and one more per
// device, each a server round trip that locks the server's shared memory.
// A client prefix is a device each time it differs from the port before it;
// the list ends at a device without channels (RtAudio throws there).
std::vector<RtAudio::DeviceInfo> ListJackDevices(jack_client_t* client)
{
    std::vector<RtAudio::DeviceInfo> devices;
    std::vector<std::string> names;
    if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0)) {
        std::string previous;
        for (const char** port = ports; *port; ++port) {
            const std::string name(*port);
            const size_t colon = name.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string prefix = name.substr(0, colon + 1);
            if (prefix != previous) {
                names.push_back(name.substr(0, colon));
                previous = prefix;
            }
        }
        jack_free(ports);
    }
    const unsigned int rate = jack_get_sample_rate(client);
    const auto count = [client](const std::string& device, unsigned long flags) {
        unsigned int n = 0;
        if (const char** ports = jack_get_ports(client, (device + ":").c_str(), JACK_DEFAULT_AUDIO_TYPE, flags)) {
            while (ports[n])
                ++n;
            jack_free(ports);
        }
        return n;
    };
    for (size_t i = 0; i < names.size(); ++i) {
        RtAudio::DeviceInfo info;
        info.name = names[i];
        info.sampleRates.push_back(rate);
        info.preferredSampleRate = rate;
        info.outputChannels = count(names[i], JackPortIsInput);
        info.inputChannels = count(names[i], JackPortIsOutput);
        if (info.outputChannels == 0 && info.inputChannels == 0)
            break;
        info.duplexChannels = std::min(info.outputChannels, info.inputChannels);
        info.isDefaultOutput = i == 0 && info.outputChannels > 0;
        info.isDefaultInput = i == 0 && info.inputChannels > 0;
        info.nativeFormats = RTAUDIO_FLOAT32;
        info.probed = true;
        devices.push_back(info);
    }
    return devices;
}

// Read through the shared list client (platform/jack_list_client.h).
std::vector<RtAudio::DeviceInfo> ListJackDevices()
{
    std::vector<RtAudio::DeviceInfo> devices;
    JackListClientUse(true, [&devices](jack_client_t* client, unsigned) {
        if (client)
            devices = ListJackDevices(client);
    });
    return devices;
}

// A stream on a JACK device, through JACK itself: RtAudio's JACK API opens
// one more client before the stream's own to count the devices (opened and
// closed again: some 35 ms of the start-up). Everything the user meets is
// RtAudio's: client "Corvane", output ports "outport 0" and "outport 1", each
// joined to the device's input port of its number, the server's rate (another
// rate fails, as in RtAudio) and period.
class JackStream {
public:
    // Null when the client or its ports cannot be made.
    static JackStream* Open(const std::string& device, unsigned int rate, CoreAudioRenderProc render, void* context,
                            UInt32* frames)
    {
        auto* stream = new JackStream;
        stream->device = device;
        stream->render = render;
        stream->context = context;
        stream->client = jack_client_open(kStreamName, JackNoStartServer, nullptr);
        bool ok = stream->client && jack_get_sample_rate(stream->client) == rate && stream->DevicePorts() >= 2;
        for (int i = 0; ok && i < 2; ++i) {
            const std::string name = "outport " + std::to_string(i);
            stream->ports[i] = jack_port_register(stream->client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                  JackPortIsOutput, 0);
            ok = stream->ports[i] != nullptr;
        }
        ok = ok && jack_set_process_callback(stream->client, &Process, stream) == 0;
        if (!ok) {
            delete stream;
            return nullptr;
        }
        *frames = jack_get_buffer_size(stream->client);
        return stream;
    }
    // Activates the client and joins its ports to the device's.
    bool Start()
    {
        if (jack_activate(client) != 0)
            return false;
        active = true;
        const char** inputs = jack_get_ports(client, device.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        bool ok = inputs != nullptr;
        for (int i = 0; ok && i < 2; ++i)
            ok = inputs[i] && jack_connect(client, jack_port_name(ports[i]), inputs[i]) == 0;
        if (inputs)
            jack_free(inputs);
        return ok;
    }
    ~JackStream()
    {
        if (!client)
            return;
        if (active)
            jack_deactivate(client);
        jack_client_close(client);
    }

private:
    JackStream() = default;
    int DevicePorts() const
    {
        int n = 0;
        if (const char** inputs = jack_get_ports(client, device.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput)) {
            while (inputs[n])
                ++n;
            jack_free(inputs);
        }
        return n;
    }
    // JACK's process thread.
    static int Process(jack_nframes_t frames, void* self)
    {
        auto* stream = static_cast<JackStream*>(self);
        auto* left = static_cast<float*>(jack_port_get_buffer(stream->ports[0], frames));
        auto* right = static_cast<float*>(jack_port_get_buffer(stream->ports[1], frames));
        stream->render(stream->context, frames, left, right);
        return 0;
    }

    std::string device;
    CoreAudioRenderProc render = nullptr;
    void* context = nullptr;
    jack_client_t* client = nullptr;
    jack_port_t* ports[2] = {nullptr, nullptr};
    bool active = false;
};

// What a stream handle points at: a stream of either kind.
struct StreamHandle {
    std::unique_ptr<RtStream> rt;
    std::unique_ptr<JackStream> jack;
};

class RtAudioBackend final : public CoreAudioBackend {
public:
    bool ListDevices(std::vector<CoreAudioDeviceInfo>& devices) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Refresh();
        devices.clear();
        for (const RtDevice& device : m_devices)
            devices.push_back(device.info);
        return true;
    }

    OSStatus StartStream(const CoreAudioDeviceInfo& device, Float64 rate, UInt32* frames, CoreAudioRenderProc render,
                         void* context, void** handle) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        RtAudio::Api api = RtAudio::UNSPECIFIED;
        unsigned int index = 0;
        std::string name;
        if (IsJackDevice(device.uid)) {
            // Opened by its name: only JACK's own list must still hold it,
            // and the other systems need not be probed again.
            lock.unlock();
            for (const RtAudio::DeviceInfo& info : ListJackDevices())
                if (info.probed && RtAudio::getApiName(RtAudio::UNIX_JACK) + ":" + info.name == device.uid) {
                    api = RtAudio::UNIX_JACK;
                    name = info.name;
                }
        } else {
            m_listedAt = {};   // device numbers may have moved: list afresh
            Refresh();
            for (const RtDevice& candidate : m_devices)
                if (candidate.info.uid == device.uid) {
                    api = candidate.api;
                    index = candidate.index;
                    name = candidate.info.name;
                }
            lock.unlock();
        }
        if (api == RtAudio::UNSPECIFIED)
            return kAudioHardwareBadDeviceError;

        if (api == RtAudio::UNIX_JACK) {
            JackStream* jack = JackStream::Open(name, unsigned(rate), render, context, frames);
            if (!jack)
                return kAudioHardwareUnspecifiedError;
            auto* h = new StreamHandle;
            h->jack.reset(jack);
            if (!jack->Start()) {
                delete h;
                return kAudioHardwareUnspecifiedError;
            }
            *handle = h;
            return noErr;
        }
        RtStream* stream = nullptr;
        try {
            stream = new RtStream(api);
            stream->audio.showWarnings(false);
            stream->render = render;
            stream->context = context;
            RtAudio::StreamParameters output;
            output.deviceId = index;
            output.nChannels = 2;
            output.firstChannel = 0;
            RtAudio::StreamOptions options;
            options.flags = RTAUDIO_NONINTERLEAVED;
            options.streamName = kStreamName;
            unsigned int granted = *frames;
            stream->audio.openStream(&output, nullptr, RTAUDIO_FLOAT32, unsigned(rate), &granted, StreamCallback,
                                     stream, &options);
            stream->audio.startStream();
            *frames = granted;
            auto* h = new StreamHandle;
            h->rt.reset(stream);
            *handle = h;
            return noErr;
        } catch (const RtAudioError&) {
        } catch (const std::exception&) {
        }
        delete stream;
        return kAudioHardwareUnspecifiedError;
    }

    void StopStream(void* handle) override
    {
        std::unique_ptr<StreamHandle> h(static_cast<StreamHandle*>(handle));
        if (h->jack) {
            h->jack.reset();
            return;
        }
        RtStream* stream = h->rt.release();
        try {
            if (stream->audio.isStreamRunning())
                stream->audio.stopStream();
            if (stream->audio.isStreamOpen())
                stream->audio.closeStream();
        } catch (const RtAudioError&) {
        }
        delete stream;
    }

private:
    // Whether uid names a device of the last list that JACK listed.
    bool IsJackDevice(const std::string& uid) const
    {
        for (const RtDevice& listed : m_devices)
            if (listed.info.uid == uid)
                return listed.api == RtAudio::UNIX_JACK;
        return false;
    }

    // What one API listed: its devices in RtAudio's numbering, up to the
    // first one that threw (an API without a server or hardware throws at
    // once and lists nothing).
    struct Listed {
        RtAudio::Api api;
        std::vector<RtAudio::DeviceInfo> devices;
    };

    static Listed ListApi(RtAudio::Api api)
    {
        Listed listed{api, {}};
        try {
            if (api == RtAudio::UNIX_JACK) {
                listed.devices = ListJackDevices();
                return listed;
            }
            RtAudio audio(api);
            audio.showWarnings(false);
            const unsigned int count = audio.getDeviceCount();
            for (unsigned int i = 0; i < count; ++i)
                listed.devices.push_back(audio.getDeviceInfo(i));
        } catch (const RtAudioError&) {
        } catch (const std::exception&) {
            // on the probing thread nothing else could catch it
        }
        return listed;
    }

    void Refresh()
    {
        const auto now = std::chrono::steady_clock::now();
        if (m_listedAt != std::chrono::steady_clock::time_point{} && now - m_listedAt < kListLifetime)
            return;
        m_listedAt = now;
        m_devices.clear();
        std::set<AudioDeviceID> taken;
        std::vector<RtAudio::Api> compiled;
        RtAudio::getCompiledApi(compiled);
        std::vector<std::string> found;
        QuietAlsaMessages quiet;  // a machine without a sound card: a dozen lines per look
        // JACK is listed here while ALSA and PulseAudio are probed on a thread
        // of their own: each waits mostly on its server or its configuration
        // files, and one after the other they were a good part of the start.
        std::vector<RtAudio::Api> apis;
        for (RtAudio::Api api : {RtAudio::UNIX_JACK, RtAudio::LINUX_ALSA, RtAudio::LINUX_PULSE})
            if (std::find(compiled.begin(), compiled.end(), api) != compiled.end())
                apis.push_back(api);
        std::vector<Listed> lists(apis.size());
        const auto listAll = [&apis, &lists](bool jack) {
            for (size_t k = 0; k < apis.size(); ++k)
                if ((apis[k] == RtAudio::UNIX_JACK) == jack)
                    lists[k] = ListApi(apis[k]);
        };
        {
            // Joined on every way out of this block: the thread writes lists.
            struct Joined {
                std::thread thread;
                ~Joined()
                {
                    if (thread.joinable())
                        thread.join();
                }
            } others;
            try {
                others.thread = std::thread(listAll, false);
            } catch (const std::system_error&) {
                listAll(false);
            }
            listAll(true);
        }
        for (const Listed& listed : lists) {
            for (unsigned int i = 0; i < listed.devices.size(); ++i) {
                const RtAudio::DeviceInfo& info = listed.devices[i];
                if (!info.probed)
                    continue;
                RtDevice device;
                device.api = listed.api;
                device.index = i;
                device.info.name = info.name;
                device.info.uid = RtAudio::getApiName(listed.api) + ":" + info.name;
                // Two devices of one name: the later one takes the next free id.
                AudioDeviceID id = CoreAudioStableId(device.info.uid);
                while (taken.count(id))
                    id = (id & 0x7FFFFFFFu) + 1 > 0x7FFFFFFFu ? 1 : id + 1;
                taken.insert(id);
                device.info.id = id;
                device.info.outputChannels = info.outputChannels;
                device.info.sampleRate = PreferredRate(info);
                device.info.bufferFrames = 512;
                device.info.defaultOutput = info.isDefaultOutput;
                m_devices.push_back(device);
                const std::string name = RtAudio::getApiDisplayName(listed.api);
                if (std::find(found.begin(), found.end(), name) == found.end())
                    found.push_back(name);
            }
        }
        AudioSystemsSetFound(std::move(found));
    }

    std::mutex m_mutex;
    std::vector<RtDevice> m_devices;
    std::chrono::steady_clock::time_point m_listedAt{};
};

}  // namespace

CoreAudioBackend& DefaultCoreAudioBackend()
{
    // Never destroyed: a port still open at exit stops its stream from a
    // static destructor that may run after this one would.
    static RtAudioBackend* backend = new RtAudioBackend;
    return *backend;
}
