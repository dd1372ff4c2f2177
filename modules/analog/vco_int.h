// What the vco's model (vco.cpp) and its group pass (vco_group.cpp) share:
// the oscillator's inline steps (edges, control updates, inputs), the sinc
// table as the lanes read it, the process slot of the pulse and sawtooth
// (whose address the group pass compares), and the group pass's lane layout
// and kept block. Private to those two files.
#pragma once
#include "modules/analog/vco.h"

#include "modular/audio_rand.h"
#include "modules/analog/lane_kernels.h"
#include "modules/module_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vco_internal {

// The sinc table (vco_sinc_table fills it), and as the group pass's lanes
// read it.
extern float g_sinc[kVcoSincSize];
extern t_edge_table g_edge_table;

// The highest table index an edge keeps counting to; beyond the table it
// contributes nothing, and the cap keeps a long-idle edge from overflowing.
constexpr int kIndexCap = 1 << 30;
// Positions are kept to +-2^25 samples when an edge is armed, so 32 times the
// position is a safe int.
constexpr double kArmLimit = 33554432.0;

inline t_vco* as_vco(t_module* m)
{
    return static_cast<t_vco*>(m);
}

void take_back_lanes(t_vco* s);

// Every entry point that changes the record, the group pass aside, calls it
// first: the record then holds the oscillator's whole state again (see
// t_vco_group_state).
inline void reclaim(t_vco* s)
{
    if (s->lanes_state)
        take_back_lanes(s);
}

// Wire values that are not finite would stick the oscillator at NaN.
inline float finite_or_zero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// Arming at p: index = floor(32 p), fraction = 32 p - index.
inline void edge_arm(vco_edge* e, float p)
{
    e->position = p;
    double x = 32.0 * static_cast<double>(p);
    if (!(x >= -32.0 * kArmLimit))
        x = -32.0 * kArmLimit;   // also NaN: the edge waits silently
    else if (x > 32.0 * kArmLimit)
        x = 32.0 * kArmLimit;
    double whole;
    float f = static_cast<float>(std::modf(x, &whole));
    int i = static_cast<int>(whole);
    if (f < 0.0f) {
        i -= 1;
        f += 1.0f;
    }
    e->index = i;
    e->fraction = f;
}

inline float edge_read(const vco_edge& e)
{
    const int i = e.index;
    if (i < 0 || i > kVcoSincSize - 2)
        return 0.0f;
    const float f = e.fraction;
    return e.amplitude * (f * g_sinc[i + 1] + (1.0f - f) * g_sinc[i]);
}

inline void edge_advance(vco_edge& e)
{
    if (e.index < kIndexCap)
        e.index += 32;
    e.position += 1.0f;
}

// Per-sample form: move every edge on one sample, then read it.
inline float edges_advance_then_read(vco_edge* edges)
{
    for (int k = 0; k < 4; ++k)
        edge_advance(edges[k]);
    float sum = edge_read(edges[0]);
    sum += edge_read(edges[1]);
    sum += edge_read(edges[2]);
    sum += edge_read(edges[3]);
    return sum;
}

// Per-sample scheduling: every edge that has just crossed zero arms its
// successor its own gap later. Returns true when any edge was armed.
inline bool schedule_per_sample(vco_edge* edges)
{
    bool armed = false;
    for (int k = 0; k < 4; ++k) {
        const float p = edges[k].position;
        if (p >= 0.0f && p < 1.0f) {
            edge_arm(edges[k].next, p - edges[k].gap);
            armed = true;
        }
    }
    return armed;
}

// True when this sample runs a control update (one in every 21 samples).
inline bool control_due(t_vco* s)
{
    const int c = s->countdown;
    s->countdown = c - 1;
    if (c <= 0) {
        s->countdown = kVcoControlInterval - 1;
        return true;
    }
    return false;
}

// The integer and fraction parts of modf, then the cubic, then ldexp. The
// control update runs it every 21 samples, so the usual case avoids the
// library calls: a float below 2^31 in magnitude splits exactly by truncating
// to an integer (a negative whole number gives the fraction +0 where modf
// gives -0, which the cubic turns into the same 1), and a scale 2^n that
// keeps the result normal is an exact float product.
inline float pow2_cubic(float x)
{
    double whole;
    float f;
    if (x > -2147483648.0f && x < 2147483648.0f) {
        whole = static_cast<double>(static_cast<int64_t>(x));
        f = static_cast<float>(static_cast<double>(x) - whole);
    } else {
        f = static_cast<float>(std::modf(static_cast<double>(x), &whole));
    }
    if (f < 0.0f) {
        whole -= 1.0;
        f += 1.0f;
    }
    const float y = static_cast<float>(f * 0.6931471805599453);
    const float y2 = y * y;
    const float poly = 1.0f + y + 0.5f * y2 + 0.200064f * (y2 * y);
    // Beyond +-300 octaves the float result is 0 or infinite anyway.
    const int n = whole >= 300.0 ? 300 : whole >= -300.0 ? static_cast<int>(whole) : -300;
    if (n < -126 || n > 127)
        return std::ldexp(poly, n);
    return poly * std::bit_cast<float>(static_cast<uint32_t>(n + 127) << 23);
}


