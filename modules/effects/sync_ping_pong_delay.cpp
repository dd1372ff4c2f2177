// "sync_ping_pong_delay". Threads: tick, process, the rows' laws and reports
// and reset run on the audio thread (reset wherever the owner resets the
// synth); the creators, state text, set_sample_rate and destroy on the UI
// thread.
//
// A restart must leave the lines silent, but zeroing up to 64 MiB would stall
// the audio thread: instead the module counts the samples written since the
// restart (fresh), and a read further back than that gives 0 - the output a
// cleared line would give.
//
// State text (version 2), in this order:
//   "steps_param  " division index      "delay        " delay in samples at 44100 Hz
//   "feedback     " gain                "cutoff       " Hz
//   "angle        " pan 0..1            "dry          " gain (value text)
//   "wet          " gain (value text)   "sync         " 0 or 1
//   "bypass       " 0 or 1
// Read also: "mix" (older instruments), which sets wet and dry = 1 - wet.
#include "modules/effects/sync_ping_pong_delay.h"
#include "modular/build_budget.h"

#include "framework/kyt_report.h"
#include "modular/denormal_guard.h"
#include "modules/effects/panpot.h"
#include "modules/finite_scan.h"
#include "modules/gate_scan.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <memory>
#include <string>
#include <type_traits>

