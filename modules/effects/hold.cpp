// "hold": sample and hold on a trigger or by hand.
#include "modules/effects/hold.h"

#include "modules/module_support.h"

#include <istream>

// Copies one sample of the signal input into held when the trigger input exceeds 0.1 or the button
// is set, and outputs held on every sample. Tick and process both go through hold_step and so
// share its state: 0 waits for a trigger, 1 samples at the next step, 2 holds. The button's setter
// only writes manual and state, leaving the sampling to the next audio step.
static t_hold* as_hold(t_module* m) { return static_cast<t_hold*>(m); }

constexpr float kTriggerThreshold = 0.1f;

static inline float hold_step(t_hold* h, float t, float x)
{
    switch (h->state) {
    case 0:
        // State 2 stops a trigger that stays high from sampling again. Triggers of 0, 1, 1, 0, 1
        // sample at the second and fifth steps.
        if (t > kTriggerThreshold) {
            h->held = x;
            h->state = 2;
        }
        break;
    case 1:
        h->held = x;
        h->state = 2;
        break;
    default:
        // Both comparisons are strict, so a trigger of exactly 0.1 neither samples nor rearms.
        if (h->manual == 0 && t < kTriggerThreshold)
            h->state = 0;
        break;
    }
    return h->held;
}

static void hold_tick(t_module* m)
{
    m->buffers[2].samples[0] = hold_step(as_hold(m), m->buffers[0].samples[0], m->buffers[1].samples[0]);
}

static void hold_process(t_module* m, int n)
{
    t_hold* h = as_hold(m);
    const float* t = m->buffers[0].samples;
    const float* x = m->buffers[1].samples;
    float* out = m->buffers[2].samples;
    for (int i = 0; i < n; ++i)
        out[i] = hold_step(h, t[i], x[i]);
}

// The hold button: a non-zero position samples at the next sample and keeps
// holding whatever the trigger does.
static void apply_hold(t_module* m, const t_position& p)
{
    t_hold* h = as_hold(m);
    h->manual = p.whole;
    // Position 0 leaves state alone: a held value stays until the trigger falls below the
    // threshold, and a sample still pending in state 1 is still taken.
    if (h->manual != 0)
        h->state = 1;
}

static int report_hold(t_module* m)
{
    // Any non-zero position reads back as 1.
    return as_hold(m)->manual != 0 ? 1 : 0;
}

static constexpr t_type_argument kArguments[] = {kBlockSizeArgument};
static constexpr t_param_row kRows[] = {{1, "hold", apply_hold, report_hold, nullptr, nullptr, row_quiet}};

// The machine writes the synth's block size in place of the first argument.
// The catalogue entry.
constexpr t_type_control kHoldControls[] = {
    {"hold", "Hold", "Manually sample the input signal"},
};
constexpr const char* kHoldInlets[] = {"Input Trig Signal", "Input Signal"};
constexpr const char* kHoldOutlets[] = {"Output Signal"};
constexpr t_type_entry kHoldEntry = {
    .category = "Effects",
    .name = "Sample & Hold",
    .help =
        "{{\\b Sample and Hold} \\par Samples inlet 2 at every low-to-high transition of inlet 1 and "
        "holds the value on the outlet. \\par The hold button samples by hand.\\par} ",
    .controls = kHoldControls,
    .inlets = kHoldInlets,
    .outlets = kHoldOutlets,
    .layout =
        "WIDTH 58\n"
        "REC_ROUNDED_BUTTON   2, 54, 0, 1, 1\n"
        "WORD                 11, 77, 0, 1, 0, hold\n",
};

const t_type_record hold_type = {
    .name = "hold",
    .create = create_hold,
    .inputs = 2,
    .outputs = 1,
    .rule = t_creation_rule::skip_one,
    .arguments = kArguments,
    .slots = {.tick = hold_tick, .process = hold_process, .set_sample_rate = keep_sample_rate<t_hold>},
    .shared = shared_undeclared,
    .rows = kRows,
    .keeps_silence = false,
    .entry = &kHoldEntry,
};

t_module* create_hold(const char* text)
{
    // The 2 and 1 must agree with the record's inputs and outputs.
    return module_new<t_hold>(hold_type, creation_read(hold_type, text).name, 2, 1);
}
