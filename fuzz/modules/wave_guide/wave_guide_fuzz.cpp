// Creation and state text of the wave-guide modules: the first byte picks
// tube, tube4, reverb, resonator, flute or organ, the first line is the creation text and
// the rest the state block. Whatever the texts hold, building (or refusing),
// reading the state, rendering and answering must stay defined and end.
#include "modular/module_tree.h"
#include "modules/wave_guide/flute_resonator.h"
#include "modules/wave_guide/organ.h"
#include "modules/wave_guide/resonator_module.h"
#include "modules/wave_guide/reverb.h"
#include "modules/wave_guide/tube.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t line_end = text.find('\n');
    const std::string creation = text.substr(0, line_end);
    const std::string state = line_end == std::string::npos ? std::string() : text.substr(line_end + 1);
    t_module* m = nullptr;
    switch (data[0] % 6) {
    case 0: m = create_tube(creation.c_str()); break;
    case 1: m = create_tube4(creation.c_str()); break;
    case 2: m = create_reverb(creation.c_str()); break;
    case 3: m = create_resonator(creation.c_str()); break;
    case 4: m = create_flute_resonator(creation.c_str()); break;
    default: m = create_organ(creation.c_str()); break;
    }
    if (!m)
        return 0;
    constexpr int kBlock = 64;
    std::vector<std::vector<float>> buffers(size_t(m->n_inputs + m->n_outputs), std::vector<float>(kBlock, 0.0f));
    std::vector<t_slot_buffer> table;
    for (auto& b : buffers)
        table.push_back(t_slot_buffer{b.data(), 0});
    m->buffers = table.data();
    // Inputs (the resonator's first is also its pitch) from the state's bytes.
    for (int k = 0; k < m->n_inputs; ++k)
        for (size_t i = 0; i < kBlock; ++i)
            buffers[size_t(k)][i] = i < state.size() ? float(int8_t(state[i])) * (0.05f + 0.3f * float(k)) : 0.0f;

    std::istringstream in(state);
    m->slots.read_state(m, in);
    std::ostringstream out;
    m->slots.write_state(m, out, "  ");
    for (int block = 0; block < 4; ++block)
        m->slots.process(m, block == 3 ? 17 : kBlock);
    for (int index = 0; index < 15; ++index) {
        t_message msg{};
        m->slots.get_parameter_message(m, index, &msg);
    }
    m->buffers = nullptr;   // the vectors above
    module_free_tree(m);
    return 0;
}