namespace {

constexpr char kSource[] = "modules/effects/sync_ping_pong_delay";
constexpr char kNoLine[] = "can't allocate memory for delay line\n";

// Message and report indices.
enum {
    kSteps = 1,
    kFits = 2,   // the one-sample form's lamp
    kAngle = 3,
    kCutoff = 4,
    kDelay = 5,
    kFeedback = 6,
    kMix = 7,
    kSync = 8,
    kDry = 9,
    kWet = 10,
    kBypass = kParameterOnOffIndex,
};

constexpr int kStateVersion = 2;
constexpr int kFirstSteps = 7;
constexpr float kMaxDelaySeconds = 40.0f;
constexpr int kGainRamp = 100;
constexpr float kCentreGain = 0.8525207f;   // the pan law at the centre angle
constexpr float kClockThreshold = 0.1f;
constexpr int kMeasuredPeriods = 60;
// The restart moves the delay in one glide step of these coefficients (2 pi
// and 2 pi - 1, not divided by the rate): settled from the next sample on.
constexpr float kRestartCoefA = 6.2831855f;
constexpr float kRestartCoefB = 5.2831855f;
// The saved "delay" is in samples at 44100 Hz whatever the rate. Values too
// small to be that (0.2 x seconds below one position step, 1/127) are older
// texts in seconds when they are at most 5.
constexpr float kSavedUnit = 2.2675737e-5f;   // 1/44100
constexpr float kSavedRate = 44100.0f;
constexpr float kPositionStep = 0.007874016f;
constexpr float kMaxSavedSeconds = 5.0f;
constexpr double kLog2E = 1.442695036924675;
constexpr double kLn2 = 0.6931471824645996;

t_ping_pong_delay* as_ping_pong(t_module* m) { return static_cast<t_ping_pong_delay*>(m); }

int saturating_increment(int v) { return v < INT_MAX ? v + 1 : v; }

void set_steps(t_ping_pong_delay* p, int steps)
{
    if (sync_division_of(steps, &p->division))
        p->steps_param = steps;
}

void update_filter(t_ping_pong_delay* p)
{
    float k = kDelayTwoPi * p->cutoff / p->sample_rate;
    if (k > 1.0f)
        k = 1.0f;
    p->filter_k = k;
    p->filter_k1 = k - 1.0f;
}

void update_gains(t_ping_pong_delay* p)
{
    const float c = 0.25f * p->angle;
    ramp_start(&p->gain_left, panpot_gain_law(c));
    ramp_start(&p->gain_right, panpot_gain_law(0.25f - c));
}

// The delay in seconds x rate, at once.
void settle_at_free_time(t_ping_pong_delay* p)
{
    p->glide.current = p->glide.target = p->delay.GetValue() * p->sample_rate;
    p->glide.ramp_left = 0;
}

void update_read_position(t_ping_pong_delay* p)
{
    p->read_position = delay_line_back(p->write_position, float_to_int(p->glide.current), p->mask);
}

// A line sample `age` writes back (0 = the latest write), or 0 when it was
// written before the restart.
inline float fresh_sample(const float* line, int position, int age, int fresh)
{
    return age < fresh ? line[position] : 0.0f;
}

// The sample at position r, `back` samples behind the latest write: plain
// when settled, the quadratic read (r, r - 1, r - 2) while the delay glides
// (w not null).
inline float line_read(const float* line, int r, int back, int mask, int fresh, const t_quadratic_weights* w)
{
    const float x0 = fresh_sample(line, r, back & mask, fresh);
    if (!w)
        return x0;
    return quadratic_mix(*w, x0, fresh_sample(line, (r - 1) & mask, (back + 1) & mask, fresh),
                         fresh_sample(line, (r - 2) & mask, (back + 2) & mask, fresh));
}

// What the block path changes from sample to sample, kept in locals for the
// block so the line stores cannot make the compiler reload it.
struct t_run {
    int counter, edges, gate, measured;
    uint8_t jump;
    t_delay_glide glide;
    int write, read, fresh;
    float state_left, state_right, fraction;
    t_ramp gain_left, gain_right;
};

t_run load_run(const t_ping_pong_delay* p)
{
    return t_run{p->counter,   p->edges,          p->gate,       p->measured,   p->jump,
                 p->glide,     p->write_position, p->read_position, p->fresh,  p->state_left,
                 p->state_right, p->fraction,     p->gain_left,  p->gain_right};
}

void store_run(t_ping_pong_delay* p, const t_run& r)
{
    p->counter = r.counter;
    p->edges = r.edges;
    p->gate = r.gate;
    p->measured = r.measured;
    p->jump = r.jump;
    p->glide = r.glide;
    p->write_position = r.write;
    p->read_position = r.read;
    p->fresh = r.fresh;
    p->state_left = r.state_left;
    p->state_right = r.state_right;
    p->fraction = r.fraction;
    p->gain_left = r.gain_left;
    p->gain_right = r.gain_right;
}

// The clock of the block path: 60 periods from one measurement to the next;
// with sync on the first after creation or reset jumps, later ones glide.
// True when a measurement moved the delay (sync on).
inline bool clock_sample(const t_ping_pong_delay* p, t_run& r, float x)
{
    bool moved = false;
    r.counter = saturating_increment(r.counter);
    if (x >= kClockThreshold && r.gate == 0) {
        r.gate = 1;
        if (++r.edges >= kMeasuredPeriods) {
            r.measured = r.counter;
            if (p->sync) {
                float g = std::trunc(static_cast<float>(r.counter) * p->division);
                if (g > p->max_delay)
                    g = p->max_delay;
                if (r.jump) {
                    r.glide.current = r.glide.target = g;
                    r.glide.ramp_left = 0;
                    r.jump = 0;
                } else {
                    delay_glide_start(&r.glide, g, p->sample_rate);
                }
                moved = true;
            }
            r.counter = 0;
            r.edges = 0;
        }
    } else if (x < kClockThreshold) {
        r.gate = 0;
    }
    return moved;
}

// Steps the clock over samples [from, n) as clock_sample would one by one,
// stopping at the first that moves the delay: its index, or n. Between the
// gate's changes only the counter moves (by one a sample, held at INT_MAX):
// with the gate high the next change is a sample below 0.1f, with it low one
// at or above 0.1f (gate_scan's below and above; a NaN is neither).
static_assert(kClockThreshold == 0.1f);
int clock_run(const t_ping_pong_delay* p, t_run& r, const float* clock, int from, int n)
{
    int i = from;
    while (i < n) {
        const int j = gate_scan(clock, i, n, r.gate ? t_gate_level::below : t_gate_level::above);
        r.counter = static_cast<int>(std::min<int64_t>(int64_t{r.counter} + (j - i), INT_MAX));
        if (j == n)
            break;
        if (clock_sample(p, r, clock[j]))
            return j;
        i = j + 1;
    }
    return n;
}

void ping_pong_process(t_module* m, int n)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    if (!m->buffers)
        return;
    const float* clock = m->buffers[0].samples;
    const float* in_left = m->buffers[1].samples;
    const float* in_right = m->buffers[2].samples;
    float* out_left = m->buffers[3].samples;
    float* out_right = m->buffers[4].samples;
    if (p->bypass) {
        for (int i = 0; i < n; ++i) {
            out_left[i] = in_left[i];
            out_right[i] = in_right[i];
        }
        return;
    }
    float* const line_left = p->line_left;
    float* const line_right = p->line_right;
    const int mask = p->mask, length = p->line_length;
    const float wet = p->wet.GetValue(), dry = p->dry.GetValue();
    const float feedback = p->feedback, k = p->filter_k, k1 = p->filter_k1;
    t_run r = load_run(p);
    int32_t guard = denormal_guard_load_index();
    // One sample of any kind, its clock already stepped.
    auto any_sample = [&](int i) {
        const float guarded_left = r.state_left + denormal_guard_step(guard);
        const float guarded_right = r.state_right + denormal_guard_step(guard);
        const bool gliding = delay_glide_step(&r.glide);
        if (!gliding)
            r.glide.current = r.glide.target;
        r.write = (r.write + 1) & mask;
        const int back = float_to_int(r.glide.current);
        r.read = delay_line_back(r.write, back, mask);

        // Crossed feedback through the low-pass; before this sample's write
        // the latest sample is one step further back.
        const float left = analog_finite(in_left[i]), right = analog_finite(in_right[i]);
        r.state_left = (feedback * fresh_sample(line_right, r.read, (back - 1) & mask, r.fresh) +
                        left * r.gain_left.current) * k -
                       guarded_left * k1;
        r.state_right = (feedback * fresh_sample(line_left, r.read, (back - 1) & mask, r.fresh) +
                         right * r.gain_right.current) * k -
                        guarded_right * k1;
        line_left[r.write] = r.state_left;
        line_right[r.write] = r.state_right;
        if (r.fresh < length)
            ++r.fresh;

        t_quadratic_weights w{};
        if (gliding) {
            w = quadratic_weights(r.glide.current);
            r.fraction = w.fraction;
        }
        const t_quadratic_weights* glide = gliding ? &w : nullptr;
        out_left[i] = wet * line_read(line_left, r.read, back, mask, r.fresh, glide) + dry * in_left[i];
        out_right[i] = wet * line_read(line_right, r.read, back, mask, r.fresh, glide) + dry * in_right[i];
        ramp_advance(&r.gain_left);
        ramp_advance(&r.gain_right);
    };
    // Samples [from, end) of a settled delay, `back` behind the write, their
    // clock already stepped; the run's positions and filter states in locals
    // (the line stores could otherwise be the run's floats).
    auto settled_run = [&](int from, int end, int back) {
        const int feedback_age = (back - 1) & mask, age = back & mask;
        const float gain_left = r.gain_left.current, gain_right = r.gain_right.current;
        const float wet_gain = wet, dry_gain = dry, fed_back = feedback, a = k, b = k1;
        int write = r.write, index = guard, s = from;
        float state_left = r.state_left, state_right = r.state_right;
        // While the lines are younger than the reads, a read before the
        // restart gives 0; after that every read is of the line.
        if (r.fresh < length) {
            const int fresh = r.fresh;
            const int young = std::max({0, feedback_age - fresh + 1, age - fresh});
            const int last = std::min(end, from + young);
            for (; s < last; ++s) {
                const float guarded_left = state_left + denormal_guard_step(index);
                const float guarded_right = state_right + denormal_guard_step(index);
                write = (write + 1) & mask;
                const int read = delay_line_back(write, back, mask);
                const int before = std::min(fresh + (s - from), length);
                const bool fed = feedback_age < before;
                const float left = analog_finite(in_left[s]), right = analog_finite(in_right[s]);
                state_left = (fed_back * (fed ? line_right[read] : 0.0f) + left * gain_left) * a - guarded_left * b;
                state_right = (fed_back * (fed ? line_left[read] : 0.0f) + right * gain_right) * a - guarded_right * b;
                line_left[write] = state_left;
                line_right[write] = state_right;
                const bool heard = age < std::min(before + 1, length);
                out_left[s] = wet_gain * (heard ? line_left[read] : 0.0f) + dry_gain * in_left[s];
                out_right[s] = wet_gain * (heard ? line_right[read] : 0.0f) + dry_gain * in_right[s];
            }
            r.fresh = std::min(fresh + (end - from), length);
        }
        // In stretches where neither the write nor the read reaches the end of
        // its line and the two guard offsets a sample lie in order in the
        // table twice in a row: pointers, no masks.
        float scratch[kDenormalGuardRunViewSize];
        const float* const table = s < end ? denormal_guard_run_view(scratch) : nullptr;
        while (s < end) {
            const int w = (write + 1) & mask, rd = delay_line_back(w, back, mask);
            const int count = std::min({end - s, length - w, length - rd, kDenormalGuardSize / 2});
            const float* const offsets = table + ((index + 1) & kDenormalGuardMask);
            float* const write_left = line_left + w;
            float* const write_right = line_right + w;
            const float* const read_left = line_left + rd;
            const float* const read_right = line_right + rd;
            const float* const x_left = in_left + s;
            const float* const x_right = in_right + s;
            float* const y_left = out_left + s;
            float* const y_right = out_right + s;
            // Inputs all finite (as they nearly always are) go in as they are.
            const auto stretch = [&](auto finite) __attribute__((always_inline)) {
                for (int j = 0; j < count; ++j) {
                    const float guarded_left = state_left + offsets[2 * j];
                    const float guarded_right = state_right + offsets[2 * j + 1];
                    const float left = finite ? x_left[j] : analog_finite(x_left[j]);
                    const float right = finite ? x_right[j] : analog_finite(x_right[j]);
                    state_left = (fed_back * read_right[j] + left * gain_left) * a - guarded_left * b;
                    state_right = (fed_back * read_left[j] + right * gain_right) * a - guarded_right * b;
                    write_left[j] = state_left;
                    write_right[j] = state_right;
                    y_left[j] = wet_gain * read_left[j] + dry_gain * x_left[j];
                    y_right[j] = wet_gain * read_right[j] + dry_gain * x_right[j];
                }
            };
            if (all_finite(x_left, count) && all_finite(x_right, count))
                stretch(std::true_type{});
            else
                stretch(std::false_type{});
            write = (w + count - 1) & mask;
            index = (index + 2 * count) & kDenormalGuardMask;
            s += count;
        }
        r.write = write;
        r.read = delay_line_back(write, back, mask);
        guard = index;
        r.state_left = state_left, r.state_right = state_right;
    };
    int i = 0;
    while (i < n) {
        const bool settled = r.glide.ramp_left <= 0 && r.gain_left.count <= 0 && r.gain_right.count <= 0;
        if (clock_sample(p, r, clock[i]) || !settled) {
            any_sample(i++);
            continue;
        }
        // Settled: the delay stays at its target and the gains hold until a
        // measurement moves the delay, so up to there the read lies a fixed
        // distance behind the write and each sample is the sum above without
        // the glide, the interpolation and the ramps. The clock runs ahead to
        // that measurement; the samples before it do not read what it moves.
        r.glide.current = r.glide.target;
        const int back = float_to_int(r.glide.target);
        const int end = clock_run(p, r, clock, i + 1, n);
        settled_run(i, end, back);
        i = end;
        if (i < n)
            any_sample(i++);   // its clock moved the delay
    }
    denormal_guard_store_index(guard);
    store_run(p, r);
}

