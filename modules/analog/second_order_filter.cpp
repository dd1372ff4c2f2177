// "lowpass2" and "bandpass2": two-pole filters whose pole pair follows the
// cutoff and damping ramps. Coefficients are recomputed at control updates
// only (every 12th sample), never per sample.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creators, state text and set_sample_rate on the UI thread.
#include "modules/analog/second_order_filter.h"

#include "modular/denormal_guard.h"
#include "modular/lane_isa.h"
#include "modules/analog/lane_kernels.h"
#include "modules/module_support.h"

#include <cmath>
#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <utility>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPositionStep = 0.07874016f;    // 1/12.7: cutoff position to octaves
constexpr float kResonanceStep = 0.007874016f;  // 1/127
constexpr float kMaxBandpassW = 0.9f * 3.1415927f;

// Damping target from a resonance position 0..127.
float damping_from_position(float v)
{
    const float t = 1.0f - v * kResonanceStep;
    return t * t * 0.99f + 0.0001f;
}

// Damping from the creation string's resonance 0.001..50.
float damping_from_resonance(float rho)
{
    return ((rho - 0.001f) * -0.02f + 1.0f) * 0.99f + 0.0001f;
}

// The range every damping is held in; a NaN gives the strongest damping.
float clamp_damping(float d)
{
    if (d < kFilterMinDamping)
        return kFilterMinDamping;
    return d <= kFilterMaxDamping ? d : kFilterMaxDamping;
}

bool valid_cutoff(float hz)
{
    return std::isfinite(hz) && hz >= 0.0f;
}

// The pole pair of w and d: r = e^(-dw), theta = sqrt(1 - d^2) w.
struct t_poles {
    float r, theta, b1, b2;
};

t_poles poles(float w, float d)
{
    t_poles p;
    p.r = std::exp(-d * w);
    p.theta = std::sqrt(1.0f - d * d) * w;
    p.b1 = -2.0f * p.r * std::cos(p.theta);
    p.b2 = std::exp(-2.0f * d * w);
    return p;
}

// Position reports shared by both filters.
int damping_position(float d)
{
    const float s = std::sqrt((d - 0.0001f) * 1.010101f);
    return analog_position(static_cast<double>((1.0f - s) * 127.0f + 0.5f));
}

int octave_position(double ratio)   // ratio = cutoff / 16 Hz
{
    return analog_position(12.7 * std::log2(ratio) + 0.5);
}

// Row parts shared by both filters; F is t_lowpass2 or t_bandpass2.

// Index 2: the damping ramp heads for the resonance law's damping.
template <class F>
void apply_resonance(t_module* m, const t_position& p)
{
    ramp_start(&static_cast<F*>(m)->resonance, clamp_damping(damping_from_position(p.value)));
}

template <class F>
int report_resonance(t_module* m)
{
    return damping_position(static_cast<F*>(m)->resonance.target);
}

template <class F>
bool write_resonance(t_module* m, std::string& value)
{
    value = state_float_text(static_cast<F*>(m)->resonance.target);
    return true;
}

// A "resonance" line: the damping ramp heads for the value itself; a value
// that is not finite is refused.
template <class F>
void read_resonance(t_module* m, const std::string& word)
{
    float value;
    if (state_read_float(word, &value))
        ramp_start(&static_cast<F*>(m)->resonance, clamp_damping(value));
}

// UI thread. Both keep the cutoff in radians per sample: a new rate moves the
// cutoff in Hz until the next cutoff message or state line.
template <class F>
void filter_set_sample_rate(t_module* m, int rate)
{
    if (rate > 0)
        static_cast<F*>(m)->fs = static_cast<float>(rate);
}

// lowpass2 -------------------------------------------------------------------

t_lowpass2* as_lowpass2(t_module* m) { return static_cast<t_lowpass2*>(m); }

void lowpass2_coefficients(t_lowpass2* f)
{
    const t_poles p = poles(f->cutoff.current, f->resonance.current);
    f->b1 = p.b1;
    f->b2 = p.b2;
    f->c0 = 1.0f + p.b1 + p.b2;
}

// A control update: both ramps advance; the coefficients follow when either moved.
bool lowpass2_control(t_lowpass2* f)
{
    const bool w_moved = ramp_advance(&f->cutoff);
    const bool d_moved = ramp_advance(&f->resonance);
    if (!w_moved && !d_moved)
        return false;
    lowpass2_coefficients(f);
    return true;
}

