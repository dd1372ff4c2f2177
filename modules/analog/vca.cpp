// "vca": output = input 1 x input 2.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creators, state text and set_sample_rate on the UI thread.
#include "modules/analog/vca.h"

#include "modular/denormal_guard.h"
#include "modules/module_support.h"

#include <algorithm>
#include <cmath>
#include <istream>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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
    // runs that read it contiguously. Four samples at a time are loaded before
    // they are stored, so an output wired back to an input reads what the
    // one-by-one loop reads.
    float scratch[kDenormalGuardSize];
    const float* table = denormal_guard_view(scratch);
    const int32_t first = (denormal_guard_load_index() + 1) & kDenormalGuardMask;
    int32_t k = first;
    for (int i = 0; i < n;) {
        const int run = std::min(n - i, static_cast<int>(kDenormalGuardSize - k));
        const float* g = table + k;
        const float* x = a + i;
        const float* y = b + i;
        float* o = out + i;
        int j = 0;
#if defined(__SSE2__)
        for (; j + 4 <= run; j += 4)
            _mm_storeu_ps(o + j, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(x + j), _mm_loadu_ps(y + j)), _mm_loadu_ps(g + j)));
#endif
        for (; j < run; ++j)
            o[j] = x[j] * y[j] + g[j];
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
