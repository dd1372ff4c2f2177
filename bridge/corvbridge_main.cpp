// corvbridge VST-PATH TCP-PORT: serves one VST 2 plug-in to the client that
// listens on 127.0.0.1:PORT, over the bridge protocol's control and audio
// connections. The audio connection is served from the real-time thread of
// the default output device (which itself plays silence), the control
// connection and the editor window from the main thread.
// Exit status: 0 after a normal end; 1 for a wrong argument count, a plug-in
// that cannot be loaded, a connection that cannot be made, a client whose
// socket belongs to another user (nothing is sent to it), or an output device
// that cannot be opened.
#include "bridge/bridge_peer.h"
#include "bridge/bridge_protocol.h"
#include "bridge/bridge_services.h"
#include "bridge/vst_wrapper.h"
#include "platform/core_audio.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <rtaudio/RtAudio.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr unsigned kDeviceFrames = 512;
constexpr float kFallbackRate = 44100.0f;
// Linux VST 2 editors draw and take input only in effEditIdle.
constexpr auto kEditorIdle = std::chrono::milliseconds(30);

struct BridgeAudioContext {
    VSTWrapper* wrapper;
    int audioSocket;
};

// Set by the audio loop when it ends; the device's thread only.
bool done = false;

// The default output device's rate: its nominal rate when the system names a
// default device that is among its devices, else 44100.
float getDefaultOutputDeviceSamplingRate(RtAudio& audio)
{
    const unsigned count = audio.getDeviceCount();
    AudioDeviceID device = kAudioDeviceUnknown;
    UInt32 size = sizeof device;
    if (AudioHardwareGetProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, &device) != noErr)
        return kFallbackRate;
    std::vector<AudioDeviceID> devices(count);
    size = UInt32(count * sizeof(AudioDeviceID));
    if (count == 0 || AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, devices.data()) != noErr)
        return kFallbackRate;
    devices.resize(size / sizeof(AudioDeviceID));
    for (AudioDeviceID listed : devices) {
        if (listed == device && device != kAudioDeviceUnknown) {
            Float64 rate = 44100.0;   // kept when the query fails
            size = sizeof rate;
            AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyNominalSampleRate, &size, &rate);
            return float(rate);
        }
    }
    return kFallbackRate;
}

// The device's real-time thread. The first call keeps the thread and serves
// the audio connection until that service ends; every call outputs silence.
int HighPriorityThread(void* output, void*, unsigned frames, double, RtAudioStreamStatus, void* user)
{
    std::memset(output, 0, size_t(frames) * 2 * sizeof(float));
    if (done)
        return 0;
    auto* context = static_cast<BridgeAudioContext*>(user);
    {
        BridgeAudioService service(*context->wrapper, context->audioSocket);
        service.Run();
    }
    done = true;
    return 0;
}

void Complain(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "corvbridge: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
}

// The main thread's loop: control commands, window events and the editor's
// idle calls, until the control service ends.
void ServeControl(VSTWrapper& wrapper, int control)
{
    auto nextIdle = std::chrono::steady_clock::now();
    for (;;) {
        wrapper.PumpWindow();
        pollfd fds[2] = {{control, POLLIN, 0}, {wrapper.WindowFd(), POLLIN, 0}};
        int timeout = -1;
        if (wrapper.EditorOpen()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextIdle) {
                wrapper.IdleEditor();
                nextIdle = now + kEditorIdle;
            }
            timeout = int(std::chrono::ceil<std::chrono::milliseconds>(nextIdle - now).count());
        }
        const int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0 && fds[0].revents && !HandleControlMessage(control, wrapper))
            return;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("usage: corvbridge VST-PATH TCP-PORT");
        return 0;
    }
    // A write to a connection the client has closed is a failed write.
    signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<RtAudio> audio;
    try {
        audio = std::make_unique<RtAudio>();
        audio->showWarnings(false);
    } catch (const std::exception& error) {
        Complain("the audio system cannot be used", error.what());
        return 1;
    }
    if (argc != 3) {
        Complain("usage: corvbridge VST-PATH TCP-PORT", "");
        return 1;
    }
    auto wrapper = std::make_unique<VSTWrapper>(argv[1]);
    if (!wrapper->Effect()) {
        Complain("cannot load the plug-in", wrapper->LoadError());
        return 1;
    }
    const uint16_t port = BridgePortFromArgument(argv[2]);
    const int control = OpenBridge(port);
    const int audioSocket = control >= 0 ? OpenBridge(port) : -1;
    if (audioSocket < 0) {
        Complain("cannot connect to 127.0.0.1 port", std::to_string(port));
        if (control >= 0)
            close(control);
        return 1;
    }
    // Only the user's own client gets the greeting and the plug-in's state.
    for (const int fd : {control, audioSocket}) {
        std::string why;
        if (!BridgePeerIsOwnUser(fd, why)) {
            Complain("the client is refused", why);
            close(audioSocket);
            close(control);
            return 1;
        }
    }
    wrapper->controlSocket = control;
    SendAll(control, kBridgeGreeting, kBridgeGreetingBytes);

    BridgeAudioContext context{wrapper.get(), audioSocket};
    try {
        RtAudio::StreamParameters parameters;
        parameters.deviceId = audio->getDefaultOutputDevice();
        parameters.nChannels = 2;
        parameters.firstChannel = 0;
        unsigned frames = kDeviceFrames;
        audio->openStream(&parameters, nullptr, RTAUDIO_FLOAT32, unsigned(getDefaultOutputDeviceSamplingRate(*audio)),
                          &frames, HighPriorityThread, &context);
        audio->startStream();
    } catch (const std::exception& error) {
        Complain("cannot open the default output device", error.what());
        wrapper.reset();
        close(audioSocket);
        close(control);
        return 1;
    }

    ServeControl(*wrapper, control);

    try {
        if (audio->isStreamRunning())
            audio->stopStream();
        if (audio->isStreamOpen())
            audio->closeStream();
    } catch (const std::exception&) {
    }
    const CommHeader quit{kCmdQuit, 0, 0, 0};
    SendAll(control, &quit, sizeof quit);
    close(audioSocket);
    close(control);
    wrapper.reset();
    audio.reset();
    return 0;
}
