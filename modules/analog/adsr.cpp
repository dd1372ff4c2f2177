// The "adsr" module: the per-sample state machine (the same in tick and block
// form), messages, parameter reports and state text.
#include "modules/analog/envelope.h"

#include "modules/analog/envelope_segment.h"

#include <istream>
#include <ostream>
#include <string>

using namespace envelope_segment;

namespace {

t_adsr* as_adsr(t_module* m)
{
    return static_cast<t_adsr*>(m);
}

// What one sample of the state machine reads and changes. The block form
// works on a copy in locals (the output buffer could alias the record, which
// would reload every field after each stored sample) and stores it back once.
template <class K>
struct t_adsr_run {
    float sample_rate, attack, decay, sustain, release;
    int state;
    typename K::Segment g;
};

template <class K>
inline t_adsr_run<K> adsr_load(t_adsr* s)
{
    return {s->sample_rate, s->attack, s->decay, s->sustain, s->release, s->state, K::of(s)};
}

template <class K>
inline void adsr_store(const t_adsr_run<K>& r, t_adsr* s)
{
    s->state = r.state;
    K::of(s) = r.g;
}

template <class K>
inline void start_release(t_adsr_run<K>& s)
{
    K::start(s.g, 0.0f, s.release, s.sample_rate);
    s.state = envelope_release;
}

// One sample for gate value `gate`; returns the envelope.
template <class K>
inline float adsr_step(t_adsr_run<K>& s, float gate)
{
    typename K::Segment& g = s.g;
    switch (s.state) {
    case envelope_attack:
        if (gate <= kGate) {
            start_release<K>(s);
        } else if (!K::step(g)) {
            K::finish(g);
            K::start(g, s.sustain, s.decay, s.sample_rate);
            s.state = envelope_decay;
        }
        break;
    case envelope_decay:
        if (gate <= kGate) {
            start_release<K>(s);
        } else if (!K::step(g)) {
            K::set(g, s.sustain);
            s.state = envelope_sustain;
        }
        break;
    case envelope_sustain:
        if (gate < kGate)
            start_release<K>(s);
        else
            K::follow(g, s.sustain);
        break;
    default:   // release
        if (!(gate < kGate)) {
            K::start(g, 1.0f, s.attack, s.sample_rate);
            s.state = envelope_attack;
        } else if (!K::step(g)) {
            K::finish(g);
        }
        break;
    }
    return K::out(g);
}

template <class K>
void adsr_tick(t_module* m)
{
    t_adsr* s = as_adsr(m);
    if (!m->buffers || !m->buffers[0].samples || !m->buffers[1].samples)
        return;
    t_adsr_run<K> r = adsr_load<K>(s);
    m->buffers[1].samples[0] = adsr_step<K>(r, m->buffers[0].samples[0]);
    adsr_store<K>(r, s);
    report_leds(s);
}

template <class K>
void adsr_process(t_module* m, int n)
{
    t_adsr* s = as_adsr(m);
    if (!m->buffers || !m->buffers[0].samples || !m->buffers[1].samples)
        return;
    const float* gate = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    t_adsr_run<K> r = adsr_load<K>(s);
    for (int i = 0; i < n;) {
        if (r.state == envelope_sustain) {
            // Held notes spend most blocks here: while the gate stays on,
            // every sample is the sustain level (the step's follow).
            const float level = r.sustain;
            const int start = i;
            while (i < n && !(gate[i] < kGate))
                out[i++] = level;
            if (i > start)
                K::follow(r.g, level);
            if (i == n)
                break;
        }
        out[i] = adsr_step<K>(r, gate[i]);
        ++i;
    }
    adsr_store<K>(r, s);
    report_leds(s);
}

void install(t_adsr* s, bool linear)
{
    s->slots.tick = linear ? adsr_tick<Linear> : adsr_tick<Exponential>;
    s->slots.process = linear ? adsr_process<Linear> : adsr_process<Exponential>;
}

bool is_linear(const t_adsr* s)
{
    return s->slots.process == adsr_process<Linear>;
}

int adsr_handle_message(t_module* m, t_message* message)
{
    t_adsr* s = as_adsr(m);
    const t_position position = message_position(message);   // releases an owned text
    if (!position.valid)
        return 0;
    const float v = position.value;
    switch (message->index) {
    case 1: s->attack = time_of_position(v); break;
    case 2: s->decay = time_of_position(v); break;
    case 3: s->sustain = v * 0.007874016f; break;
    case 4: s->release = time_of_position(v); break;
    case 5: install(s, v != 0.0f); break;
    default: break;
    }
    return 0;
}

int adsr_get_parameter_message(t_module* m, int index, t_message* out)
{
    t_adsr* s = as_adsr(m);
    int position = 0;
    int result = 0;
    switch (index) {
    case 1: position = position_of_time(s->attack); break;
    case 2: position = position_of_time(s->decay); break;
    case 3: position = clamp_to_position(double_to_int(127.0f * s->sustain + 0.5f)); break;
    case 4: position = position_of_time(s->release); break;
    case 5: position = is_linear(s) ? 1 : 0; break;
    default: result = 1; break;
    }
    report_int(m, index, position, out);
    return result;
}

int adsr_write_state(t_module* m, std::ostream& out, const char* indent)
{
    t_adsr* s = as_adsr(m);
    state_write_line(out, indent, " attack     ", s->attack);
    state_write_line(out, indent, " decay      ", s->decay);
    state_write_line(out, indent, " sustain    ", s->sustain);
    state_write_line(out, indent, " release    ", s->release);
    state_write_line(out, indent, " linear     ", is_linear(s) ? 1 : 0);
    return 0;
}

int adsr_read_state(t_module* m, std::istream& in)
{
    t_adsr* s = as_adsr(m);
    std::string key, value;
    while (state_read_pair(in, key, value)) {
        if (key == "attack")
            s->attack = state_finite_float(value);
        else if (key == "decay")
            s->decay = state_finite_float(value);
        else if (key == "sustain")
            s->sustain = state_finite_float(value);
        else if (key == "release")
            s->release = state_finite_float(value);
        else if (key == "linear")
            install(s, state_atoi(value) != 0);
    }
    if (s->commit)
        for (int index = 1; index <= 5; ++index)
            report_parameter(s, index);
    return 0;
}

// Silent, in release, with both segment kinds at 0.
void adsr_reset(t_module* m)
{
    t_adsr* s = as_adsr(m);
    reset_segments(s);
}

}  // namespace

t_module* create_adsr(const char* spec)
{
    float rate = 0.0f, attack = 0.0f, decay = 0.0f, sustain = 0.0f, release = 0.0f;
    int block = 0;
    char name[64] = "";
    if (creation_scan(spec, "%f %d %f %f %f %f %63s", &rate, &block, &attack, &decay, &sustain, &release,
                      name) != 7)
        return nullptr;
    t_adsr* s = analog_module_new<t_adsr>("adsr", name, 1, 1);
    if (!s)
        return nullptr;
    install(s, false);
    s->slots.handle_message = adsr_handle_message;
    s->slots.get_parameter_message = adsr_get_parameter_message;
    s->slots.write_state = adsr_write_state;
    s->slots.read_state = adsr_read_state;
    s->slots.set_sample_rate = keep_sample_rate<t_adsr>;
    s->slots.reset = adsr_reset;
    s->sample_rate = rate;
    s->attack = attack;
    s->decay = decay;
    s->sustain = sustain;
    s->release = release;
    adsr_reset(s);
    return s;
}
