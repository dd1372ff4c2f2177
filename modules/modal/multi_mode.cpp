// "multi_mode", the struck modal resonator bank.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creation, state text and set_sample_rate on the UI thread.
//
// State lines (indent, literal, value; the amp_freq literal is one blank short):
//   " damping      " decay of every kept mode, 1/s   " damp_freq    "
//   " amp_freq    "                                 " amplitude    "
//   " modulation   " octaves per unit of input 3    " freq_dev     "
#include "modules/modal/multi_mode.h"

#include "modular/denormal_guard.h"
#include "modules/module_support.h"
#include "modules/fast_math.h"
#include "modules/modal/modal_resonator.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace {

constexpr int kChunk = 256;              // samples rendered between two looks at the control inputs
constexpr float kClosedGateScale = 500.0f;

t_multi_mode* as_multi_mode(t_module* m)
{
    return static_cast<t_multi_mode*>(m);
}

float gate_scale(const t_multi_mode* mm)
{
    return mm->gate ? 1.0f : kClosedGateScale;
}

// A gate change asks for an update in the same sample.
void gate_step(t_multi_mode* mm, float g)
{
    if (g >= 0.1f) {   // above 0.1 in double
        if (!mm->gate) {
            mm->gate = 1;
            mm->bank.update = 1;
        }
    } else if (mm->gate) {
        mm->gate = 0;
        mm->bank.update = 1;
    }
}

void highpass_targets(t_multi_mode* mm, int mode)
{
    float phi = mm->bank.modes.omega_per_sample[mode];
    if (phi > kModalThetaMax)
        phi = 2.8274333f;
    else
        phi = std::max(phi, 0.0018849556816844624f);
    const float cs = std::cos(phi);
    const float sn = std::sin(phi);
    ramp_start(&mm->hp_b0, (1.0f + cs) * 0.5f);
    ramp_start(&mm->hp_b1, -1.0f - cs);
    ramp_start(&mm->hp_b2, (1.0f + cs) * 0.5f);
    ramp_start(&mm->hp_a0, 1.0f + sn / 2.0f);
    ramp_start(&mm->hp_a1, -2.0f * cs);
    ramp_start(&mm->hp_a2, 1.0f - sn / 2.0f);
}

void block_update(t_multi_mode* mm, float xmod)
{
    t_modal_resonator& r = mm->bank;
    r.last_modulation = xmod;
    r.countdown = kModalCountdown;
    const float u = fast_exp2(xmod);
    mm->factor = u;
    r.update = 0;
    modal_design_block(&r, u, gate_scale(mm), false);
    if (r.modes.active > 0)
        highpass_targets(mm, r.modes.active - 1);
}

struct t_block_context {
    const float* excitation;
    float* out;
    const float* guard;   // the guard table three times over
    int32_t guard_next;
    float highpass_gain;  // the value of amp_highpass
    bool highpass_on;     // its position is above 0
};

// Samples [a, b) (at most kChunk) with the coefficients in force.
void render(t_multi_mode* mm, t_block_context& ctx, int a, int b)
{
    const int len = b - a;
    if (len <= 0)
        return;
    float xs[kChunk];
    float e[kChunk];
    float sums[kChunk];
    const float* in = ctx.excitation + a;
    for (int i = 0; i < len; ++i)
        xs[i] = analog_finite(in[i]);
    // The bank is driven by x - x2, the input two samples back.
    e[0] = xs[0] - mm->x2;
    if (len > 1)
        e[1] = xs[1] - mm->x1;
    for (int i = 2; i < len; ++i)
        e[i] = xs[i] - xs[i - 2];
    modal_bank_struck_block(mm->bank.modes, e, sums, len, ctx.guard, ctx.guard_next);
    const float amplitude = mm->bank.amplitude;
    float* out = ctx.out + a;
    if (ctx.highpass_on) {
        float x1 = mm->x1, x2 = mm->x2;
        for (int i = 0; i < len; ++i) {
            const float x = xs[i];
            const float h = (x1 * mm->hp_b1.current + x2 * mm->hp_b2.current + mm->hp_b0.current * x -
                             mm->hp_y2 * mm->hp_a2.current - mm->hp_y1 * mm->hp_a1.current) /
                            mm->hp_a0.current;
            for (t_ramp* ramp : {&mm->hp_b0, &mm->hp_b1, &mm->hp_b2, &mm->hp_a0, &mm->hp_a1, &mm->hp_a2})
                ramp_advance(ramp);
            mm->hp_y2 = mm->hp_y1;
            mm->hp_y1 = h;
            out[i] = (sums[i] + ctx.highpass_gain * h) * amplitude;
            x2 = x1;
            x1 = x;
        }
    } else {
        for (int i = 0; i < len; ++i)
            out[i] = sums[i] * amplitude;
    }
    mm->x2 = len > 1 ? xs[len - 2] : mm->x1;
    mm->x1 = xs[len - 1];
}