// The control update when one is due (every 12th sample); true when the
// coefficients changed.
inline bool lowpass2_due(t_lowpass2* f, int& countdown)
{
    if (countdown-- >= 0)
        return false;
    countdown = kFilterControlReload;
    return lowpass2_control(f);
}

// One sample of the recursion, the one step of the tick, the block and the
// group pass: the output lags the input by one sample.
inline float lowpass2_step(float c0, float b1, float b2, float& x1, float& y1, float& y2, float input)
{
    const float y = c0 * x1 - b1 * y1 - b2 * y2;
    x1 = analog_finite(input);
    y2 = y1;
    y1 = y;
    return y;
}

// Idle: neither ramp moves, so every control update of the block changes
// nothing and only the countdown moves on.
inline bool lowpass2_idle(const t_lowpass2* f)
{
    return f->cutoff.count <= 0 && f->resonance.count <= 0 && f->countdown >= -1 &&
           f->countdown <= kFilterControlReload;
}

// The countdown n samples on: it runs reload, reload - 1 ... 0, -1, reload ...
constexpr int kCountdownPeriod = kFilterControlReload + 2;
inline int lowpass2_countdown_after(int countdown, int n)
{
    return kFilterControlReload - (kFilterControlReload - countdown + n % kCountdownPeriod) % kCountdownPeriod;
}

// The same for an idle filter's countdown (-1 ... reload), given n modulo the
// period: the sum is then below twice the period, so one subtraction takes
// the place of the remainder, which cost a block of sixteen filters more
// than their other setup.
inline int lowpass2_idle_countdown_after(int countdown, int n_mod_period)
{
    const int s = kFilterControlReload - countdown + n_mod_period;
    return kFilterControlReload - (s >= kCountdownPeriod ? s - kCountdownPeriod : s);
}

void lowpass2_set_cutoff(t_lowpass2* f, float hz)
{
    const float w = kTwoPi * hz / f->fs;
    if (!valid_cutoff(hz) || !std::isfinite(w))
        return;
    f->fc = hz;
    ramp_start(&f->cutoff, w);
}

void lowpass2_tick(t_module* m)
{
    t_lowpass2* f = as_lowpass2(m);
    if (!m->buffers)
        return;
    float* out = m->buffers[1].samples;
    lowpass2_due(f, f->countdown);
    float y1 = *out;   // the output still holds the previous sample
    *out = lowpass2_step(f->c0, f->b1, f->b2, f->x1, y1, f->y2, *m->buffers[0].samples);
    f->y1 = y1;
}

void lowpass2_process(t_module* m, int n)
{
    t_lowpass2* f = as_lowpass2(m);
    if (!m->buffers)
        return;
    const float* in = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    float c0 = f->c0, b1 = f->b1, b2 = f->b2;
    float x1 = f->x1, y1 = f->y1, y2 = f->y2;
    int countdown = f->countdown;
    if (lowpass2_idle(f)) {
        for (int i = 0; i < n; ++i)
            out[i] = lowpass2_step(c0, b1, b2, x1, y1, y2, in[i]);
        countdown = lowpass2_countdown_after(countdown, n);
    } else {
        for (int i = 0; i < n; ++i) {
            if (lowpass2_due(f, countdown)) {
                c0 = f->c0;
                b1 = f->b1;
                b2 = f->b2;
            }
            out[i] = lowpass2_step(c0, b1, b2, x1, y1, y2, in[i]);
        }
    }
    f->x1 = x1;
    f->y1 = y1;
    f->y2 = y2;
    f->countdown = countdown;
}