// The reduced one-sample form: each line takes its own input, the outputs are
// the delayed lines alone, the clock is measured over 62 periods as
// sync_delay measures it, and the lamp is posted after every sample.
void ping_pong_tick(t_module* m)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    if (!m->buffers)
        return;
    if (period_clock_step(&p->tick_clock, *m->buffers[0].samples)) {
        const float target = period_clock_target(p->tick_clock.period_sum, p->division, p->max_delay, &p->fits);
        delay_glide_start(&p->glide, target, p->sample_rate);
        period_clock_restart(&p->tick_clock);
    }
    const bool gliding = delay_glide_step(&p->glide);
    if (!gliding)
        p->glide.current = p->glide.target;
    const int mask = p->mask;
    const int write = (p->write_position + 1) & mask;
    p->write_position = write;
    p->line_left[write] = analog_finite(*m->buffers[1].samples);
    p->line_right[write] = analog_finite(*m->buffers[2].samples);
    if (p->fresh < p->line_length)
        ++p->fresh;
    const int back = float_to_int(p->glide.current);
    const int r = delay_line_back(write, back, mask);
    t_quadratic_weights w{};
    if (gliding) {
        w = quadratic_weights(p->glide.current);
        p->fraction = w.fraction;
    }
    const t_quadratic_weights* glide = gliding ? &w : nullptr;
    *m->buffers[3].samples = line_read(p->line_left, r, back, mask, p->fresh, glide);
    *m->buffers[4].samples = line_read(p->line_right, r, back, mask, p->fresh, glide);
    p->read_position = r;
    if (m->gui)
        m->gui->PushInt(m, kFits, p->fits);
}

