// "fork", the tuning fork.
// Threads: process, attach, handle_message and get_parameter_message run on
// the audio thread; creation, state text and reset on the UI thread.
//
// State lines (indent, keyword in 17 columns, value) in row order; the last,
// old_new, has a field of 13 columns.
#include "modules/modal/fork.h"

#include "framework/kyt_report.h"
#include "modules/fast_math.h"
#include "modules/gate_scan.h"
#include "modules/modal/modal.h"
#include "modules/modal/modal_bank.h"
#include "modules/module_support.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr const char* kSource = "modules/modal/fork";
constexpr int kCountdown = 20;
constexpr double kToneLimit = 2.8274333133294083;   // 0.9 pi
constexpr double kTineLimit = 2.9845129834596005;   // 0.95 pi
constexpr float kLn2 = 0.6931472f;
constexpr float kTine2Ratio = 2.8169f;
constexpr float kBalanceAngle = 1.570795f;
constexpr const char* kOldNewKey = " old_new      ";

// g (playing) and r (release) of one resonator's decay term.
struct t_decay_law {
    float g;
    float r;
};
constexpr t_decay_law kToneLaw = {kLn2, 52.80332946777344f};
constexpr t_decay_law kTine1Law = {kLn2, 38.33797073364258f};
constexpr t_decay_law kTine2Law = {0.48520303f, 26.836580276489258f};

t_fork* as_fork(t_module* m)
{
    return static_cast<t_fork*>(m);
}

// Frequency and decay of a one-mode string of length L, reduced as the
// resonator bank reduces modal data.
bool string_mode(float length, float sample_rate, float* omega, float* decay)
{
    t_modal_data* data = m_create_string(1, length, 100.0f, 0.01f, 10.0f, 0.0f);
    if (!data)
        return false;
    t_modal_reduction r;
    const bool reduced = modal_reduce(data, &r);
    if (reduced) {
        *omega = modal_omega_per_sample(r.k[0], r.m[0], sample_rate);
        *decay = modal_decay(r.c[0], r.m[0]);
        modal_reduction_free(&r);
    }
    free_modal_data(data);
    return reduced;
}

// The two-pole design at angle theta with decay term t: s = sin theta /
// theta, q = t s, den = 1 + q; b = gain(s, den), a1 = -2 cos theta / den,
// a2 = (1 - q) / den. Off above the limit. The same angle and term give the
// same s, den, a1 and a2 as the last design: only b is made again.
template <class Gain>
void design(t_fork_resonator* r, float theta, float t, double limit, Gain gain)
{
    if (static_cast<double>(theta) > limit) {
        r->on = 0;
        return;
    }
    const uint32_t theta_bits = std::bit_cast<uint32_t>(theta), t_bits = std::bit_cast<uint32_t>(t);
    if (!r->designed || r->theta_bits != theta_bits || r->t_bits != t_bits) {
        const float s = std::sin(theta) / theta;
        const float q = t * s;
        const float den = 1.0f + q;
        r->a1 = -2.0f * std::cos(theta) / den;
        r->a2 = (1.0f - q) / den;
        r->s = s;
        r->den = den;
        r->theta_bits = theta_bits;
        r->t_bits = t_bits;
        r->designed = true;
    }
    r->b = gain(r->s, r->den);
    r->on = 1;
}

// 2^x as fast_exp2 gives it, remembered for the last x (noise_pitch, which
// rarely moves).
float noise_ratio(t_fork* f, float x)
{
    if (std::bit_cast<uint32_t>(x) != std::bit_cast<uint32_t>(f->noise_ratio_of)) {
        f->noise_ratio_of = x;
        f->noise_ratio = fast_exp2(x);
    }
    return f->noise_ratio;
}

// u^e in double, rounded to float. For e = -1 (damp_freq_noise at its
// default) 1/u in double rounds to the same float: u^-1 is either a power of
// two or no float's rounding midpoint lies within 2^-49 of it, while both
// doubles are within 2^-52 of it.
float noise_power(float u, float e)
{
    if (e == -1.0f && u == u)
        return static_cast<float>(1.0 / static_cast<double>(u));
    return static_cast<float>(std::pow(static_cast<double>(u), static_cast<double>(e)));
}

