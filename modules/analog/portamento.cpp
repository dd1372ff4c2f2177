// "portamento": one-pole glide with constant or jump-dependent time.
#include "modules/analog/portamento.h"

#include "modules/analog/module_support.h"

#include <climits>
#include <cmath>
#include <istream>
#include <ostream>
#include <string>

static t_portamento* as_portamento(t_module* m) { return static_cast<t_portamento*>(m); }

constexpr float kTwoPi = 6.2831855f;
constexpr float kGateOn = 0.1f;

// a = min(2 pi / (T fs), 1), b = a - 1. A time that gives no positive
// coefficient (zero, negative or not a number) means no glide.
static void set_coefficients(t_portamento* p, float t)
{
    float a = kTwoPi / (t * p->sample_rate);
    if (!(a > 0.0f) || a > 1.0f)
        a = 1.0f;
    p->a = a;
    p->b = a - 1.0f;
}

// The coefficients for the current mode: constant time, or time grown by the
// square root of the last jump.
static void update_coefficients(t_portamento* p)
{
    set_coefficients(p, p->prop_cst ? p->time : p->time * std::sqrt(p->jump));
}

static inline void count_legato(int& counter, float l)
{
    if (l >= kGateOn)
        counter = 0;
    else if (counter < INT_MAX)
        ++counter;
}

// Per-sample step: legato and prop_cst do not act here.
static void portamento_tick(t_module* m)
{
    t_portamento* p = as_portamento(m);
    const float g = m->buffers[0].samples[0];
    const float x = m->buffers[1].samples[0];
    float* out = m->buffers[3].samples;
    if (p->on_off.value == 0 && g < kGateOn)
        out[0] = x;
    else
        out[0] = p->a * x - p->b * out[0];
}

// Constant time. Always selects the legato and on_off branch once per block.
static void process_constant(t_portamento* p, const float* x, const float* g, const float* l, float* out, int n)
{
    const float a = p->a, b = p->b;
    float y = p->y;
    int counter = p->legato_counter;
    const bool always = p->on_off.value != 0;
    if (p->legato && always) {
        for (int i = 0; i < n; ++i) {
            count_legato(counter, l[i]);
            y = counter >= kPortamentoLegatoReleaseAlways ? x[i] : a * x[i] - b * y;
            out[i] = y;
        }
    } else if (p->legato) {
        for (int i = 0; i < n; ++i) {
            y = (g[i] < kGateOn || counter >= kPortamentoLegatoRelease) ? x[i] : a * x[i] - b * y;
            count_legato(counter, l[i]);
            out[i] = y;
        }
    } else if (always) {
        for (int i = 0; i < n; ++i) {
            y = a * x[i] - b * y;
            out[i] = y;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            y = g[i] < kGateOn ? x[i] : a * x[i] - b * y;
            out[i] = y;
        }
    }
    p->y = y;
    p->legato_counter = counter;
}

// Time proportional to sqrt(jump): a jump of more than 1e-4 recomputes the
// coefficients before the sample is filtered.
static inline void follow_jump(t_portamento* p, float previous, float x)
{
    const float d = std::fabs(previous - x);
    if (d > 1e-4f) {
        p->jump = d;
        update_coefficients(p);
    }
}

static void process_proportional(t_portamento* p, const float* x, const float* g, const float* l, float* out, int n)
{
    float y = p->y;
    float previous = p->previous_input;
    int counter = p->legato_counter;
    const bool always = p->on_off.value != 0;
    for (int i = 0; i < n; ++i) {
        const float xi = x[i];
        if (p->legato && always) {
            follow_jump(p, previous, xi);
            y = counter >= kPortamentoLegatoRelease ? xi : xi * p->a - p->b * y;
            count_legato(counter, l[i]);
        } else if (p->legato) {
            if (g[i] < kGateOn) {
                y = xi;
            } else {
                follow_jump(p, previous, xi);
                y = counter >= kPortamentoLegatoRelease ? xi : p->a * xi - p->b * y;
            }
            count_legato(counter, l[i]);
        } else if (always) {
            follow_jump(p, previous, xi);
            y = p->a * xi - p->b * y;
        } else if (g[i] < kGateOn) {
            y = xi;
        } else {
            follow_jump(p, previous, xi);
            y = p->a * xi - p->b * y;
        }
        out[i] = y;
        previous = xi;
    }
    p->y = y;
    p->legato_counter = counter;
}

