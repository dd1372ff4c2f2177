// "bowed_multi_mode", the bowed modal resonator bank.
// Threads: process, handle_message and get_parameter_message run on the
// audio thread; creation, state text and set_sample_rate on the UI thread.
//
// State lines (indent, literal, value):
//   " damping      " " damp_freq    " " amp_freq     " " amplitude    "
//   " modulation   " " freq_dev     " " force        " " velocity     "
//   " noise        "
#include "modules/modal/bowed_multi_mode.h"

#include "modular/audio_rand.h"
#include "modular/denormal_guard.h"
#include "modules/module_support.h"
#include "modules/fast_math.h"
#include "modules/modal/modal_resonator.h"

#include <cmath>
#include <istream>

namespace {

t_bowed_multi_mode* as_bowed(t_module* m)
{
    return static_cast<t_bowed_multi_mode*>(m);
}

// The bow force for relative velocity w, bow force input f_in and a random
// draw r: friction largest (f_in x force) at |w| = 0.04, plus noise.
float bow_force(const t_bowed_multi_mode* b, float w, float f_in, int32_t r)
{
    const float noise = b->noise * f_in * 4.656612873077393e-10f * static_cast<float>(r);
    const float friction = f_in * b->force * 0.08f / (w * w + 0.0016f);
    return (noise + friction) * w;
}

// Audio thread. Sample by sample: the bow of each sample needs the mode sum
// of the one before.
void bowed_multi_mode_process(t_module* m, int n)
{
    if (!m->buffers)
        return;
    t_bowed_multi_mode* b = as_bowed(m);
    t_modal_resonator& r = b->bank;
    t_modal_modes& modes = r.modes;
    const float* velocity = m->buffers[0].samples;
    const float* force = m->buffers[1].samples;
    const float* pitch = m->buffers[2].samples;
    float* out = m->buffers[3].samples;
    float guard[kModalGuardTriple];
    int32_t guard_next = modal_guard_snapshot(guard);
    for (int k = 0; k < n; ++k) {
        const float xmod = analog_finite(pitch[k]) * r.modulation;
        const int c = modal_countdown_step(r);
        if ((c < 0 && std::fabs(xmod - r.last_modulation) > 1e-5) || r.update) {
            r.last_modulation = xmod;
            r.countdown = kModalCountdown;
            modal_design_block(&r, fast_exp2(xmod), 1.0f, true);
            r.update = 0;
        }
        const float w = b->velocity * analog_finite(velocity[k]) - b->feedback;
        const float f = bow_force(b, w, analog_finite(force[k]), audio_rand());
        float sum = 0.0f;
        if (modes.active > 0) {
            sum = modal_bank_bowed(modes, f - b->f2, guard + guard_next);
            guard_next = (guard_next + modes.active) & kDenormalGuardMask;
        }
        out[k] = sum * r.amplitude;
        b->feedback = sum;
        b->f2 = b->f1;
        b->f1 = f;
    }
    denormal_guard_store_index(guard_next - 1);
}

// The bowed bank makes its sound in blocks only.
void bowed_multi_mode_tick(t_module*) {}

int force_position(float v)
{
    return clamp_to_position(float_to_int(0.21333334f * v + 0.5f));
}

using t_rows = t_modal_rows<t_bowed_multi_mode>;

// Force and noise: 4.6875 per position step; velocity 1/180. (The steps are
// passed by reference: float template arguments need a newer clang than the
// fuzz build's.)
constexpr float kForceStep = 4.6875f;
constexpr float kVelocityStep = 0.0055555557f;

template <float t_bowed_multi_mode::*Field, const float& Step>
void apply_bow(t_module* m, const t_position& position)
{
    float p;
    if (modal_position(position, &p))
        as_bowed(m)->*Field = p * Step;
}

template <float t_bowed_multi_mode::*Field>
int report_force(t_module* m)
{
    return force_position(as_bowed(m)->*Field);
}

int report_velocity(t_module* m)
{
    return clamp_to_position(float_to_int(180.0f * as_bowed(m)->velocity + 0.5f));
}

}  // namespace

const t_param_row bowed_multi_mode_rows[kBowedMultiModeRows] = {
    t_rows::damping_row,
    t_rows::damp_freq_row,
    t_rows::amp_freq_row(10),
    t_rows::amplitude_row,
    t_rows::modulation_row,
    t_rows::freq_dev_row(32),
    {7, "force", apply_bow<&t_bowed_multi_mode::force, kForceStep>, report_force<&t_bowed_multi_mode::force>,
     write_float<&t_bowed_multi_mode::force>, read_float<&t_bowed_multi_mode::force>, row_any_kind},
    {8, "velocity", apply_bow<&t_bowed_multi_mode::velocity, kVelocityStep>, report_velocity,
     write_float<&t_bowed_multi_mode::velocity>, read_float<&t_bowed_multi_mode::velocity>, row_any_kind},
    {9, "noise", apply_bow<&t_bowed_multi_mode::noise, kForceStep>, report_force<&t_bowed_multi_mode::noise>,
     write_float<&t_bowed_multi_mode::noise>, read_float<&t_bowed_multi_mode::noise>, row_any_kind},
};

namespace {

void initial_values(t_bowed_multi_mode*) {}

}  // namespace

// The catalogue entry.
constexpr t_type_control kBowedMultiModeControls[] = {
    {"damping", "decay", "set the damping of the filters"},
    {"damp_freq", "damp/freq", "set the augmentation of the damping versus frequency"},
    {"amplitude", "amp", "set the amplitude"},
    {"force", "force", "set the bow force"},
    {"velocity", "velocity", "set the bow velocity"},
    {"modulation", "mod", "set the pitch modulation"},
    {"noise", "noise", "set the amount of noise"},
};
constexpr t_type_entry kBowedMultiModeEntry = {
    .category = "Resonators",
    .name = "Bowed Multi Mode",
    .help =
        "{{\\b Bowed Multi mode} \\par The resonator bank of the bowed objects; made by them only. "
        "\\par} ",
    .controls = kBowedMultiModeControls,
    .layout = kBowedPanelLayout,
};

const t_type_record bowed_multi_mode_type = {
    .name = "bowed_multi_mode",
    .create = create_bowed_multi_mode,
    .slots = {.tick = bowed_multi_mode_tick, .process = bowed_multi_mode_process},
    .shared = shared_guard | shared_rand,
    .rows = bowed_multi_mode_rows,
    .state = kModalStateForm,
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = false,
    .internal = true,
    .entry = &kBowedMultiModeEntry,
};

t_module* bowed_multi_mode_create(float sample_rate, int capacity, t_modal_data* data, int excitation, int pickup,
                                  int extra, const char* name)
{
    return modal_resonator_new<t_bowed_multi_mode>(bowed_multi_mode_type, name, initial_values, sample_rate, capacity,
                                                   data, excitation, pickup, extra);
}

t_module* create_bowed_multi_mode(const char* spec)
{
    modal_refuse_text_creation("modules/modal/bowed_multi_mode", "bowed_multi_mode", spec);
    return nullptr;
}
