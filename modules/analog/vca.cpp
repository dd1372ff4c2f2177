// "vca": output = input 1 x input 2.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creators, state text and set_sample_rate on the UI thread.
#include "modules/analog/vca.h"

#include "modular/denormal_guard.h"
#include "modules/module_support.h"

#include <algorithm>
#include <cmath>
#include <istream>

namespace {

void vca_tick(t_module* m)
{
    if (!m->buffers)
        return;
    *m->buffers[2].samples = *m->buffers[0].samples * *m->buffers[1].samples;
}

void vca_process(t_module* m, int n)
{
    if (!m->buffers)
        return;
    const float* a = m->buffers[0].samples;
    const float* b = m->buffers[1].samples;
    float* out = m->buffers[2].samples;
    // The offsets run through the table in order, so the block splits into
    // runs that read it contiguously and vectorise.
    float table[kDenormalGuardSize];
    const int32_t first = denormal_guard_snapshot(table);
    int32_t k = first;
    for (int i = 0; i < n;) {
        const int run = std::min(n - i, static_cast<int>(kDenormalGuardSize - k));
        const float* g = table + k;
        for (int j = 0; j < run; ++j)
            out[i + j] = a[i + j] * b[i + j] + g[j];
        i += run;
        k = 0;
    }
    denormal_guard_store_index(first - 1 + n);
}

}  // namespace

const t_type_record vca_type = {
    .name = "vca",
    .create = create_vca,
    .inputs = 2,
    .outputs = 1,
    .arguments = kStandardArguments,
    .slots = {.tick = vca_tick, .process = vca_process},
    .shared = shared_guard,
    .keeps_silence = true,
};

t_module* create_vca(const char* spec)
{
    t_rate_block_name c{44100.0f, 1024};
    scan_rate_block_name(spec, &c);
    if (!valid_rate(c.rate))
        return nullptr;
    auto* v = module_new<t_vca>(vca_type, c.name, 2, 1);
    if (!v)
        return nullptr;
    v->fs = c.rate;
    return v;
}
