// "noise_damper", the damper noise of a piano key.
// Threads: process, attach, handle_message and get_parameter_message run on
// the audio thread; creation, state text, set_sample_rate and reset on the
// UI thread. The MIDI channel slot is read without a lock: the engine fills
// it on the audio thread before the modules run.
//
// State lines (indent, keyword in 13 columns, value): cutoff, strength,
// balance.
#include "modules/modal/noise_damper.h"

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
#include <numbers>

namespace {

constexpr float kRandScale = 4.656612873077393e-10f;   // 2^-31

t_noise_damper* as_noise_damper(t_module* m)
{
    return static_cast<t_noise_damper*>(m);
}

// The envelope stages from x = 2 pi cutoff / rate: x/(1+x), -1/(1+x).
void envelope_coefficients(t_noise_damper* nd)
{
    nd->log2_rate = std::log2(nd->sample_rate);
    const t_pulse_stage stage = mallet_initial_stage(nd->cutoff, nd->sample_rate, 1.0f);
    nd->a1 = stage.a;
    nd->b1 = stage.b;
}

// Both stage pairs as at creation; the noise stages 22 times higher.
void initial_coefficients(t_noise_damper* nd)
{
    envelope_coefficients(nd);
    const t_pulse_stage noise = mallet_initial_stage(nd->cutoff, nd->sample_rate, 22.0f);
    nd->a2 = noise.a;
    nd->b2 = noise.b;
}

bool sustain_down(const t_noise_damper* nd)
{
    if (!nd->midi || nd->midi_channel < 0 || nd->midi_channel >= kMidiSlots)
        return false;
    const t_midi_channel* slot = nd->midi->slots[nd->midi_channel];
    return slot && slot->sustain;
}

// Audio thread. A lift burst at a key press unless the damper was already
// held up (input or pedal); a fall burst when the damper comes back down
// after the key went down. Only samples where the key or the damper input
// crosses 0.1 can change anything but the four stages; the runs between them
// go through a loop that only steps the stages.
void noise_damper_process(t_module* m, int n)
{
    if (!m->buffers)
        return;
    t_noise_damper* nd = as_noise_damper(m);
    const float* key = m->buffers[0].samples;
    const float* damper = m->buffers[1].samples;
    const float* stiffness = m->buffers[2].samples;
    float* out = m->buffers[4].samples;
    const float balance = nd->balance.GetValue();
    const bool sustain = sustain_down(nd);
    // The loop calls nothing (a call would push the eight stage values out
    // of registers): the numbers are drawn in line, the square root is the
    // instruction.
    AudioRandRun draws;
    float a1 = nd->a1, b1 = nd->b1, a2 = nd->a2, b2 = nd->b2;
    float s1 = nd->s1, s2 = nd->s2, z1 = nd->z1, z2 = nd->z2;
    uint8_t previous_gate = nd->previous_gate, previous_damper = nd->previous_damper, sounded = nd->sounded;
    int32_t guard = denormal_guard_load_index();
    for (int i = 0; i < n;) {
        const int end = n - i < draws.Room() ? n : i + draws.Room();
        int r = 0;   // draws taken in this run
        while (i < end) {
            // Up to the next crossing the inputs stay as on the previous
            // sample, so `sounded` stays too (it is set whenever the key is).
            int change = gate_scan(key, i, end, previous_gate ? t_gate_level::not_above : t_gate_level::above);
            change = gate_scan(damper, i, change, previous_damper ? t_gate_level::not_above : t_gate_level::above);
            const float noise_gain = kRandScale * a2;
            for (; i < change; ++i) {
                s1 = -b1 * s1 + denormal_guard_step(guard);
                s2 = a1 * s1 - b1 * s2;
                z1 = noise_gain * static_cast<float>(draws.Draw(r++)) - b2 * z1;
                z2 = a2 * z1 - b2 * z2;
                out[i] = z2 * s2;
            }
            if (i == end)
                break;
            const uint8_t g = key[i] > 0.1 ? 1 : 0;
            const uint8_t d = damper[i] > 0.1 ? 1 : 0;
            sounded = sounded || g;
            bool burst = false;
            if (g && !previous_gate) {
                const double h2pi = static_cast<double>(fast_exp2(analog_finite(stiffness[i]))) * nd->cutoff * 2.0 *
                                    std::numbers::pi / nd->sample_rate;
                const float h = static_cast<float>(h2pi);
                a1 = sqrt_in_line(h) / (h + 1.0f);
                b1 = -1.0f / (h + 1.0f);
                a2 = 19.0f * h / (19.0f * h + 1.0f);
                b2 = -1.0f / (19.0f * h + 1.0f);
                if (!previous_damper && !sustain) {
                    s1 = (1.0f - balance) * nd->strength * a1 - b1 * s1;
                    burst = true;
                }
            } else if (!g && !d && sounded && !sustain) {
                s1 = balance * nd->strength * a1 - b1 * s1;
                sounded = 0;
                burst = true;
            }
            if (!burst)
                s1 = -b1 * s1 + denormal_guard_step(guard);
            s2 = a1 * s1 - b1 * s2;
            z1 = (kRandScale * a2) * static_cast<float>(draws.Draw(r++)) - b2 * z1;
            z2 = a2 * z1 - b2 * z2;
            out[i] = z2 * s2;
            previous_gate = g;
            previous_damper = d;
            ++i;
        }
        draws.Advance(r);
    }
    denormal_guard_store_index(guard);
    nd->a1 = a1;
    nd->b1 = b1;
    nd->a2 = a2;
    nd->b2 = b2;
    nd->s1 = s1;
    nd->s2 = s2;
    nd->z1 = z1;
    nd->z2 = z2;
    nd->previous_gate = previous_gate;
    nd->previous_damper = previous_damper;
    nd->sounded = sounded;
}

void noise_damper_tick(t_module*) {}

int noise_damper_wants(t_module* m, int kind)
{
    return kind == attach_midi_state ? as_noise_damper(m)->midi_channel + 1 : 0;
}

int noise_damper_attach(t_module* m, int kind, void* value, intptr_t, intptr_t)
{
    if (kind != attach_midi_state)
        return 0;
    t_noise_damper* nd = as_noise_damper(m);
    nd->midi = static_cast<t_midi_state*>(value);
    if (nd->midi)
        nd->midi_channel = midi_state_is_omni(nd->midi) ? kMidiOmniSlot : midi_state_current_channel(nd->midi);
    return 1;
}

// Messages of every kind reach the laws: a kind without a position counts
// as position 0, a float that is not finite is dropped.
template <void (*Law)(t_noise_damper*, float)>
void apply(t_module* m, const t_position& position)
{
    float v;
    if (modal_position(position, &v))
        Law(as_noise_damper(m), v);
}

void cutoff_law(t_noise_damper* nd, float v)
{
    nd->cutoff = 0.25f * std::exp((v / 13.0f + 4.0f) * 0.6931471824645996f);
}
void strength_law(t_noise_damper* nd, float v)
{
    nd->strength = std::pow(10.0f, (0.28125f * v - 30.0f) * 0.05f);
}
void balance_law(t_noise_damper* nd, float v) { nd->balance.SetPosition(float_to_int(v)); }

int report_cutoff(t_module* m)
{
    const double octaves = std::log(4.0 * as_noise_damper(m)->cutoff) * 1.442695036924675;
    return clamp_to_position(double_to_int(std::trunc((octaves - 4.0) * 13.0)));
}
int report_strength(t_module* m)
{
    const double db = 20.0 * std::log10(static_cast<double>(as_noise_damper(m)->strength));
    return clamp_to_position(double_to_int(std::trunc((db + 30.0) * 3.555555582046509 + 0.5)));
}
int report_balance(t_module* m)
{
    return clamp_to_position(as_noise_damper(m)->balance.LinearDriver::GetPosition());
}

bool write_balance(t_module* m, std::string& value)
{
    value = state_float_text(as_noise_damper(m)->balance.GetValue());
    return true;
}
// By value, clamped to 0..1, which also sets the position.
void read_balance(t_module* m, const std::string& value)
{
    float v;
    if (state_read_float(value, &v))
        as_noise_damper(m)->balance.SetValue(v);
}

// Reading posts cutoff, balance and strength whether or not the module is
// committed, and recomputes no coefficient.
int noise_damper_read_state(t_module* m, std::istream& in)
{
    type_read_rows(m, in);
    for (int index : {1, 3, 2})
        report_parameter(m, index);
    return 0;
}

void noise_damper_set_sample_rate(t_module* m, int rate)
{
    if (rate < 1)
        return;
    t_noise_damper* nd = as_noise_damper(m);
    nd->sample_rate = static_cast<float>(rate);
    envelope_coefficients(nd);
}

// The attached MIDI state stays: the engine attaches it again at the next
// render call anyway.
void noise_damper_reset(t_module* m)
{
    t_noise_damper* nd = as_noise_damper(m);
    initial_coefficients(nd);
    nd->s1 = nd->s2 = nd->z1 = nd->z2 = 0.0f;
    nd->previous_gate = nd->previous_damper = nd->sounded = 0;
}

constexpr t_param_row kRows[] = {
    {1, "cutoff", apply<cutoff_law>, report_cutoff, write_float<&t_noise_damper::cutoff>,
     read_float<&t_noise_damper::cutoff>, row_any_kind},
    {2, "strength", apply<strength_law>, report_strength, write_float<&t_noise_damper::strength>,
     read_float<&t_noise_damper::strength>, row_any_kind},
    {3, "balance", apply<balance_law>, report_balance, write_balance, read_balance, row_any_kind},
};

constexpr t_type_argument kArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                          float_argument("Stiffness", 500.0f, 1.0f, 20000.0f, true),
                                          float_argument("Strength", 1.0f, 0.0f, 2.0f, true)};

}  // namespace

