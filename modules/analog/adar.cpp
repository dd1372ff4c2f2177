// The "adar" module: its per-sample (tick) and block state machines, which
// differ on purpose (the tick form starts a new attack while the gate stays
// on, the block form waits for the gate to fall and rise again), messages,
// parameter reports and state text.
#include "modules/analog/envelope.h"

#include "modules/analog/envelope_segment.h"

#include <istream>
#include <ostream>
#include <string>

using namespace envelope_segment;

namespace {

t_adar* as_adar(t_module* m)
{
    return static_cast<t_adar*>(m);
}

template <class K>
inline void start_release(t_adar* s, typename K::Segment& g)
{
    K::start(g, 0.0f, s->release, s->sample_rate);
    s->state = envelope_release;
}

template <class K>
inline void start_attack(t_adar* s, typename K::Segment& g)
{
    K::start(g, 1.0f, s->attack, s->sample_rate);
    s->state = envelope_attack;
}

// Attack and hold, alike in both forms.
template <class K>
inline void attack_or_hold(t_adar* s, typename K::Segment& g, float gate)
{
    if (s->state == envelope_attack) {
        if (gate <= kGate) {
            start_release<K>(s, g);
        } else if (!K::step(g)) {
            K::finish(g);
            if (s->hold)
                s->state = envelope_sustain;
            else
                start_release<K>(s, g);
        }
    } else if (gate < kGate) {
        start_release<K>(s, g);
    }
}

// Per-sample form: the release gives way to a new attack whenever the gate is on.
template <class K>
inline float adar_tick_step(t_adar* s, float gate)
{
    typename K::Segment& g = K::of(s);
    if (s->state == envelope_attack || s->state == envelope_sustain) {
        attack_or_hold<K>(s, g, gate);
    } else if (!(gate < kGate)) {
        start_attack<K>(s, g);
    } else if (!K::step(g)) {
        K::finish(g);
    }
    return K::out(g);
}

// Block form: a release ends in a new attack only after the gate was low.
template <class K>
inline float adar_block_step(t_adar* s, float gate)
{
    typename K::Segment& g = K::of(s);
    switch (s->state) {
    case envelope_attack:
    case envelope_sustain:
        attack_or_hold<K>(s, g, gate);
        break;
    case envelope_release_low:
        if (gate < kGate) {
            if (!K::step(g))
                K::finish(g);
        } else {
            start_attack<K>(s, g);
        }
        break;
    default:   // release, gate not yet seen low
        if (!K::step(g))
            K::finish(g);
        if (gate < kGate)
            s->state = envelope_release_low;
        break;
    }
    return K::out(g);
}

bool buffers_ready(const t_module* m)
{
    return m->buffers && m->buffers[0].samples && m->buffers[1].samples;
}

template <class K>
void adar_tick(t_module* m)
{
    t_adar* s = as_adar(m);
    if (!buffers_ready(m))
        return;
    m->buffers[1].samples[0] = adar_tick_step<K>(s, m->buffers[0].samples[0]);
    report_leds(s);
}

void adar_process_linear(t_module* m, int n)
{
    t_adar* s = as_adar(m);
    if (!buffers_ready(m))
        return;
    const float* gate = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    for (int i = 0; i < n; ++i)
        out[i] = adar_block_step<Linear>(s, gate[i]);
    report_leds(s);
}

// The exponential block form lights its one panel LED (11) in every state
// but the release after a low gate.
void adar_process_exponential(t_module* m, int n)
{
    t_adar* s = as_adar(m);
    if (!buffers_ready(m))
        return;
    const float* gate = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    for (int i = 0; i < n; ++i)
        out[i] = adar_block_step<Exponential>(s, gate[i]);
    if (s->state != s->last_reported) {
        if (s->commit && s->gui)
            s->gui->PushInt(s, 11, s->state == envelope_release_low ? 0 : 1);
        s->last_reported = s->state;
    }
}

void install(t_adar* s, bool linear)
{
    s->slots.tick = linear ? adar_tick<Linear> : adar_tick<Exponential>;
    s->slots.process = linear ? adar_process_linear : adar_process_exponential;
}

bool is_linear(const t_adar* s)
{
    return s->slots.process == adar_process_linear;
}

int adar_handle_message(t_module* m, t_message* message)
{
    t_adar* s = as_adar(m);
    const t_position position = message_position(message);   // releases an owned text
    if (!position.valid)
        return 0;
    const float v = position.value;
    switch (message->index) {
    case 1: s->attack = time_of_position(v); break;
    case 4: s->release = time_of_position(v); break;
    case 5: install(s, v != 0.0f); break;
    case 20: s->hold = v == 0.0f ? 1 : 0; break;
    default: break;
    }
    return 0;
}

int adar_get_parameter_message(t_module* m, int index, t_message* out)
{
    t_adar* s = as_adar(m);
    int position = 0;
    int result = 0;
    switch (index) {
    case 1: position = position_of_time(s->attack); break;
    case 4: position = position_of_time(s->release); break;
    case 5: position = is_linear(s) ? 1 : 0; break;
    case 20: position = clamp_to_position(1 - s->hold); break;
    default: result = 1; break;
    }
    report_int(m, index, position, out);
    return result;
}

int adar_write_state(t_module* m, std::ostream& out, const char* indent)
{
    t_adar* s = as_adar(m);
    state_write_line(out, indent, " attack     ", s->attack);
    state_write_line(out, indent, " release    ", s->release);
    state_write_line(out, indent, " mode       ", s->hold);
    state_write_line(out, indent, " linear     ", is_linear(s) ? 1 : 0);
    return 0;
}

int adar_read_state(t_module* m, std::istream& in)
{
    t_adar* s = as_adar(m);
    std::string key, value;
    while (state_read_pair(in, key, value)) {
        if (key == "attack")
            s->attack = state_finite_float(value);
        else if (key == "release")
            s->release = state_finite_float(value);
        else if (key == "linear")
            install(s, state_atoi(value) != 0);
        else if (key == "mode") {
            // Hold is 1 or 0; any other number (the panel reports 1 - hold)
            // keeps the mode it had.
            const int hold = state_atoi(value);
            if (hold == 0 || hold == 1)
                s->hold = hold;
        }
    }
    if (s->commit) {
        report_parameter(s, 1);
        report_parameter(s, 4);
        report_parameter(s, 5);
        report_parameter(s, 20);
    }
    return 0;
}

// Silent, in release, with both segment kinds at 0, mode AD.
void adar_reset(t_module* m)
{
    t_adar* s = as_adar(m);
    reset_segments(s);
    s->hold = 0;
}

}  // namespace

t_module* create_adar(const char* spec)
{
    float rate = 0.0f, attack = 0.0f, release = 0.0f;
    int block = 0;
    char name[64] = "";
    if (creation_scan(spec, "%f %d %f %f %63s", &rate, &block, &attack, &release, name) != 5)
        return nullptr;
    t_adar* s = analog_module_new<t_adar>("adar", name, 1, 1);
    if (!s)
        return nullptr;
    install(s, false);
    s->slots.handle_message = adar_handle_message;
    s->slots.get_parameter_message = adar_get_parameter_message;
    s->slots.write_state = adar_write_state;
    s->slots.read_state = adar_read_state;
    s->slots.set_sample_rate = keep_sample_rate<t_adar>;
    s->slots.reset = adar_reset;
    s->sample_rate = rate;
    s->attack = attack;
    s->release = release;
    adar_reset(s);
    return s;
}
