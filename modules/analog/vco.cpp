// The "vco" module: creator, control updates, the per-sample (tick) and block
// (process) operations of each wave type, messages, parameter reports and
// state text (vco_group.cpp holds the group pass that runs several voices in
// vector lanes). The tick and block forms of the pulse and sawtooth schedule
// their edges differently (the block form one edge per sample from the
// current edge, the tick form from every edge that has just crossed zero) and
// integrate with different constants; stored instruments rely on both sounds.
#include "modules/analog/vco.h"

#include "modules/analog/vco_int.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>

namespace vco_internal {

float g_sinc[kVcoSincSize];
t_edge_table g_edge_table;   // g_sinc as the group pass's lanes read it

}  // namespace vco_internal

using namespace vco_internal;

namespace {

std::once_flag g_sinc_once;

// Entry i belongs to x = i/32 - 6 samples: a sinc under a raised-cosine window
// that reaches zero at +-6.5 samples.
void fill_sinc_table()
{
    constexpr double kPi = 3.14159265358979323846;
    for (int i = 0; i < kVcoSincSize; ++i) {
        const float x = static_cast<float>(i) / 32.0f - 6.0f;
        if (x == 0.0f) {
            g_sinc[i] = 1.0f;
            continue;
        }
        const double xd = x;
        const double window = (std::cos(xd * 0.48332194670612205) + 1.0) * 0.5;
        g_sinc[i] = static_cast<float>(window * (std::sin(kPi * xd) / (kPi * xd)));
    }
    edge_table_fill(g_sinc, &g_edge_table);
}

}  // namespace

