// The "adar" module: its per-sample (tick) and block state machines, which
// differ on purpose (the tick form starts a new attack while the gate stays
// on, the block form waits for the gate to fall and rise again), messages,
// parameter reports and state text.
#include "modules/analog/envelope.h"

#include "modules/analog/envelope_segment.h"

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

// Rows: attack and release by the time law, the mode, the curve.
template <float t_adar::*Time>
void apply_time(t_module* m, const t_position& p)
{
    as_adar(m)->*Time = time_of_position(p.value);
}
template <float t_adar::*Time>
int report_time(t_module* m)
{
    return position_of_time(as_adar(m)->*Time);
}
// Position 0 is mode AR (hold), any other mode AD.
void apply_mode(t_module* m, const t_position& p)
{
    as_adar(m)->hold = p.value == 0.0f ? 1 : 0;
}
int report_mode(t_module* m)
{
    return clamp_to_position(1 - as_adar(m)->hold);
}
using law = law_row<t_adar, install, is_linear>;

// Hold is 1 or 0; any other number (the panel reports 1 - hold) keeps the
// mode it had.
void read_mode(t_module* m, const std::string& value)
{
    const int hold = state_atoi(value);
    if (hold == 0 || hold == 1)
        as_adar(m)->hold = hold;
}

// The panel reads the parameters in index order, not in the state's.
void adar_after_read(t_module* m, int)
{
    if (m->commit)
        for (int index : {1, 4, 5, 20})
            report_parameter(m, index);
}

// Silent, in release, with both segment kinds at 0, mode AD.
void adar_reset(t_module* m)
{
    t_adar* s = as_adar(m);
    reset_segments(s);
    s->hold = 0;
}

constexpr t_type_argument kArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Attack (s)", 0.1f, 0.01f, 10.0f, true),
    float_argument("Release (s)", 0.1f, 0.01f, 10.0f, true),
};

constexpr t_param_row kRows[] = {
    {1, "attack", apply_time<&t_adar::attack>, report_time<&t_adar::attack>, write_float<&t_adar::attack>,
     read_float_or_zero<&t_adar::attack>, row_quiet},
    {4, "release", apply_time<&t_adar::release>, report_time<&t_adar::release>, write_float<&t_adar::release>,
     read_float_or_zero<&t_adar::release>, row_quiet},
    {20, "mode", apply_mode, report_mode, write_int<&t_adar::hold>, read_mode, row_quiet},
    {5, "linear", law::apply, law::report, law::write, law::read, row_quiet},
};

}  // namespace

// The catalogue entry.
constexpr t_type_control kAdarControls[] = {
    {"attack", "Attack", "Set attack parameter"},
    {"release", "Release", "Set release parameter"},
    {"mode", "Mode", "Switch the mode of operation between AD and AR"},
    {"linear", "Linear / Exponential", "Set the curve type"},
};
constexpr const char* kAdarInlets[] = {"Input Trig Signal"};
constexpr const char* kAdarOutlets[] = {"Ouput Envelope Signal"};
constexpr t_type_entry kAdarEntry = {
    .category = "Envelopes",
    .name = "Adar",
    .help =
        "{{\\b Adar} \\par An attack then decay, or attack then release, envelope driven by the gate on"
        " its inlet. \\par When the gate rises, the output reaches its peak within the attack time, "
        "then falls to zero within the release time. \\par In mode {\\i AD } the fall starts as soon as"
        " the peak is reached; in mode {\\i AR } the output holds the peak while the gate stays "
        "positive. \\par Each stage is a straight line or an exponential curve. \\par} ",
    .controls = kAdarControls,
    .inlets = kAdarInlets,
    .outlets = kAdarOutlets,
    .layout =
        "WIDTH 90\n"
        "SMALL_BLACK_KNOB     22, 58, 0, 127, 1\n"
        "SMALL_BLACK_KNOB     22, 90, 0, 127, 4\n"
        "SELECTOR2            16, 31, 0, 3, 20\n"
        "LED                  29, 15, 0, 1, 11, red\n"
        "WORD                 24, 81, 0, 0, 0, attack\n"
        "WORD                 25, 113, 0, 0, 0, decay\n"
        "WORD                 5, 32, 0, 0, 0, ad\n"
        "WORD                 5, 40, 0, 0, 0, ar\n"
        "SELECTOR2            53, 31, 0, 2, 5\n"
        "WORD                 38, 32, 0, 0, 0, lin\n"
        "WORD                 38, 40, 0, 0, 0, exp\n",
};

const t_type_record adar_type = {
    .name = "adar",
    .create = create_adar,
    .inputs = 1,
    .outputs = 1,
    .arguments = kArguments,
    .slots = {.tick = adar_tick<Exponential>,
              .process = adar_process_exponential,
              .set_sample_rate = keep_sample_rate<t_adar>,
              .reset = adar_reset},
    .shared = shared_gui,
    .rows = kRows,
    .state = {.width = 11, .after_read = adar_after_read},
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = true,
    .entry = &kAdarEntry,
};

t_module* create_adar(const char* spec)
{
    const t_creation_fields args = creation_read(adar_type, spec);
    if (!args.complete())
        return nullptr;
    const float rate = args.rate, attack = args.real(2), release = args.real(3);
    const char* const name = args.name;
    t_adar* s = module_new<t_adar>(adar_type, name, 1, 1);   // exponential segments
    if (!s)
        return nullptr;
    s->sample_rate = rate;
    s->attack = attack;
    s->release = release;
    adar_reset(s);
    return s;
}
