// The in-memory CoreAudio backend that tests drive.
#include <algorithm>

#include "platform/core_audio_backend.h"

// Keeps devices and started streams in memory and acts as the current backend while the object
// lives. Units see the injected devices through ListDevices and open streams with StartStream. A
// stream has no thread of its own: it renders when RenderCycle calls the procedure it was started
// with. m_mutex guards the lists and the failure countdown, and is released before a render
// procedure or listener runs. Nested fakes must be destroyed in reverse order, since each puts
// back its predecessor.
FakeCoreAudioBackend::FakeCoreAudioBackend() : m_previous(SetCoreAudioBackend(this)) {}

FakeCoreAudioBackend::~FakeCoreAudioBackend()
{
    // Stop running units first: they keep a pointer to this backend and to a stream deleted below.
    SetCoreAudioBackend(m_previous);
    for (Stream* stream : m_streams)
        delete stream;
}

AudioDeviceID FakeCoreAudioBackend::AddDevice(const std::string& name, const std::string& uid, UInt32 outputChannels,
                                              Float64 rate, UInt32 bufferFrames, AudioDeviceID id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const AudioDeviceID assigned = id ? id : CoreAudioStableId(uid);
    m_devices.push_back(CoreAudioDeviceInfo{assigned, name, uid, outputChannels, rate, bufferFrames});
    return assigned;
}

void FakeCoreAudioBackend::RemoveDevice(AudioDeviceID id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Streams already open on the device stay open and can still render.
    m_devices.erase(std::remove_if(m_devices.begin(), m_devices.end(),
                                   [id](const CoreAudioDeviceInfo& d) { return d.id == id; }),
                    m_devices.end());
}

void FakeCoreAudioBackend::SetDefaultOutput(AudioDeviceID id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (CoreAudioDeviceInfo& device : m_devices)
        device.defaultOutput = device.id == id;
}

void FakeCoreAudioBackend::ChangeRate(AudioDeviceID id, Float64 rate)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (CoreAudioDeviceInfo& device : m_devices)
            if (device.id == id)
                device.sampleRate = rate;
    }
    // Called with m_mutex free: listeners may call back into this backend, which would lock it
    // again, and the unit functions take g_mutex before m_mutex.
    CoreAudioDeviceRateChanged(id, rate);
}

bool FakeCoreAudioBackend::RenderCycle(UInt32 frames, std::vector<float>& left, std::vector<float>& right)
{
    Stream* stream;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_streams.empty())
            return false;
        // The newest stream. It is used after the lock is released, so no other thread may stop it
        // during the cycle.
        stream = m_streams.back();
    }
    left.assign(frames, 0.5f);   // not silence: the unit must clear or overwrite them
    right.assign(frames, 0.5f);
    stream->render(stream->context, frames, left.data(), right.data());
    return true;
}

bool FakeCoreAudioBackend::IsStreaming() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_streams.empty();
}

AudioDeviceID FakeCoreAudioBackend::StreamDevice() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_streams.empty() ? kAudioDeviceUnknown : m_streams.back()->device;
}

Float64 FakeCoreAudioBackend::StreamRate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_streams.empty() ? 0 : m_streams.back()->rate;
}

bool FakeCoreAudioBackend::ListDevices(std::vector<CoreAudioDeviceInfo>& devices)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (listFails)
        return false;
    devices = m_devices;
    return true;
}

OSStatus FakeCoreAudioBackend::StartStream(const CoreAudioDeviceInfo& device, Float64 rate, UInt32* frames,
                                           CoreAudioRenderProc render, void* context, void** stream)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Grants the wanted buffer size by leaving *frames alone.
    m_streams.push_back(new Stream{device.id, rate, *frames, render, context});
    *stream = m_streams.back();
    ++m_streamsStarted;
    return noErr;
}

void FakeCoreAudioBackend::StopStream(void* stream)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find(m_streams.begin(), m_streams.end(), static_cast<Stream*>(stream));
    if (it != m_streams.end()) {
        delete *it;
        m_streams.erase(it);
    }
}

bool FakeCoreAudioBackend::FailNextCall()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failCountdown <= 0)
        return false;
    // After FailCall(3) the count goes 2, 1, 0 and only the third call fails; at 0 it stays off.
    return --m_failCountdown == 0;
}
