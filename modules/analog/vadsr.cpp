// The "vadsr" module: the per-sample state machine (the same in tick and
// block form), the modulation taken when an attack starts, messages,
// parameter reports and state text.
#include "modules/analog/venvelope.h"

#include "modules/analog/envelope_segment.h"

#include <string>

using namespace envelope_segment;

namespace {

t_vadsr* as_vadsr(t_module* m)
{
    return static_cast<t_vadsr*>(m);
}

// The state machine works on a copy of the law's segment in locals (the
// output buffer could alias the record) and stores it back once.
template <class K>
struct t_vadsr_run {
    t_vadsr* s;
    int state;
    typename K::Segment g;
};

template <class K>
inline void start_release(t_vadsr_run<K>& r)
{
    K::start(r.g, 0.0f, r.s->eff_release, r.s->sample_rate);
    r.state = envelope_release;
}

// The times and the sustain level of this note from the modulation inputs
// of this sample (m2..m5 = inputs 2..5): 0.5 leaves a value unchanged. Out
// of line: it runs once a note, and the sample loop stays in registers.
[[gnu::noinline]] void take_modulation(t_vadsr* s, float m2, float m3, float m4, float m5)
{
    const float level = fast_exp2((m4 - 0.5f) * s->sustain_mod);
    s->eff_attack = s->attack / fast_exp2((m2 - 0.5f) * s->attack_mod);
    s->eff_decay = s->decay / fast_exp2((m3 - 0.5f) * s->decay_mod);
    s->eff_sustain = level * s->sustain;
    s->eff_release = s->release / fast_exp2((m5 - 0.5f) * s->release_mod);
    s->peak = level;
}

// One sample: gate g, modulation inputs in[1..4] at sample i; returns the
// envelope. A segment does not step in the sample that starts it.
template <class K>
[[gnu::always_inline]] inline float vadsr_step(t_vadsr_run<K>& r, float g, const float* const* in, int i)
{
    t_vadsr* s = r.s;
    switch (r.state) {
    case envelope_attack:
        if (g <= kGate) {
            start_release(r);
        } else if (!K::step(r.g)) {
            K::finish(r.g);
            K::start(r.g, s->eff_sustain, s->eff_decay, s->sample_rate);
            r.state = envelope_decay;
        }
        break;
    case envelope_decay:
        if (g <= kGate) {
            start_release(r);
        } else if (!K::step(r.g)) {
            K::follow(r.g, s->eff_sustain);   // both laws land on the level
            r.state = envelope_sustain;
        }
        break;
    case envelope_sustain:
        if (g < kGate)
            start_release(r);
        break;
    default:   // release, also at rest
        if (!(g < kGate)) {
            take_modulation(s, in[1][i], in[2][i], in[3][i], in[4][i]);
            K::start(r.g, s->peak, s->eff_attack, s->sample_rate);
            r.state = envelope_attack;
        } else if (!K::step(r.g)) {
            K::finish(r.g);
        }
        break;
    }
    return K::out(r.g);
}

bool buffers_ready(const t_module* m)
{
    if (!m->buffers)
        return false;
    for (int k = 0; k < 6; ++k)
        if (!m->buffers[k].samples)
            return false;
    return true;
}

// Built without straight-line vectorization: GCC otherwise packs the
// segment's four floats into one vector register and unpacks it on every
// sample, which makes the exponential law a third slower than the adsr's.
#if defined(__clang__)
#define VADSR_NO_SLP
#else
#define VADSR_NO_SLP [[gnu::optimize("no-tree-slp-vectorize")]]
#endif
template <class K>
VADSR_NO_SLP void vadsr_run(t_module* m, int n)
{
    t_vadsr* s = as_vadsr(m);
    if (!buffers_ready(m))
        return;
    const float* in[5] = {m->buffers[0].samples, m->buffers[1].samples, m->buffers[2].samples,
                          m->buffers[3].samples, m->buffers[4].samples};
    float* out = m->buffers[5].samples;
    t_vadsr_run<K> r{s, s->state, K::of(s)};
    for (int i = 0; i < n;) {
        if (r.state == envelope_sustain) {
            // Held notes spend most blocks here: the level holds while the
            // gate stays at or above 0.1.
            const float level = K::out(r.g);
            while (i < n && !(in[0][i] < kGate))
                out[i++] = level;
            if (i == n)
                break;
        }
        out[i] = vadsr_step<K>(r, in[0][i], in, i);
        ++i;
    }
    s->state = r.state;
    K::of(s) = r.g;
    report_leds(s);
}

template <class K>
void vadsr_process(t_module* m, int n)
{
    vadsr_run<K>(m, n);
}

template <class K>
void vadsr_tick(t_module* m)
{
    vadsr_run<K>(m, 1);
}

void install(t_vadsr* s, bool linear)
{
    s->slots.tick = linear ? vadsr_tick<Linear> : vadsr_tick<Exponential>;
    s->slots.process = linear ? vadsr_process<Linear> : vadsr_process<Exponential>;
}

bool is_linear(const t_vadsr* s)
{
    return s->slots.process == vadsr_process<Linear>;
}

// Rows -----------------------------------------------------------------------

void apply_sustain(t_module* m, const t_position& p)
{
    as_vadsr(m)->sustain = p.value * 0.00787401572f;
}
int report_sustain(t_module* m)
{
    return analog_position(127.0f * as_vadsr(m)->sustain + 0.5f);
}
using law = law_row<t_vadsr, install, is_linear>;

// The panel reads the parameters in index order, not in the state's.
void vadsr_after_read(t_module* m, int)
{
    if (m->commit)
        for (int index = 1; index <= 9; ++index)
            report_parameter(m, index);
}

// Both laws silent, at rest; nothing is posted.
void vadsr_reset(t_module* m)
{
    reset_segments(as_vadsr(m));
}

constexpr t_type_argument kArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Attack (s)", 0.1f, 0.01f, 10.0f, true),
    float_argument("Decay (s)", 0.1f, 0.01f, 10.0f, true),
    float_argument("Sustain (v)", 1.0f, 0.0f, 1.0f, true),
    float_argument("Release (s)", 0.1f, 0.01f, 10.0f, true),
};

