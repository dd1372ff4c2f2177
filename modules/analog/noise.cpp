// The "noise" module.
#include "modules/analog/noise.h"

#include "modular/audio_rand.h"
#include "modules/analog/analog_text.h"

#include <cstdlib>
#include <cstring>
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

int noise_handle_message(t_module*, t_message* message)
{
    analog_text::release_text(message);
    return 0;
}

int noise_get_parameter_message(t_module*, int, t_message*)
{
    return 1;
}

int noise_write_state(t_module*, std::ostream&, const char*)
{
    return 0;
}

// The block is written empty; its closing brace is still consumed, so the
// blocks that follow it are read in their place.
int noise_read_state(t_module*, std::istream& in)
{
    std::string key, value;
    while (analog_text::next_pair(in, key, value)) {
    }
    return 0;
}

void noise_set_sample_rate(t_module* m, int rate)
{
    static_cast<t_noise*>(m)->sample_rate = static_cast<float>(rate);
}

}  // namespace

t_module* create_noise(const char* spec)
{
    float rate = 0.0f;
    int block = 0;
    char name[64] = "";
    if (analog_text::scan(spec, "%f %d %63s", &rate, &block, name) != 3)
        return nullptr;
    t_noise* s = module_alloc<t_noise>();
    if (!s)
        return nullptr;
    module_init(s, 0, 1);
    s->name = strdup(name);
    s->type_name = strdup("noise");
    s->slots.tick = noise_tick;
    s->slots.process = noise_process;
    s->slots.handle_message = noise_handle_message;
    s->slots.get_parameter_message = noise_get_parameter_message;
    s->slots.write_state = noise_write_state;
    s->slots.read_state = noise_read_state;
    s->slots.set_sample_rate = noise_set_sample_rate;
    s->sample_rate = rate;
    return s;
}