// Decay term t and angle theta' of a tone or tine resonator at angle theta:
// playing, t grows with the pitch factor u; released, theta' takes t in.
void decay_term(const t_fork* f, float u, bool release, float theta, float delta, const t_decay_law& law, float* t,
                float* angle)
{
    if (f->gate) {
        *t = delta * law.g * u;
        *angle = theta;
        return;
    }
    *t = release ? 586.70361328125f / f->sample_rate : u * law.r / (f->sample_rate * f->release_time);
    *angle = std::sqrt(*t * *t + theta * theta);
}

// Audio thread. New coefficients of the four resonators; a release with the
// pitch moved uses the previous pitch.
void update(t_fork* f, float Z, float N, bool release)
{
    const float u = release ? fast_exp2(f->last_pitch) : fast_exp2(Z);
    const float v = noise_ratio(f, release ? f->last_noise_pitch : N);
    const float A = fast_exp2((f->damp_freq_tine - 1.0f) * Z);
    const float scale = 22050.0f / f->sample_rate;
    float t, angle;

    decay_term(f, u, release, u * f->tone_omega, f->tone_decay_per_sample, kToneLaw, &t, &angle);
    design(&f->tone, angle, t, kToneLimit,
           [&](float s, float den) { return s * (scale * (0.333f * f->amplitude_tone)) / den; });

    const auto tine_gain = [&](float amplitude) {
        return [&, amplitude](float s, float den) { return scale * (0.333f * amplitude * A) * s / den; };
    };
    decay_term(f, u, release, u * f->tine_omega, f->tine_decay_per_sample, kTine1Law, &t, &angle);
    design(&f->tine1, angle, t, kTineLimit, tine_gain(f->tine1_amplitude));
    decay_term(f, u, release, kTine2Ratio * f->tine_omega * u, f->tine_decay_per_sample, kTine2Law, &t, &angle);
    design(&f->tine2, angle, t, kTineLimit, tine_gain(f->tine2_amplitude));

    // Neither the gate nor the pitch enters the noise resonator's decay; its
    // amplitude follows u, not v.
    const float power = noise_power(u, f->damp_freq_noise - 1.0f);
    design(&f->noise, v * f->noise_omega, f->noise_decay_per_sample * kLn2, kToneLimit, [&](float s, float den) {
        return (0.333f * f->amplitude_noise) * power * (s * 22050.0f / f->sample_rate) / den;
    });
}