static void portamento_process(t_module* m, int n)
{
    t_portamento* p = as_portamento(m);
    const float* g = m->buffers[0].samples;
    const float* x = m->buffers[1].samples;
    const float* l = m->buffers[2].samples;
    float* out = m->buffers[3].samples;
    if (n <= 0)
        return;
    if (p->prop_cst)
        process_constant(p, x, g, l, out, n);
    else
        process_proportional(p, x, g, l, out, n);
    p->previous_input = x[n - 1];
}

static int portamento_handle_message(t_module* m, t_message* message)
{
    t_portamento* p = as_portamento(m);
    const t_position v = message_position(message);
    if (!v.valid)
        return 0;
    switch (message->index) {
    case 1:
        if (message->kind == message_int)
            p->on_off.SetPosition(message->value.i);
        else
            p->on_off.SetPositionFloat(message->value.f);
        break;
    case 2:
        p->time = static_cast<float>(std::exp(static_cast<double>(v.value) * 0.08) * 0.001);
        update_coefficients(p);
        break;
    case 3:
        if (static_cast<float>(p->prop_cst) != v.value) {
            p->prop_cst = v.value != 0.0f;
            p->jump = 1.0f;
            set_coefficients(p, p->time);
        }
        break;
    case 4:
        p->legato = v.value != 0.0f;
        p->legato_counter = 0;
        break;
    default:
        break;
    }
    return 0;
}

static int portamento_get_parameter_message(t_module* m, int index, t_message* out)
{
    t_portamento* p = as_portamento(m);
    int v;
    switch (index) {
    case 1: v = p->on_off.LinearDriver::GetPosition(); break;
    case 2: v = double_to_int(std::log(1000.0 * p->time) * 12.5 + 0.5); break;
    case 3: v = p->prop_cst != 0; break;
    case 4: v = p->legato; break;
    default: return 1;
    }
    report_int(m, index, clamp_to_position(v), out);
    return 0;
}

static int portamento_write_state(t_module* m, std::ostream& out, const char* indent)
{
    t_portamento* p = as_portamento(m);
    state_write_line(out, indent, " time       ", p->time);
    state_write_line(out, indent, " on_off     ", p->on_off.GetValueText());
    state_write_line(out, indent, " prop_cst   ", p->prop_cst);
    state_write_line(out, indent, " legato     ", p->legato);
    return 0;
}

static int portamento_read_state(t_module* m, std::istream& in)
{
    t_portamento* p = as_portamento(m);
    std::string keyword, value;
    int pairs = 0;
    while (state_next_pair(in, keyword, value)) {
        ++pairs;
        if (keyword == "time")
            state_read_float(value, &p->time);
        else if (keyword == "on_off")
            p->on_off.SetValueText(value);
        else if (keyword == "prop_cst")
            p->prop_cst = state_atoi(value);
        else if (keyword == "legato")
            p->legato = state_atoi(value) != 0;
    }
    // Older blocks held only time and on_off.
    if (pairs < 4) {
        p->prop_cst = 1;
        p->legato = 0;
    }
    update_coefficients(p);
    p->y = 0.0f;
    if (m->commit && m->gui) {
        m->gui->PushParameter(m, 2);
        m->gui->PushParameter(m, 1);
        m->gui->PushParameter(m, 3);
        m->gui->PushParameter(m, 4);
    }
    return 0;
}

static void portamento_set_sample_rate(t_module* m, int rate)
{
    t_portamento* p = as_portamento(m);
    p->sample_rate = static_cast<float>(rate);
    update_coefficients(p);
}

static void portamento_reset(t_module* m)
{
    t_portamento* p = as_portamento(m);
    update_coefficients(p);
    p->y = 0.0f;
}

t_module* create_portamento(const char* text)
{
    float rate = 0.0f, time = 0.0f;
    int block = 0;
    char name[kModuleNameSize] = "";
    creation_scan(text, "%f %d %f %63s", &rate, &block, &time, name);

    auto* p = analog_module_new<t_portamento>("portamento", name, 3, 1);
    if (!p)
        return nullptr;
    p->sample_rate = rate;
    p->time = time;
    p->prop_cst = 1;
    p->jump = 1.0f;
    p->on_off.Init(1, 0.0f, 1.0f, 0.0f, "on_off", kDisplayOnOff);
    module_add_parameter(p, &p->on_off, 0);
    update_coefficients(p);
    p->slots.tick = portamento_tick;
    p->slots.process = portamento_process;
    p->slots.handle_message = portamento_handle_message;
    p->slots.get_parameter_message = portamento_get_parameter_message;
    p->slots.write_state = portamento_write_state;
    p->slots.read_state = portamento_read_state;
    p->slots.set_sample_rate = portamento_set_sample_rate;
    p->slots.reset = portamento_reset;
    return p;
}
