// Feeds arbitrary text to the creator or the state reader of every module
// type of the build (catalogue/type_list.h). The first byte picks the type
// record, bit 0 of the second whether the rest is its creation string or a
// state block after its default creation string. Reading must end and stay
// defined (no overflowing conversion, no read outside a table), blocks and
// single samples must run afterwards, and the recursive filters and meters
// must stay finite on bounded input; the portamento within its input's bounds.
#include "fuzz/modules/module_state_input.h"
#include "modular/midi_state.h"
#include "modular/module_tree.h"
#include "modules/analog/first_order_filter.h"
#include "modules/analog/level.h"
#include "modules/analog/portamento.h"
#include "modules/analog/second_order_filter.h"
#include "catalogue/type_list.h"
#include "modules/module_types.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

bool recursive(const t_type_record* r)
{
    return r == &highpass1_type || r == &lowpass1_type || r == &lowpass2_type || r == &bandpass2_type ||
           r == &level_type;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<const t_type_record*> records = module_type_records();
    if (size < 2 || records.empty())
        return 0;
    const t_type_record* record = records[data[0] % records.size()];
    const std::string spec = type_default_text(*record, 44100, 1024, "f");
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    fuzz::NullWriter writer;
    t_module* m = fuzz::create_from_text(record->create, spec.c_str(), text, data[1] & 1, writer);
    if (!m)
        return 0;

    t_midi_state* midi = midi_state_new();
    midi_state_begin_block(midi);
    midi_state_put_event(midi, 3, 0x90, 64, 100);
    midi_state_put_event(midi, 9, 0xE0, 0, 100);
    m->slots.attach(m, attach_midi_state, midi, 0, 0);

    constexpr int kBlock = 256;
    const int slots = m->n_inputs + m->n_outputs;
    std::vector<std::vector<float>> buffers(static_cast<size_t>(slots), std::vector<float>(kBlock));
    std::vector<t_slot_buffer> table(static_cast<size_t>(slots > 0 ? slots : 1));
    for (int k = 0; k < slots; ++k) {
        for (int i = 0; i < kBlock; ++i)
            buffers[static_cast<size_t>(k)][static_cast<size_t>(i)] = std::sin(0.37f * static_cast<float>(i + k));
        table[static_cast<size_t>(k)].samples = buffers[static_cast<size_t>(k)].data();
    }
    m->buffers = table.data();
    if (m->slots.process)
        for (int i = 0; i < 8; ++i)
            m->slots.process(m, kBlock);
    if (m->slots.tick)
        for (int i = 0; i < 64; ++i)
            m->slots.tick(m);
    for (int index = 0; index < 24; ++index) {
        t_message report{};
        m->slots.get_parameter_message(m, index, &report);
    }
    if (recursive(m->type))
        for (int k = m->n_inputs; k < slots; ++k)
            for (float y : buffers[static_cast<size_t>(k)])
                check(std::isfinite(y));
    if (m->type == &level_type) {
        const t_level* level = static_cast<t_level*>(m);
        check(std::isfinite(level->envelope) && std::isfinite(level->peak));
    }
    if (m->type == &portamento_type)
        for (int i = 0; i < kBlock; ++i)
            check(std::fabs(buffers[3][static_cast<size_t>(i)]) <= 1.001f);
    m->buffers = nullptr;   // the vectors above
    module_free_tree(m);
    midi_state_free(midi);
    return 0;
}
