// The "vadar" module: attack, then a hold at the peak (mode 1) or an
// immediate fall (mode 0); a new attack only after the gate was seen low.
// One state machine for tick and block, messages, reports and state text.
#include "modules/analog/venvelope.h"

#include "modules/analog/envelope_segment.h"

#include <string>

using namespace envelope_segment;

namespace {

// Computes a gated envelope sample by sample, as straight lines or exponential curves. The curve
// law is a template parameter K, and the module's tick and process slots select which instance
// runs. vadar_run copies the state and the law's segment into a local t_vadar_run, passes each
// sample through vadar_step, then stores both back and reports the LED. Messages change the base
// times, modulation depths and mode, while the effective times are computed only when an attack
// starts. Creation and the reset slot both put the segments in their starting state through
// vadar_reset.
t_vadar* as_vadar(t_module* m)
{
    return static_cast<t_vadar*>(m);
}

// Working copy for one call: state and g are changed here and reach the module only when vadar_run
// writes them back, while s gives access to the parameters.
template <class K>
struct t_vadar_run {
    t_vadar* s;
    int state;
    typename K::Segment g;
};

// Toward 0 over the release fixed at the last attack start.
template <class K>
inline void start_fall(t_vadar_run<K>& r)
{
    // eff_release was computed when the attack began, so moving the release control during a note
    // has no effect until the next attack. In vadar_step a fall starts only from attack or hold,
    // which come after that computation.
    K::start(r.g, 0.0f, r.s->eff_release, r.s->sample_rate);
    r.state = envelope_release;
}

template <class K>
inline void step_or_land(t_vadar_run<K>& r)
{
    // step returns false once the segment is over; finish then settles it on its target. At rest
    // this simply repeats.
    if (!K::step(r.g))
        K::finish(r.g);
}

// One sample: gate g, attack and release modulation ma, mr.
template <class K>
inline float vadar_step(t_vadar_run<K>& r, float g, float ma, float mr)
{
    t_vadar* s = r.s;
    switch (r.state) {
    case envelope_attack:
        // Attack ends at a gate equal to kGate, while the hold below needs a gate under it. A gate
        // resting exactly at the threshold therefore cuts an attack short but does not end a hold.
        if (g <= kGate) {
            start_fall(r);
        } else if (!K::step(r.g)) {
            K::finish(r.g);
            // The mode is read only at this moment, so switching it during a hold does not end the
            // hold.
            if (s->mode)
                r.state = envelope_sustain;
            else
                start_fall(r);
        }
        break;
    case envelope_sustain:   // hold
        // This sample starts the fall but does not arm a new attack. If the gate is low for this
        // one sample only, the next finds state envelope_release with a high gate and keeps
        // falling; a second low sample is needed first.
        if (g < kGate)
            start_fall(r);
        break;
    case envelope_release:   // falling, the gate not yet seen low
        step_or_land(r);
        if (g < kGate)
            r.state = envelope_release_low;
        break;
    default:   // falling or resting with the gate low
        // Reached only after a low gate was seen in envelope_release, which is what prevents a
        // held gate from starting a second attack.
        if (!(g < kGate)) {
            // An input of 0.5 makes the exponent 0 and leaves the time unchanged. With attack 0.2
            // s, attack_mod 2 and an input of 1.0 the exponent is 1, so the time is divided by
            // about 2, giving 0.1 s. The inputs are not read again until the next attack.
            s->eff_attack = s->attack / fast_exp2((ma - 0.5f) * s->attack_mod);
            s->eff_release = s->release / fast_exp2((mr - 0.5f) * s->release_mod);
            K::start(r.g, 1.0f, s->eff_attack, s->sample_rate);
            r.state = envelope_attack;
        } else {
            step_or_land(r);
        }
        break;
    }
    return K::out(r.g);
}

template <class K>
void vadar_run(t_module* m, int n)
{
    t_vadar* s = as_vadar(m);
    // With a buffer missing the call returns before the state moves, so the envelope stands still.
    if (!m->buffers || !m->buffers[0].samples || !m->buffers[1].samples || !m->buffers[2].samples ||
        !m->buffers[3].samples)
        return;
    const float* gate = m->buffers[0].samples;
    const float* ma = m->buffers[1].samples;
    const float* mr = m->buffers[2].samples;
    float* out = m->buffers[3].samples;
    t_vadar_run<K> r{s, s->state, K::of(s)};
    for (int i = 0; i < n; ++i)
        out[i] = vadar_step<K>(r, gate[i], ma[i], mr[i]);
    // Both must be stored together, as the state says what the segment is currently doing.
    s->state = r.state;
    K::of(s) = r.g;
    // One LED: lit in attack, hold and a fall with the gate on.
    if (s->state != s->last_reported) {
        if (s->commit && s->gui)
            s->gui->PushInt(s, 11, s->state == envelope_release_low ? 0 : 1);
        s->last_reported = s->state;
    }
}

template <class K>
void vadar_process(t_module* m, int n)
{
    vadar_run<K>(m, n);
}

template <class K>
void vadar_tick(t_module* m)
{
    // A tick is a block of one sample, so both forms share the state machine and may be mixed on
    // one module.
    vadar_run<K>(m, 1);
}

void install(t_vadar* s, bool linear)
{
    // The law is stored nowhere else: the installed functions are the setting. Both slots must
    // change together, because is_linear looks at process alone and each law advances its own
    // segment.
    s->slots.tick = linear ? vadar_tick<Linear> : vadar_tick<Exponential>;
    s->slots.process = linear ? vadar_process<Linear> : vadar_process<Exponential>;
}

bool is_linear(const t_vadar* s)
{
    return s->slots.process == vadar_process<Linear>;
}

// Rows -----------------------------------------------------------------------

// Position 0 holds (mode 1); any other falls at once (mode 0).
void apply_mode(t_module* m, const t_position& p)
{
    // The panel position is the reverse of the stored mode, and report_mode turns it back. The
    // state text writes the mode itself, so a hold is saved as 1 though its position is 0.
    as_vadar(m)->mode = p.value == 0.0f ? 1 : 0;
}
int report_mode(t_module* m)
{
    return as_vadar(m)->mode == 0 ? 1 : 0;
}
using law = law_row<t_vadar, install, is_linear>;

void vadar_after_read(t_module* m, int)
{
    // Covers each index in kRows, so the panel shows the values just read.
    if (m->commit)
        for (int index : {1, 4, 5, 6, 9, 20})
            report_parameter(m, index);
}

// Both laws silent, falling with the gate on (a gate already high starts
// nothing until it falls); nothing is posted.
void vadar_reset(t_module* m)
{
    reset_segments(as_vadar(m));
}

// The order fixes the indices in create_vadar: attack is real(2) and release real(3), after the
// sample rate and block size.
constexpr t_type_argument kArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Attack (s)", 0.1f, 0.01f, 10.0f, true),
    float_argument("Release (s)", 0.1f, 0.01f, 10.0f, true),
};

