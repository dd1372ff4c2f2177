// "panpot": equal-power-like stereo placement with a modulation input.
#include "modules/analog/panpot.h"

#include <istream>
#include <ostream>
#include <string>

// Places one input between two outputs by scaling it with two ramped gains. Messages and state
// text only store an angle and a modulation depth; the sample step turns these, with the second
// input, into new gain targets whenever its countdown runs out. Single-sample and block processing
// share that step, so countdown and ramps carry on across calls.
static t_panpot* as_panpot(t_module* m) { return static_cast<t_panpot*>(m); }

// Cubic with zeros at 0, 0.5 and 1. Over the 0 to 0.25 span used for panning it runs from 0 to
// about 0.974, peaking at 1 near 0.211; the centre, 0.125, gives about 0.853.
float panpot_gain_law(float x)
{
    return 20.785267f * x * x * x - 31.177902f * x * x + 10.392633f * x;
}

// Pan position from the angle and the modulation sample m; not limited.
static inline float pan_position(const t_panpot* p, float m)
{
    const float theta = p->angle, d = p->depth;
    // The swing scales with the distance to the nearer end, so d * m within -1..1 keeps the result
    // within 0..0.25. With theta 0.75, d * m = 1 gives 0.25 and -1 gives 0.125.
    if (theta >= 0.5f)
        return (d * m * (1.0f - theta) + theta) * 0.25f;
    return theta * 0.25f * (d * m + 1.0f);
}

static inline void pan_step(t_panpot* p, float x, float m, float* left, float* right)
{
    const int c = p->countdown;
    p->countdown = c - 1;
    // This tests the count before the decrement, so targets are renewed every kPanCountdown + 1
    // samples; modulation samples in between have no effect.
    if (c <= 0) {
        p->countdown = kPanCountdown;
        const float e = pan_position(p, m);
        linear_ramp_start(p->right, panpot_gain_law(e));
        // Mirrored argument: at e = 0 the right target is 0 and the left about 0.974.
        linear_ramp_start(p->left, panpot_gain_law(0.25f - e));
    }
    linear_ramp_advance(p->left);
    linear_ramp_advance(p->right);
    *left = x * p->left.current;
    *right = x * p->right.current;
}

static void panpot_tick(t_module* m)
{
    t_panpot* p = as_panpot(m);
    pan_step(p, m->buffers[0].samples[0], m->buffers[1].samples[0], m->buffers[2].samples, m->buffers[3].samples);
}

static void panpot_process(t_module* m, int n)
{
    t_panpot* p = as_panpot(m);
    const float* x = m->buffers[0].samples;
    const float* mod = m->buffers[1].samples;
    float* left = m->buffers[2].samples;
    float* right = m->buffers[3].samples;
    for (int i = 0; i < n; ++i)
        pan_step(p, x[i], mod[i], left + i, right + i);
}

static int panpot_handle_message(t_module* m, t_message* message)
{
    t_panpot* p = as_panpot(m);
    const t_position v = message_position(message);
    if (!v.valid)
        return 0;
    if (message->index == 1)
        p->angle = v.value * 0.007874016f;
    else if (message->index == 2)
        p->depth = v.value * 0.007874016f;
    return 0;
}

static int panpot_get_parameter_message(t_module* m, int index, t_message* out)
{
    t_panpot* p = as_panpot(m);
    float v;
    if (index == 1)
        v = p->angle;
    else if (index == 2)
        v = p->depth;
    else
        return 1;
    // Undoes the 1/127 scaling of the message handler. Values read from text are stored unlimited,
    // hence the clamp.
    report_int(m, index, clamp_to_position(float_to_int(127.0f * v + 0.5f)), out);
    return 0;
}

static int panpot_write_state(t_module* m, std::ostream& out, const char* indent)
{
    t_panpot* p = as_panpot(m);
    state_write_line(out, indent, " angle        ", p->angle);
    state_write_line(out, indent, " modulation   ", p->depth);
    return 0;
}

static int panpot_read_state(t_module* m, std::istream& in)
{
    t_panpot* p = as_panpot(m);
    std::string keyword, value;
    // A keyword absent from the text leaves its setting unchanged.
    while (state_next_pair(in, keyword, value, 127)) {
        if (keyword == "angle")
            state_read_float(value, &p->angle);
        else if (keyword == "modulation")
            state_read_float(value, &p->depth);
    }
    if (m->commit && m->gui) {
        m->gui->PushParameter(m, 1);
        m->gui->PushParameter(m, 2);
    }
    return 0;
}

t_module* create_panpot(const char* text)
{
    float rate = 0.0f, angle = 0.0f, unused = 0.0f;
    int block = 0;
    char name[kModuleNameSize] = "";
    creation_scan(text, "%f %d %f %f %63s", &rate, &block, &angle, &unused, name);
    auto* p = analog_module_new<t_panpot>("panpot", name, 2, 2);
    if (!p)
        return nullptr;
    p->sample_rate = rate;
    p->left = t_linear_ramp{0.0f, 0.0f, 0.0f, 0, kPanRamp};
    p->right = t_linear_ramp{0.0f, 0.0f, 0.0f, 0, kPanRamp};
    p->angle = angle;
    p->depth = 0.0f;
    // The gains start at 0 and get their first targets only once this count has run out.
    p->countdown = kPanCountdown;
    p->slots.tick = panpot_tick;
    p->slots.process = panpot_process;
    p->slots.handle_message = panpot_handle_message;
    p->slots.get_parameter_message = panpot_get_parameter_message;
    p->slots.write_state = panpot_write_state;
    p->slots.read_state = panpot_read_state;
    p->slots.set_sample_rate = keep_sample_rate<t_panpot>;
    return p;
}
