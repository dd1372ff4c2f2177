// The "constant" module.
#include "modules/analog/constant.h"

#include "modules/analog/module_support.h"


namespace {

void constant_tick(t_module* m)
{
    if (m->buffers && m->buffers[0].samples)
        m->buffers[0].samples[0] = static_cast<t_constant*>(m)->value;
}

// Writes only what may have changed: everything when the first sample is no
// longer the value (someone overwrote the buffer, or it was never filled),
// only the tail when the block grew, nothing otherwise.
void constant_process(t_module* m, int n)
{
    t_constant* s = static_cast<t_constant*>(m);
    if (!m->buffers || !m->buffers[0].samples)
        return;
    float* out = m->buffers[0].samples;
    const float v = s->value;
    int from = s->filled;
    if (n > 0 && out[0] != v)
        from = 0;
    for (int i = from; i < n; ++i)
        out[i] = v;
    s->filled = n;
}

}  // namespace

t_module* create_constant(const char* spec)
{
    float rate = 0.0f;
    int block = 0;
    float value = 0.0f;
    char name[64] = "";
    if (creation_scan(spec, "%f %d %f %63s", &rate, &block, &value, name) != 4)
        return nullptr;
    t_constant* s = analog_module_new<t_constant>("constant", name, 0, 1);
    if (!s)
        return nullptr;
    s->slots.tick = constant_tick;
    s->slots.process = constant_process;
    s->sample_rate = rate;
    s->value = value;
    s->filled = 0;
    return s;
}
