// "level": envelope and peak follower with lights, posted to the interface.
// Logarithms are taken once per block and at light updates, never per sample.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creators, state text and set_sample_rate on the UI thread.
#include "modules/analog/level.h"

#include "modules/x86_vectors.h"

#include "modular/engine_limits.h"
#include "modular/lane_isa.h"
#include "modules/finite_scan.h"
#include "modules/module_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <istream>
#include <type_traits>

namespace {

t_level* as_level(t_module* m) { return static_cast<t_level*>(m); }

void post(t_module* m, int index, int value)
{
    if (m->gui)
        m->gui->PushInt(m, index, value);
}

// trunc of a finite or infinite double, saturated to the int range.
int trunc_int(double x)
{
    if (!(x > -2147483648.0))
        return x != x ? 0 : INT32_MIN;
    if (x >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int>(x);
}

// Four positions per dB, 0 dB at 127, -31.75 dB and below at 0.
int meter_position(float x)
{
    const double db4 = 80.0 * std::log10(static_cast<double>(x) + 1e-10);
    if (db4 >= 0.0)
        return 127;
    if (db4 <= -127.0)
        return 0;
    return trunc_int(db4 + 127.0);
}

// Light number from a magnitude: 3 dB per light, 14 at 0 dB.
int light_step(float x)
{
    return trunc_int(std::log10(static_cast<double>(x) + 1e-10) * 6.666666666666666 + 14.0);
}

// A light update; block: called from the block process (which posts the
// meter and peak positions per block), else from the per-sample step.
void light_update(t_level* l, float e, float p, bool block)
{
    int n = light_step(e);
    n = n < 0 ? 0 : n > 14 ? 14 : n;
    for (int k = 0; k < n; ++k)
        l->pending[k] = 1;
    if (p > e) {
        const int k = light_step(p);
        if (block) {
            if (k > 14)
                l->pending[14] = 1;
            else if (k > 0)
                l->pending[k] = 1;   // light k + 1
        } else {
            l->pending[k < 0 ? 0 : k > 14 ? 14 : k] = 1;
        }
    }
    for (int k = 0; k < kLevelLights; ++k) {
        if (l->pending[k] != l->lights[k]) {
            post(l, k + 1, l->pending[k]);
            l->lights[k] = l->pending[k];
        }
        l->pending[k] = 0;
    }
    const int over = p > 1.0f ? 1 : 0;
    if (over != l->last_over) {
        post(l, kLevelPostOver, over);
        l->last_over = over;
    }
    if (!block) {
        const int m = meter_position(e);
        if (m != l->last_meter) {
            post(l, kLevelPostMeter, m);
            l->last_meter = m;
        }
        const int q = meter_position(p);
        if (q != l->last_peak) {
            post(l, kLevelPostPeak, q);
            l->last_peak = q;
        }
    }
}

void level_tick(t_module* m)
{
    t_level* l = as_level(m);
    if (!m->commit || !m->buffers)
        return;
    const float x = analog_finite(*m->buffers[0].samples);
    float e = l->a * std::fabs(x) - l->b * l->envelope;
    float p = l->peak;
    p = p > e ? p * (2.0f - l->b) * 0.33333334f : e;
    l->envelope = e;
    l->peak = p;
    if (l->countdown-- < 0) {
        l->countdown = kLevelCountdownReload;
        light_update(l, e, p, false);
    }
}

void finish_block(t_level* l, float e, float p, int countdown);

void level_process(t_module* m, int n)
{
    t_level* l = as_level(m);
    if (!m->commit || !m->buffers)
        return;
    const float* in = m->buffers[0].samples;
    const float a = l->a, b = l->b;
    float e = l->envelope, p = l->peak;
    int countdown = l->countdown;
    for (int i = 0; i < n; ++i) {
        e = a * std::fabs(2.0f * analog_finite(in[i])) - b * e;
        p = p > e ? p * (6.0f - b) * 0.14285715f : e;
        if (countdown-- < 0) {
            countdown = kLevelCountdownReload;
            light_update(l, e, p, true);
        }
    }
    finish_block(l, e, p, countdown);
}

// The end of a block: the meter and peak positions posted when they moved,
// the follower's state stored.
void finish_block(t_level* l, float e, float p, int countdown)
{
    t_module* m = l;
    const int meter = meter_position(e);
    if (meter != l->last_meter)
        post(m, kLevelPostMeter, meter);
    int q = 0;
    if (p != l->peak) {
        if (p > 1.0f)
            p = 1.0f;
        q = meter_position(p);
        if (q != l->last_peak)
            post(m, kLevelPostPeak, q);
    }
    l->envelope = e;
    l->peak = p;
    l->last_meter = meter;
    l->last_peak = q;
    l->countdown = countdown;
}

// A light update a pair's loop reached: replayed after the loop.
struct t_light_due {
    float e, p;
};

// The two meters' followers one after the other, as their own blocks run
// them.
struct t_plain_followers {
    float ax, bx, ay, by, fall_x, fall_y, e_x, p_x, e_y, p_y;

    t_plain_followers(const t_level* x, const t_level* y)
        : ax(x->a), bx(x->b), ay(y->a), by(y->b), fall_x(6.0f - x->b), fall_y(6.0f - y->b), e_x(x->envelope),
          p_x(x->peak), e_y(y->envelope), p_y(y->peak)
    {
    }
    __attribute__((always_inline)) void step(float sx, float sy)
    {
        e_x = ax * std::fabs(2.0f * sx) - bx * e_x;
        e_y = ay * std::fabs(2.0f * sy) - by * e_y;
        p_x = p_x > e_x ? p_x * fall_x * 0.14285715f : e_x;
        p_y = p_y > e_y ? p_y * fall_y * 0.14285715f : e_y;
    }
    float ex() const { return e_x; }
    float px() const { return p_x; }
    float ey() const { return e_y; }
    float py() const { return p_y; }
};

#if defined(__SSE2__)
// The two envelopes in lanes 0 and 1 of one register (2 and 3 stay zero),
// the peaks one by one: each lane does its meter's float operations in the
// plain order, so the samples are the same in fewer instructions. The peaks
// stay apart because their choice is a branch the processor predicts: a
// mask would put the choice on the peak's chain of multiplies, sample after
// sample.
struct t_lane_followers {
    __m128 a, b, e;
    float fall_x, fall_y, p_x, p_y;

    t_lane_followers(const t_level* x, const t_level* y)
        : a(_mm_setr_ps(x->a, y->a, 0.0f, 0.0f)), b(_mm_setr_ps(x->b, y->b, 0.0f, 0.0f)),
          e(_mm_setr_ps(x->envelope, y->envelope, 0.0f, 0.0f)), fall_x(6.0f - x->b), fall_y(6.0f - y->b),
          p_x(x->peak), p_y(y->peak)
    {
    }
    __attribute__((always_inline)) void step(float sx, float sy)
    {
        const __m128 s = _mm_unpacklo_ps(_mm_set_ss(sx), _mm_set_ss(sy));
        const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_mul_ps(_mm_set1_ps(2.0f), s));
        e = _mm_sub_ps(_mm_mul_ps(a, magnitude), _mm_mul_ps(b, e));
        const float e_x = ex(), e_y = ey();
        p_x = p_x > e_x ? p_x * fall_x * 0.14285715f : e_x;
        p_y = p_y > e_y ? p_y * fall_y * 0.14285715f : e_y;
    }
    float ex() const { return _mm_cvtss_f32(e); }
    float px() const { return p_x; }
    float ey() const { return _mm_cvtss_f32(_mm_shuffle_ps(e, e, 1)); }
    float py() const { return p_y; }
};
#endif

// Audio thread. Both meters' loops side by side: each meter's envelope and
// peak are a chain of dependent multiplies, so one meter alone leaves the
// processor waiting; two at once overlap. The light updates are gathered and
// made afterwards, the first meter's before the second's, so every post
// comes in the order the two meters' own blocks give.
template <class Followers>
__attribute__((always_inline)) inline void level_pair(t_level* x, t_level* y, const float* in_x, const float* in_y,
                                                      int n)
{
    // A light update at most every kLevelCountdownReload + 2 samples.
    constexpr int kDue = kEngineBlockSize / (kLevelCountdownReload + 2) + 2;
    t_light_due due_x[kDue], due_y[kDue];
    int count_x = 0, count_y = 0;
    Followers f(x, y);
    int cx = x->countdown, cy = y->countdown;
    // Inputs all finite (as they nearly always are) are taken as they are.
    const auto run = [&](auto finite) __attribute__((always_inline)) {
        const auto step = [&](int i) __attribute__((always_inline)) {
            f.step(finite ? in_x[i] : analog_finite(in_x[i]), finite ? in_y[i] : analog_finite(in_y[i]));
        };
        for (int i = 0; i < n;) {
            // Up to the next sample whose countdown runs out (one that is
            // below zero before its step), the countdowns only count.
            const int quiet = std::min({n - i, cx < 0 ? 0 : cx + 1, cy < 0 ? 0 : cy + 1});
            for (const int end = i + quiet; i < end; ++i)
                step(i);
            cx -= quiet;
            cy -= quiet;
            if (i == n)
                break;
            step(i++);
            if (cx-- < 0) {
                cx = kLevelCountdownReload;
                due_x[count_x++] = {f.ex(), f.px()};
            }
            if (cy-- < 0) {
                cy = kLevelCountdownReload;
                due_y[count_y++] = {f.ey(), f.py()};
            }
        }
    };
    if (all_finite(in_x, n) && all_finite(in_y, n))
        run(std::true_type{});
    else
        run(std::false_type{});
    for (int k = 0; k < count_x; ++k)
        light_update(x, due_x[k].e, due_x[k].p, true);
    finish_block(x, f.ex(), f.px(), cx);
    for (int k = 0; k < count_y; ++k)
        light_update(y, due_y[k].e, due_y[k].p, true);
    finish_block(y, f.ey(), f.py(), cy);
}

void level_pair_plain(t_level* x, t_level* y, const float* in_x, const float* in_y, int n)
{
    level_pair<t_plain_followers>(x, y, in_x, in_y, n);
}

#if defined(__SSE2__)
void level_pair_lanes(t_level* x, t_level* y, const float* in_x, const float* in_y, int n)
{
    level_pair<t_lane_followers>(x, y, in_x, in_y, n);
}
#endif

#if defined(__x86_64__)
CORVANE_TARGET_AVX2_BEGIN
// The same with the VEX forms: three operands spare the register copies the
// two-operand forms need at every step.
void level_pair_lanes_avx2(t_level* x, t_level* y, const float* in_x, const float* in_y, int n)
{
    level_pair<t_lane_followers>(x, y, in_x, in_y, n);
}
CORVANE_TARGET_END
#endif

// Nothing is read; the panel is cleared, committed or not.
int level_read_state(t_module* m, std::istream& in)
{
    state_skip_block(in);
    post(m, kLevelPostOver, 0);
    post(m, kLevelPostMeter, 0);
    post(m, kLevelPostPeak, 0);
    return 0;
}

// The catalogue entry: the VU meter and the over light.
constexpr const char* kLevelInlets[] = {"Input Signal"};
constexpr t_type_entry kLevelEntry = {
    .category = "In/Out:Outputs",
    .name = "Level",
    .help = "{{\\b Level}  \\par A level meter of the input signal's root-mean-square value, \\par 1 V full "
            "scale.  The meter shows four steps per dB and the \\par light turns on when the signal goes "
            "over full scale. \\par One input, no output. \\par} ",
    .inlets = kLevelInlets,
    .layout = "WIDTH 106\n"
              "VU_METER             0, 24, 0, 127, 20\n"
              "LED                  75, 24, 0, 1, 21, red\n",
};

}  // namespace