namespace vco_internal {

// The process slot of the pulse (Wave vco_pulse) and the sawtooth
// (vco_sawtooth). vco_group runs the same steps for several voices side by
// side in vector lanes (edge_lanes_*).
template <int Wave>
void edges_process(t_module* m, int n)
{
    t_vco* s = as_vco(m);
    reclaim(s);
    t_inputs io;
    if (n <= 0 || !bound(m, &io))
        return;
    const float* const in1 = io.in1;
    const float* const in2 = io.in2;
    const float* const in3 = io.in3;
    float* const out = io.out;
    t_block_edge e0 = block_edge_load(s->edges[0]);
    t_block_edge e1 = block_edge_load(s->edges[1]);
    t_block_edge e2 = block_edge_load(s->edges[2]);
    t_block_edge e3 = block_edge_load(s->edges[3]);
    const int gap_index[4] = {s->edges[0].gap_index & 1, s->edges[1].gap_index & 1, s->edges[2].gap_index & 1,
                              s->edges[3].gap_index & 1};
    int c = static_cast<int>(s->current_edge - s->edges);
    int countdown = s->countdown;
    float gap0 = s->gap_pair[0], gap1 = s->gap_pair[1];
    float period = s->period;
    float d = s->saw_offset_d;
    float y = s->integrator;
    // Runs between control updates in which only the current edge e may
    // read the table (every other index outside 0..383), so that only e's
    // scheduling can change anything; a run ends after the sample that arms
    // the next edge (armed at index -32..-1, it reads nothing that sample).
    // The other edges each add a +0.0f term to the sum: when e is silent too
    // the sum is +0.0f, and when e reads v it is v + 0.0f (v itself, or +0.0f
    // for -0.0f), whatever e's place in the order of the sum. The helpers
    // are forced inline: out of line they would hold the edges in memory.
    const auto run = [&](t_block_edge& e, t_block_edge& next, int next_c, bool reads, int i,
                         int k) __attribute__((always_inline)) {
        const float gap = Wave == vco_pulse ? (gap_index[c] ? gap1 : gap0) : period;
        const float leak = Wave == vco_pulse ? 0.99999499f : 0.9995f;
        const int end = i + k;
        while (i < end) {
            const bool armed = block_schedule(e, next, gap);
            float sum = 0.0f;
            if (reads)
                sum = e.amplitude * (e.fraction * g_sinc[e.index + 1] + (1.0f - e.fraction) * g_sinc[e.index]) +
                      0.0f;
            block_edge_advance(e0);
            block_edge_advance(e1);
            block_edge_advance(e2);
            block_edge_advance(e3);
            if (Wave == vco_pulse)
                out[i++] = y = sum + leak * y;
            else
                out[i++] = y = sum - d + leak * y;
            if (armed) {
                c = next_c;
                break;
            }
        }
        return i;
    };
    // Samples before edge e may read the table, as far as the run needs.
    const auto silent_for = [](const t_block_edge& e, int limit) {
        if (e.index > kVcoSincSize - 2)
            return limit;
        if (e.index >= 0)
            return 0;
        const int k = (31 - e.index) / 32;
        return k < limit ? k : limit;
    };
    // Samples edge e goes on reading the table, as far as the run needs.
    const auto reading_for = [](const t_block_edge& e, int limit) {
        const int k = (kVcoSincSize - 2 - e.index) / 32 + 1;
        return k < limit ? k : limit;
    };
    // A run from e, its successor and the two others; i unchanged when none
    // can start here.
    const auto try_run = [&](t_block_edge& e, t_block_edge& next, const t_block_edge& a, const t_block_edge& b,
                             int next_c, int i, int k) __attribute__((always_inline)) {
        k = silent_for(next, k);
        k = silent_for(a, k);
        k = silent_for(b, k);
        if (k == 0)
            return i;
        if (e.index >= 0 && e.index <= kVcoSincSize - 2)
            return run(e, next, next_c, true, i, reading_for(e, k));
        k = silent_for(e, k);
        return k > 0 ? run(e, next, next_c, false, i, k) : i;
    };
    for (int i = 0; i < n;) {
        if (countdown > 0) {
            const int k = countdown < n - i ? countdown : n - i;
            const int from = i;
            switch (c) {
            case 0: i = try_run(e0, e1, e2, e3, 1, i, k); break;
            case 1: i = try_run(e1, e2, e3, e0, 2, i, k); break;
            case 2: i = try_run(e2, e3, e0, e1, 3, i, k); break;
            default: i = try_run(e3, e0, e1, e2, 0, i, k); break;
            }
            if (i > from) {
                countdown -= i - from;
                continue;
            }
        }
        const int due = countdown;
        countdown = due - 1;
        if (due <= 0) {
            countdown = kVcoControlInterval - 1;
            if (Wave == vco_pulse) {
                control_block_gaps(s, in1[i], in2[i], in3[i], &gap0, &gap1);
            } else {
                control_common(s, in1[i], in2[i], false);
                period = s->period;
                d = 1.0f / period;
            }
        }
        const float gap = Wave == vco_pulse ? (gap_index[c] ? gap1 : gap0) : period;
        switch (c) {
        case 0: c = block_schedule(e0, e1, gap) ? 1 : 0; break;
        case 1: c = block_schedule(e1, e2, gap) ? 2 : 1; break;
        case 2: c = block_schedule(e2, e3, gap) ? 3 : 2; break;
        default: c = block_schedule(e3, e0, gap) ? 0 : 3; break;
        }
        float sum = block_edge_read(e0);
        sum += block_edge_read(e1);
        sum += block_edge_read(e2);
        sum += block_edge_read(e3);
        block_edge_advance(e0);
        block_edge_advance(e1);
        block_edge_advance(e2);
        block_edge_advance(e3);
        if (Wave == vco_pulse)
            out[i] = y = sum + 0.99999499f * y;
        else
            out[i] = y = sum - d + 0.9995f * y;
        ++i;
    }
    block_edge_store(e0, s->edges[0]);
    block_edge_store(e1, s->edges[1]);
    block_edge_store(e2, s->edges[2]);
    block_edge_store(e3, s->edges[3]);
    s->current_edge = &s->edges[c];
    s->countdown = countdown;
    if (Wave == vco_pulse) {
        s->gap_pair[0] = gap0;
        s->gap_pair[1] = gap1;
    } else {
        s->saw_offset_d = d;
    }
    s->integrator = y;
}

template void edges_process<vco_pulse>(t_module* m, int n);
template void edges_process<vco_sawtooth>(t_module* m, int n);

}  // namespace vco_internal