// Audio thread. The four resonators (tone, tine 1, tine 2, noise) over
// samples [from, to) with the coefficients they have. Each is the two-pole
// y = drive b - a1 y1 - a2 y2; the output adds them in that order to 0, a
// resonator that is off adding 0 and keeping its state. With SSE the four
// run side by side in one register, each lane doing the same float
// operations as a resonator on its own.
void resonate_samples(t_fork* f, const float* force, float* out, int from, int to)
{
    if (from >= to)
        return;
    t_fork_resonator* const r[4] = {&f->tone, &f->tine1, &f->tine2, &f->noise};
    float x1 = f->x1, x2 = f->x2;
#if defined(__SSE2__)
    // An off lane runs with zero coefficients (so it stays quiet and finite)
    // and is masked out of the sum; its state is not written back. The
    // lanes are put together in registers: a vector load of four floats
    // just stored one by one would wait for the stores to reach the cache.
    const bool on[4] = {r[0]->on != 0, r[1]->on != 0, r[2]->on != 0, r[3]->on != 0};
    const auto lanes = [&](float t_fork_resonator::*field) {
        return _mm_setr_ps(on[0] ? r[0]->*field : 0.0f, on[1] ? r[1]->*field : 0.0f, on[2] ? r[2]->*field : 0.0f,
                           on[3] ? r[3]->*field : 0.0f);
    };
    const __m128 B = lanes(&t_fork_resonator::b), A1 = lanes(&t_fork_resonator::a1), A2 = lanes(&t_fork_resonator::a2);
    const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(-int(on[0]), -int(on[1]), -int(on[2]), -int(on[3])));
    __m128 Y1 = lanes(&t_fork_resonator::y1), Y2 = lanes(&t_fork_resonator::y2);
    const __m128 zero = _mm_setzero_ps();
    const auto step = [&](float drive) {
        const __m128 Y = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(drive), B), _mm_mul_ps(A1, Y1)),
                                    _mm_mul_ps(A2, Y2));
        Y2 = Y1;
        Y1 = Y;
        return Y;
    };
    // One sample: the lanes added across, in order.
    const auto single = [&](int k) {
        const __m128 c = _mm_and_ps(step(force[k] - x2), mask);
        __m128 sum = _mm_add_ss(zero, c);
        sum = _mm_add_ss(sum, _mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 1, 1, 1)));
        sum = _mm_add_ss(sum, _mm_shuffle_ps(c, c, _MM_SHUFFLE(2, 2, 2, 2)));
        sum = _mm_add_ss(sum, _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3)));
        out[k] = _mm_cvtss_f32(sum);
        x2 = x1;
        x1 = force[k];   // after the store, as `out` may be the force buffer
    };
    int k = from;
    for (; k < to && k < from + 2; ++k)
        single(k);
    // Four samples at a time: the drives force[k] - force[k - 2] as one
    // vector, the four outputs added down the columns of the transposed
    // lanes. Only when `out` is not the force buffer (whose samples the
    // drive reads after they were written).
    const auto at = [](const float* p) { return reinterpret_cast<uintptr_t>(p); };
    if (k + 4 <= to && (at(out + to) <= at(force + from) || at(force + to) <= at(out + from))) {
        const __m128 m0 = _mm_shuffle_ps(mask, mask, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 m1 = _mm_shuffle_ps(mask, mask, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 m2 = _mm_shuffle_ps(mask, mask, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 m3 = _mm_shuffle_ps(mask, mask, _MM_SHUFFLE(3, 3, 3, 3));
        for (; k + 4 <= to; k += 4) {
            const __m128 D = _mm_sub_ps(_mm_loadu_ps(force + k), _mm_loadu_ps(force + k - 2));
            __m128 r0 = step(_mm_cvtss_f32(D));
            __m128 r1 = step(_mm_cvtss_f32(_mm_shuffle_ps(D, D, _MM_SHUFFLE(1, 1, 1, 1))));
            __m128 r2 = step(_mm_cvtss_f32(_mm_shuffle_ps(D, D, _MM_SHUFFLE(2, 2, 2, 2))));
            __m128 r3 = step(_mm_cvtss_f32(_mm_shuffle_ps(D, D, _MM_SHUFFLE(3, 3, 3, 3))));
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            __m128 sum = _mm_add_ps(zero, _mm_and_ps(r0, m0));
            sum = _mm_add_ps(sum, _mm_and_ps(r1, m1));
            sum = _mm_add_ps(sum, _mm_and_ps(r2, m2));
            sum = _mm_add_ps(sum, _mm_and_ps(r3, m3));
            _mm_storeu_ps(out + k, sum);
        }
        x1 = force[k - 1];
        x2 = force[k - 2];
    }
    for (; k < to; ++k)
        single(k);
    alignas(16) float y1[4], y2[4];
    _mm_store_ps(y1, Y1);
    _mm_store_ps(y2, Y2);
    for (int j = 0; j < 4; ++j) {
        if (on[j]) {
            r[j]->y1 = y1[j];
            r[j]->y2 = y2[j];
        }
    }
#else
    for (int k = from; k < to; ++k) {
        const float drive = force[k] - x2;
        float sum = 0.0f;
        for (t_fork_resonator* q : r) {
            if (!q->on) {
                sum += 0.0f;
                continue;
            }
            const float y = drive * q->b - q->a1 * q->y1 - q->a2 * q->y2;
            q->y2 = q->y1;
            q->y1 = y;
            sum += y;
        }
        out[k] = sum;
        x2 = x1;
        x1 = force[k];
    }
#endif
    f->x1 = x1;
    f->x2 = x2;
}

// The first j in [from, to) where x[j] differs from the sample before it
// (`before` for j = from); a NaN always differs. `to` when there is none.
int first_change(const float* x, int from, int to, float before)
{
    if (from >= to || x[from] != before)
        return from;
    int j = from + 1;
#if defined(__SSE2__)
    for (; j + 4 <= to; j += 4) {
        const int mask = _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(x + j), _mm_loadu_ps(x + j - 1)));
        if (mask != 0)
            return j + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; j < to; ++j)
        if (x[j] != x[j - 1])
            return j;
    return to;
}

// The countdown after `steps` samples: each sample takes it from c to c - 1,
// and from 0 back to 20.
int countdown_after(int countdown, int steps)
{
    return ((countdown - steps) % (kCountdown + 1) + kCountdown + 1) % (kCountdown + 1);
}

