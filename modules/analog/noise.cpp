// The "noise" module.
#include "modules/analog/noise.h"

#include "modular/audio_rand.h"
#include "modules/module_support.h"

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

// The catalogue entry.
constexpr const char* kNoiseOutlets[] = {"Output Signal"};
constexpr t_type_entry kNoiseEntry = {
    .category = "Generators",
    .name = "Noise",
    .help =
        "{{\\b Noise} \\par White noise: every sample is a new random value between -0.9 and 0.9. \\par "
        "The module has no inlet and no panel. \\par} ",
    .outlets = kNoiseOutlets,
};

const t_type_record noise_type = {
    .name = "noise",
    .create = create_noise,
    .outputs = 1,
    .arguments = kStandardArguments,
    .slots = {.tick = noise_tick, .process = noise_process, .set_sample_rate = keep_sample_rate<t_noise>},
    .shared = shared_rand,
    .keeps_silence = false,
    .entry = &kNoiseEntry,
};

t_module* create_noise(const char* spec)
{
    const t_creation_fields c = creation_read(noise_type, spec);
    if (!c.complete())
        return nullptr;
    // Without rows the state block is written empty and read past up to its
    // closing brace, so the blocks that follow it are read in their place.
    t_noise* s = module_new<t_noise>(noise_type, c.name, 0, 1);
    if (!s)
        return nullptr;
    s->sample_rate = c.rate;
    return s;
}