// L filters interleaved sample by sample: each filter's recursion is a chain
// of dependent multiplies and subtractions, so one filter alone waits on it;
// L independent chains keep the processor busy. Every filter computes what
// lowpass2_process computes.
template <int L>
void lowpass2_lanes(t_module* const* modules, int n)
{
    t_lowpass2* f[L];
    const float* in[L];
    float* out[L];
    float c0[L], b1[L], b2[L], x1[L], y1[L], y2[L];
    int countdown[L];
    for (int l = 0; l < L; ++l) {
        f[l] = as_lowpass2(modules[l]);
        in[l] = modules[l]->buffers[0].samples;
        out[l] = modules[l]->buffers[1].samples;
        c0[l] = f[l]->c0;
        b1[l] = f[l]->b1;
        b2[l] = f[l]->b2;
        x1[l] = f[l]->x1;
        y1[l] = f[l]->y1;
        y2[l] = f[l]->y2;
        countdown[l] = f[l]->countdown;
    }
    // The lanes are spelled out with constant indices, so that every lane's
    // state stays in registers.
    const auto lane = [&](auto l, int i) {
        if (lowpass2_due(f[l], countdown[l])) {
            c0[l] = f[l]->c0;
            b1[l] = f[l]->b1;
            b2[l] = f[l]->b2;
        }
        out[l][i] = lowpass2_step(c0[l], b1[l], b2[l], x1[l], y1[l], y2[l], in[l][i]);
    };
    const auto all_lanes = [&]<int... l>(std::integer_sequence<int, l...>, int i) {
        (lane(std::integral_constant<int, l>{}, i), ...);
    };
    for (int i = 0; i < n; ++i)
        all_lanes(std::make_integer_sequence<int, L>{}, i);
    for (int l = 0; l < L; ++l) {
        f[l]->x1 = x1[l];
        f[l]->y1 = y1[l];
        f[l]->y2 = y2[l];
        f[l]->countdown = countdown[l];
    }
}

// The kernels' record of a filter: c0, b1, b2, x1, y1, y2 and countdown in
// seven contiguous words.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(t_lowpass2, b1) == offsetof(t_lowpass2, c0) + 4 &&
              offsetof(t_lowpass2, b2) == offsetof(t_lowpass2, c0) + 8 &&
              offsetof(t_lowpass2, x1) == offsetof(t_lowpass2, c0) + 12 &&
              offsetof(t_lowpass2, y1) == offsetof(t_lowpass2, c0) + 16 &&
              offsetof(t_lowpass2, y2) == offsetof(t_lowpass2, c0) + 20 &&
              offsetof(t_lowpass2, countdown) == offsetof(t_lowpass2, c0) + 24 && sizeof(int) == sizeof(float));
#pragma GCC diagnostic pop

using t_lowpass2_kernel = void (*)(t_lowpass2_lanes*, int, int);

// What the group pass keeps for a run of sixteen between renders: the
// filters' buffers, read once from their tables. A table changes only when
// the wires are bound or the render schedule is built, and the schedule gives
// its blocks back (lowpass2_group_release) before either; the records and
// tables of a run over many voices are cold at every block.
struct t_lowpass2_group_state {
    // The kernel's lanes: the records and buffers set once, the countdowns
    // at every call, so a call copies no pointers.
    t_lowpass2_lanes lanes;
    int ready;   // 1: `bound` and the lanes' records and buffers are the run's
    int bound;   // 1: every filter of the run has a table
};

// L idle filters in a vector kernel; false (nothing done) when one is
// unbound or a ramp moves. `kept`: the filters' buffers, else null (read
// from their tables).
template <int L>
bool lowpass2_vector(t_module* const* modules, int n, t_lowpass2_kernel kernel)
{
    t_lowpass2_lanes lanes;
    const int n_mod_period = n % kCountdownPeriod;
    for (int l = 0; l < L; ++l) {
        t_lowpass2* f = as_lowpass2(modules[l]);
        if (!f->buffers || !lowpass2_idle(f))
            return false;
        lanes.in[l] = f->buffers[0].samples;
        lanes.out[l] = f->buffers[1].samples;
        lanes.record[l] = &f->c0;
        lanes.countdown_after[l] = lowpass2_idle_countdown_after(f->countdown, n_mod_period);
    }
    kernel(&lanes, L, n);
    return true;
}

// Sixteen idle filters whose lanes the run keeps: only the countdowns are
// set. False (nothing done, the countdowns aside) when a ramp moves.
bool lowpass2_kept_vector(t_module* const* modules, int n, t_lowpass2_kernel kernel, t_lowpass2_group_state* kept)
{
    t_lowpass2_lanes& lanes = kept->lanes;
    const int n_mod_period = n % kCountdownPeriod;
    for (int l = 0; l < 16; ++l) {
        const t_lowpass2* f = as_lowpass2(modules[l]);
        if (!lowpass2_idle(f))
            return false;
        lanes.countdown_after[l] = lowpass2_idle_countdown_after(f->countdown, n_mod_period);
    }
    kernel(&lanes, 16, n);
    return true;
}

