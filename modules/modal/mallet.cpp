// "mallet", the struck exciter.
// Threads: process, handle_message and get_parameter_message run on the
// audio thread; creation, state text, set_sample_rate and reset on the UI thread.
//
// State lines (indent, literal, value):
//   " cutoff       " Hz   " strength     "   " mod1         "
//   " mod2         "      " mod3         "
#include "modules/modal/mallet.h"

#include "framework/kyt_report.h"
#include "modular/denormal_guard.h"
#include "modules/module_support.h"
#include "modules/fast_math.h"
#include "modules/modal/modal_bank.h"

#include <climits>
#include <cmath>
#include <istream>
#include <numbers>

namespace {

// Turns a rising gate into one smooth force pulse. An edge in mallet_process starts a countdown,
// its end feeds one impulse into four low-pass stages in series, and the last stage is the output.
// Messages and state text pass through the row table and change only t_mallet fields; the loop
// reads these and designs new coefficients at each strike. Creation checks its arguments, stores
// rate, cutoff and strength, and then resets, since the reset derives the starting coefficients
// from the rate and cutoff.
constexpr int kContactDelay = 111;   // samples from edge to strike at input 2 = 0
constexpr float kTwoPi = static_cast<float>(2.0 * std::numbers::pi);

t_mallet* as_mallet(t_module* m)
{
    return static_cast<t_mallet*>(m);
}

bool valid_cutoff(float hz)
{
    return std::isfinite(hz) && hz >= 0.0f;
}

// Puts usable coefficients in place before any strike has designed its own. For cutoff 500 Hz at
// 48000 Hz, x = 0.0654, so a1 = 0.061 and b1 = -0.939, and with factor 7 a2 = 0.314 and b2 =
// -0.686. log2_rate is set here too because every strike subtracts it.
void initial_coefficients(t_mallet* ml)
{
    ml->log2_rate = std::log2(ml->sample_rate);
    const t_pulse_stage slow = mallet_initial_stage(ml->cutoff, ml->sample_rate, 1.0f);
    const t_pulse_stage fast = mallet_initial_stage(ml->cutoff, ml->sample_rate, 7.0f);
    ml->a1 = slow.a;
    ml->b1 = slow.b;
    ml->a2 = fast.a;
    ml->b2 = fast.b;
}

// Audio thread. The states carry over from strike to strike: a new pulse
// adds to the tail of the last one.
void mallet_process(t_module* m, int n)
{
    // Without buffers the block is skipped before the trigger is cleared, so a pending trigger
    // message waits for the next block that has them.
    if (!m->buffers)
        return;
    t_mallet* ml = as_mallet(m);
    // The four inputs come first in the buffer array and the output follows them, in the order of
    // the inlet names.
    const float* gate = m->buffers[0].samples;
    const float* stiffness = m->buffers[1].samples;
    const float* softness = m->buffers[2].samples;
    const float* strength = m->buffers[3].samples;
    float* out = m->buffers[4].samples;
    // A trigger message makes sample 0 a rising edge; the input buffer (maybe
    // the engine's shared zero buffer) is never written.
    const bool forced_edge = ml->trigger != 0;
    // Clearing the gate lets a trigger strike even while the gate input is held high; otherwise
    // sample 0 would take the branch that waits for a fall.
    if (forced_edge)
        ml->gate = 0;
    // Coefficients and stage states live in locals during the block and are stored back after the
    // loop, so leaving the loop early would lose them.
    float a1 = ml->a1, b1 = ml->b1, a2 = ml->a2, b2 = ml->b2;
    float s1 = ml->s1, s2 = ml->s2, s3 = ml->s3, s4 = ml->s4;
    int32_t guard = denormal_guard_load_index();
    for (int i = 0; i < n; ++i) {
        const float g = i == 0 && forced_edge ? 1.0f : gate[i];
        // A value of exactly 0.1 or a NaN fails both comparisons and leaves the gate as it was.
        if (ml->gate) {
            if (g < 0.1f)
                ml->gate = 0;
        } else if (g > 0.1f) {
            // The delay is halved for each unit of input 2: 111 samples at 0, about 55 at 1. It is
            // fixed at the edge. A second edge during the countdown starts it again, so the two
            // edges give one strike.
            ml->delay_counter = float_to_int(static_cast<float>(ml->delay_base) / fast_exp2(analog_finite(stiffness[i])));
            ml->gate = 1;
            ml->counting = 1;
        }
        bool strike = false;
        if (ml->counting) {
            const int c = ml->delay_counter;
            // The count is tested before it is lowered: a delay of 111 strikes 111 samples after
            // the edge, a delay of 0 on the edge itself. INT_MIN is left alone because lowering it
            // would overflow a signed int.
            ml->delay_counter = c > INT_MIN ? c - 1 : c;
            strike = c <= 0;
        }
        if (strike) {
            // Subtracting log2_rate divides by the sample rate, which makes h an angle per sample.
            // The modulation is read here, at the strike, and not at the edge that set the delay.
            // With cutoff 500 Hz, rate 48000, mod1 = 1 and input 2 at 1, h is about 0.131.
            const float octaves = analog_finite(stiffness[i]) * ml->mod1 - analog_finite(softness[i]) * ml->mod2 - ml->log2_rate;
            const float h = mallet_strike_corner(ml->cutoff, octaves);
            const t_pulse_stage slow = mallet_slow_stage(h);
            const t_pulse_stage fast = mallet_fast_stage(h);
            a1 = slow.a;
            b1 = slow.b;
            a2 = fast.a;
            b2 = fast.b;
            const float impulse = fast_exp2(ml->mod3 * analog_finite(strength[i])) * ml->strength;
            // The impulse enters for this one sample only, and the old s1 stays in the sum with
            // the new feedback. From here on the stages just decay.
            s1 = impulse * a1 - b1 * s1;
            ml->counting = 0;
        } else {
            // Between strikes the only input is the guard's offset, which keeps the decaying
            // states out of the denormal range.
            s1 = -b1 * s1 + denormal_guard_step(guard);
        }
        // Each stage reads the value its predecessor has just computed, so the order matters:
        // reversing it would add a sample of delay per stage. b is negative, so -b * s is the part
        // of the old state that is kept.
        s2 = a1 * s1 - b1 * s2;
        s3 = a2 * s2 - b2 * s3;
        s4 = a2 * s3 - b2 * s4;
        out[i] = s4;
    }
    denormal_guard_store_index(guard);
    ml->a1 = a1;
    ml->b1 = b1;
    ml->a2 = a2;
    ml->b2 = b2;
    ml->s1 = s1;
    ml->s2 = s2;
    ml->s3 = s3;
    ml->s4 = s4;
    // Cleared once per block, so several trigger messages before one block make one strike.
    ml->trigger = 0;
}

// The mallet writes its output in blocks only.
void mallet_tick(t_module*) {}

// Messages of every kind reach the laws: a kind without a position counts
// as position 0, a float that is not finite is dropped.
template <void (*Law)(t_mallet*, float)>
void apply(t_module* m, const t_position& position)
{
    float v;
    if (modal_position(position, &v))
        Law(as_mallet(m), v);
}

void cutoff_law(t_mallet* ml, float v) { ml->cutoff = mallet_cutoff_law(v); }
// Position 0 still gives 1/64, so the knob does not mute the mallet; position 126 gives exactly 1.
void strength_law(t_mallet* ml, float v) { ml->strength = v / 128.0f + 0.015625f; }
void trigger_law(t_mallet* ml, float v)
{
    // Position 0, such as a button's release or a message without a position, starts nothing.
    if (v != 0.0f)
        ml->trigger = 1;
}
template <float t_mallet::*Field>
void depth_law(t_mallet* ml, float v)
{
    ml->*Field = static_cast<float>(modulation_depth(v));
}

int report_cutoff(t_module* m)
{
    return mallet_cutoff_position(as_mallet(m)->cutoff);
}

int report_strength(t_module* m)
{
    // Inverse of strength_law, rounded to the nearest position: strength 1 gives 126. The clamp is
    // needed because creation and state text can store strengths beyond the knob's range.
    return clamp_to_position(double_to_int(std::floor((as_mallet(m)->strength - 0.015625) * 128.0 + 0.5)));
}

template <float t_mallet::*Field>
int report_depth(t_module* m)
{
    return clamp_to_position(double_to_int(modulation_depth_position(as_mallet(m)->*Field)));
}

// A negative cutoff from state text is refused, as a value that is not finite.
void read_cutoff(t_module* m, const std::string& value)
{
    float v;
    if (state_read_float(value, &v) && valid_cutoff(v))
        as_mallet(m)->cutoff = v;
}

// Values are stored as read; the coefficients follow at the next strike.
constexpr t_param_row kRows[] = {
    {1, "cutoff", apply<cutoff_law>, report_cutoff, write_float<&t_mallet::cutoff>, read_cutoff, row_any_kind},
    {2, "strength", apply<strength_law>, report_strength, write_float<&t_mallet::strength>,
     read_float<&t_mallet::strength>, row_any_kind},
    {3, "trigger", apply<trigger_law>, nullptr, nullptr, nullptr, row_any_kind},
    {4, "mod1", apply<depth_law<&t_mallet::mod1>>, report_depth<&t_mallet::mod1>, write_float<&t_mallet::mod1>,
     read_float<&t_mallet::mod1>, row_any_kind},
    {5, "mod2", apply<depth_law<&t_mallet::mod2>>, report_depth<&t_mallet::mod2>, write_float<&t_mallet::mod2>,
     read_float<&t_mallet::mod2>, row_any_kind},
    {6, "mod3", apply<depth_law<&t_mallet::mod3>>, report_depth<&t_mallet::mod3>, write_float<&t_mallet::mod3>,
     read_float<&t_mallet::mod3>, row_any_kind},
};

void mallet_set_sample_rate(t_module* m, int rate)
{
    // A rate below 1 is ignored and the old one stays in force, as its logarithm would be unusable
    // at the next strike.
    if (rate < 1)
        return;
    t_mallet* ml = as_mallet(m);
    ml->sample_rate = static_cast<float>(rate);
    ml->log2_rate = std::log2(ml->sample_rate);
    const t_pulse_stage slow = mallet_initial_stage(ml->cutoff, ml->sample_rate, 1.0f);
    ml->a1 = slow.a;
    ml->b1 = slow.b;
}

// Needs sample_rate and cutoff to be set already. The cutoff, strength and modulation depths are
// kept. Since the gate flag is cleared, a gate input that is still high counts as a new edge in
// the next block.
void mallet_reset(t_module* m)
{
    t_mallet* ml = as_mallet(m);
    initial_coefficients(ml);
    ml->s1 = ml->s2 = ml->s3 = ml->s4 = 0.0f;
    ml->trigger = ml->gate = ml->counting = 0;
    ml->delay_base = ml->delay_counter = kContactDelay;
}

}  // namespace