// Index 1: the division index; one outside the 25 divisions is ignored.
void apply_steps(t_module* m, const t_position& pos)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    if (pos.whole != p->steps_param)
        set_steps(p, pos.whole);
}
int report_steps(t_module* m)
{
    return clamp_to_position(as_ping_pong(m)->steps_param);
}
void read_steps(t_module* m, const std::string& value)
{
    set_steps(as_ping_pong(m), state_atoi(value));
    ++as_ping_pong(m)->names_read;
}

// Index 3: the pan angle (127 - v) / 127 and new gain targets.
void apply_angle(t_module* m, const t_position& pos)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    p->angle = static_cast<float>(127 - pos.whole) / 127.0f;
    update_gains(p);
}
int report_angle(t_module* m)
{
    return clamp_to_position(float_to_int((1.0f - as_ping_pong(m)->angle) * 127.0f + 0.5f));
}
void read_angle(t_module* m, const std::string& value)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    if (state_read_float(value, &p->angle))
        update_gains(p);
    ++p->names_read;
}

// Index 4: the feedback low-pass at 2^(v/13 + 4) Hz.
void apply_cutoff(t_module* m, const t_position& pos)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    p->cutoff = static_cast<float>(std::exp((static_cast<double>(pos.whole) / 13.0 + 4.0) * kLn2));
    update_filter(p);
}
int report_cutoff(t_module* m)
{
    return analog_position((std::log(static_cast<double>(as_ping_pong(m)->cutoff)) * kLog2E - 4.0) * 13.0);
}
void read_cutoff(t_module* m, const std::string& value)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    if (state_read_float(value, &p->cutoff))
        update_filter(p);
    ++p->names_read;
}

