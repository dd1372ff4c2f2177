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

#include <climits>
#include <cmath>
#include <istream>
#include <numbers>

namespace {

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
    if (!m->buffers)
        return;
    t_mallet* ml = as_mallet(m);
    const float* gate = m->buffers[0].samples;
    const float* stiffness = m->buffers[1].samples;
    const float* softness = m->buffers[2].samples;
    const float* strength = m->buffers[3].samples;
    float* out = m->buffers[4].samples;
    // A trigger message makes sample 0 a rising edge; the input buffer (maybe
    // the engine's shared zero buffer) is never written.
    const bool forced_edge = ml->trigger != 0;
    if (forced_edge)
        ml->gate = 0;
    float a1 = ml->a1, b1 = ml->b1, a2 = ml->a2, b2 = ml->b2;
    float s1 = ml->s1, s2 = ml->s2, s3 = ml->s3, s4 = ml->s4;
    int32_t guard = denormal_guard_load_index();
    for (int i = 0; i < n; ++i) {
        const float g = i == 0 && forced_edge ? 1.0f : gate[i];
        if (ml->gate) {
            if (g < 0.1f)
                ml->gate = 0;
        } else if (g > 0.1f) {
            ml->delay_counter = float_to_int(static_cast<float>(ml->delay_base) / fast_exp2(analog_finite(stiffness[i])));
            ml->gate = 1;
            ml->counting = 1;
        }
        bool strike = false;
        if (ml->counting) {
            const int c = ml->delay_counter;
            ml->delay_counter = c > INT_MIN ? c - 1 : c;
            strike = c <= 0;
        }
        if (strike) {
            const float octaves = analog_finite(stiffness[i]) * ml->mod1 - analog_finite(softness[i]) * ml->mod2 - ml->log2_rate;
            const float h = mallet_strike_corner(ml->cutoff, octaves);
            const t_pulse_stage slow = mallet_slow_stage(h);
            const t_pulse_stage fast = mallet_fast_stage(h);
            a1 = slow.a;
            b1 = slow.b;
            a2 = fast.a;
            b2 = fast.b;
            const float impulse = fast_exp2(ml->mod3 * analog_finite(strength[i])) * ml->strength;
            s1 = impulse * a1 - b1 * s1;
            ml->counting = 0;
        } else {
            s1 = -b1 * s1 + denormal_guard_step(guard);
        }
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
    ml->trigger = 0;
}

// The mallet writes its output in blocks only.
void mallet_tick(t_module*) {}

int mallet_handle_message(t_module* m, t_message* message)
{
    t_mallet* ml = as_mallet(m);
    const t_position position = message_position(message);
    const float v = position.valid ? position.value : 0.0f;
    if (!std::isfinite(v))
        return 0;
    switch (message->index) {
    case 1:
        ml->cutoff = mallet_cutoff_law(v);
        break;
    case 2:
        ml->strength = v / 128.0f + 0.015625f;
        break;
    case 3:
        if (v != 0.0f)
            ml->trigger = 1;
        break;
    case 4:
        ml->mod1 = static_cast<float>(modulation_depth(v));
        break;
    case 5:
        ml->mod2 = static_cast<float>(modulation_depth(v));
        break;
    case 6:
        ml->mod3 = static_cast<float>(modulation_depth(v));
        break;
    default:
        break;
    }
    return 0;
}

int mallet_get_parameter_message(t_module* m, int index, t_message* out)
{
    const t_mallet* ml = as_mallet(m);
    double position;
    switch (index) {
    case 1:
        return report_int(m, index, mallet_cutoff_position(ml->cutoff), out);
    case 2:
        position = std::floor((ml->strength - 0.015625) * 128.0 + 0.5);
        break;
    case 4:
        position = modulation_depth_position(ml->mod1);
        break;
    case 5:
        position = modulation_depth_position(ml->mod2);
        break;
    case 6:
        position = modulation_depth_position(ml->mod3);
        break;
    default:
        out->value.i = 0;
        return 1;
    }
    return report_int(m, index, clamp_to_position(double_to_int(position)), out);
}

int mallet_write_state(t_module* m, std::ostream& out, const char* indent)
{
    const t_mallet* ml = as_mallet(m);
    state_write_line(out, indent, " cutoff       ", ml->cutoff);
    state_write_line(out, indent, " strength     ", ml->strength);
    state_write_line(out, indent, " mod1         ", ml->mod1);
    state_write_line(out, indent, " mod2         ", ml->mod2);
    state_write_line(out, indent, " mod3         ", ml->mod3);
    return 0;
}

// UI thread. Values are stored as read (a value that is not finite, or a
// negative cutoff, is refused); the coefficients follow at the next strike.
int mallet_read_state(t_module* m, std::istream& in)
{
    t_mallet* ml = as_mallet(m);
    std::string keyword, value;
    while (state_read_pair(in, keyword, value)) {
        float v;
        if (!state_read_float(value, &v))
            continue;
        if (keyword == "cutoff") {
            if (valid_cutoff(v))
                ml->cutoff = v;
        } else if (keyword == "strength") {
            ml->strength = v;
        } else if (keyword == "mod1") {
            ml->mod1 = v;
        } else if (keyword == "mod2") {
            ml->mod2 = v;
        } else if (keyword == "mod3") {
            ml->mod3 = v;
        }
    }
    if (m->commit)
        for (int index : {1, 2, 4, 5, 6})
            report_parameter(m, index);
    return 0;
}

void mallet_set_sample_rate(t_module* m, int rate)
{
    if (rate < 1)
        return;
    t_mallet* ml = as_mallet(m);
    ml->sample_rate = static_cast<float>(rate);
    ml->log2_rate = std::log2(ml->sample_rate);
    const t_pulse_stage slow = mallet_initial_stage(ml->cutoff, ml->sample_rate, 1.0f);
    ml->a1 = slow.a;
    ml->b1 = slow.b;
}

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

t_pulse_stage mallet_slow_stage(float h)
{
    return {std::sqrt(h) / (1.0f + h), -1.0f / (1.0f + h)};
}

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
    const float octaves = static_cast<float>(std::log(800.0) * 1.442695036924675);
    return 10.0f * fast_exp2(v / 128.0f * octaves);
}

