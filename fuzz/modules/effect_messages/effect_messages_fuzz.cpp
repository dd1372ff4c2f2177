// Messages and state text for the delay, comb, dynamics and LFO effects
// (flanger, stereo_chorus, comb, compressor, shifter, phaser, tremolo):
// byte 0 picks the type, byte 1 is the length of a state block read first,
// the rest are messages of 7 bytes (index low byte, index selector, kind,
// a 32-bit value: any float, NaN and infinities included), a block of
// audio after every fourth. Every line index stays inside its line, every
// table row inside its table, whatever the positions and the state say.
#include "fuzz/modules/module_state_input.h"
#include "modular/module_tree.h"
#include "modules/effects/chorus.h"
#include "modules/analog/comb.h"
#include "modules/effects/compressor.h"
#include "modules/effects/phaser.h"
#include "modules/effects/shifter.h"
#include "modules/effects/tremolo.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Type {
    t_module* (*create)(const char*);
    const char* spec;
};

const Type kTypes[] = {
    {create_flanger, "44100 1024 0.005 0.5 0.5 0.5 f"},
    {create_stereo_chorus, "44100 1024 0.01 0.3 0.5 0.5 c"},
    {create_comb, "44100 1024 c"},
    {create_compressor, "44100 1024 c"},
    {create_shifter, "44100 1024 s"},
    {create_phaser, "44100 1024 500 0.5 1 0.5 p"},
    {create_tremolo, "44100 1024 t"},
};

constexpr int kBlock = 37;

int message_index(uint8_t low, uint8_t selector)
{
    switch (selector % 4) {
    case 0: return low % 16;
    case 1: return 0xFFFF;
    case 2: return -static_cast<int>(low) - 1;
    default: return low | (selector << 8);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const Type& type = kTypes[data[0] % std::size(kTypes)];
    fuzz::NullWriter writer;
    t_module* m = type.create(type.spec);
    if (!m)
        return 0;
    m->gui = &writer;
    m->commit = 1;
    size_t at = 2;
    const size_t state_length = std::min<size_t>(data[1], size - at);
    if (state_length > 0) {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data + at), state_length));
        m->slots.read_state(m, in);
        at += state_length;
    }

    const int slots = m->n_inputs + m->n_outputs;
    std::vector<std::vector<float>> buffers(static_cast<size_t>(slots), std::vector<float>(kBlock));
    std::vector<t_slot_buffer> table(static_cast<size_t>(slots));
    for (int k = 0; k < slots; ++k) {
        for (int i = 0; i < kBlock; ++i)
            buffers[static_cast<size_t>(k)][static_cast<size_t>(i)] = std::sin(0.37f * static_cast<float>(i + 5 * k));
        table[static_cast<size_t>(k)].samples = buffers[static_cast<size_t>(k)].data();
    }
    m->buffers = table.data();

    int count = 0;
    for (; at + 7 <= size; at += 7) {
        t_message msg{};
        msg.index = message_index(data[at], data[at + 1]);
        const int kinds[] = {message_int, message_float, message_value};
        msg.kind = kinds[data[at + 2] % 3];
        uint32_t bits;
        std::memcpy(&bits, data + at + 3, 4);
        if (msg.kind == message_int)
            msg.value.i = static_cast<int32_t>(bits);
        else
            std::memcpy(&msg.value.f, &bits, 4);
        m->slots.handle_message(m, &msg);
        if (++count % 4 == 0)
            m->slots.process(m, kBlock);
    }
    for (int i = 0; i < 4; ++i)
        m->slots.process(m, kBlock);
    for (int index : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFFFF}) {
        t_message report{};
        m->slots.get_parameter_message(m, index, &report);
    }
    std::ostringstream out;
    m->slots.write_state(m, out, "  ");
    m->buffers = nullptr;   // the vectors above
    module_free_tree(m);
    return 0;
}
