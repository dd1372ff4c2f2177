// "vca": output = input 1 x input 2.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creators, state text and set_sample_rate on the UI thread.
#include "modules/analog/vca.h"

#include "modular/denormal_guard.h"
#include "modular/lane_isa.h"
#include "modules/analog/lane_kernels.h"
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

// One vca's block: out = input 1 x input 2 + the guard offsets from entry
// `first` on, `table` being the table twice in a row (denormal_guard_run_view),
// with `product`, one of the guarded_product kernels that lane_isa() allows.
[[gnu::always_inline]] inline void vca_block(t_module* m, int n, const float* table, int32_t first,
                                             void (*product)(const float*, const float*, const float*, float*, int))
{
    const float* a = m->buffers[0].samples;
    const float* b = m->buffers[1].samples;
    float* out = m->buffers[2].samples;
    // The offsets run through the table in order: a run of up to a table's
    // length reads the doubled table contiguously, so a block of 64 or 128
    // is one run.
    int32_t k = first;
    for (int i = 0; i < n;) {
        const int run = std::min(n - i, kDenormalGuardSize);
        product(a + i, b + i, table + k, out + i, run);
        i += run;
        k = (k + run) & kDenormalGuardMask;
    }
}

void vca_process(t_module* m, int n)
{
    if (!m->buffers)
        return;
    float scratch[kDenormalGuardRunViewSize];
    const float* table = denormal_guard_run_view(scratch);
    const int32_t first = (denormal_guard_load_index() + 1) & kDenormalGuardMask;
    vca_block(m, n, table, first, guarded_product_baseline);
    denormal_guard_store_index(first - 1 + n);
}

// What the group pass keeps for its run between renders: the bound modules'
// buffers in module order, read once from their tables. A table changes only
// when the wires are bound or the render schedule is built, and the schedule
// gives its blocks back (vca_group_release) before either; the records and
// tables of a run over many voices are cold at every block, so reading them
// each time cost more than the products.
struct t_vca_group_state {
    int ready;     // 1: `blocks` and `bound` hold the run's buffers
    int bound;     // modules of the run with a table
    t_guarded_blocks blocks;
};

// The group pass: each vca's block in module order, so that the guard
// offsets follow one another as in list order; sixteen or eight samples at
// a time where the processor has AVX-512 or AVX2. The bound modules' blocks
// go to the kernel up to kGuardedBlocks at a time, each with the first entry
// vca_process would take.
void vca_group(t_module* const* modules, int count, int n, void* state)
{
    static_assert(kGuardedBlockRun == kDenormalGuardSize);
    float scratch[kDenormalGuardRunViewSize];
    const float* table = denormal_guard_run_view(scratch);
    const t_lane_isa isa = lane_isa();
    const auto products = isa == t_lane_isa::avx512 ? guarded_products_avx512
                          : isa == t_lane_isa::avx2 ? guarded_products_avx2
                                                    : guarded_products_baseline;
    int32_t index = denormal_guard_load_index();
    auto* kept = static_cast<t_vca_group_state*>(state);
    if (kept && count <= kGuardedBlocks) {
        if (!kept->ready) {
            int bound = 0;
            for (int k = 0; k < count; ++k) {
                const t_slot_buffer* buffers = modules[k]->buffers;
                if (!buffers)
                    continue;
                kept->blocks.a[bound] = buffers[0].samples;
                kept->blocks.b[bound] = buffers[1].samples;
                kept->blocks.out[bound] = buffers[2].samples;
                ++bound;
            }
            kept->bound = bound;
            kept->ready = 1;
        }
        const int bound = kept->bound;
        for (int k = 0; k < bound; ++k) {
            const int32_t first = (index + 1) & kDenormalGuardMask;
            kept->blocks.first[k] = first;
            index = first - 1 + n;
        }
        if (bound > 0)
            products(kept->blocks, bound, table, n);
        denormal_guard_store_index(index);
        return;
    }
    t_guarded_blocks blocks;
    int held = 0;
    for (int k = 0; k < count; ++k) {
        const t_slot_buffer* buffers = modules[k]->buffers;
        if (!buffers)
            continue;
        const int32_t first = (index + 1) & kDenormalGuardMask;
        blocks.a[held] = buffers[0].samples;
        blocks.b[held] = buffers[1].samples;
        blocks.out[held] = buffers[2].samples;
        blocks.first[held] = first;
        index = first - 1 + n;
        if (++held == kGuardedBlocks) {
            products(blocks, held, table, n);
            held = 0;
        }
    }
    if (held > 0)
        products(blocks, held, table, n);
    denormal_guard_store_index(index);
}

// UI thread, while nothing renders: the pass reads the buffers from the
// tables again at its next call.
void vca_group_release(t_module* const*, int, void* state)
{
    static_cast<t_vca_group_state*>(state)->ready = 0;
}

}  // namespace

// The catalogue entry.
constexpr const char* kVcaInlets[] = {"Input Signal #1", "Input Signal #2"};
constexpr const char* kVcaOutlets[] = {"Output Signal"};
constexpr t_type_entry kVcaEntry = {
    .category = "Envelopes",
    .name = "Vca",
    .help =
        "{{\\b Vca}  \\par The output is the product of the two inputs, so their order does not \\par "
        "matter and a zero on either input gives silence. \\par This module has no control on the "
        "front panel. \\par} ",
    .inlets = kVcaInlets,
    .outlets = kVcaOutlets,
};

const t_type_record vca_type = {
    .name = "vca",
    .create = create_vca,
    .inputs = 2,
    .outputs = 1,
    .arguments = kStandardArguments,
    .slots = {.tick = vca_tick, .process = vca_process},
    .shared = shared_guard,
    .group = vca_group,
    .fixed_process = true,
    .fills_outputs = true,
    .group_state_bytes = sizeof(t_vca_group_state),
    .group_release = vca_group_release,
    .keeps_silence = true,
    .entry = &kVcaEntry,
};

t_module* create_vca(const char* spec)
{
    const t_creation_fields c = creation_read(vca_type, spec);
    if (!valid_rate(c.real(kRateField, 44100.0f)))
        return nullptr;
    auto* v = module_new<t_vca>(vca_type, c.name, 2, 1);
    if (!v)
        return nullptr;
    v->fs = c.real(kRateField, 44100.0f);
    return v;
}