// The run's buffers kept in `kept` (when it has sixteen filters).
t_lowpass2_group_state* lowpass2_kept(t_module* const* modules, int count, void* state)
{
    auto* kept = static_cast<t_lowpass2_group_state*>(state);
    if (!kept || count != 16)
        return nullptr;
    if (!kept->ready) {
        kept->bound = 1;
        for (int l = 0; l < 16; ++l) {
            const t_slot_buffer* buffers = modules[l]->buffers;
            kept->bound &= buffers != nullptr;
            kept->lanes.in[l] = buffers ? buffers[0].samples : nullptr;
            kept->lanes.out[l] = buffers ? buffers[1].samples : nullptr;
            kept->lanes.record[l] = &as_lowpass2(modules[l])->c0;
        }
        kept->ready = 1;
    }
    return kept->bound ? kept : nullptr;
}

// Four filters in the baseline kernel (vectors allowed, all idle), else
// interleaved, or one at a time when one is unbound.
void lowpass2_four(t_module* const* modules, int n, t_lane_isa isa)
{
    if (isa != t_lane_isa::scalar && lowpass2_vector<4>(modules, n, lowpass2_lanes_baseline))
        return;
    if (modules[0]->buffers && modules[1]->buffers && modules[2]->buffers && modules[3]->buffers)
        lowpass2_lanes<4>(modules, n);
    else
        for (int l = 0; l < 4; ++l)
            lowpass2_process(modules[l], n);
}

// Eight idle filters in the AVX2 kernel (or the baseline one's two groups),
// else four at a time.
void lowpass2_eight(t_module* const* modules, int n, t_lane_isa isa)
{
    if (isa >= t_lane_isa::avx2 && lowpass2_vector<8>(modules, n, lowpass2_lanes_avx2))
        return;
    if (isa == t_lane_isa::baseline && lowpass2_vector<8>(modules, n, lowpass2_lanes_baseline))
        return;
    lowpass2_four(modules, n, isa);
    lowpass2_four(modules + 4, n, isa);
}

// The group pass: idle filters sixteen at a time in vector lanes (AVX-512's
// sixteen, two groups of AVX2's eight, four of SSE's four), the others
// eight, then four at a time (in lanes where all are idle, else
// interleaved), then pairs, then one.
void lowpass2_group(t_module* const* modules, int count, int n, void* state)
{
    static_assert(kLowpass2Avx512Lanes == 16 && kLowpass2Avx2Lanes == 8 && kLowpass2BaselineLanes == 4);
    const t_lane_isa isa = lane_isa();
    const t_lowpass2_kernel sixteen = isa == t_lane_isa::avx512 ? lowpass2_lanes_avx512
                                      : isa == t_lane_isa::avx2 ? lowpass2_lanes_avx2
                                      : isa == t_lane_isa::baseline ? lowpass2_lanes_baseline
                                                                    : nullptr;
    t_lowpass2_group_state* kept = sixteen ? lowpass2_kept(modules, count, state) : nullptr;
    int k = 0;
    if (kept) {
        if (!lowpass2_kept_vector(modules, n, sixteen, kept)) {
            lowpass2_eight(modules, n, isa);
            lowpass2_eight(modules + 8, n, isa);
        }
        k = 16;
    }
    if (sixteen)
        for (; k + 16 <= count; k += 16)
            if (!lowpass2_vector<16>(modules + k, n, sixteen)) {
                lowpass2_eight(modules + k, n, isa);
                lowpass2_eight(modules + k + 8, n, isa);
            }
    for (; k + 8 <= count; k += 8)
        lowpass2_eight(modules + k, n, isa);
    for (; k + 4 <= count; k += 4)
        lowpass2_four(modules + k, n, isa);
    for (; k + 2 <= count; k += 2) {
        if (modules[k]->buffers && modules[k + 1]->buffers)
            lowpass2_lanes<2>(modules + k, n);
        else
            for (int l = 0; l < 2; ++l)
                lowpass2_process(modules[k + l], n);
    }
    for (; k < count; ++k)
        lowpass2_process(modules[k], n);
}

// UI thread, while nothing renders: the pass reads the buffers from the
// tables again at its next call.
void lowpass2_group_release(t_module* const*, int, void* state)
{
    static_cast<t_lowpass2_group_state*>(state)->ready = 0;
}

void lowpass2_apply_cutoff(t_module* m, const t_position& p)
{
    lowpass2_set_cutoff(as_lowpass2(m), 16.0f * filter_pow2(p.value * kPositionStep));
}

