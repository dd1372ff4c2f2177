// "noise_mallet", the noisy strike.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creation, state text, set_sample_rate and reset on the
// UI thread.
//
// State lines (indent, keyword in 13 columns, value): cutoff, strength,
// mod1, mod2.
#include "modules/modal/noise_mallet.h"

#include "framework/kyt_report.h"
#include "modular/audio_rand.h"
#include "modular/denormal_guard.h"
#include "modules/fast_math.h"
#include "modules/gate_scan.h"
#include "modules/modal/mallet.h"
#include "modules/modal/modal_bank.h"
#include "modules/module_support.h"

#include <cmath>
#include <istream>

namespace {

t_noise_mallet* as_noise_mallet(t_module* m)
{
    return static_cast<t_noise_mallet*>(m);
}

// a and b of the first strike, and after a rate change: x/(x+1), -1/(x+1).
void initial_coefficients(t_noise_mallet* nm)
{
    nm->log2_rate = std::log2(nm->sample_rate);
    const t_pulse_stage stage = mallet_initial_stage(nm->cutoff, nm->sample_rate, 1.0f);
    nm->a = stage.a;
    nm->b = stage.b;
}

// The output: the pulse times a fresh factor in [1, 2) (the product in
// double, so the factor never rounds up to 2).
float noisy(float s2, int32_t r)
{
    return static_cast<float>(noise_mallet_factor(r) * s2);
}

// The pulse's coefficients and stage outputs, passed through a strike by
// value so that the sample loop keeps them in registers.
struct t_pulse {
    float a, b, s1, s2;
};

// Audio thread. A strike at one sample: coefficients from the stiffness
// input, the impulse from the strength input into the first stage.
[[gnu::noinline]] t_pulse strike(const t_noise_mallet* nm, float stiffness, float strength, t_pulse p)
{
    const float h = mallet_strike_corner(nm->cutoff, analog_finite(stiffness) * nm->mod1 - nm->log2_rate);
    const t_pulse_stage stage = mallet_slow_stage(h);
    p.a = stage.a;
    p.b = stage.b;
    p.s1 = fast_exp2(nm->mod2 * analog_finite(strength)) * nm->strength * p.a - p.b * p.s1;
    return p;
}

// Audio thread. The states carry over from strike to strike. Only samples
// where the gate crosses 0.1 change more than the two stages; the runs
// between them step the stages alone, drawing the numbers in line.
void noise_mallet_process(t_module* m, int n)
{
    if (!m->buffers)
        return;
    t_noise_mallet* nm = as_noise_mallet(m);
    const float* gate = m->buffers[0].samples;
    const float* stiffness = m->buffers[1].samples;
    const float* strength = m->buffers[2].samples;
    float* out = m->buffers[3].samples;
    int32_t guard = denormal_guard_load_index();
    AudioRandRun draws;
    t_pulse p = {nm->a, nm->b, nm->s1, nm->s2};
    // A trigger message makes sample 0 a rising edge; the input buffer (maybe
    // the engine's shared zero buffer) is never written.
    bool forced_edge = nm->trigger != 0;
    int held = forced_edge ? 0 : nm->gate;
    for (int i = 0; i < n;) {
        const int end = n - i < draws.Room() ? n : i + draws.Room();
        int r = 0;   // draws taken in this run
        while (i < end) {
            const int change = forced_edge ? i
                                           : gate_scan(gate, i, end, held ? t_gate_level::below : t_gate_level::above);
            for (; i < change; ++i) {
                p.s1 = -p.b * p.s1 + denormal_guard_step(guard);
                p.s2 = p.a * p.s1 - p.b * p.s2;
                out[i] = noisy(p.s2, draws.Draw(r++));
            }
            if (i == end)
                break;
            if (!held) {
                p = strike(nm, stiffness[i], strength[i], p);
                held = 1;
                forced_edge = false;
            } else {
                held = 0;
                p.s1 = -p.b * p.s1 + denormal_guard_step(guard);
            }
            p.s2 = p.a * p.s1 - p.b * p.s2;
            out[i] = noisy(p.s2, draws.Draw(r++));
            ++i;
        }
        draws.Advance(r);
    }
    denormal_guard_store_index(guard);
    nm->gate = held;
    nm->a = p.a;
    nm->b = p.b;
    nm->s1 = p.s1;
    nm->s2 = p.s2;
    nm->trigger = 0;
}

// Audio thread. One sample from sample 0 of each buffer; on purpose unlike
// the block path: no trigger, a = h/(1+h) at a strike and the impulse
// 10 strength (5 mod2 input3 + 1).
void noise_mallet_tick(t_module* m)
{
    if (!m->buffers)
        return;
    t_noise_mallet* nm = as_noise_mallet(m);
    const double g = *m->buffers[0].samples;
    if (!nm->gate && g > 0.1) {
        const float h = mallet_strike_corner(nm->cutoff,
                                             analog_finite(*m->buffers[1].samples) * nm->mod1 - nm->log2_rate);
        nm->a = h / (1.0f + h);
        nm->b = -1.0f / (1.0f + h);
        const float impulse = 10.0f * nm->strength * (5.0f * nm->mod2 * analog_finite(*m->buffers[2].samples) + 1.0f);
        nm->s1 = impulse * nm->a - nm->b * nm->s1;
        nm->gate = 1;
    } else {
        if (nm->gate && g < 0.1)
            nm->gate = 0;
        int32_t guard = denormal_guard_load_index();
        nm->s1 = -nm->b * nm->s1 + denormal_guard_step(guard);
        denormal_guard_store_index(guard);
    }
    nm->s2 = nm->a * nm->s1 - nm->b * nm->s2;
    *m->buffers[3].samples = noisy(nm->s2, audio_rand());
}

// Messages of every kind reach the laws: a kind without a position counts
// as position 0, a float that is not finite is dropped.
template <void (*Law)(t_noise_mallet*, float)>
void apply(t_module* m, const t_position& position)
{
    float v;
    if (modal_position(position, &v))
        Law(as_noise_mallet(m), v);
}

void cutoff_law(t_noise_mallet* nm, float v)
{
    nm->cutoff = std::exp((v * 0.6666667f / 13.0f + 4.0f) * 0.6931471824645996f);
}
void strength_law(t_noise_mallet* nm, float v) { nm->strength = v / 64.0f; }
void trigger_law(t_noise_mallet* nm, float v)
{
    if (v != 0.0f)
        nm->trigger = 1;
}
template <float t_noise_mallet::*Field>
void depth_law(t_noise_mallet* nm, float v)
{
    nm->*Field = static_cast<float>((std::exp(0.02166084939 * v) - 1.0) * 0.3333333333);
}

int report_cutoff(t_module* m)
{
    const double steps = std::trunc((std::log(static_cast<double>(as_noise_mallet(m)->cutoff)) * 1.442695036924675 - 4.0) * 13.0);
    return clamp_to_position(double_to_int(std::trunc(1.5 * steps)));
}
int report_strength(t_module* m)
{
    return clamp_to_position(double_to_int(std::floor(64.0 * as_noise_mallet(m)->strength + 0.5)));
}
template <float t_noise_mallet::*Field>
int report_depth(t_module* m)
{
    const double depth = as_noise_mallet(m)->*Field;
    return clamp_to_position(double_to_int(std::trunc(std::log(depth * 3.0000000003 + 1.0) * 46.16624131377149)));
}

// Reading posts the four parameters whether or not the module is committed.
int noise_mallet_read_state(t_module* m, std::istream& in)
{
    type_read_rows(m, in);
    for (int index : {1, 2, 4, 5})
        report_parameter(m, index);
    return 0;
}

void noise_mallet_set_sample_rate(t_module* m, int rate)
{
    if (rate < 1)
        return;
    t_noise_mallet* nm = as_noise_mallet(m);
    nm->sample_rate = static_cast<float>(rate);
    initial_coefficients(nm);
}

void noise_mallet_reset(t_module* m)
{
    t_noise_mallet* nm = as_noise_mallet(m);
    initial_coefficients(nm);
    nm->s1 = nm->s2 = 0.0f;
    nm->trigger = nm->gate = 0;
}

constexpr t_param_row kRows[] = {
    {1, "cutoff", apply<cutoff_law>, report_cutoff, write_float<&t_noise_mallet::cutoff>,
     read_float<&t_noise_mallet::cutoff>, row_any_kind},
    {2, "strength", apply<strength_law>, report_strength, write_float<&t_noise_mallet::strength>,
     read_float<&t_noise_mallet::strength>, row_any_kind},
    {3, "trigger", apply<trigger_law>, nullptr, nullptr, nullptr, row_any_kind},
    {4, "mod1", apply<depth_law<&t_noise_mallet::mod1>>, report_depth<&t_noise_mallet::mod1>,
     write_float<&t_noise_mallet::mod1>, read_float<&t_noise_mallet::mod1>, row_any_kind},
    {5, "mod2", apply<depth_law<&t_noise_mallet::mod2>>, report_depth<&t_noise_mallet::mod2>,
     write_float<&t_noise_mallet::mod2>, read_float<&t_noise_mallet::mod2>, row_any_kind},
};

constexpr t_type_argument kArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                          float_argument("Stiffness", 500.0f, 1.0f, 20000.0f, true),
                                          float_argument("Strength", 1.0f, 0.0f, 2.0f, true)};

}  // namespace

