// "lowpass2" and "bandpass2": two-pole filters whose pole pair follows the
// cutoff and damping ramps. Coefficients are recomputed at control updates
// only (every 12th sample), never per sample.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creators, state text and set_sample_rate on the UI thread.
#include "modules/analog/second_order_filter.h"

#include "modular/denormal_guard.h"
#include "modular/group_process.h"
#include "modules/analog/module_support.h"

#include <cmath>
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

// Slot parts shared by both filters; F is t_lowpass2 or t_bandpass2, and each
// gives its own way to set the cutoff.

// Audio thread. Parameter 1 sets the cutoff from its position (set_cutoff),
// 2 the damping; other messages are dropped.
template <class F, class SetCutoff>
int filter_handle_message(t_module* m, t_message* message, SetCutoff set_cutoff)
{
    F* f = static_cast<F*>(m);
    float v;
    if (!analog_message_position(message, &v))
        return 0;
    if (message->index == 1)
        set_cutoff(f, v);
    else if (message->index == 2)
        ramp_start(&f->resonance, clamp_damping(damping_from_position(v)));
    return 0;
}

// UI thread. The "cutoff" (in the filter's own unit) and "resonance" lines.
template <class F>
int filter_write_state(t_module* m, std::ostream& out, const char* indent, float cutoff)
{
    state_write_line(out, indent, " cutoff       ", cutoff);
    state_write_line(out, indent, " resonance    ", static_cast<F*>(m)->resonance.target);
    return 0;
}