// The octaves the two frequency inputs add.
inline float modulation(const t_vco* s, float in1, float in2)
{
    return finite_or_zero(in1) * s->freq_mod1 + finite_or_zero(in2) * s->freq_mod2;
}

// Steps 1 to 3 of a control update; returns the modulation factor m.
inline float control_common(t_vco* s, float in1, float in2, bool ramp_width)
{
    ramp_advance(&s->base_period);
    if (ramp_width)
        ramp_advance(&s->pulse_width);
    const float m = pow2_cubic(modulation(s, in1, in2));
    s->period = s->base_period.current / m;
    return m;
}

inline float width_times_period(t_vco* s, float in3)
{
    return s->period * s->pulse_width.current * (0.8f * s->pulse_width_mod * finite_or_zero(in3) + 1.0f);
}

// Per-sample pulse and impulses: the high part lasts g, at least 1.1 samples.
inline void control_per_sample_gaps(t_vco* s, float in1, float in2, float in3)
{
    control_common(s, in1, in2, true);
    float g = width_times_period(s, in3);
    if (g < 1.1f)
        g = 1.1f;
    const float rest = s->period - g;
    s->edges[0].gap = g;
    s->edges[1].gap = rest;
    s->edges[2].gap = g;
    s->edges[3].gap = rest;
}

// Block pulse: the high part lasts g, kept 4 samples clear of either end of
// the period; the gaps are (P - g, g).
inline void block_gaps(t_vco* s, float in3, float* gap0, float* gap1)
{
    const float P = s->period;
    float g = width_times_period(s, in3);
    if (g <= P - 4.0f)
        g = g < 4.0f ? 4.0f : g;
    else
        g = P - 4.0f;
    *gap0 = P - g;
    *gap1 = g;
}

inline void control_block_gaps(t_vco* s, float in1, float in2, float in3, float* gap0, float* gap1)
{
    control_common(s, in1, in2, true);
    block_gaps(s, in3, gap0, gap1);
}

struct t_inputs {
    const float* in1;
    const float* in2;
    const float* in3;
    float* out;
};

inline bool bound(t_module* m, t_inputs* io)
{
    if (!m->buffers)
        return false;
    io->in1 = m->buffers[0].samples;
    io->in2 = m->buffers[1].samples;
    io->in3 = m->buffers[2].samples;
    io->out = m->buffers[3].samples;
    return io->in1 && io->in2 && io->in3 && io->out;
}

inline float sine_shape(float p)
{
    const float p2 = p * p;
    const float p3 = p2 * p;
    const float p4 = p3 * p;
    const float p5 = p4 * p;
    return 121.88526f * p4 - 85.31969f * p3 - 48.754105f * p5 + 6.094263f * (p + p2);
}

// phase - floor(phase), without the library call in the usual case of a
// phase in [0, 2).
inline float wrap_phase(float p)
{
    if (p >= 0.0f && p < 2.0f)
        return p >= 1.0f ? p - 1.0f : p;
    return p - std::floor(p);
}

inline float noise_sample()
{
    return static_cast<float>(audio_rand()) * -8.381903e-10f + 0.9f;
}

// The block pulse and sawtooth keep the edges, the current edge, the
// countdown and the integrator in locals for the whole block: the output
// buffer could alias the record, so working on the record itself would reload
// every field after each stored sample. The four edges are four named locals
// (never indexed by the current edge), so they stay in registers. Each sample
// schedules first (the successor of the current edge starts one gap after it,
// at most one new edge per sample), then reads every edge at its index and
// moves it on one sample.
struct t_block_edge {
    float amplitude;
    float position;
    float fraction;
    int index;
};

inline t_block_edge block_edge_load(const vco_edge& e)
{
    return {e.amplitude, e.position, e.fraction, e.index};
}

inline void block_edge_store(const t_block_edge& b, vco_edge& e)
{
    e.position = b.position;
    e.fraction = b.fraction;
    e.index = b.index >= kIndexCap ? b.index - 32 * ((b.index - kIndexCap) / 32) : b.index;
}

inline float block_edge_read(const t_block_edge& e)
{
    const int i = e.index;
    if (i < 0 || i > kVcoSincSize - 2)
        return 0.0f;
    const float f = e.fraction;
    return e.amplitude * (f * g_sinc[i + 1] + (1.0f - f) * g_sinc[i]);
}

// The index runs on uncapped within the block (a block is far shorter than
// the 2^25 samples that could overflow it); block_edge_store then puts it
// where the capped count of edge_advance stops: the first value of its
// progression at or above the cap. Above the table both read nothing.
inline void block_edge_advance(t_block_edge& e)
{
    e.index += 32;
    e.position += 1.0f;
}