namespace {

// ---- sine (0)

void sine_tick(t_module* m)
{
    t_vco* s = as_vco(m);
    reclaim(s);
    t_inputs io;
    if (!bound(m, &io))
        return;
    if (control_due(s)) {
        const float mod = control_common(s, io.in1[0], io.in2[0], false);
        s->sine_increment = mod / s->base_period.current;
    }
    const float p = wrap_phase(s->sine_phase + s->sine_increment);
    s->sine_phase = p;
    io.out[0] = sine_shape(p);
}

void sine_process(t_module* m, int n)
{
    t_vco* s = as_vco(m);
    reclaim(s);
    t_inputs io;
    if (n <= 0 || !bound(m, &io))
        return;
    float p = s->sine_phase;
    for (int i = 0; i < n; ++i) {
        if (control_due(s)) {
            const float mod = control_common(s, io.in1[i], io.in2[i], false);
            s->sine_increment = mod / s->base_period.current;
        }
        p = wrap_phase(p + s->sine_increment);
        io.out[i] = sine_shape(p);
    }
    s->sine_phase = p;
}

// ---- pulse (1)

void pulse_tick(t_module* m)
{
    t_vco* s = as_vco(m);
    reclaim(s);
    t_inputs io;
    if (!bound(m, &io))
        return;
    if (control_due(s))
        control_per_sample_gaps(s, io.in1[0], io.in2[0], io.in3[0]);
    const float sum = edges_advance_then_read(s->edges);
    schedule_per_sample(s->edges);
    s->integrator = static_cast<float>(sum + 0.999995 * static_cast<double>(s->integrator));
    io.out[0] = s->integrator;
}

// ---- sawtooth (2)

void sawtooth_tick(t_module* m)
{
    t_vco* s = as_vco(m);
    reclaim(s);
    t_inputs io;
    if (!bound(m, &io))
        return;
    if (control_due(s)) {
        control_common(s, io.in1[0], io.in2[0], true);
        const float P = s->period;
        for (int k = 0; k < 4; ++k)
            s->edges[k].gap = P;
        s->saw_offset_d = 1.107f / P;
    }
    const float sum = edges_advance_then_read(s->edges);
    if (schedule_per_sample(s->edges))
        s->saw_offset = s->saw_offset_d;
    s->integrator = static_cast<float>(static_cast<double>(sum) - static_cast<double>(s->saw_offset) +
                                       0.9995 * static_cast<double>(s->integrator));
    io.out[0] = s->integrator;
}

// ---- noise (3): no control update

void noise_tick(t_module* m)
{
    reclaim(as_vco(m));
    t_inputs io;
    if (!bound(m, &io))
        return;
    io.out[0] = noise_sample();
}

void noise_process(t_module* m, int n)
{
    reclaim(as_vco(m));
    t_inputs io;
    if (n <= 0 || !bound(m, &io))
        return;
    for (int i = 0; i < n; ++i)
        io.out[i] = noise_sample();
}

// ---- impulses (4): the edges of the last pulse or sawtooth, not integrated

void impulse_tick(t_module* m)
{
    t_vco* s = as_vco(m);
    reclaim(s);
    t_inputs io;
    if (!bound(m, &io))
        return;
    if (control_due(s))
        control_per_sample_gaps(s, io.in1[0], io.in2[0], io.in3[0]);
    const float sum = edges_advance_then_read(s->edges);
    schedule_per_sample(s->edges);
    io.out[0] = sum;
}

void impulse_process(t_module* m, int n)
{
    t_vco* s = as_vco(m);
    reclaim(s);
    t_inputs io;
    if (n <= 0 || !bound(m, &io))
        return;
    for (int i = 0; i < n; ++i) {
        if (control_due(s))
            control_per_sample_gaps(s, io.in1[i], io.in2[i], io.in3[i]);
        const float sum = edges_advance_then_read(s->edges);
        schedule_per_sample(s->edges);
        io.out[i] = sum;
    }
}

// ---- wave types, messages, reports, state

// Edge 1 at -1; edges 2 to 4 wait silently until the scheduling arms each
// one after its predecessor, and the block scheduling starts again from edge 1.
// Arming them ahead at fixed offsets (as the per-sample pulse would place
// them) made the block pulse and sawtooth sound those edges a second time
// where their own scheduling put them: each doubled step left an offset of a
// whole volt that the slow integrator took seconds to lose (the per-sample
// sawtooth also clipped one impulse where edge 3 sat a sample ahead of its
// scheduled place).
void arm_pulse_edges(t_vco* s)
{
    edge_arm(&s->edges[0], -1.0f);
    for (int k = 1; k < 4; ++k)
        edge_arm(&s->edges[k], static_cast<float>(-kArmLimit));
    for (int k = 0; k < 4; ++k)
        s->edges[k].gap = 1.0f;
    s->current_edge = &s->edges[0];
}

void install_wave(t_vco* s, int wave, bool next_sample_updates)
{
    s->wave_type = wave;
    if (next_sample_updates)
        s->countdown = 0;
    switch (wave) {
    case vco_sine:
        s->slots.tick = sine_tick;
        s->slots.process = sine_process;
        s->sine_phase = 0.0f;
        s->integrator = 0.0f;
        break;
    case vco_pulse:
        s->slots.tick = pulse_tick;
        s->slots.process = edges_process<vco_pulse>;
        s->edges[0].amplitude = 1.0f;
        s->edges[1].amplitude = -1.0f;
        s->edges[2].amplitude = 1.0f;
        s->edges[3].amplitude = -1.0f;
        arm_pulse_edges(s);
        s->integrator = 0.0f;
        break;
    case vco_sawtooth:
        s->slots.tick = sawtooth_tick;
        s->slots.process = edges_process<vco_sawtooth>;
        for (int k = 0; k < 4; ++k)
            s->edges[k].amplitude = 1.0f;
        arm_pulse_edges(s);
        s->integrator = 0.0f;
        break;
    case vco_noise:
        s->slots.tick = noise_tick;
        s->slots.process = noise_process;
        break;
    case vco_impulses:
        s->slots.tick = impulse_tick;
        s->slots.process = impulse_process;
        break;
    default:
        break;
    }
}

void retune(t_vco* s)
{
    ramp_start(&s->base_period, vco_pow2(s->log2_rate - s->coarse - s->fine - s->range));
}

float log2_of_rate(float rate)
{
    return static_cast<float>(static_cast<double>(std::log(rate)) * 1.4426950408889634);
}

// Rows. A change of coarse, fine or range retunes the base period and has
// the panel read the frequency (9) again.
void retuned(t_vco* s)
{
    retune(s);
    if (s->commit)
        report_parameter(s, 9);
}

void apply_coarse(t_module* m, const t_position& p)
{
    const float v = p.value;
    as_vco(m)->coarse = static_cast<float>(0.156984993 * v - 0.0004921093398 * static_cast<double>(v) * v);
    retuned(as_vco(m));
}
int report_coarse(t_module* m)
{
    return double_to_int((0.156984993 - std::sqrt(0.024644288027210047 - 4.0 * 0.0004921093398 * as_vco(m)->coarse)) *
                             1016.0343638330597 +
                         0.5);
}

void apply_fine(t_module* m, const t_position& p)
{
    const float v = p.value;
    const float d = v >= 64.0f ? (v - 64.0f) / 64.0f : (64.0f - v) / 64.0f;
    as_vco(m)->fine = v >= 64.0f ? d * d * 0.25f : -(d * d * 0.25f);
    retuned(as_vco(m));
}
int report_fine(t_module* m)
{
    const float fine = as_vco(m)->fine;
    return fine >= 0.0f ? double_to_int(std::sqrt(4.0 * fine) * 64.0 + 64.5)
                        : double_to_int(64.5 - 64.0 * std::sqrt(-4.0 * fine));
}

void apply_range(t_module* m, const t_position& p)
{
    const float v = p.value;
    as_vco(m)->range = (v < 0.0f ? 0.0f : v > 4.0f ? 4.0f : v) - 2.0f;
    retuned(as_vco(m));
}
int report_range(t_module* m)
{
    return double_to_int(2.5 + as_vco(m)->range);
}
// Read as an integer, kept as a float.
void read_range(t_module* m, const std::string& value)
{
    as_vco(m)->range = static_cast<float>(state_atoi(value));
}

void apply_wave(t_module* m, const t_position& p)
{
    install_wave(as_vco(m), double_to_int(p.value), true);
}
int report_wave(t_module* m)
{
    return as_vco(m)->wave_type;
}

template <float t_vco::*Gain>
void apply_modulation(t_module* m, const t_position& p)
{
    as_vco(m)->*Gain = p.value / 64.0f;
}
template <float t_vco::*Gain>
int report_modulation(t_module* m)
{
    return double_to_int(64.0f * (as_vco(m)->*Gain) + 0.5f);
}

void apply_width(t_module* m, const t_position& p)
{
    ramp_start(&as_vco(m)->pulse_width, (p.value + 10.0f) * 0.003649635f);
}
int report_width(t_module* m)
{
    return double_to_int(274.0f * as_vco(m)->pulse_width.target - 9.5f);
}
bool write_width(t_module* m, std::string& value)
{
    value = state_float_text(as_vco(m)->pulse_width.target);
    return true;
}
void read_width(t_module* m, const std::string& value)
{
    ramp_start(&as_vco(m)->pulse_width, state_finite_float(value));
}

void apply_width_modulation(t_module* m, const t_position& p)
{
    as_vco(m)->pulse_width_mod = p.value * 0.007874016f;
}
int report_width_modulation(t_module* m)
{
    return double_to_int(127.0f * as_vco(m)->pulse_width_mod + 0.5f);
}

// The frequency the panel shows, in Hz: reported only.
int report_frequency(t_module* m)
{
    t_vco* s = as_vco(m);
    return double_to_int(vco_pow2(s->fine + s->coarse + s->range));
}

// The base period and the wave's operations follow what was read.
void vco_after_read(t_module* m, int)
{
    t_vco* s = as_vco(m);
    retune(s);
    install_wave(s, s->wave_type, false);
}

// The log2 rate and the period target follow the new rate, so the pitch
// stays where the controls put it.
void vco_set_sample_rate(t_module* m, int rate)
{
    t_vco* s = as_vco(m);
    reclaim(s);
    s->sample_rate = static_cast<float>(rate);
    if (rate <= 0)
        return;
    s->log2_rate = log2_of_rate(s->sample_rate);
    retune(s);
}

// The row-driven slots that change the record, each after taking the state
// back from the lanes. Reports and state text read only what the lanes never
// change (the controls, the width's target), so any thread may still ask for
// them while the lanes run.
int vco_handle_message(t_module* m, t_message* message)
{
    reclaim(as_vco(m));
    return type_handle_message(m, message);
}

// Before the state reader's rows and the after-read hook change the record.
void vco_before_read(t_module* m)
{
    reclaim(as_vco(m));
}

constexpr t_param_row kRows[] = {
    {1, "coarse", apply_coarse, report_coarse, write_float<&t_vco::coarse>, read_float_or_zero<&t_vco::coarse>},
    {2, "fine", apply_fine, report_fine, write_float<&t_vco::fine>, read_float_or_zero<&t_vco::fine>},
    {3, "range", apply_range, report_range, write_float<&t_vco::range>, read_range},
    {4, "wave_type", apply_wave, report_wave, write_int<&t_vco::wave_type>, read_int<&t_vco::wave_type>},
    {5, "freq_mod1", apply_modulation<&t_vco::freq_mod1>, report_modulation<&t_vco::freq_mod1>,
     write_float<&t_vco::freq_mod1>, read_float_or_zero<&t_vco::freq_mod1>},
    {6, "freq_mod2", apply_modulation<&t_vco::freq_mod2>, report_modulation<&t_vco::freq_mod2>,
     write_float<&t_vco::freq_mod2>, read_float_or_zero<&t_vco::freq_mod2>},
    {7, "pulse_width", apply_width, report_width, write_width, read_width},
    {8, "pulse_width_mod", apply_width_modulation, report_width_modulation, write_float<&t_vco::pulse_width_mod>,
     read_float_or_zero<&t_vco::pulse_width_mod>},
    {9, "frequency", nullptr, report_frequency, nullptr, nullptr},
};

}  // namespace

