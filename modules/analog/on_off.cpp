// Switch modules: "on_off" to "on_off4".
#include "modules/analog/on_off.h"

#include <cctype>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

static t_on_off* as_on_off(t_module* m) { return static_cast<t_on_off*>(m); }

constexpr float kOnThreshold = 0.1f;

// Parameter indices of each switch's light, by switch count.
static int light_index(int switches, int k)
{
    switch (switches) {
    case 1: return 2;
    case 2: return 3 + k;
    default: return 5 + k;
    }
}

static void on_off_tick(t_module* m)
{
    t_on_off* s = as_on_off(m);
    for (int k = 0; k < s->switches; ++k) {
        t_linear_ramp& r = s->gains[k];
        const float x = m->buffers[k].samples[0];
        float* out = m->buffers[s->switches + k].samples;
        if (r.count > 0) {
            linear_ramp_advance(r);
            out[0] = x * r.current;
        } else {
            out[0] = r.current < kOnThreshold ? 0.0f : x;
        }
    }
}

// Without a fade running the block is a copy or zeros; a fade multiplies
// until it ends, then the rest of the block is a copy or zeros.
static void on_off_process(t_module* m, int n)
{
    t_on_off* s = as_on_off(m);
    for (int k = 0; k < s->switches; ++k) {
        t_linear_ramp& r = s->gains[k];
        const float* in = m->buffers[k].samples;
        float* out = m->buffers[s->switches + k].samples;
        int i = 0;
        for (; i < n && r.count > 0; ++i) {
            linear_ramp_advance(r);
            out[i] = in[i] * r.current;
        }
        if (i >= n)
            continue;
        if (r.current < kOnThreshold)
            memset(out + i, 0, static_cast<size_t>(n - i) * sizeof(float));
        else if (in != out)
            memmove(out + i, in + i, static_cast<size_t>(n - i) * sizeof(float));
    }
}

static int on_off_handle_message(t_module* m, t_message* message)
{
    t_on_off* s = as_on_off(m);
    const t_position p = message_position(message);
    const int k = message->index - 1;
    if (!p.valid || k < 0 || k >= s->switches)
        return 0;
    linear_ramp_start(s->gains[k], p.whole != 0 ? 1.0f : 0.0f);
    if (m->gui)
        m->gui->PushParameter(m, light_index(s->switches, k));
    return 0;
}

static int on_off_get_parameter_message(t_module* m, int index, t_message* out)
{
    t_on_off* s = as_on_off(m);
    for (int k = 0; k < s->switches; ++k) {
        if (index == k + 1 || index == light_index(s->switches, k)) {
            report_int(m, index, s->gains[k].target > kOnThreshold ? 1 : 0, out);
            return 0;
        }
    }
    return 1;
}

static const char* const kStateKeywords[kOnOffMaxSwitches] = {"on_off", "on_off2", "on_off3", "on_off4"};
static const char* const kStateLines[kOnOffMaxSwitches] = {"on_off      ", "on_off2     ", "on_off3     ",
                                                          "on_off4     "};

static int on_off_write_state(t_module* m, std::ostream& out, const char* indent)
{
    t_on_off* s = as_on_off(m);
    if (s->switches == 1) {
        state_write_line(out, indent, " on_off       ", s->gains[0].target);
        return 0;
    }
    for (int k = 0; k < s->switches; ++k)
        state_write_line(out, indent, kStateLines[k], s->gains[k].target);
    return 0;
}

// A state value sets a switch at once, without a fade.
static void jump(t_linear_ramp& r, float v)
{
    r.current = r.target = v;
    r.count = 0;
    r.length = kOnOffFade;
}

// Positional form of the two- to four-switch blocks: groups of one number per
// switch until "}". The two-switch form sets the gains at once, the others
// fade to them.
static void read_positional(t_on_off* s, std::istream& in)
{
    std::string word;
    for (;;) {
        in >> std::ws;
        if (in.peek() == '}') {
            in.get();
            return;
        }
        for (int k = 0; k < s->switches; ++k) {
            word.clear();
            in >> word;
            if (word.empty())
                return;   // end of the text
            float v = 0.0f;
            if (!state_read_float(word, &v))
                continue;
            if (s->switches == 2)
                jump(s->gains[k], v);
            else
                linear_ramp_start(s->gains[k], v);
        }
    }
}

static int on_off_read_state(t_module* m, std::istream& in)
{
    t_on_off* s = as_on_off(m);
    in >> std::ws;
    if (s->switches > 1 && isdigit(in.peek())) {
        read_positional(s, in);
    } else {
        std::string keyword, value;
        while (state_next_pair(in, keyword, value, s->switches == 1 ? 127 : 0))
            for (int k = 0; k < s->switches; ++k)
                if (float v = 0.0f; keyword == kStateKeywords[k] && state_read_float(value, &v))
                    jump(s->gains[k], v);
    }
    if (m->commit && m->gui) {
        for (int k = 0; k < s->switches; ++k)
            m->gui->PushParameter(m, k + 1);
        for (int k = 0; k < s->switches; ++k)
            m->gui->PushParameter(m, light_index(s->switches, k));
    }
    return 0;
}

static t_module* create_switches(const char* text, int switches, const char* type_name)
{
    t_rate_block_name c;
    scan_rate_block_name(text, &c);
    auto* s = analog_module_new<t_on_off>(type_name, c.name, switches, switches);
    if (!s)
        return nullptr;
    s->sample_rate = c.rate;
    s->switches = switches;
    for (t_linear_ramp& r : s->gains)
        r = t_linear_ramp{0.0f, 0.0f, 0.0f, 0, kOnOffFade};
    s->slots.tick = on_off_tick;
    s->slots.process = on_off_process;
    s->slots.handle_message = on_off_handle_message;
    s->slots.get_parameter_message = on_off_get_parameter_message;
    s->slots.write_state = on_off_write_state;
    s->slots.read_state = on_off_read_state;
    s->slots.set_sample_rate = keep_sample_rate<t_on_off>;
    return s;
}

t_module* create_on_off(const char* text) { return create_switches(text, 1, "on_off"); }
t_module* create_on_off2(const char* text) { return create_switches(text, 2, "on_off2"); }
t_module* create_on_off3(const char* text) { return create_switches(text, 3, "on_off3"); }
t_module* create_on_off4(const char* text) { return create_switches(text, 4, "on_off4"); }