int lowpass2_report_cutoff(t_module* m)
{
    return octave_position(static_cast<double>(as_lowpass2(m)->fc) / 16.0);
}

// A "cutoff" line: fc in Hz, its ramp heads for it; a value that is not
// finite is refused.
void lowpass2_read_cutoff(t_module* m, const std::string& word)
{
    float value;
    if (state_read_float(word, &value))
        lowpass2_set_cutoff(as_lowpass2(m), value);
}

// bandpass2 ------------------------------------------------------------------

t_bandpass2* as_bandpass2(t_module* m) { return static_cast<t_bandpass2*>(m); }

// Coefficients from the current ramps; limited: w held at 0.9 pi, so the
// band stays below the Nyquist frequency.
void bandpass2_coefficients(t_bandpass2* f, bool limited)
{
    float w = f->cutoff.current;
    if (limited && w > kMaxBandpassW)
        w = kMaxBandpassW;
    const t_poles p = poles(w, f->resonance.current);
    f->a = p.r * std::sin(p.theta);
    f->b1 = p.b1;
    f->b2 = p.b2;
}

void bandpass2_start_cutoff(t_bandpass2* f, float w)
{
    if (std::isfinite(w) && w >= 0.0f)
        ramp_start(&f->cutoff, w);
}

// One resonator stage, fed with the difference of its input: the tick runs
// one, the block two in cascade (each with a guard value added after it).
inline float bandpass2_stage(float a, float b1, float b2, float input, float previous, float y1, float y2)
{
    return a * (input - previous) - b1 * y1 - b2 * y2;
}

void bandpass2_tick(t_module* m)
{
    t_bandpass2* f = as_bandpass2(m);
    if (!m->buffers)
        return;
    float* out = m->buffers[1].samples;
    if (f->countdown-- < 0) {
        f->countdown = kFilterControlReload;
        const bool w_moved = ramp_advance(&f->cutoff);
        const bool d_moved = ramp_advance(&f->resonance);
        if (w_moved || d_moved)
            bandpass2_coefficients(f, true);
    }
    // One resonator stage and no guard values in the per-sample form.
    const float x = analog_finite(*m->buffers[0].samples);
    const float y1 = *out;
    const float y = bandpass2_stage(f->a, f->b1, f->b2, x, f->x1, y1, f->s2);
    f->s2 = y1;
    f->s1 = y;
    f->x1 = x;
    *out = y;
}

void bandpass2_process(t_module* m, int n)
{
    t_bandpass2* f = as_bandpass2(m);
    if (!m->buffers)
        return;
    const float* in = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    float a = f->a, b1 = f->b1, b2 = f->b2;
    float s1 = f->s1, s2 = f->s2, t1 = f->t1, t2 = f->t2, x1 = f->x1;
    int countdown = f->countdown;
    int32_t guard = denormal_guard_load_index();
    for (int i = 0; i < n; ++i) {
        if (countdown-- < 0) {
            countdown = kFilterControlReload;
            ramp_advance(&f->cutoff);
            ramp_advance(&f->resonance);
            bandpass2_coefficients(f, true);
            a = f->a;
            b1 = f->b1;
            b2 = f->b2;
        }
        const float x = analog_finite(in[i]);
        const float m1 = denormal_guard_step(guard);
        const float m2 = denormal_guard_step(guard);
        const float v = bandpass2_stage(a, b1, b2, x, x1, s1, s2) + m1;
        const float u = bandpass2_stage(a, b1, b2, v, s1, t1, t2) + m2;
        x1 = x;
        s2 = s1;
        s1 = v;
        t2 = t1;
        t1 = u;
        out[i] = u;
    }
    denormal_guard_store_index(guard);
    f->s1 = s1;
    f->s2 = s2;
    f->t1 = t1;
    f->t2 = t2;
    f->x1 = x1;
    f->countdown = countdown;
}

void bandpass2_apply_cutoff(t_module* m, const t_position& p)
{
    t_bandpass2* f = as_bandpass2(m);
    bandpass2_start_cutoff(f, filter_pow2(p.value * kPositionStep) * kTwoPi * 16.0f / f->fs);
}

int bandpass2_report_cutoff(t_module* m)
{
    t_bandpass2* f = as_bandpass2(m);
    const double ratio =
        static_cast<double>(f->fs) * static_cast<double>(f->cutoff.target) / (static_cast<double>(kTwoPi) * 16.0);
    return octave_position(ratio);
}