// Index 5: the free time (square law, 0.05..3 s); a restart while not synced.
void apply_delay(t_module* m, const t_position& pos)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    p->delay.SetPosition(pos.whole);
    if (!p->sync)
        ping_pong_restart(m);
}
int report_delay(t_module* m)
{
    return clamp_to_position(as_ping_pong(m)->delay.GetPosition());
}
// Saved in samples at 44100 Hz whatever the rate.
bool write_delay(t_module* m, std::string& value)
{
    value = state_float_text(as_ping_pong(m)->delay.GetValue() * kSavedRate);
    return true;
}
// Samples at 44100 Hz, or seconds from older texts; the lines restart.
void read_delay(t_module* m, const std::string& value)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    ++p->names_read;
    float saved;
    if (!state_read_float(value, &saved))
        return;
    float a = saved * kSavedUnit;
    if (0.2f * a < kPositionStep && saved <= kMaxSavedSeconds)
        a = saved;
    p->delay.SetValue(a);
    ping_pong_restart(m);
}

// Index 6: feedback v / 128.
void apply_feedback(t_module* m, const t_position& pos)
{
    as_ping_pong(m)->feedback = static_cast<float>(pos.whole) / 128.0f;
}
int report_feedback(t_module* m)
{
    return clamp_to_position(float_to_int(128.0f * as_ping_pong(m)->feedback + 0.4f));
}
void read_feedback(t_module* m, const std::string& value)
{
    state_read_float(value, &as_ping_pong(m)->feedback);
    ++as_ping_pong(m)->names_read;
}

// Index 7: the mix, from the float position: wet v / 127, dry the rest (values).
void apply_mix(t_module* m, const t_position& pos)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    p->wet.SetValue(pos.value / 127.0f);
    p->dry.SetValue(1.0f - pos.value / 127.0f);
}
int report_mix(t_module* m)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    return clamp_to_position(float_to_int(p->wet.GetValue() / (p->wet.GetValue() + p->dry.GetValue()) * 127.0f));
}
// Older texts: wet, and dry the rest.
void read_mix(t_module* m, const std::string& value)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    p->wet.SetValueText(value);
    p->dry.SetValue(1.0f - p->wet.GetValue());
    ++p->names_read;
}