// Audio thread. The block path: bilinear design, one guard offset per mode
// and sample, the high-pass branch while amp_highpass is above position 0.
// The control inputs are looked at sample by sample; the bank runs over the
// stretches between two coefficient updates.
void multi_mode_process(t_module* m, int n)
{
    if (!m->buffers)
        return;
    t_multi_mode* mm = as_multi_mode(m);
    t_modal_resonator& r = mm->bank;
    const float* gate = m->buffers[0].samples;
    const float* pitch = m->buffers[2].samples;
    float guard[kModalGuardTriple];
    t_block_context ctx{m->buffers[1].samples, m->buffers[3].samples, guard, modal_guard_snapshot(guard),
                        mm->amp_highpass.GetValue(), mm->amp_highpass.GetPosition() > 0};
    int gate_state = mm->gate;
    int update = r.update;
    int countdown = r.countdown;
    float last = r.last_modulation;
    const float modulation = r.modulation;
    int first = 0;   // first sample not rendered yet
    for (int k = 0; k < n; ++k) {
        // Above 0.1 in double is at or above 0.1f in float: no float lies between.
        const int high = gate[k] >= 0.1f;
        update |= high ^ gate_state;
        gate_state = high;
        const float xmod = analog_finite(pitch[k]) * modulation;
        const int c = countdown;
        countdown = c > 0 ? c - 1 : -1;
        if ((c < 0 && std::fabs(xmod - last) > 1e-5) || update) {
            render(mm, ctx, first, k);
            first = k;
            mm->gate = gate_state;
            block_update(mm, xmod);
            countdown = r.countdown;
            last = r.last_modulation;
            update = 0;
        }
        if (k + 1 - first == kChunk) {
            render(mm, ctx, first, k + 1);
            first = k + 1;
        }
    }
    render(mm, ctx, first, n);
    mm->gate = gate_state;
    r.countdown = countdown;
    r.last_modulation = last;
    r.update = 0;
    denormal_guard_store_index(ctx.guard_next - 1);
}

// Audio thread. The one-sample path: impulse-invariant design looked at
// every 22 calls, no guard offsets, no high-pass.
void multi_mode_tick(t_module* m)
{
    if (!m->buffers)
        return;
    t_multi_mode* mm = as_multi_mode(m);
    t_modal_resonator& r = mm->bank;
    gate_step(mm, *m->buffers[0].samples);
    const int c = modal_countdown_step(r);
    if (c < 0 || r.update) {
        r.countdown = kModalCountdown;
        const float u = fast_exp2(analog_finite(*m->buffers[2].samples) * r.modulation);
        if (u != mm->factor || r.update) {
            mm->factor = u;
            modal_design_sample(&r, u, gate_scale(mm));
        }
        r.update = 0;
    }
    const float x = analog_finite(*m->buffers[1].samples);
    t_modal_modes& modes = r.modes;
    float sum = 0.0f;
    for (int j = 0; j < modes.active; ++j) {
        const float y = x * modes.b_sample[j] - modes.y1[j] * modes.a1[j] - modes.y2[j] * modes.a2[j];
        modes.y2[j] = modes.y1[j];
        modes.y1[j] = y;
        sum += y;
    }
    *m->buffers[3].samples = sum * r.amplitude;
}