// Arms `next` when `current` is at least gap - 1 samples old; true when it did.
inline bool block_schedule(const t_block_edge& current, t_block_edge& next, float gap)
{
    const float diff = current.position - gap;
    if (!(diff >= -1.0f))
        return false;
    vco_edge armed;
    edge_arm(&armed, diff >= 0.0f ? -1.0f : diff);
    next.position = armed.position;
    next.index = armed.index;
    next.fraction = armed.fraction;
    return true;
}

// The process slot of the pulse (Wave vco_pulse) and the sawtooth
// (vco_sawtooth), defined with the model; the group pass runs the same steps
// side by side in lanes and knows a module it can take by this slot.
template <int Wave>
void edges_process(t_module* m, int n);
extern template void edges_process<vco_pulse>(t_module* m, int n);
extern template void edges_process<vco_sawtooth>(t_module* m, int n);

// The integrator's leak per sample.
template <int Wave>
constexpr float kLeak = Wave == vco_pulse ? 0.99999499f : 0.9995f;

static_assert(kEdgeTableLast == kVcoSincSize - 2 && kEdgeControlInterval == kVcoControlInterval);

// Control updates made ahead at once, per lane: enough for a 64-sample block.
constexpr int kControlAhead = 4;

// The lanes as the group pass hands them to the edge kernel, with what their
// control updates need laid out lane by lane: loaded with the other lane
// state before the block and written back after (control_lane_load and
// control_lane_store), so an update reads no oscillator record. What a lane
// does not use (an idle ramp's target and step, a sawtooth's width) is not
// loaded; the updates compute it in every lane and blend it out, so it
// starts as 0 rather than undefined.
struct t_vco_lanes : t_edge_lanes {
    alignas(64) float base_current[kLowpass2Avx512Lanes];   // base_period
    alignas(64) float base_target[kLowpass2Avx512Lanes] = {};
    alignas(64) float base_step[kLowpass2Avx512Lanes] = {};
    alignas(64) int base_count[kLowpass2Avx512Lanes];
    alignas(64) float width_current[kLowpass2Avx512Lanes] = {};   // pulse_width
    alignas(64) float width_target[kLowpass2Avx512Lanes] = {};
    alignas(64) float width_step[kLowpass2Avx512Lanes] = {};
    alignas(64) int width_count[kLowpass2Avx512Lanes] = {};
    alignas(64) float gain1[kLowpass2Avx512Lanes];          // freq_mod1
    alignas(64) float gain2[kLowpass2Avx512Lanes];          // freq_mod2
    alignas(64) float width_gain[kLowpass2Avx512Lanes] = {};      // pulse_width_mod
    alignas(64) float period[kLowpass2Avx512Lanes];
    alignas(64) int pulse_lane[kLowpass2Avx512Lanes];       // -1 for a pulse, 0 for a sawtooth
    int moving[kLowpass2Avx512Lanes];                       // 1: base period ramping at the load, 2: width
    // Control updates made ahead: update k of the run a lane takes next.
    alignas(64) float ahead_gap[2][kControlAhead][kLowpass2Avx512Lanes];
    alignas(64) float ahead_offset[kControlAhead][kLowpass2Avx512Lanes];
    alignas(64) int ahead_count[kLowpass2Avx512Lanes];      // updates in the run
    alignas(64) int ahead_next[kLowpass2Avx512Lanes];       // the one taken next
    int samples;                                            // the block's length
};

// Sets of lanes a kept block holds: a chunk of 16 clones is one set of
// sixteen lanes with AVX-512, two of eight with AVX2, four of four with SSE.
constexpr int kVcoKeptSets = kLowpass2Avx512Lanes / kLowpass2BaselineLanes;

// The render schedule's block for a run of the group pass. Where the run is
// whole sets of lanes (`sets` times `width` oscillators, every one a pulse
// or a sawtooth), the lanes stay here from one render to the next instead of
// going back to the records and coming out again: moving them costs about as
// much as a block of the kernel. While a record's lanes_state names the
// block its running state lives in the lanes; every other entry point takes
// it back first (reclaim), which also drops the lane, so the next call loads
// it.
struct t_vco_group_state {
    bool ready[kVcoKeptSets];   // lanes[k] constructed
    int width;           // lanes per set kept (0: none)
    int sets;            // sets kept
    uint32_t taken;      // g_lanes_taken when the lanes were last run or loaded
    t_module* const* modules;   // the run they were kept for
    // Set k holds modules k * width ..; owner[l]: the oscillator of lane l,
    // null once taken back.
    t_vco_lanes lanes[kVcoKeptSets];
};

// The group pass and the release of its kept block (vco_group.cpp).
void vco_group(t_module* const* modules, int count, int n, void* state);
void vco_group_release(t_module* const* modules, int count, void* state);

}  // namespace vco_internal