// The first t >= at where the countdown, `countdown` at t = 0, reads 0.
int countdown_zero(int countdown, int at)
{
    if (at <= countdown)
        return countdown;
    return countdown + (at - countdown + kCountdown) / (kCountdown + 1) * (kCountdown + 1);
}

// Audio thread. Coefficients follow a gate change at once, a pitch or
// noise_pitch change at the next countdown of 0 (at most 21 samples later,
// across block boundaries too). Only a gate crossing or a countdown of 0
// after a move can recompute them: the samples in between are found by
// scanning the inputs, and the resonators run from one such sample to the
// next.
void fork_process(t_module* m, int n)
{
    if (!m->buffers)
        return;
    t_fork* f = as_fork(m);
    const float* gate = m->buffers[0].samples;
    const float* force = m->buffers[1].samples;
    const float* pitch = m->buffers[2].samples;
    float* out = m->buffers[5].samples;
    const float N = f->noise_pitch.GetValue();
    int countdown = f->countdown;
    uint8_t pitch_changed = f->pitch_changed, noise_changed = f->noise_changed;
    float last_pitch = f->last_pitch;
    int from = 0;       // the first sample the resonators have not run yet
    int crossing = -1;  // the gate's next crossing, once found
    for (int k = 0; k < n;) {
        // Up to the gate's next crossing nothing but the countdown can
        // recompute; it does at its first 0 once the pitch (a sample unlike
        // the one before) or noise_pitch (unlike the value on the sample
        // before, which inside the block is itself unless it is NaN) moved.
        if (crossing < k)
            crossing = gate_scan(gate, k, n, f->gate ? t_gate_level::not_above : t_gate_level::above);
        const int pitch_moves = pitch_changed ? k : first_change(pitch, k, crossing, last_pitch);
        const int noise_moves = noise_changed || f->last_noise_pitch != N ? k : crossing;
        const int moved = pitch_moves < noise_moves ? pitch_moves : noise_moves;
        const int due = moved < crossing ? k + countdown_zero(countdown, moved - k) : crossing;
        const int next = due < crossing ? due : crossing;
        if (next > k) {
            // Samples k .. next - 1 change flags and the countdown only.
            const int last = next < n ? next : n;
            pitch_changed = pitch_changed || pitch_moves < last;
            noise_changed = noise_changed || noise_moves < last;
            countdown = countdown_after(countdown, last - k);
            last_pitch = pitch[last - 1];
            f->last_noise_pitch = N;
            if (last == n)
                break;
            k = last;
        }
        // Sample k, the next that can recompute, in full.
        const float Z = pitch[k];
        if (Z != last_pitch)
            pitch_changed = 1;
        if (f->last_noise_pitch != N)
            noise_changed = 1;
        bool now = false;
        if (static_cast<double>(gate[k]) > 0.1) {
            if (!f->gate) {
                f->gate = 1;
                f->release_mode = 0;
                now = true;
            }
        } else if (f->gate) {
            f->gate = 0;
            f->release_mode = pitch_changed;
            now = true;
        }
        if (now || (countdown == 0 && (pitch_changed || noise_changed))) {
            resonate_samples(f, force, out, from, k);
            from = k;
            f->last_pitch = last_pitch;
            update(f, Z, N, f->release_mode != 0);
            pitch_changed = noise_changed = 0;
        }
        countdown = countdown == 0 ? kCountdown : countdown - 1;
        last_pitch = Z;
        f->last_noise_pitch = N;
        ++k;
    }
    resonate_samples(f, force, out, from, n);
    f->countdown = countdown;
    f->pitch_changed = pitch_changed;
    f->noise_changed = noise_changed;
    f->last_pitch = last_pitch;
}

void fork_tick(t_module*) {}

int fork_wants(t_module* m, int kind)
{
    return kind == attach_midi_state ? as_fork(m)->midi_channel + 1 : 0;
}

int fork_attach(t_module* m, int kind, void* value, intptr_t, intptr_t)
{
    if (kind != attach_midi_state)
        return 0;
    t_fork* f = as_fork(m);
    f->midi = static_cast<t_midi_state*>(value);
    if (f->midi)
        f->midi_channel = midi_state_is_omni(f->midi) ? kMidiOmniSlot : midi_state_current_channel(f->midi);
    return 1;
}

void fork_reset(t_module* m)
{
    t_fork* f = as_fork(m);
    f->x1 = f->x2 = 0.0f;
    for (t_fork_resonator* r : {&f->tone, &f->tine1, &f->tine2, &f->noise})
        r->y1 = r->y2 = 0.0f;
    f->gate = 0;
    f->countdown = 0;
    f->pitch_changed = f->noise_changed = f->release_mode = 0;
}

