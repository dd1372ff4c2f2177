// "selector": one of n inputs to the output.
#include "modules/analog/selector.h"

#include "modules/analog/module_support.h"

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

static int selector_handle_message(t_module* m, t_message* message)
{
    t_selector* s = as_selector(m);
    const t_position p = message_position(message);
    if (p.valid && message->index == 1)
        s->selected = limit_input(s, p.whole);
    return 0;
}

static int selector_get_parameter_message(t_module* m, int index, t_message* out)
{
    if (index != 1)
        return 1;
    report_int(m, index, clamp_to_position(as_selector(m)->selected), out);
    return 0;
}

static int selector_write_state(t_module* m, std::ostream& out, const char* indent)
{
    state_write_line(out, indent, " state      ", as_selector(m)->selected);
    return 0;
}

static int selector_read_state(t_module* m, std::istream& in)
{
    t_selector* s = as_selector(m);
    std::string keyword, value;
    while (state_next_pair(in, keyword, value, 127))
        if (keyword == "state")
            s->selected = limit_input(s, state_atoi(value));
    if (m->commit && m->gui)
        m->gui->PushParameter(m, 1);
    return 0;
}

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
    auto* s = analog_module_new<t_selector>(type_name, name, count, 1);
    if (!s)
        return nullptr;
    s->sample_rate = rate;
    s->count = count;
    s->slots.tick = selector_tick;
    s->slots.process = selector_process;
    s->slots.handle_message = selector_handle_message;
    s->slots.get_parameter_message = selector_get_parameter_message;
    s->slots.write_state = selector_write_state;
    s->slots.read_state = selector_read_state;
    s->slots.set_sample_rate = keep_sample_rate<t_selector>;
    return s;
}
