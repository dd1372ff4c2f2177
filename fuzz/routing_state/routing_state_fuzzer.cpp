// Feeds arbitrary text to the creators and state readers of the keyboard,
// portamento, MIDI controller, mixer, selector, switch, pan, hold, inverter,
// audio input and send, and transport modules. The first byte picks the type,
// the second whether the text is its creation string or a state block.
// Reading must end, and blocks must run afterwards; the portamento's output
// must stay within its bounded input.
#include "fuzz/module_state_input.h"
#include "modular/midi_state.h"
#include "modular/module_tree.h"
#include "modules/analog/audio_in.h"
#include "modules/analog/audio_send.h"
#include "modules/analog/hold.h"
#include "modules/analog/inverter.h"
#include "modules/analog/keyboard.h"
#include "modules/analog/midi_controllers.h"
#include "modules/analog/on_off.h"
#include "modules/analog/panpot.h"
#include "modules/analog/plus.h"
#include "modules/analog/portamento.h"
#include "modules/analog/selector.h"
#include "modules/analog/transport.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Type {
    t_module* (*create)(const char*);
    const char* spec;
};

const Type kTypes[] = {
    {create_keyboard, "44100 1024 1 0 k"},  {create_portamento, "44100 1024 0.1 p"},
    {create_damper, "44100 1024 0 d"},      {create_mod_wheel, "44100 1024 0 w"},
    {create_plus, "44100 1024 3 m"},        {create_selector, "44100 1024 3 s"},
    {create_on_off, "44100 1024 o"},        {create_on_off2, "44100 1024 o"},
    {create_on_off3, "44100 1024 o"},       {create_on_off4, "44100 1024 o"},
    {create_panpot, "44100 1024 0.5 0 p"},  {create_hold, "1024 h"},
    {create_inverter, "1024 0 i"},          {create_audio_in, "44100 1024 a"},
    {create_stereo_audio_out, "44100 1024 a"}, {create_transport, "44100 1024 t"},
    {create_transport_slave, "44100 1024 t"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::NullWriter writer;
    const Type* picked = nullptr;
    t_module* m = fuzz::create_from_input(kTypes, data, size, writer, &picked);
    if (!m)
        return 0;
    const Type& type = *picked;

    t_midi_state* midi = midi_state_new();
    midi_state_begin_block(midi);
    midi_state_put_event(midi, 3, 0x90, 64, 100);
    midi_state_put_event(midi, 9, 0xE0, 0, 100);
    m->slots.attach(m, attach_midi_state, midi, 0, 0);

    constexpr int kBlock = 256;
    const int slots = m->n_inputs + m->n_outputs;
    std::vector<std::vector<float>> buffers(static_cast<size_t>(slots), std::vector<float>(kBlock));
    m->buffers = static_cast<t_slot_buffer*>(calloc(static_cast<size_t>(slots > 0 ? slots : 1), sizeof(t_slot_buffer)));
    for (int k = 0; k < slots; ++k) {
        for (int i = 0; i < kBlock; ++i)
            buffers[static_cast<size_t>(k)][static_cast<size_t>(i)] = std::sin(0.37f * static_cast<float>(i + k));
        m->buffers[k].samples = buffers[static_cast<size_t>(k)].data();
    }
    for (int i = 0; i < 4; ++i)
        m->slots.process(m, kBlock);
    if (m->slots.tick)
        m->slots.tick(m);
    if (type.create == create_portamento)
        for (int i = 0; i < kBlock; ++i)
            if (!(std::fabs(buffers[3][static_cast<size_t>(i)]) <= 1.001f))
                abort();
    module_free_tree(m);
    midi_state_free(midi);
    return 0;
}