// The cutoff is saved in cycles per sample, so it survives a change of rate.
bool bandpass2_write_cutoff(t_module* m, std::string& value)
{
    value = state_float_text(as_bandpass2(m)->cutoff.target / kTwoPi);
    return true;
}

// A "cutoff" value is in cycles per sample; a negative or non-finite one is
// passed over.
void bandpass2_read_cutoff(t_module* m, const std::string& word)
{
    t_bandpass2* f = as_bandpass2(m);
    float value;
    if (state_read_float(word, &value) && value >= 0.0f) {
        bandpass2_start_cutoff(f, kTwoPi * value);
        f->fc = value;
    }
}

// Creation ---------------------------------------------------------------------

struct t_filter_spec {
    float fs = 44100.0f;
    float fc = 500.0f;
    float rho = 1.0f;
    const char* name = "";
};

// The record's arguments: rate, block size, cutoff or centre frequency and
// resonance; a field the text does not give keeps the value above. s->name
// points into args.
bool read_filter_spec(const t_creation_fields& args, t_filter_spec* s)
{
    s->fs = args.real(kRateField, s->fs);
    s->fc = args.real(2, s->fc);
    s->rho = args.real(3, s->rho);
    s->name = args.name;
    const float w = kTwoPi * s->fc / s->fs;
    return valid_rate(s->fs) && valid_cutoff(s->fc) && std::isfinite(w) && std::isfinite(s->rho);
}

// UI thread. A filter of type F from its creation text, with its rate,
// cutoff, ramps and control countdown; the caller adds its coefficients.
// Null as create_lowpass2 says.
template <class F>
F* new_filter(const char* spec, const t_type_record& record)
{
    const t_creation_fields args = creation_read(record, spec);
    t_filter_spec s;
    if (!read_filter_spec(args, &s))
        return nullptr;
    auto* f = module_new<F>(record, s.name, 1, 1);
    if (!f)
        return nullptr;
    f->fs = s.fs;
    f->fc = s.fc;
    ramp_init(&f->cutoff, kTwoPi * s.fc / s.fs, kFilterRampLength);
    ramp_init(&f->resonance, clamp_damping(damping_from_resonance(s.rho)), kFilterRampLength);
    f->countdown = kFilterControlReload;
    return f;
}

constexpr t_type_argument kLowpass2Arguments[] = {
    kSampleRateArgument, kBlockSizeArgument, float_argument("Cutoff Frequency (Hz)", 500.0f, 1.0f, 20000.0f, true),
    float_argument("Resonance", 1.0f, 0.01f, 20.0f, true)};
constexpr t_type_argument kBandpass2Arguments[] = {
    kSampleRateArgument, kBlockSizeArgument, float_argument("Center Frequency (Hz)", 500.0f, 1.0f, 20000.0f, true),
    float_argument("Resonance", 1.0f, 0.01f, 50.0f, true)};

constexpr t_param_row kLowpass2Rows[] = {
    {1, "cutoff", lowpass2_apply_cutoff, lowpass2_report_cutoff, write_float<&t_lowpass2::fc>, lowpass2_read_cutoff},
    {2, "resonance", apply_resonance<t_lowpass2>, report_resonance<t_lowpass2>, write_resonance<t_lowpass2>,
     read_resonance<t_lowpass2>},
};

constexpr t_param_row kBandpass2Rows[] = {
    {1, "cutoff", bandpass2_apply_cutoff, bandpass2_report_cutoff, bandpass2_write_cutoff, bandpass2_read_cutoff},
    {2, "resonance", apply_resonance<t_bandpass2>, report_resonance<t_bandpass2>, write_resonance<t_bandpass2>,
     read_resonance<t_bandpass2>},
};

}  // namespace

// The catalogue entries: two knobs each.
constexpr const char* kTwoKnobLayout =
    "WIDTH 70\n"
    "MEDIUM_BLUE_KNOB     5, 6, 0, 127, 1\n"
    "MEDIUM_BLUE_KNOB     5, 51, 0, 127, 2\n"
    "WORD                 8, 43, 0, 127, 0, cutofffrq\n"
    "WORD                 8, 89, 0, 127, 0, resonance\n";
