// Feeds arbitrary text to the creators and state readers of the filter, gain,
// vca, volume and level modules. The first byte picks the module type, the
// second whether the text is its creation string or a state block. Reading
// must end; afterwards a block of bounded input must leave every recursive
// state (filters, meter) finite.
#include "fuzz/module_state_input.h"
#include "modules/module_support.h"
#include "modules/analog/first_order_filter.h"
#include "modules/analog/gain.h"
#include "modules/analog/level.h"
#include "modules/analog/second_order_filter.h"
#include "modules/analog/vca.h"
#include "modules/analog/volume.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Type {
    t_module* (*create)(const char*);
    const char* spec;
    bool recursive;   // its state must stay finite
};

const Type kTypes[] = {
    {create_highpass1, "44100 1024 500 f", true},  {create_lowpass1, "44100 1024 500 f", true},
    {create_lowpass2, "44100 1024 500 1 f", true}, {create_bandpass2, "44100 1024 500 1 f", true},
    {create_gain, "44100 1024 0 f", false},        {create_gain3, "44100 1024 0 f", false},
    {create_lin_gain, "44100 1024 0 1 f", false},  {create_vca, "44100 1024 f", false},
    {create_volume, "44100 1024 0.5 f", false},    {create_level, "44100 1024 f", true},
};


void check(bool ok)
{
    if (!ok)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::NullWriter writer;
    const Type* picked = nullptr;
    t_module* m = fuzz::create_from_input(kTypes, data, size, writer, &picked);
    if (!m)
        return 0;
    const Type& type = *picked;

    constexpr int kBlock = 256;
    const int slots = m->n_inputs + m->n_outputs;
    std::vector<std::vector<float>> buffers(static_cast<size_t>(slots), std::vector<float>(kBlock));
    m->buffers = static_cast<t_slot_buffer*>(calloc(static_cast<size_t>(slots), sizeof(t_slot_buffer)));
    for (int k = 0; k < slots; ++k) {
        for (int i = 0; i < kBlock; ++i)
            buffers[static_cast<size_t>(k)][static_cast<size_t>(i)] = std::sin(0.37f * static_cast<float>(i + k));
        m->buffers[k].samples = buffers[static_cast<size_t>(k)].data();
    }
    for (int i = 0; i < 8; ++i)
        m->slots.process(m, kBlock);
    for (int i = 0; i < 64; ++i)
        m->slots.tick(m);
    if (type.recursive)
        for (int k = m->n_inputs; k < slots; ++k)
            for (float y : buffers[static_cast<size_t>(k)])
                check(std::isfinite(y));
    if (type.create == create_level) {
        const t_level* level = static_cast<t_level*>(m);
        check(std::isfinite(level->envelope) && std::isfinite(level->peak));
    }
    module_free_tree(m);
    return 0;
}
