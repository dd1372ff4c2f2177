// "hold": sample and hold on a trigger or by hand.
#include "modules/analog/hold.h"

#include "modules/analog/module_support.h"

#include <istream>

// Copies the signal input to a held value when the trigger rises above a threshold or a message
// asks for it, and outputs that value on every sample. State 0 waits for a trigger, 1 samples at
// once, and 2 holds until it may be armed again.
static t_hold* as_hold(t_module* m) { return static_cast<t_hold*>(m); }

constexpr float kTriggerThreshold = 0.1f;

static inline float hold_step(t_hold* h, float t, float x)
{
    switch (h->state) {
    case 0:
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
        // Rearming needs the manual value at 0 and the trigger below 0.1, so a long pulse samples
        // once. Triggers 0.5, 0.5, 0.05, 0.5 with inputs 2, 3, 4, 5 give 2, 2, 2, 5.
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

static int hold_handle_message(t_module* m, t_message* message)
{
    t_hold* h = as_hold(m);
    const t_position p = message_position(message);
    if (p.valid && message->index == 1) {
        h->manual = p.whole;
        // Each nonzero message takes a new sample, even while holding.
        if (h->manual != 0)
            h->state = 1;
    }
    return 0;
}

static int hold_get_parameter_message(t_module* m, int index, t_message* out)
{
    if (index != 1)
        return 1;
    report_int(m, index, as_hold(m)->manual != 0 ? 1 : 0, out);
    return 0;
}

t_module* create_hold(const char* text)
{
    int block = 0;
    char name[kModuleNameSize] = "";
    // The block size is read only to reach the name.
    creation_scan(text, "%d %63s", &block, name);
    auto* h = analog_module_new<t_hold>("hold", name, 2, 1);
    if (!h)
        return nullptr;
    h->slots.tick = hold_tick;
    h->slots.process = hold_process;
    h->slots.handle_message = hold_handle_message;
    h->slots.get_parameter_message = hold_get_parameter_message;
    h->slots.write_state = write_no_state;
    h->slots.read_state = skip_state;
    h->slots.set_sample_rate = keep_sample_rate<t_hold>;
    return h;
}
