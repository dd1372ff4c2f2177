// A stand-in for the instrument document's output bus.
#include "tests/synth/test_output_bus.h"

#include "modular/module_state.h"
#include "tests/modular/engine_test_modules.h"

#include <cstring>
#include <sstream>

namespace {

// The index comes from the tables in call order, so the order of adoption decides which id
// WriteStageState and ReadStageState find each module under.
void adopt_at(t_indirection_tables* tables, t_module* m, t_module* container, KytGuiQueueWriter* gui)
{
    m->gui = gui;
    m->index = indirection_tables_take_index(tables);
    indirection_tables_register_module(tables, m, m->index);
    module_set_commit(m, 1);
    module_add_child(container, m);
}

}  // namespace

TestOutputBus::TestOutputBus(bool with_transport, KytGuiQueueWriter* gui)
{
    tables = indirection_tables_new();
    gui_writer = gui;
    wires = wires_new(kEngineBlockSize);
    container = container_create_from_spec("44100 1024 0 0 main_synth bus");
    indirection_tables_register_module(tables, container, 0);
    module_set_commit(container, 1);
    transport = create_test_source("44100 1024 Transport");
    amp = create_test_amp("44100 1024 Master_Volume");
    audio_out = create_test_probe("44100 1024 Audio_Out");
    for (t_module* m : {transport, amp, audio_out})
        adopt_at(tables, m, container, gui);
    // Only amp feeds audio_out. The transport stays unconnected and is read through its published
    // buffer.
    module_connect(amp, 1, audio_out, 1);
    module_build_slot_tables(wires, container);
    module_count = tables->next_index;
    if (with_transport) {
        // Only the first of the three output pointers is set; the other two stay null.
        transport_outputs[0] = transport->buffers[0].samples;
        transport_present = true;
        transport_buffers = transport_outputs;
        transport_a = 3;
        transport_b = kEngineBlockSize;
    }
    // The pair and the third send point into this object's own sends array, so they are valid only
    // while the bus lives.
    send_pair[0] = sends[0];
    send_pair[1] = sends[1];
    send_third = sends[2];
}

TestOutputBus::~TestOutputBus()
{
    Clear();
}

// The destructor calls this again after an explicit Clear, so each pointer is nulled once its
// object is freed. transport_buffers is dropped as well, because it leads to samples owned by the
// freed transport.
void TestOutputBus::Clear()
{
    module_free_tree(container);
    container = transport = amp = audio_out = nullptr;
    indirection_tables_free(tables);
    tables = nullptr;
    wires_free(wires);
    wires = nullptr;
    module_count = 0;
    transport_present = false;
    transport_buffers = nullptr;
}

void TestOutputBus::BeginRender(t_midi_state* state, void* audio_target)
{
    midi = state;
    audio_out->slots.attach(audio_out, attach_host_data, audio_target, 0, 0);
}

void TestOutputBus::BeginBlock(int frames)
{
    // Clears the whole array whatever frames is, so a block in which no send writes leaves silence
    // and not the previous block.
    memset(sends, 0, sizeof sends);
    transport->slots.process(transport, frames);
}

void TestOutputBus::EndBlock(int frames)
{
    // amp must run first, because audio_out records what amp has just written.
    for (t_module* m : {amp, audio_out})
        m->slots.process(m, frames);
}

void TestOutputBus::WriteStageState(std::ostream& out, int id)
{
    // Accepts bus ids as well as plain table indexes: kOutputBusIdBase + 2 becomes 2, the amp. An
    // id with no module writes nothing.
    if (id > kOutputBusIdBase)
        id -= kOutputBusIdBase;
    if (t_module* m = indirection_tables_get_module(tables, id))
        module_write_state_tree(m, out);
}

void TestOutputBus::ReadStageState(std::istream& in, int id)
{
    if (id > kOutputBusIdBase)
        id -= kOutputBusIdBase;
    if (t_module* m = indirection_tables_get_module(tables, id))
        module_read_state_tree(m, in);
}

void TestOutputBus::WriteMidiLinks(std::ostream& out)
{
    midi_links_write(tables, out);
}

void TestOutputBus::ReadMidiLinks(std::istream& in)
{
    int mask = 0;
    midi_links_read(tables, container, midi, in, &mask);
}

void TestOutputBus::ClearModuleStates()
{
    for (t_module* m = container->first_child; m; m = m->next_sibling) {
        // Each module gets a fresh stream, since reading uses it up. The lone closing brace is a
        // state block with no entries.
        std::istringstream empty("}\n");
        m->slots.read_state(m, empty);
    }
}

void TestOutputBus::Reset()
{
    wires_clear(wires);
    for (t_module* m = container->first_child; m; m = m->next_sibling)
        m->slots.reset(m);
}
