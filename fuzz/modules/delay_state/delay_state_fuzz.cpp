// State text for the delays and the reverberator: the first byte picks the
// module type, the second a message sweep, the rest is its state block.
// Whatever the text holds (a room factor, a division index, a saved delay,
// a synced length in beats), reading it, writing it back and then rendering
// blocks and ticks must stay inside the lines and end.
#include "modular/module_tree.h"
#include "modules/effects/delay.h"
#include "modules/effects/reverberator.h"
#include "modules/effects/sync_delay.h"
#include "modules/effects/sync_ping_pong_delay.h"
#include "port_manager/sync_input_port.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 64;
constexpr int kPingPongLine = 1 << 12;   // small caller-owned lines keep each run quick

// A host transport at a slow tempo, so synced lengths must be halved.
class HostPort : public CHostSyncInputPort {
public:
    HostPort() : CHostSyncInputPort(7.0f) {}
};

float lines[2][kPingPongLine];

t_module* make(uint8_t pick, HostPort* port)
{
    switch (pick % 5) {
    case 0: {
        t_module* m = create_delay("48000 64 0.3 0.5 d");
        if (m)
            m->slots.attach(m, attach_sync_input, port, 0, 0);
        return m;
    }
    case 1: return create_static_delay("8000 64 s");
    case 2: return create_sync_delay("8000 64 s");
    case 3: return make_ping_pong_delay("p", 8000.0f, lines[0], lines[1], kPingPongLine, 0);
    default: return create_reverberator("8000 64 r");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    HostPort port;
    t_module* m = make(data[0], &port);
    if (!m)
        return 0;
    std::vector<std::vector<float>> buffers(size_t(m->n_inputs + m->n_outputs), std::vector<float>(kBlock, 0.0f));
    std::vector<t_slot_buffer> table;
    for (auto& b : buffers)
        table.push_back(t_slot_buffer{b.data(), 0});
    m->buffers = table.data();
    // Inputs from the text's bytes: clocks, impulses, any level.
    for (int k = 0; k < m->n_inputs; ++k)
        for (int i = 0; i < kBlock; ++i)
            buffers[size_t(k)][size_t(i)] = float(int8_t(data[(2 + size_t(i) + size_t(k)) % size])) * 0.02f;

    // A message sweep before the state: every index once, at a position from the byte.
    if (data[1] & 1)
        for (int index : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFFFF}) {
            t_message msg{};
            msg.kind = message_int;
            msg.index = index;
            msg.value.i = int(data[1]) - 64;
            m->slots.handle_message(m, &msg);
        }

    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
    m->slots.read_state(m, in);
    std::ostringstream out;
    m->slots.write_state(m, out, "  ");
    for (int block = 0; block < 8; ++block)
        m->slots.process(m, kBlock);
    for (int i = 0; i < kBlock; ++i)
        m->slots.tick(m);
    for (int index : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFFFF}) {
        t_message msg{};
        m->slots.get_parameter_message(m, index, &msg);
    }
    m->slots.reset(m);
    m->slots.process(m, kBlock);
    m->buffers = nullptr;   // the vectors above
    module_free_tree(m);
    return 0;
}
