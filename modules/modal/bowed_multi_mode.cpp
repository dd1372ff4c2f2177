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

int bowed_multi_mode_handle_message(t_module* m, t_message* message)
{
    t_bowed_multi_mode* b = as_bowed(m);
    t_modal_resonator& r = b->bank;
    float p;
    if (!modal_common_message(&r, message, &p))
        return 0;
    switch (message->index) {
    case 7:
        b->force = p * 4.6875f;
        break;
    case 8:
        b->velocity = p * 0.0055555557f;
        break;
    case 9:
        b->noise = p * 4.6875f;
        break;
    case 10:
        r.amp_freq = modal_amp_freq_law(p);
        break;
    case 32:
        r.freq_dev = static_cast<float>(modulation_depth(p));
        break;
    default:
        break;
    }
    return 0;
}

int bowed_multi_mode_get_parameter_message(t_module* m, int index, t_message* out)
{
    const t_bowed_multi_mode* b = as_bowed(m);
    const t_modal_resonator& r = b->bank;
    int position;
    if (modal_common_answer(&r, index, &position))
        return report_int(m, index, position, out);
    switch (index) {
    case 7:
        position = force_position(b->force);
        break;
    case 8:
        position = clamp_to_position(float_to_int(180.0f * b->velocity + 0.5f));
        break;
    case 9:
        position = force_position(b->noise);
        break;
    case 10:
        position = modal_amp_freq_position(r.amp_freq);
        break;
    case 32:
        position = modal_depth_position(r.freq_dev);
        break;
    default:
        out->value.i = 0;
        return 1;
    }
    return report_int(m, index, position, out);
}

int bowed_multi_mode_write_state(t_module* m, std::ostream& out, const char* indent)
{
    const t_bowed_multi_mode* b = as_bowed(m);
    modal_write_common_state(&b->bank, out, indent, " amp_freq     ");
    state_write_line(out, indent, " force        ", b->force);
    state_write_line(out, indent, " velocity     ", b->velocity);
    state_write_line(out, indent, " noise        ", b->noise);
    return 0;
}

int bowed_multi_mode_read_state(t_module* m, std::istream& in)
{
    t_bowed_multi_mode* b = as_bowed(m);
    std::string keyword, value;
    while (state_read_pair(in, keyword, value)) {
        if (modal_read_common_state(&b->bank, keyword, value))
            continue;
        float* field = keyword == "force" ? &b->force : keyword == "velocity" ? &b->velocity
                     : keyword == "noise" ? &b->noise : nullptr;
        if (field)
            state_read_float(value, field);
    }
    if (m->commit)
        for (int index : {3, 4, 10, 1, 6, 7, 8, 9})
            report_parameter(m, index);
    return 0;
}

void install_slots(t_bowed_multi_mode* b)
{
    b->slots.tick = bowed_multi_mode_tick;
    b->slots.process = bowed_multi_mode_process;
    b->slots.handle_message = bowed_multi_mode_handle_message;
    b->slots.write_state = bowed_multi_mode_write_state;
    b->slots.read_state = bowed_multi_mode_read_state;
    b->slots.get_parameter_message = bowed_multi_mode_get_parameter_message;
}

}  // namespace

const t_type_record bowed_multi_mode_type = {
    .name = "bowed_multi_mode", .create = create_bowed_multi_mode, .internal = true};

t_module* bowed_multi_mode_create(float sample_rate, int capacity, t_modal_data* data, int excitation, int pickup,
                                  int extra, const char* name)
{
    return modal_resonator_new<t_bowed_multi_mode>(bowed_multi_mode_type, name, install_slots, sample_rate, capacity,
                                                   data, excitation, pickup, extra);
}

t_module* create_bowed_multi_mode(const char* spec)
{
    modal_refuse_text_creation("modules/modal/bowed_multi_mode", "bowed_multi_mode", spec);
    return nullptr;
}