constexpr t_param_row kRows[] = {
    {1, "attack", apply_seconds<&t_vadar::attack>, report_seconds<&t_vadar::attack>, write_float<&t_vadar::attack>,
     read_float<&t_vadar::attack>, row_quiet},
    {4, "release", apply_seconds<&t_vadar::release>, report_seconds<&t_vadar::release>, write_float<&t_vadar::release>,
     read_float<&t_vadar::release>, row_quiet},
    {6, "attack_mod", apply_depth<&t_vadar::attack_mod, 16>, report_depth<&t_vadar::attack_mod, 16>,
     write_float<&t_vadar::attack_mod>, read_float<&t_vadar::attack_mod>, row_quiet},
    {9, "release_mod", apply_depth<&t_vadar::release_mod, 16>, report_depth<&t_vadar::release_mod, 16>,
     write_float<&t_vadar::release_mod>, read_float<&t_vadar::release_mod>, row_quiet},
    {20, "mode", apply_mode, report_mode, write_int<&t_vadar::mode>, read_int<&t_vadar::mode>, row_quiet},
    {5, "linear", law::apply, law::report, law::write, law::read, row_quiet},
};

}  // namespace

// The catalogue entry.
constexpr t_type_control kVadarControls[] = {
    {"attack", "Attack", "Set attack parameter"},
    {"release", "Release", "Set release parameter"},
    {"mode", "Mode", "Switch the mode of operation between AD and AR"},
    {"attack_mod", "Attack Modulation", "Set the attack modulation gain"},
    {"release_mod", "Release Modulation", "Set the release modulation gain"},
    {"linear", "Lin/Exp", "Switch between linear and exponential curve"},
};
// In the order of buffers 0 to 2 as vadar_run reads them: gate, attack modulation, release
// modulation.
constexpr const char* kVadarInlets[] = {"Input Trig Signal", "Input Attack Modulation Signal", "Input Relase Modulation Signal"};
constexpr const char* kVadarOutlets[] = {"Ouput Envelope Signal"};
// The layout refers to parameters by index: 1, 4, 6, 9, 20 and 5 are those of kRows, and 11 is the
// LED that vadar_run posts. Changing an index in one place requires the other to follow.
constexpr t_type_entry kVadarEntry = {
    .category = "Envelopes",
    .name = "Vadar",
    .help =
        "{{\\b Vadar} \\par An attack then decay, or attack then release, envelope driven by the gate "
        "on its first inlet, as adar. \\par The attack and the release have modulation inlets, read "
        "when the attack starts: a positive modulation shortens the stage by the amount set with the "
        "knob mod beside it. \\par Each stage is a straight line or an exponential curve. \\par} ",
    .controls = kVadarControls,
    .inlets = kVadarInlets,
    .outlets = kVadarOutlets,
    .layout =
        "WIDTH 90\n"
        "SMALL_BLACK_KNOB     42, 58, 0, 127, 1\n"
        "SMALL_BLACK_KNOB     42, 90, 0, 127, 4\n"
        "SMALL_BLACK_KNOB     7, 58, 0, 127, 6\n"
        "SMALL_BLACK_KNOB     7, 90, 0, 127, 9\n"
        "SELECTOR2            16, 31, 0, 3, 20\n"
        "LED                  29, 15, 0, 1, 11, red\n"
        "WORD                 44, 81, 0, 0, 0, attack\n"
        "WORD                 45, 113, 0, 0, 0, decay\n"
        "WORD                 12, 81, 0, 0, 0, mod\n"
        "WORD                 12, 113, 0, 0, 0, mod\n"
        "WORD                 5, 32, 0, 0, 0, ad\n"
        "WORD                 5, 42, 0, 0, 0, ar\n"
        "SELECTOR2            53, 31, 0, 2, 5\n"
        "WORD                 38, 32, 0, 0, 0, lin\n"
        "WORD                 38, 40, 0, 0, 0, exp\n",
};