constexpr const char* kFilterInlets[] = {"Input Signal"};
constexpr const char* kFilterOutlets[] = {"Output Signal"};
constexpr t_type_control kLowpass2Controls[] = {
    {"cutoff", "Cutoff Frequency", "Set the cutoff frequency"},
    {"resonance", "Resonance", "Set the Q-factor"},
};
constexpr t_type_control kBandpass2Controls[] = {
    {"cutoff", "Center Frequency", "Set the cutoff frequency"},
    {"resonance", "Resonance", "Set the bandwidth"},
};
constexpr t_type_entry kLowpass2Entry = {
    .category = "Filters",
    .name = "Lowpass 2",
    .help = "{{\\b Lowpass2}  \\par Second order lowpass filter (-12 db/octave).  This filter attenuates "
            "\\par frequency components above a {\\i cutoff frequency }.  The resonance sets \\par the level "
            "of the components around the cutoff frequency. \\par The input is the signal to be filtered, "
            "the output is the filtered signal. \\par The cutoff frequency and the resonance are set using "
            "the knobs on the front panel. \\par} ",
    .controls = kLowpass2Controls,
    .inlets = kFilterInlets,
    .outlets = kFilterOutlets,
    .layout = kTwoKnobLayout,
};
constexpr t_type_entry kBandpass2Entry = {
    .category = "Filters",
    .name = "Bandpass 2",
    .help = "{{\\b Bandpass2}  \\par Second order bandpass filter (-6 db/octave).  This filter passes \\par "
            "the frequency components around a {\\i center frequency } and attenuates \\par the others.  "
            "Raising the resonance narrows the band. \\par The input is the signal to be filtered, the "
            "output is the filtered signal. \\par The center frequency and the resonance are set using the "
            "knobs on the front panel. \\par} ",
    .controls = kBandpass2Controls,
    .inlets = kFilterInlets,
    .outlets = kFilterOutlets,
    .layout = kTwoKnobLayout,
};

const t_type_record lowpass2_type = {
    .name = "lowpass2",
    .create = create_lowpass2,
    .inputs = 1,
    .outputs = 1,
    .arguments = kLowpass2Arguments,
    .slots = {.tick = lowpass2_tick, .process = lowpass2_process, .set_sample_rate = filter_set_sample_rate<t_lowpass2>},
    .shared = shared_none,
    .group = lowpass2_group,
    .fixed_process = true,
    .fills_outputs = true,
    .group_state_bytes = sizeof(t_lowpass2_group_state),
    .group_release = lowpass2_group_release,
    .rows = kLowpass2Rows,
    .state = {.width = 13},
    .finite_positions = true,
    .keeps_silence = false,
    .entry = &kLowpass2Entry,
};

const t_type_record bandpass2_type = {
    .name = "bandpass2",
    .create = create_bandpass2,
    .inputs = 1,
    .outputs = 1,
    .arguments = kBandpass2Arguments,
    .slots = {.tick = bandpass2_tick, .process = bandpass2_process,
              .set_sample_rate = filter_set_sample_rate<t_bandpass2>},
    .shared = shared_guard,
    .rows = kBandpass2Rows,
    .state = {.width = 13},
    .finite_positions = true,
    .keeps_silence = false,
    .entry = &kBandpass2Entry,
};

float filter_pow2(float x)
{
    float whole;
    float f = std::modf(x, &whole);
    if (f < 0.0f) {
        whole -= 1.0f;
        f += 1.0f;
    }
    const float e = f * 0.69314718f;
    const float p = 1.0f + e + e * e * 0.5f + 0.200064f * e * e * e;
    // Exponents this far out already give 0 or infinity.
    const int i = whole < -300.0f ? -300 : whole > 300.0f ? 300 : static_cast<int>(whole);
    return std::ldexp(p, i);
}

t_module* create_lowpass2(const char* spec)
{
    auto* f = new_filter<t_lowpass2>(spec, lowpass2_type);
    if (!f)
        return nullptr;
    lowpass2_coefficients(f);
    f->x1 = f->y1 = f->y2 = 0.0f;
    return f;
}

t_module* create_bandpass2(const char* spec)
{
    auto* f = new_filter<t_bandpass2>(spec, bandpass2_type);
    if (!f)
        return nullptr;
    // At creation the coefficients come from the unlimited w; the first
    // control update of the block process limits it.
    bandpass2_coefficients(f, false);
    f->s1 = f->s2 = f->t1 = f->t2 = f->x1 = 0.0f;
    return f;
}
