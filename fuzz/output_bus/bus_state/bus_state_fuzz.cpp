// Stored master-chain state and MIDI links, as a saved application state
// hands them back: the bytes before the first NUL go to ReadStageState(…, 0),
// the rest to ReadMidiLinks, on one built bus. Whatever they hold, reading
// them, rendering blocks through the chain and writing both texts back must
// stay in bounds and end.
#include "modular/midi_state.h"
#include "output_bus/corv_output_bus.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

struct Chain {
    t_midi_state* midi = midi_state_new();
    CorvOutputBus bus;
    Chain() { bus.Build(nullptr, 8000, midi, nullptr); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Chain chain;   // built once: its lines are megabytes
    CorvOutputBus& bus = chain.bus;
    if (!bus.IsBuilt())
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = std::min(bytes.find('\0'), bytes.size());
    std::istringstream state(bytes.substr(0, split));
    bus.ReadStageState(state, 0);
    std::istringstream links(split < bytes.size() ? bytes.substr(split + 1) : std::string());
    bus.ReadMidiLinks(links);

    static float left[512], right[512];
    KytAudioTarget target{left, right, 512};
    bus.BeginRender(chain.midi, &target);
    for (int n : {256, 256}) {
        bus.BeginBlock(n);
        std::fill(bus.Buffer(0), bus.Buffer(0) + n, 0.5f);
        bus.EndBlock(n);
    }
    std::ostringstream out;
    bus.WriteStageState(out, 0);
    bus.WriteMidiLinks(out);
    return 0;
}
