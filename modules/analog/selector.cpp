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

// The panel: the chicken head, a big dot and a number word per position.
struct t_selector_panel {
    int dots[4][2];    // x, y of the big dot of each position
    int words[4][2];   // x, y of the number word of each position
};
constexpr t_selector_panel kSelectorPanels[3] = {
    {{{7, 33}, {34, 33}}, {{3, 25}, {38, 25}}},
    {{{6, 29}, {20, 25}, {35, 29}}, {{3, 21}, {20, 17}, {38, 21}}},
    {{{1, 36}, {13, 29}, {28, 29}, {40, 36}}, {{0, 29}, {11, 21}, {30, 21}, {44, 29}}},
};

template <int N>
static const char* selector_layout()
{
    static const std::string layout = [] {
        const t_selector_panel& panel = kSelectorPanels[N - 2];
        std::string text = "WIDTH 67\n";
        text += panel_line("CHICKEN_HEAD", 0, 34, 0, N - 1, 1);
        for (int k = 0; k < N; ++k)
            text += panel_line("BIG_DOT", panel.dots[k][0], panel.dots[k][1], 0, 0, 0);
        for (int k = 0; k < N; ++k)
            text += panel_line("WORD", panel.words[k][0], panel.words[k][1], 0, 0, 0, std::to_string(k + 1).c_str());
        return text + panel_line("WORD", 10, 90, 0, 0, 0, "selector");
    }();
    return layout.c_str();
}

constexpr const char* kInlets[] = {"Input Signal #1", "Input Signal #2", "Input Signal #3", "Input Signal #4"};
constexpr const char* kOutlets[] = {"Output Signal"};
constexpr t_type_control kControls2[] = {{"state", "Position", "Select between 2 entries"}};
constexpr t_type_control kControls3[] = {{"state", "Position", "Select between 3 entries"}};
constexpr t_type_control kControls4[] = {{"state", "Position", "Select between 4 entries"}};

constexpr t_type_entry kSelector2Entry = {
    .category = "Routing",
    .name = "Selector 2",
    .help = "{{\\b Selector 2} \\par This module has 2 inputs and one output. \\par The position of the "
            "panel knob chooses the input that is connected to the output.\\par} ",
    .controls = kControls2,
    .inlets = std::span<const char* const>(kInlets, 2),
    .outlets = kOutlets,
    .make_layout = selector_layout<2>,
};
constexpr t_type_entry kSelector3Entry = {
    .category = "Routing",
    .name = "Selector 3",
    .help = "{{\\b Selector 3} \\par This module has 3 inputs and one output. \\par The position of the "
            "panel knob chooses the input that is connected to the output.\\par} ",
    .controls = kControls3,
    .inlets = std::span<const char* const>(kInlets, 3),
    .outlets = kOutlets,
    .make_layout = selector_layout<3>,
};
constexpr t_type_entry kSelector4Entry = {
    .category = "Routing",
    .name = "Selector 4",
    .help = "{{\\b Selector 4} \\par This module has 4 inputs and one output. \\par The position of the "
            "panel knob chooses the input that is connected to the output.\\par} ",
    .controls = kControls4,
    .inlets = kInlets,
    .outlets = kOutlets,
    .make_layout = selector_layout<4>,
};

static constexpr t_type_record selector_record(const char* name, int n, std::span<const t_type_argument> arguments,
                                               const t_type_entry* entry = nullptr)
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
        .entry = entry,
    };
}

const t_type_record selector2_type = selector_record("selector2", 2, kArguments<2>, &kSelector2Entry);
const t_type_record selector3_type = selector_record("selector3", 3, kArguments<3>, &kSelector3Entry);
const t_type_record selector4_type = selector_record("selector4", 4, kArguments<4>, &kSelector4Entry);
// Any other count (1..kMaxModuleInputs); its modules are named "selector" and the count.
const t_type_record selector_type = selector_record("selector", 2, kArguments<2>);

t_module* create_selector(const char* text)
{
    const t_creation_fields args = creation_read(selector_type, text);
    const float rate = args.rate;
    const int count = args.whole(2);
    const char* const name = args.name;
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