// The catalogue entry.
constexpr t_type_control kVcoControls[] = {
    {"coarse", "Coarse", "Set the coarse frequency offset"},
    {"fine", "Fine", "Set the fine frequency offset"},
    {"range", "Range", "Set the frequency range"},
    {"wave_type", "Wave Type", "Set the vco waveform"},
    {"freq_mod1", "Mod #1", "Set the amount of modulation #1"},
    {"freq_mod2", "Mod #2", "Set the amount of modulation #2"},
    {"pulse_width", "Pulse Width", "Set the pulse width"},
    {"pulse_width_mod", "Pulse Width Modulation", "Set the pulse width modulation"},
};
constexpr const char* kVcoInlets[] = {"Frequency Modulation Input #1", "Frequency Modulation Input #2", "Pulse Width Modulation Input"};
constexpr const char* kVcoOutlets[] = {"Output Signal"};
constexpr t_type_entry kVcoEntry = {
    .category = "Generators",
    .name = "Vco",
    .help =
        "{{\\b Vco} \\par A voltage-controlled oscillator with sine, sawtooth, square and noise "
        "waveforms. \\par The sum of inlets 1 and 2, one volt per octave, sets the pitch; inlet 3 "
        "modulates the pulse width of the square wave. \\par The panel sets the waveform and the "
        "frequency (coarse, fine and range). \\par} ",
    .controls = kVcoControls,
    .inlets = kVcoInlets,
    .outlets = kVcoOutlets,
    .layout =
        "WIDTH 170\n"
        "SELECTOR4            131, 18, 0, 4, 4\n"
        "SELECTOR5            131, 62, 0, 5, 3\n"
        "SMALL_BLACK_KNOB     115, 104, 0, 127, 8\n"
        "SMALL_BLACK_KNOB     77, 59, 0, 127, 7\n"
        "MINI_DIGIT           10, 79, 0, 99999, 9\n"
        "MEDIUM_BLUE_KNOB     71, 17, 0, 127, 2\n"
        "SMALL_BLACK_KNOB     15, 94, 0, 127, 5, 1\n"
        "SMALL_BLACK_KNOB     65, 94, 0, 127, 6, 1\n"
        "BIG_BLACK_KNOB       5, 6, 0, 127, 1, 1\n"
        "WORD                 128, 6, 0, 0, 0, wavetype\n"
        "WORD                 133, 52, 0, 0, 0, range\n"
        "WORD                 110, 128, 0, 0, 0, upperpwm\n"
        "WORD                 82, 82, 0, 0, 0, pw\n"
        "WORD                 80, 50, 0, 0, 0, fine\n"
        "WORD                 50, 80, 0, 0, 0, hz\n"
        "WORD                 16, 66, 0, 0, 0, coarse\n"
        "WORD                 17, 128, 0, 0, 0, mod1\n"
        "WORD                 67, 128, 0, 0, 0, mod2\n"
        "TEXT                 151, 62, 0, 127, 0, 32\n"
        "TEXT                 151, 70, 0, 127, 0, 16\n"
        "TEXT                 151, 78, 0, 127, 0, 8\n"
        "TEXT                 151, 86, 0, 127, 0, 4\n"
        "TEXT                 151, 94, 0, 127, 0, 2\n"
        "TEXT                 151, 18, 0, 127, 0, !\n"
        "TEXT                 151, 26, 0, 127, 0, *\n"
        "TEXT                 151, 34, 0, 127, 0, $\n"
        "TEXT                 151, 42, 0, 127, 0, ^\n"
        "TEXT                 73, 84, 0, 127, 0, ~\n"
        "TEXT                 99, 84, 0, 127, 0, *\n",
};