void share_tines(t_fork* f)
{
    const float b = f->tine_balance.GetValue();
    f->tine1_amplitude = f->amplitude_tine * std::cos(b * kBalanceAngle);
    f->tine2_amplitude = f->amplitude_tine * std::sin(b * kBalanceAngle);
}

void set_old_new(t_fork* f, int value)
{
    f->old_new.SetValue(static_cast<float>(value));
    f->tine_omega = fork_tine_omega(f->old_new.value, f->sample_rate);
}

// Laws. Positions of every kind: a kind without one counts as 0, a float
// that is not finite is dropped. Products inside exponents in single
// precision.
template <void (*Law)(t_fork*, float)>
void apply(t_module* m, const t_position& position)
{
    float v;
    if (modal_position(position, &v))
        Law(as_fork(m), v);
}

float decibels(float exponent) { return std::pow(10.0f, exponent * 0.05f); }
float damping(float exponent) { return 1024.0f * std::exp(exponent * 0.07142857142857142f); }

void amplitude_tone_law(t_fork* f, float p) { f->amplitude_tone = decibels((0.5f * p + 64.0f) * 0.4375f - 50.0f); }
void damping_tone_law(t_fork* f, float p)
{
    f->damping_tone = damping(-0.5f * p - 64.0f);
    f->tone_decay_per_sample = f->damping_tone / f->sample_rate;
}
void amplitude_tine_law(t_fork* f, float p)
{
    f->amplitude_tine = decibels(0.4375f * p - 50.0f);
    share_tines(f);
}
void damping_tine_law(t_fork* f, float p)
{
    f->damping_tine = damping(-0.5f * p - 32.0f);
    f->tine_decay_per_sample = f->damping_tine / f->sample_rate;
}
void damp_freq_tine_law(t_fork* f, float p) { f->damp_freq_tine = p * 0.03125f - 1.0f; }
void tine_balance_law(t_fork* f, float p)
{
    f->tine_balance.SetPosition(float_to_int(p));
    share_tines(f);
}
void noise_pitch_law(t_fork* f, float p) { f->noise_pitch.SetPosition(float_to_int(p)); }
void amplitude_noise_law(t_fork* f, float p) { f->amplitude_noise = decibels(0.4375f * p - 50.0f); }
void damping_noise_law(t_fork* f, float p)
{
    f->damping_noise = damping(-0.5f * p);
    f->noise_decay_per_sample = f->damping_noise / f->sample_rate;
}
void damp_freq_noise_law(t_fork* f, float p) { f->damp_freq_noise = p * 0.03125f - 1.0f; }
void release_time_law(t_fork* f, float p) { f->release_time = 2.0f * decibels(0.234375f * p - 20.0f); }
// The new value selects the tine frequency at once, as reading it does.
void old_new_law(t_fork* f, float p)
{
    f->old_new.SetPosition(float_to_int(p));
    f->tine_omega = fork_tine_omega(f->old_new.value, f->sample_rate);
}

int position(double v) { return clamp_to_position(double_to_int(std::trunc(v))); }
int amplitude_position(float a) { return position((20.0 * std::log10(static_cast<double>(a)) + 50.0) * 2.2857143878936768 + 0.5); }
int damping_steps(float d) { return double_to_int(std::trunc(std::log(d * 0.0009765625) * -14.0 + 0.5)); }
int damp_freq_position(float v) { return position((1.0 + v) * 32.0 + 0.5); }

