// "vca": output = input 1 x input 2.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creators, state text and set_sample_rate on the UI thread.
#include "modules/analog/vca.h"

#include "modular/denormal_guard.h"
#include "modules/analog/analog_module.h"
#include "modules/analog/module_text.h"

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

int vca_handle_message(t_module*, t_message* message)
{
    float ignored;
    analog_message_position(message, &ignored);   // releases an owned text
    return 0;
}

int vca_write_state(t_module*, std::ostream&, const char*) { return 0; }

int vca_read_state(t_module*, std::istream& in)
{
    module_skip_state_block(in);
    return 0;
}

int vca_get_parameter_message(t_module*, int, t_message*) { return 1; }

}  // namespace

t_module* create_vca(const char* spec)
{
    float fs = 44100.0f;
    int block = 1024;
    char name[64] = "";
    module_scan(spec, "%f %d %63s", &fs, &block, name);
    if (!std::isfinite(fs) || !(fs > 0.0f))
        return nullptr;
    auto* v = analog_module_new<t_vca>(2, 1);
    if (!v)
        return nullptr;
    if (!analog_set_names(v, "vca", name)) {
        analog_module_free(v);
        return nullptr;
    }
    v->slots.tick = vca_tick;
    v->slots.process = vca_process;
    v->slots.handle_message = vca_handle_message;
    v->slots.write_state = vca_write_state;
    v->slots.read_state = vca_read_state;
    v->slots.get_parameter_message = vca_get_parameter_message;
    v->fs = fs;
    return v;
}