// Index 8: sync on or off. Leaving sync restarts at the free time.
void apply_sync(t_module* m, const t_position& pos)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    if (p->sync && pos.whole == 0) {
        ping_pong_restart(m);
        settle_at_free_time(p);
        report_parameter(m, kDelay);
        update_read_position(p);
        p->sync = 0;
    } else if (!p->sync && pos.whole != 0) {
        report_parameter(m, kSteps);
        sync_division_of(p->steps_param, &p->division);
        p->sync = 1;
    }
}
int report_sync(t_module* m)
{
    return as_ping_pong(m)->sync;
}
void read_sync(t_module* m, const std::string& value)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    p->sync = state_atoi(value) > 0 ? 1 : 0;
    p->sync_read = 1;
    ++p->names_read;
}

// Indices 9 and 10: dry and wet gains 2 (v / 127)^2.
template <SquareFloatLaw t_ping_pong_delay::*Gain>
void apply_gain(t_module* m, const t_position& pos)
{
    (as_ping_pong(m)->*Gain).SetPosition(pos.whole);
}
template <SquareFloatLaw t_ping_pong_delay::*Gain>
int report_gain(t_module* m)
{
    return clamp_to_position((as_ping_pong(m)->*Gain).GetPosition());
}
template <SquareFloatLaw t_ping_pong_delay::*Gain>
bool write_gain(t_module* m, std::string& value)
{
    value = (as_ping_pong(m)->*Gain).GetValueText();
    return true;
}
template <SquareFloatLaw t_ping_pong_delay::*Gain>
void read_gain(t_module* m, const std::string& value)
{
    (as_ping_pong(m)->*Gain).SetValueText(value);
    ++as_ping_pong(m)->names_read;
}

// Index 0xFFFF: the on switch. Coming back on restarts at the free time and
// lets the next measurement jump.
void apply_on(t_module* m, const t_position& pos)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    if (p->bypass && pos.whole != 0) {
        ping_pong_restart(m);
        settle_at_free_time(p);
        p->jump = 1;
    }
    p->bypass = pos.whole == 0 ? 1 : 0;
}
int report_on(t_module* m)
{
    return as_ping_pong(m)->bypass == 0 ? 1 : 0;
}
void read_bypass(t_module* m, const std::string& value)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    p->bypass = state_atoi(value) > 0 ? 1 : 0;
    p->bypass_read = 1;
    ++p->names_read;
}

// After a block with known names: switches not named go off, and the lines
// restart. The panel then hears every setting, in its own order.
void after_read(t_module* m, int)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    if (p->names_read > 0) {
        if (!p->bypass_read)
            p->bypass = 0;
        if (!p->sync_read)
            p->sync = 0;
        ping_pong_restart(m);
    }
    p->names_read = 0;
    p->sync_read = p->bypass_read = 0;
    if (m->commit)
        for (int index : {kSteps, kAngle, kCutoff, kDelay, kFeedback, kMix, kDry, kWet, kSync, kBypass})
            report_parameter(m, index);
}

// The free time, at once, and the next measurement jumps.
void ping_pong_reset(t_module* m)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    ping_pong_restart(m);
    settle_at_free_time(p);
    p->jump = 1;
}

void ping_pong_destroy(t_module* m)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    if (p->owns_lines) {
        free(p->line_left);
        free(p->line_right);
    }
    p->line_left = p->line_right = nullptr;
    std::destroy_at(p);
}

bool power_of_two(int n)
{
    return n >= 4 && (n & (n - 1)) == 0;
}

