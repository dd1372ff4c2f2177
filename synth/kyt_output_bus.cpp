// Output-bus interface defaults and the engine's access to the bus.
#include "synth/kyt_output_bus.h"

#include "modular/indirection_tables.h"

// Gives the engine its access to the document's bus. An outside id is tested against the range the
// bus owns, reduced to an index into the bus's own tables, and then used to send a position
// message or read a parameter value. The render hooks here do nothing, so an implementation
// overrides just those it needs.
void KytOutputBus::BeginRender(t_midi_state*, void*) {}
void KytOutputBus::BeginBlock(int) {}
void KytOutputBus::EndBlock(int) {}

bool bus_owns_module_id(const KytOutputBus* bus, int id)
{
    // In 64 bits, so a large module count cannot wrap the upper bound.
    return bus && id > kOutputBusIdBase - 1 &&
           static_cast<int64_t>(id) < static_cast<int64_t>(kOutputBusIdBase) + bus->module_count;
}

// The bus-internal index of an id; -1 (no module) for ids below the base.
static int bus_index(int id)
{
    // Subtracting in 64 bits keeps a very negative id from overflowing.
    const int64_t index = static_cast<int64_t>(id) - kOutputBusIdBase;
    return index < 0 ? -1 : static_cast<int>(index);
}

static void send(KytOutputBus* bus, int id, int parameter, int kind, t_message_word value)
{
    // The message is dropped silently here, so the caller gets no sign that it went nowhere.
    if (!bus || !bus->tables || bus_index(id) < 0)
        return;
    t_message message{};
    message.kind = kind;
    message.index = parameter;
    message.module = bus_index(id);
    message.value = value;
    indirection_tables_send_message(bus->tables, &message);
}

void bus_send_position(KytOutputBus* bus, int id, int parameter, int position)
{
    t_message_word value{};
    value.i = position;
    send(bus, id, parameter, message_int, value);
}

void bus_send_position_float(KytOutputBus* bus, int id, int parameter, float position)
{
    t_message_word value{};
    value.f = position;
    send(bus, id, parameter, message_float, value);
}

float bus_get_parameter_value(KytOutputBus* bus, int id, int parameter)
{
    if (!bus)
        return 0.0f;
    return module_parameter_value(indirection_tables_get_module(bus->tables, bus_index(id)), parameter);
}

void bus_get_transport_buffers(const KytOutputBus* bus, void** buffers, intptr_t* a, intptr_t* b)
{
    // Tested once so that the three results agree. Each out pointer may be null, and without a
    // transport the others are still written, never left as they were.
    const bool present = bus && bus->transport_present;
    if (buffers)
        *buffers = present ? bus->transport_buffers : nullptr;
    if (a)
        *a = present ? bus->transport_a : 0;
    if (b)
        *b = present ? bus->transport_b : 0;
}