// The catalogue entry.
constexpr t_type_control kNoiseMalletControls[] = {
    {"cutoff", "Stiffness", "Set the stiffness of the Noise Mallet"},
    {"strength", "Strength", "Set the strength of the Noise Mallet"},
    {"trigger", "Trig", "Trig the Noise Mallet"},
    {"mod1", "Mod #1", "Set amount of variation of the stiffness"},
    {"mod2", "mod #2", "Set amount of variation of the strength"},
};
constexpr const char* kNoiseMalletInlets[] = {"Trig Signal", "Stiffness Modulation Signal", "Strength Modulation Signal"};
constexpr const char* kNoiseMalletOutlets[] = {"Output signal"};
constexpr t_type_entry kNoiseMalletEntry = {
    .category = "Generators",
    .name = "Noise Mallet",
    .help =
        "{{\\b Noise Mallet} \\par The impact force of a mallet on a structure, plus white noise, for "
        "the beam, membrane, string and plate models. \\par Strength goes from 0 to 2, stiffness from "
        "1 to 20000. \\par Inlets: the trigger, the stiffness modulation and the strength modulation. "
        "\\par} ",
    .controls = kNoiseMalletControls,
    .inlets = kNoiseMalletInlets,
    .outlets = kNoiseMalletOutlets,
    .layout = kExciterTwoModPanelLayout,
};