int mallet_cutoff_position(float cutoff)
{
    const double position = 128.0 * std::log(0.1 * cutoff) / std::log(800.0) + 0.5;
    return clamp_to_position(double_to_int(position));
}

static constexpr t_type_argument kMalletArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                                       float_argument("Stiffness", 500.0f, 1.0f, 20000.0f, true),
                                                       float_argument("Strength", 1.0f, 0.0f, 2.0f, true)};

const t_type_record mallet_type = {
    .name = "mallet", .create = create_mallet, .inputs = 4, .outputs = 1, .arguments = kMalletArguments};

t_module* create_mallet(const char* spec)
{
    float rate = 0.0f;
    int block = 0;
    float cutoff = 0.0f;
    float strength = 0.0f;
    char name[kModuleNameSize] = "";
    const int fields = creation_scan(spec, "%f %d %f %f %63s", &rate, &block, &cutoff, &strength, name);
    t_mallet* ml = nullptr;
    if (fields == 5 && valid_rate(rate) && rate >= 1.0f && valid_cutoff(cutoff) && std::isfinite(strength))
        ml = module_new<t_mallet>(mallet_type, name, 4, 1);
    if (!ml) {
        KytReportWarning(nullptr, "modules/modal/mallet", __LINE__, "error when creating module %s\n",
                         name[0] ? name : "mallet");
        return nullptr;
    }
    ml->slots.tick = mallet_tick;
    ml->slots.process = mallet_process;
    ml->slots.handle_message = mallet_handle_message;
    ml->slots.get_parameter_message = mallet_get_parameter_message;
    ml->slots.write_state = mallet_write_state;
    ml->slots.read_state = mallet_read_state;
    ml->slots.set_sample_rate = mallet_set_sample_rate;
    ml->slots.reset = mallet_reset;
    ml->sample_rate = rate;
    ml->cutoff = cutoff;
    ml->strength = strength;
    mallet_reset(ml);
    return ml;
}