// In the order of the state lines; the reports after reading state follow
// after_read's order, so every row is quiet.
constexpr t_param_row kRows[] = {
    {kSteps, "steps_param", apply_steps, report_steps, write_int<&t_ping_pong_delay::steps_param>, read_steps,
     row_quiet},
    {kDelay, "delay", apply_delay, report_delay, write_delay, read_delay, row_quiet, nullptr,
     row_display<&t_ping_pong_delay::delay, kDisplaySeconds>},
    {kFeedback, "feedback", apply_feedback, report_feedback, write_float<&t_ping_pong_delay::feedback>, read_feedback,
     row_quiet},
    {kCutoff, "cutoff", apply_cutoff, report_cutoff, write_float<&t_ping_pong_delay::cutoff>, read_cutoff, row_quiet},
    {kAngle, "angle", apply_angle, report_angle, write_float<&t_ping_pong_delay::angle>, read_angle, row_quiet},
    {kDry, "dry", apply_gain<&t_ping_pong_delay::dry>, report_gain<&t_ping_pong_delay::dry>,
     write_gain<&t_ping_pong_delay::dry>, read_gain<&t_ping_pong_delay::dry>, row_quiet, nullptr,
     row_display<&t_ping_pong_delay::dry, kDisplayDecibel>},
    {kWet, "wet", apply_gain<&t_ping_pong_delay::wet>, report_gain<&t_ping_pong_delay::wet>,
     write_gain<&t_ping_pong_delay::wet>, read_gain<&t_ping_pong_delay::wet>, row_quiet, nullptr,
     row_display<&t_ping_pong_delay::wet, kDisplayDecibel>},
    {kSync, "sync", apply_sync, report_sync, write_int<&t_ping_pong_delay::sync>, read_sync, row_quiet},
    {kBypass, "bypass", apply_on, report_on, write_int<&t_ping_pong_delay::bypass>, read_bypass, row_quiet},
    {kMix, "mix", apply_mix, report_mix, nullptr, read_mix, row_quiet | row_read_only},
};

}  // namespace

// The catalogue entry.
constexpr t_type_control kSyncPingPongDelayControls[] = {
    {"delay", "Delay Time", "Set delay length when not synced"},
    {"steps_param", "Delay Steps", "Set delay length in steps when synced"},
    {"sync", "Sync", "Switch synchronization on or off"},
    {"cutoff", "Cutoff", "Set the cutoff frequency of the delay's filter"},
    {"angle", "Pan", "Set the balance"},
    {"feedback", "Feedback", "Set the amount of feedback"},
    {"mix", "Mix", "Set the dry/wet ratio"},
};
constexpr const char* kSyncPingPongDelayInlets[] = {"Sync Input", "Left Input Signal", "Right Input Signal"};
constexpr const char* kSyncPingPongDelayOutlets[] = {"Left Output Signal", "Right Output Signal"};
constexpr t_type_entry kSyncPingPongDelayEntry = {
    .category = "Effects",
    .name = "Sync Ping Pong Delay ",
    .help =
        "{{\\b Sync Ping Pong Delay} \\par A stereo delay whose two lines feed each other through a "
        "low-pass filter, so the echoes go from side to side. Its length is a time, or with sync on a"
        " number of steps of the sync signal on inlet 1. \\par Inlets 2 and 3 are the left and right "
        "signals, the outlets the delayed left and right signals.\\par} ",
    .controls = kSyncPingPongDelayControls,
    .inlets = kSyncPingPongDelayInlets,
    .outlets = kSyncPingPongDelayOutlets,
    .layout =
        "WIDTH 160\n"
        "MEDIUM_BLUE_KNOB     100, 7, 0, 127, 3, 1\n"
        "WORD                 112, 56, 0, 0, 0, pan\n"
        "MEDIUM_BLUE_KNOB     53, 16, 0, 127, 4\n"
        "WORD                 54, 56, 0, 127, 0, cutofffrq\n"
        "SMALL_LCD_DECO3      15, 19, 0, 0, 0, \n"
        "SMALL_LCD_TEXT_SELECTOR 20, 24, 0, 127, 5, \"  0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58 59 60 61 62 63 64 65 66 67 68 69 70 71 72 73 74 75 76 77 78 79 80 81 82 83 84 85 86 87 88 89 90 91 92 93 94 95 96 97 98 99100101102103104105106107108109110111112113114115116117118119120121122123124125126127\", 3\n"
        "SMALL_LCD_TEXT_SELECTOR 20, 24, 0, 24, 1, \"1/41/2  14/3  28/3  3  4  5  6  7  8  9 10 12 13 14 15 16 20 24 28 32 48 64\", 3\n"
        "SMALL_BLACK_KNOB     59, 80, 0, 127, 6\n"
        "WORD                 21, 39, 0, 1, 0, time\n"
        "WORD                 56, 108, 0, 1, 0, feedback\n"
        "SMALL_BLACK_KNOB     106, 71, 0, 127, 7, 1\n"
        "WORD                 113, 108, 0, 1, 0, mix\n"
        "MINI_ROUNDED_BUTTON  10, 54, 0, 3, 8\n"
        "WORD                 25, 56, 0, 1, 0, sync\n",
};