// The tick and process entries have to name the same law, here the exponential one, which
// is_linear then reports as not linear.
const t_type_record vadar_type = {
    .name = "vadar",
    .create = create_vadar,
    .inputs = 3,
    .outputs = 1,
    .arguments = kArguments,
    .slots = {.tick = vadar_tick<Exponential>,
              .process = vadar_process<Exponential>,
              .set_sample_rate = keep_sample_rate<t_vadar>,
              .reset = vadar_reset},
    .shared = shared_gui,
    .rows = kRows,
    .state = {.width = 13, .after_read = vadar_after_read},
    .finite_positions = true,
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = true,
    .entry = &kVadarEntry,
};

t_module* create_vadar(const char* spec)
{
    const t_creation_fields args = creation_read(vadar_type, spec);
    // Incomplete creation text is refused before anything is allocated, so there is nothing to
    // release.
    if (!args.complete())
        return nullptr;
    const float rate = args.rate, attack = args.real(2), release = args.real(3);
    const char* const name = args.name;
    t_vadar* s = module_new<t_vadar>(vadar_type, name, 3, 1);   // exponential law, mode 0
    if (!s)
        return nullptr;
    s->sample_rate = rate;
    s->attack = attack;
    s->release = release;
    vadar_reset(s);
    return s;
}
