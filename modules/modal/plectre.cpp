// "plectre", the plucking exciter.
// Threads: process, handle_message and get_parameter_message run on the
// audio thread; creation, state text and set_sample_rate on the UI thread.
//
// State lines (indent, keyword in 13 columns, value): cutoff, strength,
// mod1, mod2, mod3.
#include "modules/modal/plectre.h"

#include "framework/kyt_report.h"
#include "modules/modal/mallet.h"
#include "modules/modal/modal_bank.h"
#include "modules/module_support.h"

#include <cmath>

namespace {

// Turns a gate into a force pulse that climbs exponentially toward a target and is cut to zero
// once it comes close. Messages and state text write plain settings; plectre_process turns these
// into a step and a target when a pluck starts, and keeps both until the next one, across block
// borders. A trigger message only sets a flag, which the next block consumes. The report functions
// invert the message laws, so a law and its report have to change together.
t_plectre* as_plectre(t_module* m)
{
    return static_cast<t_plectre*>(m);
}

// Audio thread. A pluck always completes its rise; the force falls to 0 on
// the sample after the one that passed 80 % of the target.
void plectre_process(t_module* m, int n)
{
    if (!m->buffers)
        return;
    t_plectre* p = as_plectre(m);
    const float* gate = m->buffers[0].samples;
    const float* stiffness = m->buffers[1].samples;
    const float* softness = m->buffers[2].samples;
    const float* strength = m->buffers[3].samples;
    float* out = m->buffers[4].samples;
    // A trigger message makes sample 0 a rising edge; the input buffer (maybe
    // the engine's shared zero buffer) is never written.
    const bool forced_edge = p->trigger != 0;
    // Returning to phase 0 lets a message restart a pluck that is still rising, or one waiting for
    // the gate to fall. The new rise continues from the force reached so far.
    if (forced_edge)
        p->phase = 0;
    float b = p->step, c = p->step_minus_one, d = p->target, y = p->force;
    int phase = p->phase;
    for (int i = 0; i < n; ++i) {
        // Only sample 0 is overridden; from sample 1 on the real gate decides whether the finished
        // pluck has to wait for a release.
        const double g = i == 0 && forced_edge ? 1.0 : static_cast<double>(gate[i]);
        switch (phase) {
        case 0:
            // The comparison is made in double, where a gate of 0.1f lies slightly above 0.1 and
            // so counts as high. With a strength of 0 nothing starts, and a pending trigger is
            // spent without a pluck.
            if (g > 0.1 && p->strength > 0.0f) {
                // The modulation inputs are read on this sample only, so later changes do not bend
                // a running pluck. Input 2 raises the exponent and input 3 lowers it: a net
                // exponent of 0.693 doubles the step.
                const float e = std::exp(analog_finite(stiffness[i]) * p->mod1 - analog_finite(softness[i]) * p->mod2);
                b = e * p->cutoff * 4.5323615f / p->sample_rate;
                c = b - 1.0f;
                // With mod3 at 0.2 and an input of 1 the factor is 5 * 0.2 * 1 + 1 = 2; with the
                // input at 0 the target is the plain strength.
                d = (5.0f * p->mod3 * analog_finite(strength[i]) + 1.0f) * p->strength;
                // The same as y += b * (d - y): each sample closes the fraction b of the remaining
                // gap. From y = 0 with b = 0.5 and d = 1 the output is 0.5, 0.75, 0.875, then 0,
                // because 0.875 passes 0.8. This first sample is not tested against the threshold,
                // so a pulse lasts at least two samples.
                y = d * b - c * y;
                phase = 1;
            } else {
                // Clears the force left over when phase 1 came straight back here because the gate
                // was already low.
                y = 0.0f;
            }
            out[i] = y;
            break;
        case 1:
            y = d * b - c * y;
            out[i] = y;
            // Tested after the output is written, so the sample that passes the threshold is still
            // heard. A gate still high leads to phase 2, which keeps one long gate from plucking
            // again and again.
            if (static_cast<double>(y) > 0.8 * static_cast<double>(d))
                phase = g > 0.1 ? 2 : 0;
            break;
        default:
            y = 0.0f;
            out[i] = 0.0f;
            // A low sample is needed to re-arm, so the earliest new pluck is on the sample after
            // it.
            if (g < 0.1)
                phase = 0;
            break;
        }
    }
    p->step = b;
    p->step_minus_one = c;
    p->target = d;
    p->force = y;
    p->phase = phase;
    p->trigger = 0;
}

// Messages of every kind reach the laws: a kind without a position counts
// as position 0, a float that is not finite is dropped.
template <void (*Law)(t_plectre*, float)>
void apply(t_module* m, const t_position& position)
{
    float v;
    if (modal_position(position, &v))
        Law(as_plectre(m), v);
}

void cutoff_law(t_plectre* p, float v) { p->cutoff = plectre_cutoff_law(v); }
void strength_law(t_plectre* p, float v) { p->strength = v / 64.0f; }
template <float t_plectre::*Field>
void depth_law(t_plectre* p, float v)
{
    p->*Field = plectre_depth_law(v);
}
void strength_depth_law(t_plectre* p, float v) { p->mod3 = plectre_strength_depth_law(v); }

// Message 3 plucks whatever its value (even one that is not a number).
void apply_trigger(t_module* m, const t_position&)
{
    // A flag, not a count: several messages before one block give a single pluck.
    as_plectre(m)->trigger = 1;
}

int report_cutoff(t_module* m)
{
    // Inverts plectre_cutoff_law. 500 Hz gives log2(1000) = 9.966, then 5.966 * 13 = 77.6,
    // reported as 77; the 1 Hz of position 0 gives -39, which the clamp turns back into 0.
    const double octaves = std::log(2.0 * as_plectre(m)->cutoff) * 1.442695036924675;
    return clamp_to_position(double_to_int(std::trunc((octaves - 4.0) * 13.0)));
}

int report_strength(t_module* m)
{
    return clamp_to_position(double_to_int(std::trunc(64.0 * as_plectre(m)->strength)));
}

int depth_position(double depth)
{
    // Inverts plectre_depth_law: a depth of 1 gives ln(4) * 46.166 = 64. Adding 0.5 before the
    // truncation keeps float rounding from reporting one position too low.
    return clamp_to_position(double_to_int(std::trunc(std::log(depth * 3.0000000003 + 1.0) * 46.16624131377149 + 0.5)));
}

template <float t_plectre::*Field>
int report_depth(t_module* m)
{
    return depth_position(as_plectre(m)->*Field);
}

int report_strength_depth(t_module* m)
{
    // mod3 runs on a scale three times that of mod1 and mod2, so a third of it fits the shared
    // inverse.
    return depth_position(0.33333334f * as_plectre(m)->mod3);
}

void plectre_set_sample_rate(t_module* m, int rate)
{
    // Refusing rates below 1 keeps the division in plectre_process away from zero. A running pluck
    // keeps its step; the new rate counts from the next one.
    if (rate >= 1)
        as_plectre(m)->sample_rate = static_cast<float>(rate);
}

// The trigger is a momentary event, so its row has neither a report nor state functions.
constexpr t_param_row kRows[] = {
    {1, "cutoff", apply<cutoff_law>, report_cutoff, write_float<&t_plectre::cutoff>, read_float<&t_plectre::cutoff>,
     row_any_kind},
    {2, "strength", apply<strength_law>, report_strength, write_float<&t_plectre::strength>,
     read_float<&t_plectre::strength>, row_any_kind},
    {3, "trigger", apply_trigger, nullptr, nullptr, nullptr, row_any_kind},
    {4, "mod1", apply<depth_law<&t_plectre::mod1>>, report_depth<&t_plectre::mod1>, write_float<&t_plectre::mod1>,
     read_float<&t_plectre::mod1>, row_any_kind},
    {5, "mod2", apply<depth_law<&t_plectre::mod2>>, report_depth<&t_plectre::mod2>, write_float<&t_plectre::mod2>,
     read_float<&t_plectre::mod2>, row_any_kind},
    {6, "mod3", apply<strength_depth_law>, report_strength_depth, write_float<&t_plectre::mod3>,
     read_float<&t_plectre::mod3>, row_any_kind},
};

// The order is the order of the creation text: create_plectre fetches stiffness as field 2 and
// strength as field 3, counting from 0.
constexpr t_type_argument kArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                          float_argument("Stiffness", 500.0f, 1.0f, 20000.0f, true),
                                          float_argument("Strength", 1.0f, 0.0f, 2.0f, true)};

}  // namespace