// UI thread. Reads "cutoff" (given to set_cutoff) and "resonance" lines;
// other keywords and non-finite values are passed over. A committed filter
// then reports both parameters.
template <class F, class SetCutoff>
int filter_read_state(t_module* m, std::istream& in, SetCutoff set_cutoff)
{
    F* f = static_cast<F*>(m);
    std::string keyword, word;
    while (state_read_pair(in, keyword, word)) {
        float value;
        if (keyword != "cutoff" && keyword != "resonance")
            continue;
        if (!state_read_float(word, &value))
            continue;   // a non-finite value is refused
        if (keyword == "cutoff")
            set_cutoff(f, value);
        else
            ramp_start(&f->resonance, clamp_damping(value));
    }
    if (m->commit) {
        report_parameter(m, 1);
        report_parameter(m, 2);
    }
    return 0;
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
    if (f->countdown-- < 0) {
        f->countdown = kFilterControlReload;
        lowpass2_control(f);
    }
    const float y1 = *out;   // the output still holds the previous sample
    const float y = f->c0 * f->x1 - f->b1 * y1 - f->b2 * f->y2;
    f->x1 = analog_finite(*m->buffers[0].samples);
    f->y2 = y1;
    f->y1 = y;
    *out = y;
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
    for (int i = 0; i < n; ++i) {
        if (countdown-- < 0) {
            countdown = kFilterControlReload;
            if (lowpass2_control(f)) {
                c0 = f->c0;
                b1 = f->b1;
                b2 = f->b2;
            }
        }
        // The output lags the input by one sample.
        const float y = c0 * x1 - b1 * y1 - b2 * y2;
        x1 = analog_finite(in[i]);
        y2 = y1;
        y1 = y;
        out[i] = y;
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
        if (countdown[l]-- < 0) {
            countdown[l] = kFilterControlReload;
            if (lowpass2_control(f[l])) {
                c0[l] = f[l]->c0;
                b1[l] = f[l]->b1;
                b2[l] = f[l]->b2;
            }
        }
        const float y = c0[l] * x1[l] - b1[l] * y1[l] - b2[l] * y2[l];
        x1[l] = analog_finite(in[l][i]);
        y2[l] = y1[l];
        y1[l] = y;
        out[l][i] = y;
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

// The group pass: four filters at a time, then pairs, then one.
void lowpass2_group(t_module* const* modules, int count, int n)
{
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        if (modules[k]->buffers && modules[k + 1]->buffers && modules[k + 2]->buffers && modules[k + 3]->buffers)
            lowpass2_lanes<4>(modules + k, n);
        else
            for (int l = 0; l < 4; ++l)
                lowpass2_process(modules[k + l], n);
    }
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

int lowpass2_handle_message(t_module* m, t_message* message)
{
    return filter_handle_message<t_lowpass2>(m, message, [](t_lowpass2* f, float v) {
        lowpass2_set_cutoff(f, 16.0f * filter_pow2(v * kPositionStep));
    });
}

int lowpass2_get_parameter_message(t_module* m, int index, t_message* out)
{
    t_lowpass2* f = as_lowpass2(m);
    if (index == 1)
        return report_int(m, 1, octave_position(static_cast<double>(f->fc) / 16.0), out);
    if (index == 2)
        return report_int(m, 2, damping_position(f->resonance.target), out);
    return 1;
}

int lowpass2_write_state(t_module* m, std::ostream& out, const char* indent)
{
    return filter_write_state<t_lowpass2>(m, out, indent, as_lowpass2(m)->fc);
}

int lowpass2_read_state(t_module* m, std::istream& in)
{
    return filter_read_state<t_lowpass2>(m, in, lowpass2_set_cutoff);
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
    const float y = f->a * (x - f->x1) - f->b1 * y1 - f->b2 * f->s2;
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
        // Two equal stages in cascade, each fed with the difference of its input.
        const float v = a * (x - x1) - b1 * s1 - b2 * s2 + m1;
        const float u = a * (v - s1) - b1 * t1 - b2 * t2 + m2;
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

int bandpass2_handle_message(t_module* m, t_message* message)
{
    return filter_handle_message<t_bandpass2>(m, message, [](t_bandpass2* f, float v) {
        bandpass2_start_cutoff(f, filter_pow2(v * kPositionStep) * kTwoPi * 16.0f / f->fs);
    });
}

int bandpass2_get_parameter_message(t_module* m, int index, t_message* out)
{
    t_bandpass2* f = as_bandpass2(m);
    if (index == 1) {
        const double ratio = static_cast<double>(f->fs) * static_cast<double>(f->cutoff.target) /
                             (static_cast<double>(kTwoPi) * 16.0);
        return report_int(m, 1, octave_position(ratio), out);
    }
    if (index == 2)
        return report_int(m, 2, damping_position(f->resonance.target), out);
    return 1;
}

// The cutoff is saved in cycles per sample, so it survives a change of rate.
int bandpass2_write_state(t_module* m, std::ostream& out, const char* indent)
{
    return filter_write_state<t_bandpass2>(m, out, indent, as_bandpass2(m)->cutoff.target / kTwoPi);
}

// A "cutoff" value is in cycles per sample; a negative one is passed over.
int bandpass2_read_state(t_module* m, std::istream& in)
{
    return filter_read_state<t_bandpass2>(m, in, [](t_bandpass2* f, float value) {
        if (value >= 0.0f) {
            bandpass2_start_cutoff(f, kTwoPi * value);
            f->fc = value;
        }
    });
}

// Creation ---------------------------------------------------------------------

struct t_filter_spec {
    float fs = 44100.0f;
    int block = 1024;
    float fc = 500.0f;
    float rho = 1.0f;
    char name[64] = "";
};

bool scan_filter_spec(const char* spec, t_filter_spec* s)
{
    creation_scan(spec, "%f %d %f %f %63s", &s->fs, &s->block, &s->fc, &s->rho, s->name);
    const float w = kTwoPi * s->fc / s->fs;
    return valid_rate(s->fs) && valid_cutoff(s->fc) && std::isfinite(w) && std::isfinite(s->rho);
}

// UI thread. A filter of type F from its creation text, with its rate,
// cutoff, ramps and control countdown; the caller adds its own slots and
// coefficients. Null as create_lowpass2 says.
template <class F>
F* new_filter(const char* spec, const char* type_name)
{
    t_filter_spec s;
    if (!scan_filter_spec(spec, &s))
        return nullptr;
    auto* f = analog_module_new<F>(type_name, s.name, 1, 1);
    if (!f)
        return nullptr;
    f->slots.set_sample_rate = filter_set_sample_rate<F>;
    f->fs = s.fs;
    f->fc = s.fc;
    ramp_init(&f->cutoff, kTwoPi * s.fc / s.fs, kFilterRampLength);
    ramp_init(&f->resonance, clamp_damping(damping_from_resonance(s.rho)), kFilterRampLength);
    f->countdown = kFilterControlReload;
    return f;
}

}  // namespace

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
    auto* f = new_filter<t_lowpass2>(spec, "lowpass2");
    if (!f)
        return nullptr;
    f->slots.tick = lowpass2_tick;
    f->slots.process = lowpass2_process;
    module_register_group_process(lowpass2_process, lowpass2_group);
    f->slots.handle_message = lowpass2_handle_message;
    f->slots.write_state = lowpass2_write_state;
    f->slots.read_state = lowpass2_read_state;
    f->slots.get_parameter_message = lowpass2_get_parameter_message;
    lowpass2_coefficients(f);
    f->x1 = f->y1 = f->y2 = 0.0f;
    return f;
}

t_module* create_bandpass2(const char* spec)
{
    auto* f = new_filter<t_bandpass2>(spec, "bandpass2");
    if (!f)
        return nullptr;
    f->slots.tick = bandpass2_tick;
    f->slots.process = bandpass2_process;
    f->slots.handle_message = bandpass2_handle_message;
    f->slots.write_state = bandpass2_write_state;
    f->slots.read_state = bandpass2_read_state;
    f->slots.get_parameter_message = bandpass2_get_parameter_message;
    // At creation the coefficients come from the unlimited w; the first
    // control update of the block process limits it.
    bandpass2_coefficients(f, false);
    f->s1 = f->s2 = f->t1 = f->t2 = f->x1 = 0.0f;
    return f;
}
