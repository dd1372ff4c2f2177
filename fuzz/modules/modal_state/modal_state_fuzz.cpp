// State text for the modal resonators (struck and bowed, built by their
// object modules) and the mallet, and creation strings for the mallet. The
// first byte picks the type, bit 0 of the second whether the rest is the
// mallet's creation string or a state block. Reading must end, and ticks and
// blocks must run afterwards without undefined behaviour (answers of
// extreme or zero values saturate instead of converting infinity to int).
#include "fuzz/modules/module_state_input.h"
#include "modular/module_tree.h"
#include "modules/modal/mallet.h"
#include "modules/modal/modal_objects.h"

#include <string>
#include <vector>

namespace {

struct Type {
    t_module* (*create)(const char*);
    const char* spec;
};

const Type kTypes[] = {
    {create_plate, "48000 1024 1.0 0.7 300 1 9 0.3 0.2 0.6 0.5 p"},
    {create_bowed_plate, "48000 1024 1.0 0.7 300 1 9 0.3 0.2 0.6 0.5 p"},
    {create_string, "48000 1024 1.0 220 1 0.01 8 0.13 0.31 s"},
    {create_bowed_string, "48000 1024 1.0 220 1 0.01 8 0.13 0.31 s"},
    {create_marimba, "48000 1024 1.0 440 1 6 0.1 0.9 m"},
    {create_mallet, "48000 1024 500 0.75 m"},
};
constexpr int kMallet = 5;
constexpr int kBlock = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int pick = data[0] % static_cast<int>(std::size(kTypes));
    const Type& type = kTypes[pick];
    const bool as_spec = pick == kMallet && (data[1] & 1);
    fuzz::NullWriter writer;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    t_module* m = fuzz::create_from_text(type.create, type.spec, text, as_spec, writer);
    if (!m)
        return 0;
    std::vector<std::vector<float>> buffers(size_t(m->n_inputs + m->n_outputs), std::vector<float>(kBlock, 0.0f));
    std::vector<t_slot_buffer> table;
    for (auto& b : buffers)
        table.push_back(t_slot_buffer{b.data(), 0});
    m->buffers = table.data();
    // Gate or bow velocity 1, a short excitation, no pitch shift.
    for (int k = 0; k < m->n_inputs && k < 2; ++k)
        for (int i = 0; i < kBlock; ++i)
            buffers[size_t(k)][size_t(i)] = k == 0 || i < 4 ? 1.0f : 0.0f;
    for (int block = 0; block < 8; ++block)
        m->slots.process(m, kBlock);
    for (int i = 0; i < kBlock; ++i)
        m->slots.tick(m);
    for (int index = 0; index < 40; ++index) {
        t_message msg{};
        m->slots.get_parameter_message(m, index, &msg);
    }
    m->buffers = nullptr;   // the vectors above
    module_free_tree(m);
    return 0;
}