const t_type_record noise_mallet_type = {
    .name = "noise_mallet",
    .create = create_noise_mallet,
    .inputs = 3,
    .outputs = 1,
    .arguments = kArguments,
    .slots = {.tick = noise_mallet_tick,
              .process = noise_mallet_process,
              .read_state = noise_mallet_read_state,
              .set_sample_rate = noise_mallet_set_sample_rate,
              .reset = noise_mallet_reset},
    .shared = shared_guard | shared_rand,
    .rows = kRows,
    .state = {.lead = 1, .width = 13},
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = false,
    .entry = &kNoiseMalletEntry,
};

t_module* create_noise_mallet(const char* spec)
{
    const t_creation_fields args = creation_read(noise_mallet_type, spec);
    const float rate = args.rate, cutoff = args.real(2), strength = args.real(3);
    const char* const name = args.name;
    t_noise_mallet* nm = nullptr;
    if (args.complete() && valid_rate(rate) && rate >= 1.0f && std::isfinite(cutoff) && std::isfinite(strength))
        nm = module_new<t_noise_mallet>(noise_mallet_type, name, 3, 1);
    if (!nm) {
        module_refuse("modules/modal/noise_mallet", __LINE__, "its creation text needs a sample rate of at least 1 Hz and finite settings");
        return nullptr;
    }
    nm->sample_rate = rate;
    nm->cutoff = cutoff;
    nm->strength = strength;
    noise_mallet_reset(nm);
    return nm;
}