using t_rows = t_modal_rows<t_multi_mode>;

// "amp_highpass" (9): the share of the high-passed excitation, a square law
// from 0 to 4; no state line.
void apply_amp_highpass(t_module* m, const t_position& position)
{
    float p;
    if (modal_position(position, &p))
        as_multi_mode(m)->amp_highpass.SetPositionFloat(p);
}

int report_amp_highpass(t_module* m)
{
    return clamp_to_position(as_multi_mode(m)->amp_highpass.GetPosition());
}

}  // namespace

const t_param_row multi_mode_rows[kMultiModeRows] = {
    t_rows::damping_row,
    t_rows::damp_freq_row,
    t_rows::amp_freq_row(8),
    t_rows::amplitude_row,
    t_rows::modulation_row,
    t_rows::freq_dev_row(7),
    {9, "amp_highpass", apply_amp_highpass, report_amp_highpass, nullptr, nullptr, row_any_kind | row_quiet},
};

namespace {

// The rows' lines, but the amp_freq keyword is padded one blank short.
int multi_mode_write_state(t_module* m, std::ostream& out, const char* indent)
{
    std::string value;
    for (const t_param_row& row : multi_mode_rows) {
        if (!row.write)
            continue;
        value.clear();
        row.write(m, value);
        if (std::string_view(row.key) == "amp_freq")
            state_write_line(out, indent, " amp_freq    ", value);
        else
            type_write_line(m, out, indent, row.key, value);
    }
    return 0;
}

// Reading clears amp_freq first: a text without it leaves 0.
int multi_mode_read_state(t_module* m, std::istream& in)
{
    as_multi_mode(m)->bank.amp_freq = 0.0f;
    return type_read_state(m, in);
}

// The initial values the bank's build does not set.
void initial_values(t_multi_mode* mm)
{
    mm->factor = 1.1f;
    mm->amp_highpass.Init(0.0f, 4.0f, 0.0f);
    for (t_ramp* ramp : {&mm->hp_b0, &mm->hp_b1, &mm->hp_b2, &mm->hp_a1, &mm->hp_a2})
        ramp_init(ramp, 0.0f, 30);
    ramp_init(&mm->hp_a0, 0.1f, 30);
}

}  // namespace

// The catalogue entry.
constexpr t_type_control kMultiModeControls[] = {
    {"damping", "decay", "set the damping of the filters"},
    {"damp_freq", "damp/freq", "set the augmentation of the damping versus frequency"},
    {"amplitude", "amp", "set the amplitude"},
    {"modulation", "mod", "set the pitch modulation"},
};
constexpr t_type_entry kMultiModeEntry = {
    .category = "Resonators",
    .name = "",
    .help =
        "{{\\b Multi Mode} \\par The bank of damped resonant modes that string, beam, marimba, membrane"
        " and plate are made of. Only those types make it: use one of them.\\par} ",
    .controls = kMultiModeControls,
    .layout = kStruckPanelLayout,
};

const t_type_record multi_mode_type = {
    .name = "multi_mode",
    .create = create_multi_mode,
    .slots = {.tick = multi_mode_tick,
              .process = multi_mode_process,
              .write_state = multi_mode_write_state,
              .read_state = multi_mode_read_state},
    .shared = shared_guard,
    .rows = multi_mode_rows,
    .state = kModalStateForm,
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = false,
    .internal = true,
    .entry = &kMultiModeEntry,
};

t_module* multi_mode_create(float sample_rate, int capacity, t_modal_data* data, int excitation, int pickup,
                            int extra, const char* name)
{
    t_multi_mode* mm = modal_resonator_new<t_multi_mode>(multi_mode_type, name, initial_values, sample_rate, capacity,
                                                          data, excitation, pickup, extra);
    if (mm && mm->bank.modes.kept > 0)
        highpass_targets(mm, mm->bank.modes.kept - 1);
    return mm;
}

t_module* create_multi_mode(const char* spec)
{
    modal_refuse_text_creation("modules/modal/multi_mode", "multi_mode", spec);
    return nullptr;
}