// The catalogue entry.
constexpr t_type_control kNoiseDamperControls[] = {
    {"cutoff", "Stiffness", "Set the stiffness of the Noise Damper"},
    {"strength", "Strength", "Set the strength of the Noise Damper"},
};
constexpr const char* kNoiseDamperInlets[] = {"Trig Signal"};
constexpr const char* kNoiseDamperOutlets[] = {"Output signal"};
constexpr t_type_entry kNoiseDamperEntry = {
    .category = "Generators",
    .name = "Noise Damper",
    .help =
        "{{\\b Noise Damper} \\par TODO. \\par} ",
    .controls = kNoiseDamperControls,
    .inlets = kNoiseDamperInlets,
    .outlets = kNoiseDamperOutlets,
};

const t_type_record noise_damper_type = {
    .name = "noise_damper",
    .create = create_noise_damper,
    .inputs = 1,   // the catalogue offers the key only; the module has all four
    .outputs = 1,
    .arguments = kArguments,
    .slots = {.tick = noise_damper_tick,
              .process = noise_damper_process,
              .read_state = noise_damper_read_state,
              .attach = noise_damper_attach,
              .wants = noise_damper_wants,
              .set_sample_rate = noise_damper_set_sample_rate,
              .reset = noise_damper_reset},
    .shared = shared_guard | shared_rand,
    .rows = kRows,
    .state = {.lead = 1, .width = 13},
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = false,
    .entry = &kNoiseDamperEntry,
};

t_module* create_noise_damper(const char* spec)
{
    const t_creation_fields args = creation_read(noise_damper_type, spec);
    const float rate = args.rate, cutoff = args.real(2), strength = args.real(3);
    const char* const name = args.name;
    t_noise_damper* nd = nullptr;
    if (args.complete() && valid_rate(rate) && rate >= 1.0f && std::isfinite(cutoff) && std::isfinite(strength))
        nd = module_new<t_noise_damper>(noise_damper_type, name, 4, 1);
    if (!nd) {
        module_refuse("modules/modal/noise_damper", __LINE__, "its creation text needs a sample rate of at least 1 Hz and finite settings");
        return nullptr;
    }
    nd->sample_rate = rate;
    nd->cutoff = cutoff;
    nd->strength = strength;
    nd->midi_channel = kMidiOmniSlot;
    nd->midi = nullptr;
    nd->balance.Init(0.0f, 1.0f, 0.0f);
    noise_damper_reset(nd);
    return nd;
}
