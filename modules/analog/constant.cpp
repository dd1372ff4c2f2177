// The "constant" module.
#include "modules/analog/constant.h"

#include "modules/module_support.h"

namespace {

void constant_tick(t_module* m)
{
    if (m->buffers && m->buffers[0].samples)
        m->buffers[0].samples[0] = static_cast<t_constant*>(m)->value;
}

// The output buffer; null while the wires are not bound.
inline float* output_of(const t_module* m)
{
    return m->buffers ? m->buffers[0].samples : nullptr;
}

// Writes only what may have changed: everything when the first sample is no
// longer the value (someone overwrote the buffer, or it was never filled),
// only the tail when the block grew, nothing otherwise.
inline void constant_block(t_module* m, float* out, int n)
{
    t_constant* s = static_cast<t_constant*>(m);
    if (!out)
        return;
    const float v = s->value;
    int from = s->filled;
    if (n > 0 && out[0] != v)
        from = 0;
    for (int i = from; i < n; ++i)
        out[i] = v;
    s->filled = n;
}

void constant_process(t_module* m, int n)
{
    constant_block(m, output_of(m), n);
}

// What the group pass keeps for its run between renders: the output
// buffers, read once from the tables. A table changes only when the wires
// are bound or the render schedule is built, and the schedule gives its
// blocks back (constant_group_release) before either; the records and tables
// of a run over many voices are cold at every block.
constexpr int kKeptConstants = 16;
struct t_constant_group_state {
    int ready;   // 1: `out` holds the run's buffers
    float* out[kKeptConstants];
};

// The group pass: the output buffers of a few constants first (each reached
// through two tables that a block over many voices has pushed out of the
// cache: the loads overlap), or those kept for the run, then each constant's
// block in module order.
void constant_group(t_module* const* modules, int count, int n, void* state)
{
    auto* kept = static_cast<t_constant_group_state*>(state);
    if (kept && count <= kKeptConstants) {
        if (!kept->ready) {
            for (int j = 0; j < count; ++j)
                kept->out[j] = output_of(modules[j]);
            kept->ready = 1;
        }
        for (int j = 0; j < count; ++j)
            constant_block(modules[j], kept->out[j], n);
        return;
    }
    constexpr int kAhead = 16;
    float* out[kAhead];
    for (int k = 0; k < count; k += kAhead) {
        const int c = count - k < kAhead ? count - k : kAhead;
        for (int j = 0; j < c; ++j)
            out[j] = output_of(modules[k + j]);
        for (int j = 0; j < c; ++j)
            constant_block(modules[k + j], out[j], n);
    }
}

// UI thread, while nothing renders: the pass reads the buffers from the
// tables again at its next call.
void constant_group_release(t_module* const*, int, void* state)
{
    static_cast<t_constant_group_state*>(state)->ready = 0;
}

constexpr t_type_argument kArguments[] = {
    int_argument("Number of Const", 1, 1, 10, false),
    kBlockSizeArgument,
    float_argument("Ouput Value", 1.0f, -100000.0f, 100000.0f, true),
};

}  // namespace

// The catalogue entry.
constexpr const char* kConstantOutlets[] = {"Output Signal"};
constexpr t_type_entry kConstantEntry = {
    .category = "Generators",
    .name = "Constant",
    .help =
        "{{\\b Constant} \\par The output holds a constant (DC) value, fixed when the module is built. "
        "\\par The module has no inlet and no panel. \\par For a constant you can change while playing,"
        " follow it with a {\\i Lin Gain } module. \\par} ",
    .outlets = kConstantOutlets,
};

const t_type_record constant_type = {
    .name = "constant",
    .create = create_constant,
    .outputs = 1,
    .rule = t_creation_rule::constant,
    .arguments = kArguments,
    .slots = {.tick = constant_tick, .process = constant_process},
    .shared = shared_none,
    .group = constant_group,
    .fixed_process = true,
    .group_state_bytes = sizeof(t_constant_group_state),
    .group_release = constant_group_release,
    .keeps_silence = false,
    .entry = &kConstantEntry,
};

t_module* create_constant(const char* spec)
{
    const t_creation_fields args = creation_read(constant_type, spec);
    if (!args.complete())
        return nullptr;
    const float rate = args.real(0), value = args.real(2);
    const char* const name = args.name;
    t_constant* s = module_new<t_constant>(constant_type, name, 0, 1);
    if (!s)
        return nullptr;
    s->sample_rate = rate;
    s->value = value;
    s->filled = 0;
    return s;
}