void level_process_pair(t_module* first, t_module* second, int n)
{
    if (n <= 0 || n > kEngineBlockSize || !first->commit || !first->buffers || !second->commit ||
        !second->buffers) {
        level_process(first, n);
        level_process(second, n);
        return;
    }
    t_level *x = as_level(first), *y = as_level(second);
    const float *in_x = first->buffers[0].samples, *in_y = second->buffers[0].samples;
#if defined(__SSE2__)
    if (lane_isa() != t_lane_isa::scalar) {
#if defined(__x86_64__)
        if (lane_isa() >= t_lane_isa::avx2) {
            level_pair_lanes_avx2(x, y, in_x, in_y, n);
            return;
        }
#endif
        level_pair_lanes(x, y, in_x, in_y, n);
        return;
    }
#endif
    level_pair_plain(x, y, in_x, in_y, n);
}

// No parameters: the meter and its lights are posted while it runs.
const t_type_record level_type = {
    .name = "level",
    .create = create_level,
    .inputs = 1,
    .arguments = kStandardArguments,
    .slots = {.tick = level_tick, .process = level_process, .read_state = level_read_state},
    .shared = shared_undeclared,
    .keeps_silence = false,
    .entry = &kLevelEntry,
};

t_module* create_level(const char* spec)
{
    const t_creation_fields c = creation_read(level_type, spec);
    if (!valid_rate(c.real(kRateField, 44100.0f)))
        return nullptr;
    auto* l = module_new<t_level>(level_type, c.name, 1, 0);
    if (!l)
        return nullptr;
    l->fs = c.real(kRateField, 44100.0f);
    // Below a rate of 2 pi the coefficient would exceed 1 and the envelope
    // would swing and grow instead of smoothing.
    const float a = 6.2831855f / c.real(kRateField, 44100.0f);
    l->a = a <= 1.0f ? a : 1.0f;
    l->b = l->a - 1.0f;
    l->envelope = l->peak = 0.0f;
    for (int k = 0; k < kLevelLights; ++k)
        l->lights[k] = l->pending[k] = 0;
    l->last_meter = l->last_peak = l->last_over = 0;
    l->countdown = kLevelCountdownReload;
    return l;
}
