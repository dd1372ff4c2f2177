// The audio-thread paths of every module allocate nothing: blocks, single
// samples, messages and attachments.
#include "module_rig.h"

#include "modular/midi_state.h"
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
#include "port_manager/sync_input_port.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: creator and text go to ModuleRig together to build the module, and name
// labels a failure through SCOPED_TRACE.
struct Case {
    const char* name;
    t_module* (*creator)(const char*);
    const char* text;
};

TEST(ModuleAllocations, ProcessTickMessagesAndAttachAllocateNothing)
{
    const Case cases[] = {
        {"keyboard", create_keyboard, "44100 1024 1 0 k"},
        {"portamento", create_portamento, "44100 1024 0.1 p"},
        {"damper", create_damper, "44100 1024 0 d"},
        {"pitch_wheel", create_pitch_wheel, "44100 1024 0 w"},
        {"plus", create_plus, "44100 1024 5 m"},
        {"selector", create_selector, "44100 1024 4 s"},
        {"on_off4", create_on_off4, "44100 1024 o"},
        {"panpot", create_panpot, "44100 1024 0.3 0 p"},
        {"hold", create_hold, "1024 h"},
        {"inverter", create_inverter, "1024 0 i"},
        {"audio_in", create_audio_in, "44100 1024 a"},
        {"stereo_audio_out", create_stereo_audio_out, "44100 1024 a"},
        {"transport", create_transport, "44100 1024 t"},
        {"transport_slave", create_transport_slave, "44100 1024 t"},
    };
    t_midi_state* state = midi_state_new();
    CSyncInputPort port;
    // Three regions of 1024 samples: the transport attachment gets all three, the send pair the
    // first two. The vector is built once, ahead of any guard, so its own allocation is never
    // counted.
    std::vector<float> bus(3 * 1024);
    float* pair[2] = {bus.data(), bus.data() + 1024};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleRig h(c.creator, c.text);
        ASSERT_TRUE(h.m);
        // Ports count from 1. Each input gets a square wave of period 100, samples 0 to 49 at 1.0
        // and 50 to 99 at -0.5, so it changes sign about every 50 samples in a block.
        for (int k = 1; k <= h.m->n_inputs; ++k)
            for (int i = 0; i < 1024; ++i)
                h.in(k)[i] = (i % 100) < 50 ? 1.0f : -0.5f;
        // One MIDI state serves every case, so each case begins a block afresh before adding its
        // events, at rising positions 10, 20 and 30.
        midi_state_begin_block(state);
        midi_state_put_event(state, 10, 0x90, 60, 100);
        midi_state_put_event(state, 20, 0xE0, 0, 90);
        midi_state_put_event(state, 30, 0xB0, 123, 0);

        // Counting starts only here, after the rig, its inputs and the events are set up.
        AllocGuard guard;
        // Each kind is attached without asking wants first, so a module's handling of kinds it has
        // no use for is measured too.
        h.m->slots.attach(h.m, attach_midi_state, state, 0, 0);
        h.m->slots.attach(h.m, attach_sync_input, &port, 0, 0);
        h.m->slots.attach(h.m, attach_send_pair, pair, 0, 0);
        float* transport[3] = {bus.data(), bus.data() + 1024, bus.data() + 2048};
        h.m->slots.attach(h.m, attach_transport, transport, 3, 1024);
        // The same seven indices go to every module, however many parameters it has. Each index
        // takes the integer 100, then the float 0.0, so the blocks below run after the float.
        for (int index = 1; index <= 7; ++index) {
            t_message msg{};
            msg.kind = message_int;
            msg.index = index;
            msg.value.i = 100;
            h.m->slots.handle_message(h.m, &msg);
            msg.kind = message_float;
            msg.value.f = 0.0f;
            h.m->slots.handle_message(h.m, &msg);
            t_message report{};
            h.m->slots.get_parameter_message(h.m, index, &report);
        }
        // Five full blocks, then one of a single sample, so both extremes of length are measured.
        for (int block = 0; block < 6; ++block)
            h.process(block == 5 ? 1 : 1024);
        if (h.m->slots.tick)
            for (int i = 0; i < 64; ++i)
                h.tick();
        // Read while the rig is still alive: it was declared before the guard and is destroyed
        // after it, so freeing the module does not count.
        EXPECT_EQ(guard.allocations(), 0);
        EXPECT_EQ(guard.deallocations(), 0);
    }
    midi_state_free(state);
}

}  // namespace