float mallet_strike_corner(float cutoff, float octaves)
{
    return static_cast<float>(2.0 * std::numbers::pi * cutoff * fast_exp2(octaves));
}

// The root gives each slow stage a steady gain of 1/sqrt(h), so the two together have 1/h. A soft
// strike is spread over about 1/h samples, and this gain keeps its peak from sinking as the corner
// falls. For h = 0.04, a = 0.192 and b = -0.962, a gain of 5. h must not be negative.
t_pulse_stage mallet_slow_stage(float h)
{
    return {std::sqrt(h) / (1.0f + h), -1.0f / (1.0f + h)};
}

// Here a = 1 + b, a steady gain of 1, so these stages round the pulse without changing its sum.
t_pulse_stage mallet_fast_stage(float h)
{
    const float h27 = 27.0f * h;
    return {h27 / (1.0f + h27), -1.0f / (1.0f + h27)};
}

t_pulse_stage mallet_initial_stage(float cutoff, float rate, float factor)
{
    const float x = kTwoPi * cutoff / rate;
    const float fx = factor * x;
    return {fx / (fx + 1.0f), -1.0f / (fx + 1.0f)};
}

float mallet_cutoff_law(float v)
{
    // The factor is about 1/ln 2, which turns ln 800 into log2 800, about 9.64 octaves. Position
    // 64 gives 10 * sqrt(800), about 283 Hz.
    const float octaves = static_cast<float>(std::log(800.0) * 1.442695036924675);
    return 10.0f * fast_exp2(v / 128.0f * octaves);
}

