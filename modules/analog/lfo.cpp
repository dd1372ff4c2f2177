// The "lfo" module: creator, the four waves in tick and block form, the tempo
// sync of the block form, LED reports, messages, parameter reports and state.
#include "modules/analog/lfo.h"

#include "modular/audio_rand.h"
#include "modules/analog/module_support.h"
#include "port_manager/sync_input_port.h"
#include "port_manager/tempo_sync.h"

#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <string>

namespace {

constexpr int kLedCountdownStart = kLfoLedInterval - 2;   // counts down to -1 inclusive

t_lfo* as_lfo(t_module* m)
{
    return static_cast<t_lfo*>(m);
}

// One sample of wave W from phase p, increment a and the previous output y.
template <int W>
inline float wave_step(float& p, float a, float y)
{
    if constexpr (W == lfo_triangle) {
        p = p + a;
        if (p < 0.5f) {
            y = y - 4.0f * a;
        } else if (p >= 1.0f) {
            y = 1.0f;
            p = p - 1.0f;
        } else {
            y = y + 4.0f * a;
        }
    } else if constexpr (W == lfo_square) {
        p = p + a;
        y = 1.0f;
        if (p >= 0.5f) {
            if (p >= 1.0f)
                p = p - 1.0f;
            else
                y = -1.0f;
        }
    } else if constexpr (W == lfo_sine) {
        p = p + a;
        if (p > 1.0f)
            p = p - 1.0f;
        const float p2 = p * p;
        y = 20.785267f * (p2 * p) - 31.177902f * p2 + 10.392633f * p;
    } else {
        p = p + a;
        if (p > 1.0f) {
            p = p - 1.0f;
            y = 1.0f + static_cast<float>(audio_rand()) * -0x1p-30f;   // (-1, 1]
        }
    }
    return y;
}

// The LEDs 3 and 4 show the half-period, checked once every 2502 samples.
inline void led_step(t_lfo* s, float p)
{
    const int c = s->led_countdown;
    s->led_countdown = c - 1;
    if (c >= 0)
        return;
    s->led_countdown = kLedCountdownStart;
    if (p >= 0.5f && !s->led_flag) {
        s->led_flag = 1;
        if (s->gui) {
            s->gui->PushInt(s, 3, 0);
            s->gui->PushInt(s, 4, 1);
        }
    } else if (p < 0.5f && s->led_flag) {
        s->led_flag = 0;
        if (s->gui) {
            s->gui->PushInt(s, 3, 1);
            s->gui->PushInt(s, 4, 0);
        }
    }
}

// Before each block while synced: follow the port's tempo, and when its
// transport starts, put the phase where the song position says. The
// realignment of the level belongs to the wave the operations run.
template <int W>
void sync_update(t_lfo* s)
{
    if (!s->sync_on || !s->sync_port)
        return;
    const t_sync_state* port = s->sync_port->GetState();
    const bool starts = !s->was_playing && port->playing;
    if (s->resync || starts || s->tempo_seen != port->tempo) {
        s->resync = 1;
        if (starts) {
            const double beats = static_cast<double>(s->sync_value);
            const float phase = static_cast<float>(std::fmod(port->position, beats) / beats);
            s->phase = phase;
            if constexpr (W == lfo_triangle)
                s->last_output = phase < 0.5f ? 1.0f - 4.0f * phase : 4.0f * phase - 3.0f;
            else if constexpr (W == lfo_square)
                s->last_output = phase < 0.5f ? 1.0f : -1.0f;
        }
        s->increment = 1.0f / (sync_samples_per_beat(port, s->sample_rate) * s->sync_value);
        s->resync = 0;
        s->was_playing = port->playing ? 1 : 0;
        s->tempo_seen = port->tempo;
        s->position_seen = port->position;
    } else {
        s->resync = 0;
    }
    if (s->was_playing && !port->playing)
        s->was_playing = 0;
}

template <int W>
void lfo_tick(t_module* m)
{
    t_lfo* s = as_lfo(m);
    if (!m->buffers || !m->buffers[0].samples)
        return;
    float p = s->phase;
    const float y = wave_step<W>(p, s->increment, s->last_output);
    s->phase = p;
    s->last_output = y;
    m->buffers[0].samples[0] = y;
    led_step(s, p);
}

template <int W>
void lfo_process(t_module* m, int n)
{
    t_lfo* s = as_lfo(m);
    if (!m->buffers || !m->buffers[0].samples)
        return;
    sync_update<W>(s);
    float* out = m->buffers[0].samples;
    const float a = s->increment;
    float p = s->phase;
    float y = s->last_output;
    for (int i = 0; i < n; ++i) {
        y = wave_step<W>(p, a, y);
        out[i] = y;
        led_step(s, p);
    }
    s->phase = p;
    s->last_output = y;
}

void install_ops(t_lfo* s, int wave)
{
    switch (wave) {
    case lfo_square:
        s->slots.tick = lfo_tick<lfo_square>;
        s->slots.process = lfo_process<lfo_square>;
        break;
    case lfo_sine:
        s->slots.tick = lfo_tick<lfo_sine>;
        s->slots.process = lfo_process<lfo_sine>;
        break;
    case lfo_random:
        s->slots.tick = lfo_tick<lfo_random>;
        s->slots.process = lfo_process<lfo_random>;
        break;
    default:
        s->slots.tick = lfo_tick<lfo_triangle>;
        s->slots.process = lfo_process<lfo_triangle>;
        break;
    }
}

// 1, 2 and 3 select that wave; anything else the triangle.
void select_wave(t_lfo* s, int value)
{
    const int wave = (value == lfo_square || value == lfo_sine || value == lfo_random) ? value : lfo_triangle;
    s->wave_type = wave;
    install_ops(s, wave);
}

void free_running(t_lfo* s)
{
    s->increment = s->frequency / s->sample_rate;
}

bool port_can_sync(const t_lfo* s)
{
    return s->sync_port && s->sync_port->IsExternal();
}

int lfo_handle_message(t_module* m, t_message* message)
{
    t_lfo* s = as_lfo(m);
    const t_position position = message_position(message);   // releases an owned text
    if (!position.valid)
        return 0;
    const float v = position.value;
    switch (message->index) {
    case 1:
        if (s->sync_on) {
            s->sync_value = sync_note_lengths[sync_note_from_position(127.0f - v)];
            if (s->commit)
                report_parameter(s, 8);
            s->resync = 1;
        } else {
            s->frequency = 0.15f * std::exp(v * 0.03819241f);   // 0.15 Hz .. about 19.2 Hz
            free_running(s);
        }
        if (s->commit)
            report_parameter(s, 5);
        break;
    case 2:
        select_wave(s, double_to_int(v));
        break;
    case 7:
        if (double_to_int(v) <= 0) {
            s->sync_on = 0;
            free_running(s);
        } else if (port_can_sync(s)) {
            s->sync_on = 1;
            s->resync = 1;
        } else {
            s->sync_on = 0;
            report_parameter(s, 7);   // the panel switch goes back to off
        }
        if (s->commit) {
            report_parameter(s, 1);
            report_parameter(s, 5);
            report_parameter(s, 8);
        }
        break;
    default:
        break;
    }
    return 0;
}

int lfo_get_parameter_message(t_module* m, int index, t_message* out)
{
    t_lfo* s = as_lfo(m);
    int position = 0;
    int result = 0;
    switch (index) {
    case 1:
        if (s->sync_on) {
            position = 127 - double_to_int(sync_note_to_position(sync_note_nearest(s->sync_value)));
        } else {
            const float octaves = static_cast<float>(std::log2(static_cast<double>(6.6666665f * s->frequency)));
            position = double_to_int(octaves * 18.148819f);
        }
        break;
    case 2:
        position = s->wave_type;
        break;
    case 5:
        position = double_to_int(15.0f * s->frequency);
        break;
    case 7:
        position = s->sync_on;
        break;
    case 8:
        position = sync_note_nearest(s->sync_value);
        break;
    default:
        result = 1;
        break;
    }
    report_int(m, index, position, out);
    return result;
}

int lfo_write_state(t_module* m, std::ostream& out, const char* indent)
{
    t_lfo* s = as_lfo(m);
    state_write_line(out, indent, " frequency   ", s->frequency);
    state_write_line(out, indent, " wave_type   ", s->wave_type);
    state_write_line(out, indent, " sync_on_off ", static_cast<int>(s->sync_on));
    state_write_line(out, indent, " sync_value  ", s->sync_value);
    return 0;
}

int lfo_read_state(t_module* m, std::istream& in)
{
    t_lfo* s = as_lfo(m);
    std::string key, value;
    while (state_read_pair(in, key, value)) {
        if (key == "srate") {
            s->sample_rate = state_finite_float(value);
        } else if (key == "frequency") {
            s->frequency = state_finite_float(value);
            free_running(s);
        } else if (key == "wave_type") {
            select_wave(s, state_atoi(value));
        } else if (key == "sync_on_off") {
            if (port_can_sync(s) && state_atoi(value) > 0) {
                s->sync_on = 1;
                s->resync = 1;
            } else {
                s->sync_on = 0;
            }
        } else if (key == "sync_value") {
            s->sync_value = state_finite_float(value);
        }
    }
    if (s->commit) {
        report_parameter(s, 1);
        report_parameter(s, 2);
        report_parameter(s, 5);
        report_parameter(s, 7);
        report_parameter(s, 8);
    }
    return 0;
}

int lfo_wants(t_module*, int kind)
{
    return kind == attach_sync_input ? 1 : 0;
}

int lfo_attach(t_module* m, int kind, void* value, intptr_t, intptr_t)
{
    if (kind != attach_sync_input)
        return 0;
    as_lfo(m)->sync_port = static_cast<CSyncInputPort*>(value);
    return 1;
}

void lfo_set_sample_rate(t_module* m, int rate)
{
    t_lfo* s = as_lfo(m);
    s->sample_rate = static_cast<float>(rate);
    free_running(s);
    s->resync = 1;
}

}  // namespace

t_module* create_lfo(const char* spec)
{
    t_rate_block_name c;
    if (scan_rate_block_name(spec, &c) != 3)
        return nullptr;
    t_lfo* s = analog_module_new<t_lfo>("lfo", c.name, 0, 1);
    if (!s)
        return nullptr;
    s->slots.handle_message = lfo_handle_message;
    s->slots.get_parameter_message = lfo_get_parameter_message;
    s->slots.attach = lfo_attach;
    s->slots.wants = lfo_wants;
    s->slots.write_state = lfo_write_state;
    s->slots.read_state = lfo_read_state;
    s->slots.set_sample_rate = lfo_set_sample_rate;

    s->sample_rate = c.rate;
    s->frequency = 1.0f;
    s->increment = 1.0f / c.rate;
    s->phase = 0.0f;
    s->led_countdown = kLedCountdownStart;
    s->wave_type = lfo_sine;
    install_ops(s, lfo_triangle);
    s->last_output = 1.0f;
    s->led_flag = 0;
    s->sync_port = nullptr;
    s->sync_on = 0;
    s->sync_value = 1.0f;
    s->resync = 1;
    s->was_playing = 0;
    s->tempo_seen = 120.0f;
    s->position_seen = 0.0;
    return s;
}