float plectre_cutoff_law(float v)
{
    // Written as a negated comparison so that a value that is not a number also gives 1 Hz.
    if (!(static_cast<double>(v) > 0.1))
        return 1.0f;
    // Equals 8 * 2^(v / 13) Hz, one octave for each 13 positions: 16 Hz at 13, 32 Hz at 26.
    return 0.5f * std::exp((v / 13.0f + 4.0f) * 0.6931471824645996f);
}

float plectre_depth_law(float v)
{
    // The exponential doubles every 32 positions: 0 gives 0, 32 gives 1/3 and 64 gives 1.
    return static_cast<float>((std::exp(0.02166084939 * v) - 1.0) * 0.3333333333);
}

float plectre_strength_depth_law(float v)
{
    return static_cast<float>((std::exp(0.02166084939 * v) - 1.0) * 0.9999999999);
}

// The catalogue entry.
constexpr t_type_control kPlectreControls[] = {
    {"cutoff", "Stiffness", "Set the stiffness of the plectre"},
    {"strength", "Strength", "Set the strength of the plectre"},
    {"trigger", "Trig", "Trig the plectre"},
    {"mod1", "Mod1", "Set the amount of variation of the stiffness"},
    {"mod2", "Mod2", "Set the amount of variation of the inverse stiffness"},
    {"mod3", "Mod3", "Set the amount of variation of the strength"},
};
constexpr const char* kPlectreInlets[] = {"Trig Signal", "Stiffness Modulation Signal", "Inverse Stiffness Modulation Signal", "Strength Modulation Signal"};
constexpr const char* kPlectreOutlets[] = {"Output Signal"};
constexpr t_type_entry kPlectreEntry = {
    .category = "Generators",
    .name = "Plectrum",
    .help =
        "{{\\b Plectrum} \\par The force of a finger or pick that plucks a string: the string is "
        "pushed, then released. \\par Stiffness shapes the force pulse (a hard pick is sharp, a soft "
        "one smooth); strength scales it. \\par Inlet 1 plucks on each low-to-high transition; inlet 2"
        " raises the stiffness, inlet 3 lowers it (usually the keyboard velocity, so the pick softens"
        " as the velocity rises), inlet 4 scales the force. \\par} ",
    .controls = kPlectreControls,
    .inlets = kPlectreInlets,
    .outlets = kPlectreOutlets,
    .layout = kExciterPanelLayout,
};