const t_type_record vco_type = {
    .name = "vco",
    .create = create_vco,
    .inputs = 3,
    .outputs = 1,
    .arguments = kStandardArguments,
    .slots = {.handle_message = vco_handle_message, .set_sample_rate = vco_set_sample_rate},
    .shared = shared_rand,
    .group = vco_group,
    .group_any_process = true,
    .fills_outputs = true,
    .group_state_bytes = sizeof(t_vco_group_state),
    .group_release = vco_group_release,
    .rows = kRows,
    .state = {.width = 17, .before_read = vco_before_read, .after_read = vco_after_read},
    .unknown = t_unknown_report::zero,
    .keeps_silence = false,
    .entry = &kVcoEntry,
};

const float* vco_sinc_table()
{
    std::call_once(g_sinc_once, fill_sinc_table);
    return g_sinc;
}

float vco_pow2(float x)
{
    return pow2_cubic(x);
}

t_module* create_vco(const char* spec)
{
    const t_creation_fields c = creation_read(vco_type, spec);
    if (!c.complete())
        return nullptr;
    vco_sinc_table();
    t_vco* s = module_new<t_vco>(vco_type, c.name, 3, 1);
    if (!s)
        return nullptr;

    s->sample_rate = c.rate;
    s->range = 0.0f;
    s->fine = 0.0f;
    s->coarse = 8.031329f;   // 0 V plays 261.62 Hz
    s->log2_rate = log2_of_rate(c.rate);
    s->base_period.length = kVcoRampLength;
    s->base_period.current = s->base_period.target = vco_pow2(s->log2_rate - 8.031329f);
    s->base_period.count = 0;
    s->pulse_width.length = kVcoRampLength;
    s->pulse_width.current = s->pulse_width.target = 0.2f;
    s->pulse_width.count = 0;
    s->freq_mod2 = 0.0f;
    s->pulse_width_mod = 0.0f;
    s->integrator = 0.0f;
    s->period = c.rate * 0.0038223378f;
    for (int k = 0; k < 4; ++k) {
        s->edges[k].next = &s->edges[(k + 1) % 4];
        s->edges[k].gap_index = k & 1;
    }
    s->current_edge = &s->edges[0];
    install_wave(s, vco_pulse, false);
    s->gap_pair[0] = 0.2f * s->period;
    s->gap_pair[1] = (1.0f - 0.2f) * s->period;
    s->countdown = kVcoControlInterval - 1;
    s->sine_phase = 0.0f;
    s->sine_increment = 0.0f;

    t_message init{};
    init.kind = message_int;
    init.index = 5;
    init.value.i = 64;   // freq_mod1 = 1
    s->slots.handle_message(s, &init);
    return s;
}
