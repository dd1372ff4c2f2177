// "level": envelope and peak follower with lights, posted to the interface.
// Logarithms are taken once per block and at light updates, never per sample.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creators, state text and set_sample_rate on the UI thread.
#include "modules/analog/level.h"

#include "modular/engine_limits.h"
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

// Audio thread. Both meters' loops side by side: each meter's envelope and
// peak are a chain of dependent multiplies, so one meter alone leaves the
// processor waiting; two at once overlap. The light updates are gathered and
// made afterwards, the first meter's before the second's, so every post
// comes in the order the two meters' own blocks give.
void level_pair(t_level* x, t_level* y, const float* in_x, const float* in_y, int n)
{
    // A light update at most every kLevelCountdownReload + 2 samples.
    constexpr int kDue = kEngineBlockSize / (kLevelCountdownReload + 2) + 2;
    t_light_due due_x[kDue], due_y[kDue];
    int count_x = 0, count_y = 0;
    const float ax = x->a, bx = x->b, ay = y->a, by = y->b;
    float ex = x->envelope, px = x->peak, ey = y->envelope, py = y->peak;
    int cx = x->countdown, cy = y->countdown;
    const float fall_x = 6.0f - bx, fall_y = 6.0f - by;
    // Inputs all finite (as they nearly always are) are taken as they are.
    const auto run = [&](auto finite) __attribute__((always_inline)) {
        const auto step = [&](int i) __attribute__((always_inline)) {
            const float sx = finite ? in_x[i] : analog_finite(in_x[i]);
            const float sy = finite ? in_y[i] : analog_finite(in_y[i]);
            ex = ax * std::fabs(2.0f * sx) - bx * ex;
            ey = ay * std::fabs(2.0f * sy) - by * ey;
            px = px > ex ? px * fall_x * 0.14285715f : ex;
            py = py > ey ? py * fall_y * 0.14285715f : ey;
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
                due_x[count_x++] = {ex, px};
            }
            if (cy-- < 0) {
                cy = kLevelCountdownReload;
                due_y[count_y++] = {ey, py};
            }
        }
    };
    if (all_finite(in_x, n) && all_finite(in_y, n))
        run(std::true_type{});
    else
        run(std::false_type{});
    for (int k = 0; k < count_x; ++k)
        light_update(x, due_x[k].e, due_x[k].p, true);
    finish_block(x, ex, px, cx);
    for (int k = 0; k < count_y; ++k)
        light_update(y, due_y[k].e, due_y[k].p, true);
    finish_block(y, ey, py, cy);
}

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
    level_pair(as_level(first), as_level(second), first->buffers[0].samples, second->buffers[0].samples, n);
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