int mallet_cutoff_position(float cutoff)
{
    // Solves the law above for v, with 0.5 added for rounding. A cutoff below 10 Hz gives a
    // negative logarithm, which the clamp has to catch.
    const double position = 128.0 * std::log(0.1 * cutoff) / std::log(800.0) + 0.5;
    return clamp_to_position(double_to_int(position));
}

// create_mallet reads these by index: 2 is the cutoff in Hz, here labelled Stiffness, and 3 the
// strength. A change of order must be made in both places.
static constexpr t_type_argument kMalletArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                                       float_argument("Stiffness", 500.0f, 1.0f, 20000.0f, true),
                                                       float_argument("Strength", 1.0f, 0.0f, 2.0f, true)};

// The catalogue entry.
constexpr t_type_control kMalletControls[] = {
    {"cutoff", "Stiffness", "Set the stiffness of the mallet"},
    {"strength", "Strength", "Set the strength of the mallet"},
    {"trigger", "Trig", "trig the mallet"},
    {"mod1", "Mod #1", "Set amount of variation of the stiffness"},
    {"mod2", "Mod #2", "Set amount of variation of the inverse stiffness"},
    {"mod3", "Mod #3", "Set amount of variation of the strength"},
};
constexpr const char* kMalletInlets[] = {"Trig Signal", "Stiffness Modulation Signal", "Inverse Stiffness Modulation Signal", "Strength Modulation Signal"};
constexpr const char* kMalletOutlets[] = {"Output Signal"};
constexpr t_type_entry kMalletEntry = {
    .category = "Generators",
    .name = "Mallet",
    .help =
        "{{\\b Mallet} \\par The impact force of a mallet striking a beam, membrane, string or plate "
        "model, without noise. \\par Inlet 1 strikes on each low-to-high transition; inlet 2 raises "
        "the stiffness (and shortens the contact), inlet 3 lowers it, inlet 4 scales the strength. "
        "\\par Stiffness shapes the force pulse (a hard mallet is sharp, a soft one smooth); strength "
        "scales it. \\par} ",
    .controls = kMalletControls,
    .inlets = kMalletInlets,
    .outlets = kMalletOutlets,
    .layout = kExciterPanelLayout,
};

