// Byte streams into the bridge server's two command readers over a socket
// pair, serving an in-process plug-in that touches every sample it is given:
// no crash, no read or write outside a buffer, and no allocation beyond the
// server's limits (the run's malloc limit catches one).
//
// Input: byte 0 gives the plug-in's channel counts (inputs: bits 0-2,
// outputs: bits 3-5); byte 1 bit 0 picks the reader (0 audio, 1 control); the
// rest is what the client sends.
#include "bridge/bridge_services.h"
#include "bridge/vst_wrapper.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

char gChunk[] = "fuzz chunk";
ERect gRect{0, 0, 10, 10};

intptr_t Dispatcher(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float)
{
    switch (opcode) {
    case effGetChunk:
        *static_cast<void**>(ptr) = gChunk;
        return sizeof gChunk;
    case effEditGetRect:
        *static_cast<ERect**>(ptr) = &gRect;
        return 1;
    case effProcessEvents: {
        const VstEvents* events = static_cast<const VstEvents*>(ptr);
        int sum = 0;
        for (int i = 0; i < events->numEvents; ++i)
            sum += reinterpret_cast<const VstMidiEvent*>(VstEventSlots(events)[i])->midiData[0];
        return sum;
    }
    default:
        return 0;
    }
}

void Process(AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    float sum = 0;
    for (int c = 0; c < effect->numInputs; ++c)
        for (int i = 0; i < frames; ++i)
            sum += inputs[c][i];
    for (int c = 0; c < effect->numOutputs; ++c)
        for (int i = 0; i < frames; ++i)
            outputs[c][i] = sum * 0.0f + float(i);
}

// Reads and drops what the server replies until it closes its end.
void Drain(int fd)
{
    char sink[65536];
    while (recv(fd, sink, sizeof sink, 0) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    unsetenv("DISPLAY");
    AEffect effect{};
    effect.magic = kEffectMagic;
    effect.dispatcher = Dispatcher;
    effect.processReplacing = Process;
    effect.flags = effFlagsCanReplacing | effFlagsProgramChunks;
    effect.numInputs = data[0] & 7;
    effect.numOutputs = (data[0] >> 3) & 7;
    const bool control = data[1] & 1;
    data += 2;
    size -= 2;

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return 0;
    const int client = fds[0], server = fds[1];
    std::thread writer([&] {
        SendAll(client, data, size);
        shutdown(client, SHUT_WR);
        Drain(client);
    });
    {
        VSTWrapper wrapper(&effect);
        if (control) {
            while (HandleControlMessage(server, wrapper)) {
            }
        } else {
            BridgeAudioService service(wrapper, server);
            service.Run();
        }
    }
    shutdown(server, SHUT_RDWR);
    writer.join();
    close(client);
    close(server);
    return 0;
}
