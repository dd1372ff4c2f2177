// "plus": the sum of n inputs.
#include "modules/analog/plus.h"

#include "modular/denormal_guard.h"
#include "modules/analog/module_support.h"

#include <algorithm>
#include <istream>

static void plus_tick(t_module* m)
{
    float s = 0.0f;
    for (int k = 0; k < m->n_inputs; ++k)
        s += m->buffers[k].samples[0];
    m->buffers[m->n_inputs].samples[0] = s;
}

// Input 1 plus a denormal guard offset, then inputs 2..n in order. Summed
// one input at a time into a local run of samples (so the additions
// vectorise) and copied out at the end of each run, so an output wired back
// to one of the inputs still reads the old block.
static void plus_process(t_module* m, int n)
{
    constexpr int kRun = 256;
    const int inputs = m->n_inputs;
    const t_slot_buffer* in = m->buffers;
    float* out = m->buffers[inputs].samples;
    int32_t guard = denormal_guard_load_index();
    float sum[kRun];
    for (int start = 0; start < n; start += kRun) {
        const int count = n - start < kRun ? n - start : kRun;
        const float* first = in[0].samples + start;
        for (int i = 0; i < count; ++i)
            sum[i] = first[i] + denormal_guard_step(guard);
        for (int k = 1; k < inputs; ++k) {
            const float* x = in[k].samples + start;
            for (int i = 0; i < count; ++i)
                sum[i] += x[i];
        }
        std::copy(sum, sum + count, out + start);
    }
    denormal_guard_store_index(guard);
}

t_module* create_plus(const char* text)
{
    float rate = 0.0f;
    int block = 0, count = 0;
    char name[kModuleNameSize] = "";
    creation_scan(text, "%f %d %d %63s", &rate, &block, &count, name);
    if (count < 1 || count > kMaxModuleInputs)
        return nullptr;
    auto* p = analog_module_new<t_plus>("plus", name, count, 1);
    if (!p)
        return nullptr;
    p->sample_rate = rate;
    p->slots.tick = plus_tick;
    p->slots.process = plus_process;
    install_parameterless_slots(p);
    return p;
}