int report_amplitude_tone(t_module* m)
{
    const double steps = std::trunc((20.0 * std::log10(static_cast<double>(as_fork(m)->amplitude_tone)) + 50.0) * 2.2857143878936768 + 0.5);
    return clamp_to_position(double_to_int(2.0 * steps - 128.0));
}
int report_damping_tone(t_module* m)
{
    return clamp_to_position(2 * damping_steps(as_fork(m)->damping_tone) - 128);
}
int report_amplitude_tine(t_module* m) { return amplitude_position(as_fork(m)->amplitude_tine); }
int report_damping_tine(t_module* m) { return clamp_to_position(2 * damping_steps(as_fork(m)->damping_tine) - 64); }
int report_damp_freq_tine(t_module* m) { return damp_freq_position(as_fork(m)->damp_freq_tine); }
int report_tine_balance(t_module* m) { return clamp_to_position(as_fork(m)->tine_balance.LinearDriver::GetPosition()); }
int report_noise_pitch(t_module* m) { return clamp_to_position(as_fork(m)->noise_pitch.LinearDriver::GetPosition()); }
int report_amplitude_noise(t_module* m) { return amplitude_position(as_fork(m)->amplitude_noise); }
int report_damping_noise(t_module* m) { return clamp_to_position(2 * damping_steps(as_fork(m)->damping_noise)); }
int report_damp_freq_noise(t_module* m) { return damp_freq_position(as_fork(m)->damp_freq_noise); }
int report_release_time(t_module* m)
{
    return position((std::log10(0.5 * as_fork(m)->release_time) + 1.0) * 85.33333778381348 + 0.5);
}
int report_old_new(t_module* m) { return clamp_to_position(as_fork(m)->old_new.LinearDriver::GetPosition()); }

// State values. A damping also sets its decay per sample.
template <float t_fork::*Decay, float t_fork::*PerSample>
void read_damping(t_module* m, const std::string& value)
{
    float v;
    t_fork* f = as_fork(m);
    if (state_read_float(value, &v)) {
        f->*Decay = v;
        f->*PerSample = v / f->sample_rate;
    }
}
template <LinearFloatLaw t_fork::*Field>
bool write_law(t_module* m, std::string& value)
{
    value = state_float_text((as_fork(m)->*Field).GetValue());
    return true;
}
template <LinearFloatLaw t_fork::*Field>
void read_law(t_module* m, const std::string& value)
{
    (as_fork(m)->*Field).SetValueText(value);
}
void read_old_new(t_module* m, const std::string& value)
{
    set_old_new(as_fork(m), state_atoi(value));
}

// Reading starts from old_new 0 and the tine at 11671.01953125 / rate; the
// old_new line then selects the tine; the balance shares the tine amplitude
// at the end.
int fork_read_state(t_module* m, std::istream& in)
{
    t_fork* f = as_fork(m);
    f->old_new.SetValue(0.0f);
    f->tine_omega = 11671.01953125f / f->sample_rate;
    type_read_rows(m, in);
    share_tines(f);
    type_report_rows(m);
    return 0;
}

int fork_write_state(t_module* m, std::ostream& out, const char* indent)
{
    type_write_state(m, out, indent);
    state_write_line(out, indent, kOldNewKey, std::to_string(as_fork(m)->old_new.value));
    return 0;
}

constexpr t_param_row kRows[] = {
    {37, "release_time", apply<release_time_law>, report_release_time, write_float<&t_fork::release_time>,
     read_float<&t_fork::release_time>, row_any_kind},
    {3, "damping_tone", apply<damping_tone_law>, report_damping_tone, write_float<&t_fork::damping_tone>,
     read_damping<&t_fork::damping_tone, &t_fork::tone_decay_per_sample>, row_any_kind},
    {1, "amplitude_tone", apply<amplitude_tone_law>, report_amplitude_tone, write_float<&t_fork::amplitude_tone>,
     read_float<&t_fork::amplitude_tone>, row_any_kind},
    {13, "damping_tine", apply<damping_tine_law>, report_damping_tine, write_float<&t_fork::damping_tine>,
     read_damping<&t_fork::damping_tine, &t_fork::tine_decay_per_sample>, row_any_kind},
    {14, "damp_freq_tine", apply<damp_freq_tine_law>, report_damp_freq_tine, write_float<&t_fork::damp_freq_tine>,
     read_float<&t_fork::damp_freq_tine>, row_any_kind},
    {11, "amplitude_tine", apply<amplitude_tine_law>, report_amplitude_tine, write_float<&t_fork::amplitude_tine>,
     read_float<&t_fork::amplitude_tine>, row_any_kind},
    {17, "tine_balance", apply<tine_balance_law>, report_tine_balance, write_law<&t_fork::tine_balance>,
     read_law<&t_fork::tine_balance>, row_any_kind},
    {20, "noise_pitch", apply<noise_pitch_law>, report_noise_pitch, write_law<&t_fork::noise_pitch>,
     read_law<&t_fork::noise_pitch>, row_any_kind},
    {23, "damping_noise", apply<damping_noise_law>, report_damping_noise, write_float<&t_fork::damping_noise>,
     read_damping<&t_fork::damping_noise, &t_fork::noise_decay_per_sample>, row_any_kind},
    {24, "damp_freq_noise", apply<damp_freq_noise_law>, report_damp_freq_noise, write_float<&t_fork::damp_freq_noise>,
     read_float<&t_fork::damp_freq_noise>, row_any_kind},
    {21, "amplitude_noise", apply<amplitude_noise_law>, report_amplitude_noise, write_float<&t_fork::amplitude_noise>,
     read_float<&t_fork::amplitude_noise>, row_any_kind},
    // Written by fork_write_state with its own field width.
    {40, "old_new", apply<old_new_law>, report_old_new, nullptr, read_old_new, row_any_kind},
};

}  // namespace

