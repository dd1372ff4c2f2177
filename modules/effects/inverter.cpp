// "inverter": sign flip.
#include "modules/effects/inverter.h"

#include "modules/module_support.h"

// Negates a signal, one sample through the tick slot or a block through the process slot; both
// read buffer 0 and write buffer 1 and keep nothing between samples, so the two calls can be
// mixed.
static void inverter_tick(t_module* m)
{
    m->buffers[1].samples[0] = -m->buffers[0].samples[0];
}

static void inverter_process(t_module* m, int n)
{
    const float* in = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    // Each output depends only on the input at the same index, so the result also holds when both
    // pointers name the same buffer; an n of 0 writes nothing.
    for (int i = 0; i < n; ++i)
        out[i] = -in[i];
}

// The catalogue entry.
constexpr const char* kInverterInlets[] = {"Input Signal"};
constexpr const char* kInverterOutlets[] = {"Output Signal"};
constexpr t_type_entry kInverterEntry = {
    .category = "Effects",
    .name = "Inverter",
    .help =
        "{{\\b Inverter} \\par The outlet is the inlet multiplied by -1. \\par There is no front "
        "panel.\\par} ",
    .inlets = kInverterInlets,
    .outlets = kInverterOutlets,
};

const t_type_record inverter_type = {
    .name = "inverter",
    .create = create_inverter,
    .inputs = 1,
    .outputs = 1,
    .rule = t_creation_rule::skip_one,
    .arguments = kStandardArguments,
    .slots = {.tick = inverter_tick, .process = inverter_process},
    .shared = shared_undeclared,
    .keeps_silence = true,
    .entry = &kInverterEntry,
};

t_module* create_inverter(const char* text)
{
    // The text is read before the record is made because module_new takes the instance name from
    // it.
    const t_creation_fields c = creation_read(inverter_type, text);
    auto* v = module_new<t_inverter>(inverter_type, c.name, 1, 1);
    if (!v)
        return nullptr;
    v->sample_rate = c.real(0);   // the block size, in the rate's place
    return v;
}
