// Segment kernels shared by the adsr and adar operations: starting, stepping
// and ending a straight or exponential segment, selected at compile time.
#pragma once
#include "modules/analog/envelope.h"

#include "modules/module_support.h"

#include <cmath>
#include <string>

namespace envelope_segment {

// The gate threshold: attack and decay end at 0.1 or below, hold, sustain and
// release only below it.
constexpr float kGate = 0.1f;

// Samples of a segment of T seconds: the float product, truncated.
inline int samples_of(float seconds, float rate)
{
    return double_to_int(seconds * rate);
}

struct Linear {
    using Segment = t_envelope_linear;
    template <class Record>
    static Segment& of(Record* s) { return s->linear; }

    // The level does not move in the sample that starts the segment.
    static void start(Segment& g, float target, float seconds, float rate)
    {
        g.target = target;
        const int n = samples_of(seconds, rate);
        if (n > 0) {
            g.step = (target - g.level) / static_cast<float>(n);
            g.remaining = n;
        } else {
            g.level = target;
            g.remaining = 0;
        }
    }
    // One step; false when the segment had no samples left.
    static bool step(Segment& g)
    {
        if (g.remaining <= 0)
            return false;
        g.level += g.step;
        g.remaining--;
        return true;
    }
    // The level of one step, not counted.
    static float advance(Segment& g) { return g.level += g.step; }
    // The visit after the last step lands on the target: n float steps
    // leave up to n half-ulps of error, which after a release from 1 over
    // 1.5 s at 44.1 kHz is -5.6e-4, a -65 dBFS tone that would never stop.
    static void finish(Segment& g) { g.level = g.target; }
    static void set(Segment& g, float level) { g.level = level; }
    static void follow(Segment& g, float level) { g.level = g.target = level; }
    static float out(const Segment& g) { return g.level; }
};

struct Exponential {
    using Segment = t_envelope_exponential;
    template <class Record>
    static Segment& of(Record* s) { return s->exponential; }

    // a = 2 pi / (T fs): within e^-2pi of the target after the segment's
    // samples. Not clamped: segments shorter than about 2 pi samples overshoot.
    static void start(Segment& g, float target, float seconds, float rate)
    {
        g.target = target;
        const float length = seconds * rate;
        const int n = double_to_int(length);
        if (n > 0) {
            g.a = 6.2831855f / length;
            g.a_minus_1 = g.a - 1.0f;
            g.remaining = n;
        } else {
            g.y = target;
            g.remaining = 0;
        }
    }
    static bool step(Segment& g)
    {
        if (g.remaining <= 0)
            return false;
        g.y = g.target * g.a - g.y * g.a_minus_1;
        g.remaining--;
        return true;
    }
    static float advance(Segment& g) { return g.y = g.target * g.a - g.y * g.a_minus_1; }
    static void finish(Segment& g) { g.y = g.target; }
    static void set(Segment& g, float level) { g.y = level; }
    static void follow(Segment& g, float level) { g.y = g.target = level; }
    static float out(const Segment& g) { return g.y; }
};

// k steps of a segment (k <= its remaining count), each value written to out.
template <class K>
inline void segment_run(typename K::Segment& g, float* out, int k)
{
    typename K::Segment local = g;   // in registers, whatever out aliases
    for (int j = 0; j < k; ++j)
        out[j] = K::advance(local);
    local.remaining -= k;
    g = local;
}

// Reports a state change on the panel LEDs: off for the old segment, on for
// the new one.
template <class Record>
inline void report_leds(Record* s)
{
    if (s->state == s->last_reported)
        return;
    if (s->commit && s->gui) {
        s->gui->PushInt(s, s->last_reported + 10, 0);
        s->gui->PushInt(s, s->state + 10, 1);
    }
    s->last_reported = s->state;
}

// Silent and in release, with both segment kinds at 0.
template <class Record>
inline void reset_segments(Record* s)
{
    s->linear.level = s->linear.target = 0.0f;
    s->linear.remaining = 0;
    s->exponential.y = s->exponential.target = 0.0f;
    s->exponential.remaining = 0;
    s->state = envelope_release;
    s->last_reported = envelope_release;
}

// Time positions (v/32)^2 seconds, 0 to 15.75 s.
inline float time_of_position(float v)
{
    const float t = v * 0.03125f;
    return t * t;
}

inline int position_of_time(float seconds)
{
    return clamp_to_position(double_to_int(std::sqrt(seconds) * 32.0f + 0.5f));
}

// The curve row (index 5, "linear") of an envelope record R: Install puts
// the straight (true) or exponential segment slots in place, IsLinear tells
// which are.
template <class R, void (*Install)(R*, bool), bool (*IsLinear)(const R*)>
struct law_row {
    static void apply(t_module* m, const t_position& p) { Install(static_cast<R*>(m), p.value != 0.0f); }
    static int report(t_module* m) { return IsLinear(static_cast<R*>(m)) ? 1 : 0; }
    static bool write(t_module* m, std::string& value)
    {
        value = std::to_string(report(m));
        return true;
    }
    static void read(t_module* m, const std::string& value) { Install(static_cast<R*>(m), state_atoi(value) != 0); }
};

// The voltage-controlled envelopes' time rows (answer trunc(sqrt(T) 32 +
// 0.5) in double) and depth rows (1/PerUnit doubling per position step).
template <auto Time>
void apply_seconds(t_module* m, const t_position& p)
{
    owner_of<Time>(m).*Time = time_of_position(p.value);
}
template <auto Time>
int report_seconds(t_module* m)
{
    return analog_position(std::sqrt(static_cast<double>(owner_of<Time>(m).*Time)) * 32.0 + 0.5);
}
template <auto Depth, int PerUnit>
void apply_depth(t_module* m, const t_position& p)
{
    owner_of<Depth>(m).*Depth = p.value * (1.0f / PerUnit);
}
template <auto Depth, int PerUnit>
int report_depth(t_module* m)
{
    return analog_position(static_cast<float>(PerUnit) * (owner_of<Depth>(m).*Depth) + 0.5f);
}

}  // namespace envelope_segment