// State values are taken as they are (a time at or below 0 makes a segment
// end at once); a value that is not finite is refused.
constexpr t_param_row kRows[] = {
    {1, "attack", apply_seconds<&t_vadsr::attack>, report_seconds<&t_vadsr::attack>, write_float<&t_vadsr::attack>,
     read_float<&t_vadsr::attack>, row_quiet},
    {2, "decay", apply_seconds<&t_vadsr::decay>, report_seconds<&t_vadsr::decay>, write_float<&t_vadsr::decay>,
     read_float<&t_vadsr::decay>, row_quiet},
    {3, "sustain", apply_sustain, report_sustain, write_float<&t_vadsr::sustain>, read_float<&t_vadsr::sustain>,
     row_quiet},
    {4, "release", apply_seconds<&t_vadsr::release>, report_seconds<&t_vadsr::release>, write_float<&t_vadsr::release>,
     read_float<&t_vadsr::release>, row_quiet},
    {6, "attack_mod", apply_depth<&t_vadsr::attack_mod, 16>, report_depth<&t_vadsr::attack_mod, 16>,
     write_float<&t_vadsr::attack_mod>, read_float<&t_vadsr::attack_mod>, row_quiet},
    {7, "decay_mod", apply_depth<&t_vadsr::decay_mod, 16>, report_depth<&t_vadsr::decay_mod, 16>,
     write_float<&t_vadsr::decay_mod>, read_float<&t_vadsr::decay_mod>, row_quiet},
    {8, "sustain_mod", apply_depth<&t_vadsr::sustain_mod, 32>, report_depth<&t_vadsr::sustain_mod, 32>,
     write_float<&t_vadsr::sustain_mod>, read_float<&t_vadsr::sustain_mod>, row_quiet},
    {9, "release_mod", apply_depth<&t_vadsr::release_mod, 16>, report_depth<&t_vadsr::release_mod, 16>,
     write_float<&t_vadsr::release_mod>, read_float<&t_vadsr::release_mod>, row_quiet},
    {5, "linear", law::apply, law::report, law::write, law::read, row_quiet},
};

}  // namespace

