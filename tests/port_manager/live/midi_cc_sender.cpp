// A MIDI sender for live tests: a JACK client NAME with one output port
// "out" (RtMidi's JACK API) that sends the given three-byte messages, in
// order, every 50 ms until it is terminated; exit 77 when the API cannot be
// had (no server, or no ALSA sequencer device).
//   midi_cc_sender jack|alsa NAME "B2 01 40,B3 01 7F"
#include <RtMidi.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile std::sig_atomic_t stop = 0;

void Stop(int) { stop = 1; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: midi_cc_sender jack|alsa NAME \"B2 01 40,...\"\n");
        return 2;
    }
    const std::string api = argv[1];
    std::vector<std::vector<unsigned char>> messages;
    std::stringstream list(argv[3]);
    for (std::string group; std::getline(list, group, ',');) {
        std::stringstream bytes(group);
        std::vector<unsigned char> message;
        for (unsigned value = 0; bytes >> std::hex >> value;)
            message.push_back(static_cast<unsigned char>(value));
        if (message.size() != 3) {
            std::fprintf(stderr, "midi_cc_sender: \"%s\" is not three bytes\n", group.c_str());
            return 2;
        }
        messages.push_back(message);
    }
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    try {
        RtMidiOut out(api == "alsa" ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK, argv[2]);
        out.openVirtualPort("out");
        while (!stop) {
            for (auto& message : messages)
                out.sendMessage(&message);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    } catch (const RtMidiError& error) {
        std::fprintf(stderr, "midi_cc_sender: %s\n", error.getMessage().c_str());
        return 77;
    }
    return 0;
}
