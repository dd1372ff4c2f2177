// "selector": one of n inputs to the output.
#include "modules/analog/selector.h"

#include "modules/module_support.h"

#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

static t_selector* as_selector(t_module* m) { return static_cast<t_selector*>(m); }

static int limit_input(const t_selector* s, int v)
{
    return v < 0 ? 0 : v > s->count - 1 ? s->count - 1 : v;
}

static void selector_tick(t_module* m)
{
    t_selector* s = as_selector(m);
    m->buffers[s->count].samples[0] = m->buffers[s->selected].samples[0];
}

static void selector_process(t_module* m, int n)
{
    t_selector* s = as_selector(m);
    const float* in = m->buffers[s->selected].samples;
    float* out = m->buffers[s->count].samples;
    if (in != out && n > 0)
        memmove(out, in, static_cast<size_t>(n) * sizeof(float));
}

static void apply_selected(t_module* m, const t_position& p)
{
    t_selector* s = as_selector(m);
    s->selected = limit_input(s, p.whole);
}

static int report_selected(t_module* m)
{
    return clamp_to_position(as_selector(m)->selected);
}

static void read_selected(t_module* m, const std::string& value)
{
    t_selector* s = as_selector(m);
    s->selected = limit_input(s, state_atoi(value));
}

static constexpr t_param_row kRows[] = {
    {1, "state", apply_selected, report_selected, write_int<&t_selector::selected>, read_selected},
};

template <int N>
static constexpr t_type_argument kArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                                 int_argument("Num Positon", N, 2, 4, false)};

static constexpr t_type_record selector_record(const char* name, int n, std::span<const t_type_argument> arguments)
{
    return {
        .name = name,
        .type_name = name,
        .create = create_selector,
        .inputs = n,
        .outputs = 1,
        .arguments = arguments,
        .slots = {.tick = selector_tick, .process = selector_process,
                  .set_sample_rate = keep_sample_rate<t_selector>},
        .shared = shared_undeclared,
        .rows = kRows,
        .state = {.width = 11, .words = t_state_words::next_pairs, .max_word = 127},
        .keeps_silence = true,
    };
}

const t_type_record selector2_type = selector_record("selector2", 2, kArguments<2>);
const t_type_record selector3_type = selector_record("selector3", 3, kArguments<3>);
const t_type_record selector4_type = selector_record("selector4", 4, kArguments<4>);
// Any other count (1..kMaxModuleInputs); its modules are named "selector" and the count.
const t_type_record selector_type = selector_record("selector", 2, kArguments<2>);

t_module* create_selector(const char* text)
{
    float rate = 0.0f;
    int block = 0, count = 0;
    char name[kModuleNameSize] = "";
    creation_scan(text, "%f %d %d %63s", &rate, &block, &count, name);
    if (count < 1 || count > kMaxModuleInputs)
        return nullptr;
    char type_name[32];
    snprintf(type_name, sizeof type_name, "selector%d", count);
    const t_type_record& record = count == 2   ? selector2_type
                                  : count == 3 ? selector3_type
                                  : count == 4 ? selector4_type
                                               : selector_type;
    auto* s = module_new<t_selector>(record, name, count, 1, type_name);
    if (!s)
        return nullptr;
    s->sample_rate = rate;
    s->count = count;
    return s;
}
