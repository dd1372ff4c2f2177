// "test_smoother", a module type that exists only in this file pair: its
// record, its catalogue entry and its registration are all the system needs.
// A test binary that links this file can call it from MOM text, and the
// catalogue driver lists it under the entry's category.
#include "tests/modules/test_only_type.h"

#include "modules/module_support.h"
#include "modules/module_types.h"

#include <algorithm>

namespace {

// Smooths one input into one output with a single remembered value, y. The tick and process slots
// both run the same step on that value, so single samples and blocks can be mixed without a jump,
// and reset returns it to zero. A parameter row sets and reports the step's amount, while the type
// record gathers slots, arguments and rows for registration and creation.
t_test_smoother* smoother(t_module* m)
{
    return static_cast<t_test_smoother*>(m);
}

// Moves y by the fraction amount of its distance to x: from rest with amount 0.5, a constant 1
// gives 0.5, then 0.75. An amount of 0 freezes y and 1 copies the input; within 0 to 1 it can't
// overshoot.
inline float smoother_step(t_test_smoother* s, float x)
{
    s->y = s->y + s->amount * (x - s->y);
    return s->y;
}

void smoother_tick(t_module* m)
{
    m->buffers[1].samples[0] = smoother_step(smoother(m), m->buffers[0].samples[0]);
}

// Buffer 0 is the one input and buffer 1 the output that follows it.
void smoother_process(t_module* m, int n)
{
    for (int i = 0; i < n; ++i)
        m->buffers[1].samples[i] = smoother_step(smoother(m), m->buffers[0].samples[i]);
}

void smoother_reset(t_module* m)
{
    smoother(m)->y = 0.0f;
}

void apply_amount(t_module* m, const t_position& p)
{
    // Clamped before scaling, so a position of 200 gives 1 and the step stays stable.
    smoother(m)->amount = std::clamp(p.value, 0.0f, 127.0f) / 127.0f;
}

int report_amount(t_module* m)
{
    // The cast truncates, so 0.5 is added to round: amount 0.5 gives 63.5 + 0.5 = 64.
    return static_cast<int>(smoother(m)->amount * 127.0f + 0.5f);
}

// The order matters: creation fetches the amount by its index here, 2.
constexpr t_type_argument kArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                          float_argument("Amount", 0.5f, 0.0f, 1.0f, true)};
constexpr t_type_control kControls[] = {{"amount", "Amount", "How far the output moves each sample"}};
constexpr const char* kInlets[] = {"Input Signal"};
constexpr const char* kOutlets[] = {"Output Signal"};
constexpr t_type_entry kEntry = {
    .category = "Filters",
    .name = "Test Smoother",
    .help = "{{\\b Test Smoother} \\par A one-pole smoother that exists only in the tests. \\par} ",
    .controls = kControls,
    .inlets = kInlets,
    .outlets = kOutlets,
    .layout = "WIDTH 40\nSMALL_BLACK_KNOB 8, 20, 0, 127, 1\n",
};

// Write and read are bound to the 0 to 1 field itself, not to the 0 to 127 position.
constexpr t_param_row kRows[] = {
    {1, "amount", apply_amount, report_amount, write_float<&t_test_smoother::amount>,
     read_float<&t_test_smoother::amount>},
};

}  // namespace

const t_type_record test_smoother_type = {
    .name = "test_smoother",
    .create = create_test_smoother,
    .inputs = 1,
    .outputs = 1,
    .arguments = kArguments,
    .slots = {.tick = smoother_tick, .process = smoother_process, .reset = smoother_reset},
    .shared = shared_none,
    .rows = kRows,
    .state = {.width = 10},
    .keeps_silence = true,
    .entry = &kEntry,
};

namespace {

// Its constructor runs at program start, after the record defined above it.
const t_type_registration registration(test_smoother_type);

}  // namespace

t_module* create_test_smoother(const char* text)
{
    const t_creation_fields args = creation_read(test_smoother_type, text);
    if (!args.complete())
        return nullptr;
    // Read only once the fields are known to be complete.
    const float rate = args.rate, amount = args.real(2);
    const char* const name = args.name;
    auto* s = module_new<t_test_smoother>(test_smoother_type, name, 1, 1);
    if (!s)
        return nullptr;
    s->sample_rate = rate;
    // Already a fraction, so it skips apply_amount, which would divide it by 127.
    s->amount = amount;
    return s;
}