// The catalogue entry.
constexpr t_type_control kVadsrControls[] = {
    {"attack", "Attack", "Set attack parameter"},
    {"decay", "Decay", "Set decay parameter"},
    {"sustain", "Sustain", "Set sustain parameter"},
    {"release", "Release", "Set release parameter"},
    {"attack_mod", "Attack Modulation", "Set the attack modulation gain"},
    {"decay_mod", "Decay  Modulation", "Set the decay modulation gain"},
    {"sustain_mod", "Sustain Modulation", "Set the sustain modulation gain"},
    {"release_mod", "Release Modulation", "Set the release modulation gain"},
    {"linear", "Lin/Exp", "Switch between linear and exponential curve"},
};
constexpr const char* kVadsrInlets[] = {"Input Trig Signal", "Input Attack Modulation Signal", "Input Decay Modulation Signal", "Input Sustain Modulation Signal", "Input Release Modulation Signal"};
constexpr const char* kVadsrOutlets[] = {"Ouput Envelope Signal"};
constexpr t_type_entry kVadsrEntry = {
    .category = "Envelopes",
    .name = "Vadsr",
    .help =
        "{{\\b Vadsr} \\par An attack, decay, sustain, release envelope driven by the gate on its first"
        " inlet, as adsr. \\par Each stage has a modulation inlet, read when the attack starts: a "
        "positive modulation shortens the stage, or raises the sustain level, by the amount set with "
        "the knob mod beside it. \\par Each stage is a straight line or an exponential curve. \\par} ",
    .controls = kVadsrControls,
    .inlets = kVadsrInlets,
    .outlets = kVadsrOutlets,
    .layout =
        "WIDTH 127\n"
        "SMALL_BLACK_KNOB     42, 9, 0, 127, 1\n"
        "SMALL_BLACK_KNOB     42, 41, 0, 127, 2\n"
        "SMALL_BLACK_KNOB     42, 73, 0, 127, 3\n"
        "SMALL_BLACK_KNOB     42, 105, 0, 127, 4\n"
        "SMALL_BLACK_KNOB     7, 9, 0, 127, 6\n"
        "SMALL_BLACK_KNOB     7, 41, 0, 127, 7\n"
        "SMALL_BLACK_KNOB     7, 73, 0, 127, 8\n"
        "SMALL_BLACK_KNOB     7, 105, 0, 127, 9\n"
        "LED                  65, 9, 0, 1, 11, red\n"
        "LED                  65, 40, 0, 1, 12, red\n"
        "LED                  65, 71, 0, 0, 13, red\n"
        "LED                  65, 102, 0, 0, 14, red\n"
        "WORD                 44, 32, 0, 0, 0, attack\n"
        "WORD                 45, 64, 0, 0, 0, decay\n"
        "WORD                 44, 96, 0, 0, 0, sustain\n"
        "WORD                 43, 128, 0, 0, 0, release\n"
        "WORD                 12, 32, 0, 0, 0, mod\n"
        "WORD                 12, 64, 0, 0, 0, mod\n"
        "WORD                 12, 96, 0, 0, 0, mod\n"
        "WORD                 12, 128, 0, 0, 0, mod\n"
        "SELECTOR2            96, 99, 0, 2, 5\n"
        "WORD                 83, 101, 0, 0, 0, lin\n"
        "WORD                 83, 107, 0, 0, 0, exp\n",
};

const t_type_record vadsr_type = {
    .name = "vadsr",
    .create = create_vadsr,
    .inputs = 5,
    .outputs = 1,
    .arguments = kArguments,
    .slots = {.tick = vadsr_tick<Exponential>,
              .process = vadsr_process<Exponential>,
              .set_sample_rate = keep_sample_rate<t_vadsr>,
              .reset = vadsr_reset},
    .shared = shared_gui,
    .rows = kRows,
    .state = {.width = 13, .after_read = vadsr_after_read},
    .finite_positions = true,
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = true,
    .entry = &kVadsrEntry,
};

t_module* create_vadsr(const char* spec)
{
    const t_creation_fields args = creation_read(vadsr_type, spec);
    if (!args.complete())
        return nullptr;
    const float rate = args.rate, attack = args.real(2), decay = args.real(3), sustain = args.real(4),
                release = args.real(5);
    const char* const name = args.name;
    t_vadsr* s = module_new<t_vadsr>(vadsr_type, name, 5, 1);   // exponential law
    if (!s)
        return nullptr;
    s->sample_rate = rate;
    s->attack = attack;
    s->decay = decay;
    s->sustain = sustain;
    s->release = release;
    vadsr_reset(s);
    return s;
}
