// "audio_send": the instrument's signal into the output bus's send pair.
#include "modules/analog/audio_send.h"

#include "modules/analog/module_support.h"

#include <cstring>
#include <istream>
#include <ostream>
#include <string>

static t_audio_send* as_send(t_module* m) { return static_cast<t_audio_send*>(m); }

static void send_mono_tick(t_module* m)
{
    t_audio_send* s = as_send(m);
    if (s->on && s->left && s->right) {
        const float x = m->buffers[0].samples[0];
        s->left[0] = x;
        s->right[0] = x;
    }
}

static void send_stereo_tick(t_module* m)
{
    t_audio_send* s = as_send(m);
    if (s->on && s->left && s->right) {
        s->left[0] = m->buffers[0].samples[0];
        s->right[0] = m->buffers[1].samples[0];
    }
}

static void send_mono_process(t_module* m, int n)
{
    t_audio_send* s = as_send(m);
    if (!s->on || !s->left || !s->right || n <= 0)
        return;
    const float* in = m->buffers[0].samples;
    memmove(s->left, in, static_cast<size_t>(n) * sizeof(float));
    memmove(s->right, in, static_cast<size_t>(n) * sizeof(float));
}

static void send_stereo_process(t_module* m, int n)
{
    t_audio_send* s = as_send(m);
    if (!s->on || !s->left || !s->right || n <= 0)
        return;
    memmove(s->left, m->buffers[0].samples, static_cast<size_t>(n) * sizeof(float));
    memmove(s->right, m->buffers[1].samples, static_cast<size_t>(n) * sizeof(float));
}

static int send_wants(t_module*, int kind)
{
    return kind == attach_send_pair;
}

// Kind 4: value points at the two buffer pointers, left first.
static int send_attach(t_module* m, int kind, void* value, intptr_t, intptr_t)
{
    if (kind != attach_send_pair)
        return 0;
    t_audio_send* s = as_send(m);
    float* const* pair = static_cast<float* const*>(value);
    s->left = pair ? pair[0] : nullptr;
    s->right = pair ? pair[1] : nullptr;
    return 1;
}

static int send_handle_message(t_module* m, t_message* message)
{
    t_audio_send* s = as_send(m);
    const t_position p = message_position(message);
    if (!p.valid || message->index != 1)
        return 0;
    s->on = p.whole != 0 ? 1 : 0;
    if (m->commit && m->gui)
        m->gui->PushInt(m, 2, s->on);
    return 0;
}

static int send_get_parameter_message(t_module* m, int index, t_message* out)
{
    if (index != 1 && index != 2)
        return 1;
    report_int(m, index, as_send(m)->on, out);
    return 0;
}

static int send_write_state(t_module* m, std::ostream& out, const char* indent)
{
    state_write_line(out, indent, " on     ", as_send(m)->on);
    return 0;
}

static int send_read_state(t_module* m, std::istream& in)
{
    t_audio_send* s = as_send(m);
    std::string keyword, value;
    while (state_next_pair(in, keyword, value, 127))
        if (keyword == "on")
            s->on = state_atoi(value);
    if (m->commit && m->gui) {
        m->gui->PushParameter(m, 1);
        m->gui->PushParameter(m, 2);
    }
    return 0;
}

t_module* create_audio_send(const char* text, int channels)
{
    if (channels != 1 && channels != 2)
        return nullptr;
    t_rate_block_name c;
    scan_rate_block_name(text, &c);
    auto* s = analog_module_new<t_audio_send>("audio_send", c.name, channels, 0);
    if (!s)
        return nullptr;
    s->sample_rate = c.rate;
    s->block_size = c.block;
    s->on = 1;
    s->slots.tick = channels == 1 ? send_mono_tick : send_stereo_tick;
    s->slots.process = channels == 1 ? send_mono_process : send_stereo_process;
    s->slots.handle_message = send_handle_message;
    s->slots.get_parameter_message = send_get_parameter_message;
    s->slots.write_state = send_write_state;
    s->slots.read_state = send_read_state;
    s->slots.wants = send_wants;
    s->slots.attach = send_attach;
    s->slots.set_sample_rate = keep_sample_rate<t_audio_send>;
    return s;
}

t_module* create_audio_out(const char* text) { return create_audio_send(text, 1); }
t_module* create_stereo_audio_out(const char* text) { return create_audio_send(text, 2); }