const t_type_record sync_ping_pong_delay_type = {
    .name = "sync_ping_pong_delay",
    .create = create_sync_ping_pong_delay,
    .inputs = 3,
    .outputs = 2,
    .arguments = kStandardArguments,
    .slots = {.tick = ping_pong_tick,
              .process = ping_pong_process,
              .destroy = ping_pong_destroy,
              .set_sample_rate = keep_sample_rate<t_ping_pong_delay>,
              .reset = ping_pong_reset},
    .shared = shared_guard,
    .rows = kRows,
    .state = {.lead = 0, .width = 13, .after_read = after_read},
    .finite_positions = true,
    .keeps_silence = true,
    .entry = &kSyncPingPongDelayEntry,
};

int ping_pong_line_length(float rate)
{
    return delay_line_length_by_rate(rate, kPingPongBaseLength);
}

void ping_pong_restart(t_module* m)
{
    t_ping_pong_delay* p = as_ping_pong(m);
    p->fresh = 0;
    p->state_left = p->state_right = 0.0f;
    int64_t n;
    if (p->sync)
        n = static_cast<int64_t>(float_to_int(p->division)) * p->measured;
    else
        n = float_to_int(p->delay.GetValue() * p->sample_rate);
    p->glide.target = static_cast<float>(n) >= p->max_delay ? p->max_delay : static_cast<float>(n);
    p->glide.ramp_left = 1;
    p->glide.coef_a = kRestartCoefA;
    p->glide.coef_b = kRestartCoefB;
}

t_module* make_ping_pong_delay(const char* name, float sample_rate, float* line_left, float* line_right,
                               int line_length, int owns_lines)
{
    if (!line_left || !line_right) {
        KytReportError(nullptr, kSource, __LINE__, kNoLine);
        return nullptr;
    }
    if (!creation_rate_valid(sample_rate, kSource))
        return nullptr;
    if (!power_of_two(line_length)) {
        module_refuse(kSource, __LINE__, "delay line of %d samples: must be a power of two", line_length);
        return nullptr;
    }
    t_ping_pong_delay* p = module_new<t_ping_pong_delay>(sync_ping_pong_delay_type, name, 3, 2);
    if (!p)
        return nullptr;
    module_set_version(p, kStateVersion);
    p->sample_rate = sample_rate;
    p->steps_param = kFirstSteps;
    p->line_left = line_left;
    p->line_right = line_right;
    p->owns_lines = owns_lines ? 1 : 0;
    p->max_delay = kMaxDelaySeconds * sample_rate;
    p->line_length = line_length;
    p->mask = line_length - 1;
    p->cutoff = 4000.0f;
    p->feedback = 0.33f;
    p->dry.Init(0.0f, 2.0f, 1.0f);
    p->wet.Init(0.0f, 2.0f, 0.5f);
    p->delay.Init(0.05f, 3.0f, 0.5f);
    settle_at_free_time(p);
    p->jump = 1;
    p->angle = 0.5f;
    ramp_init(&p->gain_left, kCentreGain, kGainRamp);
    ramp_init(&p->gain_right, kCentreGain, kGainRamp);
    p->measured = float_to_int(sample_rate) / 2;
    p->fresh = 0;   // whatever the caller's lines hold reads as silence
    update_read_position(p);
    update_filter(p);
    sync_division_of(p->steps_param, &p->division);
    return p;
}

t_module* create_sync_ping_pong_delay(const char* text)
{
    const t_creation_fields c = creation_read(sync_ping_pong_delay_type, text);
    if (!creation_rate_valid(c.rate, kSource))
        return nullptr;
    const int length = ping_pong_line_length(c.rate);
    build_charge_memory(2 * static_cast<size_t>(length) * sizeof(float));
    float* left = static_cast<float*>(calloc(static_cast<size_t>(length), sizeof(float)));
    float* right = left ? static_cast<float*>(calloc(static_cast<size_t>(length), sizeof(float))) : nullptr;
    delay_line_touch(left, right ? length : 0);
    delay_line_touch(right, length);
    t_module* m = make_ping_pong_delay(c.name, c.rate, left, right, length, 1);
    if (!m) {
        free(left);
        free(right);
    }
    return m;
}