const t_type_record plectre_type = {
    .name = "plectre",
    .create = create_plectre,
    .inputs = 4,
    .outputs = 1,
    .arguments = kArguments,
    .slots = {.process = plectre_process, .set_sample_rate = plectre_set_sample_rate},
    .shared = shared_none,
    .rows = kRows,
    .state = {.lead = 1, .width = 13},
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = false,
    .entry = &kPlectreEntry,
};

t_module* create_plectre(const char* spec)
{
    const t_creation_fields args = creation_read(plectre_type, spec);
    const float rate = args.rate, cutoff = args.real(2), strength = args.real(3);
    const char* const name = args.name;
    t_plectre* p = nullptr;
    // The counts 4 and 1 must agree with the type record and with plectre_process, which takes
    // buffers 0 to 3 as inputs and 4 as the output. Failed checks and exhausted memory both leave
    // p null and share the refusal below.
    if (args.complete() && valid_rate(rate) && rate >= 1.0f && std::isfinite(cutoff) && std::isfinite(strength))
        p = module_new<t_plectre>(plectre_type, name, 4, 1);
    if (!p) {
        module_refuse("modules/modal/plectre", __LINE__, "its creation text needs a sample rate of at least 1 Hz and finite settings");
        return nullptr;
    }
    p->sample_rate = rate;
    p->cutoff = cutoff;
    p->strength = strength;
    return p;
}
