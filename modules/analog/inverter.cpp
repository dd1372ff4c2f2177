// "inverter": sign flip.
#include "modules/analog/inverter.h"

#include "modules/analog/module_support.h"

// Builds a module with one input and one output that writes the negated input: the tick slot
// handles one sample, the process slot a block of n, and creation fills both slots.
static void inverter_tick(t_module* m)
{
    m->buffers[1].samples[0] = -m->buffers[0].samples[0];
}

static void inverter_process(t_module* m, int n)
{
    const float* in = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    for (int i = 0; i < n; ++i)
        out[i] = -in[i];
}

t_module* create_inverter(const char* text)
{
    t_rate_block_name c;
    scan_rate_block_name(text, &c);
    auto* v = analog_module_new<t_inverter>("inverter", c.name, 1, 1);
    if (!v)
        return nullptr;
    v->sample_rate = c.rate;
    v->slots.tick = inverter_tick;
    v->slots.process = inverter_process;
    return v;
}
