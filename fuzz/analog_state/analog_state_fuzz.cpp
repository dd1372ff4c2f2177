// State text for the source and envelope modules: the first byte picks the
// module type, the rest is its state block. Whatever the text holds, reading
// it and then rendering ticks and blocks must stay defined (no overflow in a
// conversion, no read outside the sinc table) and end.
#include "modular/module_tree.h"
#include "modules/analog/envelope.h"
#include "modules/analog/lfo.h"
#include "modules/analog/noise.h"
#include "modules/analog/vco.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    t_module* m = nullptr;
    switch (data[0] % 5) {
    case 0: m = create_vco("44100 64 v"); break;
    case 1: m = create_lfo("44100 64 l"); break;
    case 2: m = create_noise("44100 64 n"); break;
    case 3: m = create_adsr("44100 64 0.01 0.02 0.5 0.03 e"); break;
    default: m = create_adar("44100 64 0.01 0.03 e"); break;
    }
    if (!m)
        return 0;
    std::vector<std::vector<float>> buffers(size_t(m->n_inputs + m->n_outputs), std::vector<float>(64, 0.0f));
    std::vector<t_slot_buffer> table;
    for (auto& b : buffers)
        table.push_back(t_slot_buffer{b.data(), 0});
    m->buffers = table.data();
    // Inputs from the first bytes of the text: gates, modulation and pulse width.
    for (int k = 0; k < m->n_inputs; ++k)
        for (int i = 0; i < 64; ++i)
            buffers[size_t(k)][size_t(i)] = size > 1 + size_t(i) ? float(int8_t(data[1 + i])) * 0.25f : 0.0f;

    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    m->slots.read_state(m, in);
    std::ostringstream out;
    m->slots.write_state(m, out, "  ");
    for (int block = 0; block < 4; ++block)
        m->slots.process(m, 64);
    for (int i = 0; i < 64; ++i)
        m->slots.tick(m);
    for (int index = 0; index < 24; ++index) {
        t_message msg{};
        m->slots.get_parameter_message(m, index, &msg);
    }
    m->buffers = nullptr;   // the vectors above
    module_free_tree(m);
    return 0;
}
