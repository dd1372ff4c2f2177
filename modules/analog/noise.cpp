// The "noise" module.
#include "modules/analog/noise.h"

#include "modular/audio_rand.h"
#include "modules/analog/module_support.h"

#include <cstdlib>
#include <istream>
#include <string>

namespace {

inline float noise_sample()
{
    return static_cast<float>(audio_rand()) * -8.381903e-10f + 0.9f;
}

void noise_tick(t_module* m)
{
    if (m->buffers && m->buffers[0].samples)
        m->buffers[0].samples[0] = noise_sample();
}

void noise_process(t_module* m, int n)
{
    if (!m->buffers || !m->buffers[0].samples)
        return;
    float* out = m->buffers[0].samples;
    for (int i = 0; i < n; ++i)
        out[i] = noise_sample();
}

}  // namespace

t_module* create_noise(const char* spec)
{
    t_rate_block_name c;
    if (scan_rate_block_name(spec, &c) != 3)
        return nullptr;
    t_noise* s = analog_module_new<t_noise>("noise", c.name, 0, 1);
    if (!s)
        return nullptr;
    s->slots.tick = noise_tick;
    s->slots.process = noise_process;
    // The block is written empty; its closing brace is still consumed, so
    // the blocks that follow it are read in their place.
    install_parameterless_slots(s);
    s->slots.set_sample_rate = keep_sample_rate<t_noise>;
    s->sample_rate = c.rate;
    return s;
}