float fork_tine_omega(int old_new, float sample_rate)
{
    return (old_new == 0 ? 12081.970703125f : 10257.3466796875f) / sample_rate;
}

// The catalogue entry.
constexpr const char* kForkInlets[] = {"input damper signal", "input force signal", "input pitch signal", "input fine pitch signal", "input noise pitch signal"};
constexpr const char* kForkOutlets[] = {"output signal"};
constexpr t_type_entry kForkEntry = {
    .category = "Resonators",
    .name = "Fork",
    .help =
        "{{\\b Fork} \\par A struck tuning fork: body, two tine partials and noise, damped by the "
        "damper inlet and transposed by the pitch inlet. \\par} ",
    .inlets = kForkInlets,
    .outlets = kForkOutlets,
};

const t_type_record fork_type = {
    .name = "fork",
    .create = create_fork,
    .inputs = 5,
    .outputs = 1,
    .arguments = kStandardArguments,
    .slots = {.tick = fork_tick,
              .process = fork_process,
              .write_state = fork_write_state,
              .read_state = fork_read_state,
              .attach = fork_attach,
              .wants = fork_wants,
              .reset = fork_reset},
    .shared = shared_none,
    .rows = kRows,
    .state = {.lead = 1, .width = 17},
    .unknown = t_unknown_report::zero,
    .keeps_silence = true,
    .entry = &kForkEntry,
};

t_module* create_fork(const char* spec)
{
    const t_creation_fields c = creation_read(fork_type, spec);
    if (!c.complete() || !valid_rate(c.rate) || c.rate < 1.0f) {
        module_refuse(kSource, __LINE__, "its creation text needs a sample rate of at least 1 Hz");
        return nullptr;
    }
    float omega[3], decay[3];
    const float lengths[3] = {0.1911169f, 0.0269266f, 0.13612479f};
    const char* what[3] = {"tone", "tine", "tone noise"};
    for (int k = 0; k < 3; ++k) {
        if (!string_mode(lengths[k], c.rate, &omega[k], &decay[k])) {
            KytReportError(nullptr, kSource, __LINE__, "error when creating %s in fork", what[k]);
            return nullptr;
        }
    }
    auto* f = module_new<t_fork>(fork_type, c.name, 5, 1);
    if (!f) {
        KytReportError(nullptr, kSource, __LINE__, "error when creating module %s\n", c.name);
        return nullptr;
    }
    f->sample_rate = c.rate;
    f->countdown = kCountdown;
    f->release_time = 1.0f;
    t_fork_resonator fresh{};
    fresh.on = 1;
    f->tone = f->tine1 = f->tine2 = f->noise = fresh;
    f->noise_ratio_of = 0.0f;
    f->noise_ratio = fast_exp2(0.0f);
    f->amplitude_tone = 1.0f;
    f->tone_omega = omega[0];
    f->damping_tone = decay[0];
    f->tone_decay_per_sample = decay[0] / c.rate;
    f->amplitude_tine = f->tine1_amplitude = f->tine2_amplitude = 1.0f;
    f->tine_omega = omega[1];
    f->damping_tine = decay[1];
    f->tine_decay_per_sample = decay[1] / c.rate;
    f->amplitude_noise = 1.0f;
    f->noise_omega = omega[2];
    f->damping_noise = decay[2];
    f->noise_decay_per_sample = decay[2] / c.rate;
    f->midi_channel = kMidiOmniSlot;
    f->midi = nullptr;
    f->tine_balance.Init(0.0f, 1.0f, 0.5f);
    f->noise_pitch.Init(-4.5f, 5.5f, 0.0f);
    f->old_new.Init(0.0f, 1.0f, 0.0f);
    return f;
}