const t_type_record mallet_type = {
    .name = "mallet",
    .create = create_mallet,
    .inputs = 4,
    .outputs = 1,
    .arguments = kMalletArguments,
    .slots = {.tick = mallet_tick,
              .process = mallet_process,
              .set_sample_rate = mallet_set_sample_rate,
              .reset = mallet_reset},
    .shared = shared_guard,
    .rows = kRows,
    .state = {.lead = 1, .width = 13},
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = false,
    .entry = &kMalletEntry,
};

t_module* create_mallet(const char* spec)
{
    const t_creation_fields args = creation_read(mallet_type, spec);
    constexpr char source[] = "modules/modal/mallet";
    if (!args.complete())
        return creation_text_short(source, args);
    const float rate = args.rate, cutoff = args.real(2), strength = args.real(3);
    const char* const name = args.name;
    // The negated comparison also refuses NaN, and the second test refuses infinity. All checks
    // come before the allocation, so a refusal has nothing to release.
    if (!(rate >= 1.0f) || !std::isfinite(rate)) {
        module_refuse(source, __LINE__, "sample rate %g: must be a finite number of at least 1 Hz",
                      static_cast<double>(rate));
        return nullptr;
    }
    if (!valid_cutoff(cutoff)) {
        module_refuse(source, __LINE__, "cutoff %g: must be a finite number of at least 0", static_cast<double>(cutoff));
        return nullptr;
    }
    if (!std::isfinite(strength))
        return creation_not_finite(source, "strength");
    t_mallet* ml = module_new<t_mallet>(mallet_type, name, 4, 1);
    if (!ml) {
        module_refuse(source, __LINE__, "out of memory");
        return nullptr;
    }
    ml->sample_rate = rate;
    ml->cutoff = cutoff;
    ml->strength = strength;
    // Must follow the three assignments above, because the reset computes with the rate and the
    // cutoff.
    mallet_reset(ml);
    return ml;
}
