// The "vco" module: creator, control updates, the per-sample (tick) and block
// (process) operations of each wave type, messages, parameter reports and
// state text. The tick and block forms of the pulse and sawtooth schedule
// their edges differently (the block form one edge per sample from the
// current edge, the tick form from every edge that has just crossed zero) and
// integrate with different constants; stored instruments rely on both sounds.
#include "modules/analog/vco.h"

#include "modules/x86_vectors.h"

#include "modular/audio_rand.h"
#include "modular/lane_isa.h"
#include "modules/analog/lane_kernels.h"
#include "modules/module_support.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <mutex>
#include <new>
#include <ostream>
#include <string>

namespace {

float g_sinc[kVcoSincSize];
t_edge_table g_edge_table;   // g_sinc as the group pass's lanes read it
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

// The highest table index an edge keeps counting to; beyond the table it
// contributes nothing, and the cap keeps a long-idle edge from overflowing.
constexpr int kIndexCap = 1 << 30;
// Positions are kept to +-2^25 samples when an edge is armed, so 32 times the
// position is a safe int.
constexpr double kArmLimit = 33554432.0;

t_vco* as_vco(t_module* m)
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

void control_lane_load(const t_vco* s, bool pulse, int n, t_vco_lanes* lanes, int l)
{
    lanes->samples = n;
    lanes->ahead_count[l] = 0;
    lanes->ahead_next[l] = 0;
    const t_ramp& base = s->base_period;
    lanes->base_current[l] = base.current;
    lanes->base_count[l] = base.count;
    int moving = 0;
    if (base.count > 0) {
        lanes->base_target[l] = base.target;
        lanes->base_step[l] = base.step;
        moving = 1;
    }
    lanes->gain1[l] = s->freq_mod1;
    lanes->gain2[l] = s->freq_mod2;
    lanes->period[l] = s->period;
    lanes->pulse_lane[l] = pulse ? -1 : 0;
    if (pulse) {
        const t_ramp& width = s->pulse_width;
        lanes->width_current[l] = width.current;
        lanes->width_count[l] = width.count;
        if (width.count > 0) {
            lanes->width_target[l] = width.target;
            lanes->width_step[l] = width.step;
            moving |= 2;
        }
        lanes->width_gain[l] = s->pulse_width_mod;
    }
    lanes->moving[l] = moving;
}

// Only the control updates change these, and a ramp only while it moves (its
// target and step stay).
void control_lane_store(const t_vco_lanes& lanes, int l, t_vco* s)
{
    s->period = lanes.period[l];
    if (lanes.moving[l] & 1) {
        s->base_period.current = lanes.base_current[l];
        s->base_period.count = lanes.base_count[l];
    }
    if (lanes.moving[l] & 2) {
        s->pulse_width.current = lanes.width_current[l];
        s->pulse_width.count = lanes.width_count[l];
    }
}

#if defined(__x86_64__)
// The control-update text (vco_control_kernel.inc) for SSE2, AVX2 and
// AVX-512. A mask M marks lanes: a vector of all-ones or all-zero lanes, or
// an AVX-512 mask register.
namespace control_sse {

#include "modules/analog/lane_ops_sse.inc"
using M = __m128;
inline V div(V a, V b) { return _mm_div_ps(a, b); }
inline V blend(V a, V b, M m) { return _mm_or_ps(_mm_and_ps(m, b), _mm_andnot_ps(m, a)); }
inline VI blend_i(VI a, VI b, M m) { return _mm_castps_si128(blend(_mm_castsi128_ps(a), _mm_castsi128_ps(b), m)); }
inline M lt(V a, V b) { return _mm_cmplt_ps(a, b); }
inline M le(V a, V b) { return _mm_cmple_ps(a, b); }
inline M gt(V a, V b) { return _mm_cmpgt_ps(a, b); }
inline M ne(V a, V b) { return _mm_cmpneq_ps(a, b); }
inline M eq_i(VI a, VI b) { return _mm_castsi128_ps(_mm_cmpeq_epi32(a, b)); }
inline M gt_i(VI a, VI b) { return _mm_castsi128_ps(_mm_cmpgt_epi32(a, b)); }
inline M m_and(M a, M b) { return _mm_and_ps(a, b); }
inline M m_andnot(M a, M b) { return _mm_andnot_ps(a, b); }   // b and not a
inline int bits(M m) { return _mm_movemask_ps(m); }
inline M from_bits(int b)
{
    const __m128i lane = _mm_setr_epi32(1, 2, 4, 8);
    return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(b), lane), lane));
}
// f ln 2 in double, rounded once to float.
inline V times_ln2(V f)
{
    const __m128d ln2 = _mm_set1_pd(0.6931471805599453);
    return _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(f), ln2)),
                         _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f)), ln2)));
}
// 2^n as a float, n in -126..127.
inline V scale_of(VI n) { return _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23)); }
// Sample i of the inputs `from` of the lanes in `lanes`, +0 in the others.
inline V read_lanes(const float* const* from, M lanes, int i)
{
    alignas(16) float in[W] = {};
    for (int b = bits(lanes); b; b &= b - 1) {
        const int l = __builtin_ctz(static_cast<unsigned>(b));
        in[l] = from[l][i];
    }
    return load(in);
}

#include "modules/analog/vco_control_kernel.inc"

}  // namespace control_sse

CORVANE_TARGET_AVX2_BEGIN

namespace control_avx2 {

#include "modules/analog/lane_ops_avx2.inc"
using M = __m256;
inline V div(V a, V b) { return _mm256_div_ps(a, b); }
inline V blend(V a, V b, M m) { return _mm256_blendv_ps(a, b, m); }
inline VI blend_i(VI a, VI b, M m) { return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), m)); }
inline M lt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
inline M le(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
inline M gt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
inline M ne(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
inline M eq_i(VI a, VI b) { return _mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b)); }
inline M gt_i(VI a, VI b) { return _mm256_castsi256_ps(_mm256_cmpgt_epi32(a, b)); }
inline M m_and(M a, M b) { return _mm256_and_ps(a, b); }
inline M m_andnot(M a, M b) { return _mm256_andnot_ps(a, b); }   // b and not a
inline int bits(M m) { return _mm256_movemask_ps(m); }
inline M from_bits(int b)
{
    const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(b), lane), lane));
}
inline V times_ln2(V f)
{
    const __m256d ln2 = _mm256_set1_pd(0.6931471805599453);
    const __m128 low = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(f)), ln2));
    const __m128 high = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(f, 1)), ln2));
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}
inline V scale_of(VI n) { return _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(n, _mm256_set1_epi32(127)), 23)); }
// Gathered through the lanes' pointers, four at a time.
inline V read_lanes(const float* const* from, M lanes, int i)
{
    const __m256i at = _mm256_set1_epi64x(static_cast<long long>(i) * 4);
    const __m256i low = _mm256_add_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), at);
    const __m256i high = _mm256_add_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 4)), at);
    const __m128 zero = _mm_setzero_ps();
    return _mm256_insertf128_ps(
        _mm256_castps128_ps256(_mm256_mask_i64gather_ps(zero, nullptr, low, _mm256_castps256_ps128(lanes), 1)),
        _mm256_mask_i64gather_ps(zero, nullptr, high, _mm256_extractf128_ps(lanes, 1), 1), 1);
}

#include "modules/analog/vco_control_kernel.inc"

}  // namespace control_avx2

CORVANE_TARGET_END

CORVANE_TARGET_AVX512_BEGIN

namespace control_avx512 {

#include "modules/analog/lane_ops_avx512.inc"
using M = __mmask16;
inline V div(V a, V b) { return _mm512_div_ps(a, b); }
inline V blend(V a, V b, M m) { return _mm512_mask_blend_ps(m, a, b); }
inline VI blend_i(VI a, VI b, M m) { return _mm512_mask_blend_epi32(m, a, b); }
inline M lt(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
inline M le(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
inline M gt(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
inline M ne(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_NEQ_UQ); }
inline M eq_i(VI a, VI b) { return _mm512_cmpeq_epi32_mask(a, b); }
inline M gt_i(VI a, VI b) { return _mm512_cmpgt_epi32_mask(a, b); }
inline M m_and(M a, M b) { return static_cast<M>(a & b); }
inline M m_andnot(M a, M b) { return static_cast<M>(~a & b); }   // b and not a
inline int bits(M m) { return m; }
inline M from_bits(int b) { return static_cast<M>(b); }
inline V times_ln2(V f)
{
    const __m512d ln2 = _mm512_set1_pd(0.6931471805599453);
    const __m256 low = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(f)), ln2));
    const __m256 high = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_extractf32x8_ps(f, 1)), ln2));
    return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
}
inline V scale_of(VI n) { return _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_add_epi32(n, _mm512_set1_epi32(127)), 23)); }
// Gathered through the lanes' pointers, eight at a time.
inline V read_lanes(const float* const* from, M lanes, int i)
{
    const __m512i at = _mm512_set1_epi64(static_cast<long long>(i) * 4);
    const __m512i low = _mm512_add_epi64(_mm512_loadu_si512(from), at);
    const __m512i high = _mm512_add_epi64(_mm512_loadu_si512(from + 8), at);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 first = _mm512_mask_i64gather_ps(zero, static_cast<__mmask8>(lanes), low, nullptr, 1);
    const __m256 second = _mm512_mask_i64gather_ps(zero, static_cast<__mmask8>(lanes >> 8), high, nullptr, 1);
    return _mm512_insertf32x8(_mm512_castps256_ps512(first), second, 1);
}

#include "modules/analog/vco_control_kernel.inc"

}  // namespace control_avx512

CORVANE_TARGET_END
#endif

// The control updates of the lanes in `due` (bit l: lane l) at sample i, as
// edges_process runs them. Lanes above the fourth run only where AVX2 is
// there and lanes above the eighth only where AVX-512 is (the group pass's
// widths), so the widest text the due lanes reach is one the machine runs.
void edge_lanes_control(t_edge_lanes* lanes, int due, int i)
{
    t_vco_lanes& e = *static_cast<t_vco_lanes*>(lanes);
#if defined(__x86_64__)
    if (due >> kLowpass2Avx2Lanes)
        control_avx512::control_lanes(e, due, i);
    else if (due >> kLowpass2BaselineLanes)
        control_avx2::control_lanes(e, due, i);
    else
        control_sse::control_lanes(e, due, i);
#else
    for (; due; due &= due - 1) {
        const int l = __builtin_ctz(static_cast<unsigned>(due));
        t_ramp base = {e.base_current[l], e.base_target[l], e.base_step[l], e.base_count[l], kVcoRampLength};
        ramp_advance(&base);
        e.base_current[l] = base.current;
        e.base_count[l] = base.count;
        const float x = finite_or_zero(e.in[0][l][i]) * e.gain1[l] + finite_or_zero(e.in[1][l][i]) * e.gain2[l];
        const float P = e.base_current[l] / pow2_cubic(x);
        e.period[l] = P;
        if (e.pulse_lane[l]) {
            t_ramp width = {e.width_current[l], e.width_target[l], e.width_step[l], e.width_count[l], kVcoRampLength};
            ramp_advance(&width);
            e.width_current[l] = width.current;
            e.width_count[l] = width.count;
            float g = P * width.current * (0.8f * e.width_gain[l] * finite_or_zero(e.in[2][l][i]) + 1.0f);
            if (g <= P - 4.0f)
                g = g < 4.0f ? 4.0f : g;
            else
                g = P - 4.0f;
            e.gap[0][l] = P - g;
            e.gap[1][l] = g;
        } else {
            e.gap[0][l] = e.gap[1][l] = P;
            e.offset[l] = 1.0f / P;
        }
    }
#endif
}

// The edges of lane l's oscillator into the lanes (edge_lanes_load_edges16
// does sixteen lanes at once).
void edge_lane_load_edges(const t_vco* s, t_edge_lanes* lanes, int l)
{
    for (int k = 0; k < 4; ++k) {
        lanes->position[k][l] = s->edges[k].position;
        lanes->fraction[k][l] = s->edges[k].fraction;
        lanes->amplitude[k][l] = s->edges[k].amplitude;
        lanes->index[k][l] = s->edges[k].index;
        lanes->second_gap[k][l] = s->edges[k].gap_index & 1 ? -1 : 0;
    }
}

// Lane l's oscillator but its edges.
void edge_lane_load(t_vco* s, bool pulse, const t_inputs& io, t_edge_lanes* lanes, int l)
{
    lanes->current[l] = static_cast<int>(s->current_edge - s->edges);
    lanes->countdown[l] = s->countdown;
    lanes->gap[0][l] = pulse ? s->gap_pair[0] : s->period;
    lanes->gap[1][l] = pulse ? s->gap_pair[1] : s->period;
    lanes->offset[l] = pulse ? 0.0f : s->saw_offset_d;   // sum - 0 is the sum, bit for bit
    lanes->leak[l] = pulse ? kLeak<vco_pulse> : kLeak<vco_sawtooth>;
    lanes->y[l] = s->integrator;
    lanes->out[l] = io.out;
    lanes->owner[l] = s;
    lanes->in[0][l] = io.in1;
    lanes->in[1][l] = io.in2;
    lanes->in[2][l] = io.in3;
    lanes->pulse[l] = pulse;
}

void edge_lane_store_edges(const t_edge_lanes& lanes, int l, t_vco* s)
{
    for (int k = 0; k < 4; ++k)
        block_edge_store({0.0f, lanes.position[k][l], lanes.fraction[k][l], lanes.index[k][l]}, s->edges[k]);
}

void edge_lane_store(const t_edge_lanes& lanes, int l, bool pulse, t_vco* s)
{
    s->current_edge = &s->edges[lanes.current[l]];
    s->countdown = lanes.countdown[l];
    if (pulse) {
        s->gap_pair[0] = lanes.gap[0][l];
        s->gap_pair[1] = lanes.gap[1][l];
    } else {
        s->saw_offset_d = lanes.offset[l];
    }
    s->integrator = lanes.y[l];
}

#if defined(__x86_64__)
// Eight or sixteen lanes' edges moved as vectors. Written lane by lane, the
// fields of the records would reach the kernel's vector loads through eight
// or sixteen scalar stores each (a load spanning several stores waits for
// all of them to drain), and be read back the same way. Here an edge record
// is a row of eight words; the rows of one edge of the lanes' oscillators
// are transposed in registers.
static_assert(sizeof(vco_edge) == 32 && offsetof(vco_edge, amplitude) == 0 && offsetof(vco_edge, position) == 4 &&
              offsetof(vco_edge, fraction) == 8 && offsetof(vco_edge, index) == 12 &&
              offsetof(vco_edge, gap_index) == 20);

CORVANE_TARGET_AVX2_BEGIN

// Audio thread. Edges 0..3 of s[0..7] into lanes 0..7, as
// edge_lane_load_edges puts them. Only where lane_isa() is avx2 or wider.
void edge_lanes_load_edges8(t_vco* const* s, t_edge_lanes* lanes)
{
    for (int k = 0; k < 4; ++k) {
        __m256 r[8];
#pragma GCC unroll 8
        for (int l = 0; l < 8; ++l)
            r[l] = _mm256_loadu_ps(reinterpret_cast<const float*>(&s[l]->edges[k]));
        // u[4h + f]: in each 128-bit half, word f (half 0) or f + 4 (half 1)
        // of rows 4h..4h+3.
        __m256 u[8];
#pragma GCC unroll 2
        for (int h = 0; h < 8; h += 4) {
            const __m256 t0 = _mm256_unpacklo_ps(r[h], r[h + 1]);
            const __m256 t1 = _mm256_unpackhi_ps(r[h], r[h + 1]);
            const __m256 t2 = _mm256_unpacklo_ps(r[h + 2], r[h + 3]);
            const __m256 t3 = _mm256_unpackhi_ps(r[h + 2], r[h + 3]);
            u[h] = _mm256_shuffle_ps(t0, t2, 0x44);
            u[h + 1] = _mm256_shuffle_ps(t0, t2, 0xEE);
            u[h + 2] = _mm256_shuffle_ps(t1, t3, 0x44);
            u[h + 3] = _mm256_shuffle_ps(t1, t3, 0xEE);
        }
        // Word f of lanes 0..7: half 0 of u[f], then of u[4 + f] (0x31:
        // halves 1, word f + 4).
        _mm256_store_ps(lanes->amplitude[k], _mm256_permute2f128_ps(u[0], u[4], 0x20));
        _mm256_store_ps(lanes->position[k], _mm256_permute2f128_ps(u[1], u[5], 0x20));
        _mm256_store_ps(lanes->fraction[k], _mm256_permute2f128_ps(u[2], u[6], 0x20));
        _mm256_store_ps(reinterpret_cast<float*>(lanes->index[k]), _mm256_permute2f128_ps(u[3], u[7], 0x20));
        const __m256i gap_index = _mm256_castps_si256(_mm256_permute2f128_ps(u[1], u[5], 0x31));
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes->second_gap[k]),
                           _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_and_si256(gap_index, _mm256_set1_epi32(1))));
    }
}

// Audio thread. Edges 0..3 of lanes 0..7 back into s[0..7], as
// edge_lane_store_edges puts them; the amplitude (which the kernel does not
// change) goes back with them. Only where lane_isa() is avx2 or wider.
void edge_lanes_store_edges8(const t_edge_lanes& lanes, t_vco* const* s)
{
    const __m256i cap = _mm256_set1_epi32(kIndexCap);
    for (int k = 0; k < 4; ++k) {
        // The index where block_edge_store puts it.
        const __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.index[k]));
        const __m256i above = _mm256_slli_epi32(_mm256_srli_epi32(_mm256_sub_epi32(index, cap), 5), 5);
        const __m256i capped = _mm256_cmpgt_epi32(index, _mm256_set1_epi32(kIndexCap - 1));
        const __m256i stored = _mm256_sub_epi32(index, _mm256_and_si256(capped, above));
        const __m256 a = _mm256_load_ps(lanes.amplitude[k]);
        const __m256 p = _mm256_load_ps(lanes.position[k]);
        const __m256 f = _mm256_load_ps(lanes.fraction[k]);
        const __m256 i = _mm256_castsi256_ps(stored);
        const __m256 t0 = _mm256_unpacklo_ps(a, p);
        const __m256 t1 = _mm256_unpackhi_ps(a, p);
        const __m256 t2 = _mm256_unpacklo_ps(f, i);
        const __m256 t3 = _mm256_unpackhi_ps(f, i);
        // row[j], half q: amplitude, position, fraction, index of lane 4q + j.
        const __m256 row[4] = {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xEE),
                               _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xEE)};
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            _mm_storeu_ps(reinterpret_cast<float*>(&s[j]->edges[k]), _mm256_castps256_ps128(row[j]));
            _mm_storeu_ps(reinterpret_cast<float*>(&s[4 + j]->edges[k]), _mm256_extractf128_ps(row[j], 1));
        }
    }
}

CORVANE_TARGET_END

CORVANE_TARGET_AVX512_BEGIN

// Audio thread. Edges 0..3 of s[0..15] into lanes 0..15, as
// edge_lane_load_edges puts them. Only where lane_isa() is avx512.
void edge_lanes_load_edges16(t_vco* const* s, t_edge_lanes* lanes)
{
    for (int k = 0; k < 4; ++k) {
        // Row i holds lane i (i = 0..3) or i + 4 (i = 4..7) in its low half
        // and the lane four above it in its high half.
        __m512 r[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const int l = (i & 3) + (i & 4) * 2;
            const __m256 low = _mm256_loadu_ps(reinterpret_cast<const float*>(&s[l]->edges[k]));
            const __m256 high = _mm256_loadu_ps(reinterpret_cast<const float*>(&s[l + 4]->edges[k]));
            r[i] = _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
        }
        // u[4h + f]: in each 128-bit quarter, word f (quarters 0 and 2) or
        // f + 4 (1 and 3) of rows 4h..4h+3.
        __m512 u[8];
#pragma GCC unroll 2
        for (int h = 0; h < 8; h += 4) {
            const __m512 t0 = _mm512_unpacklo_ps(r[h], r[h + 1]);
            const __m512 t1 = _mm512_unpackhi_ps(r[h], r[h + 1]);
            const __m512 t2 = _mm512_unpacklo_ps(r[h + 2], r[h + 3]);
            const __m512 t3 = _mm512_unpackhi_ps(r[h + 2], r[h + 3]);
            u[h] = _mm512_shuffle_ps(t0, t2, 0x44);
            u[h + 1] = _mm512_shuffle_ps(t0, t2, 0xEE);
            u[h + 2] = _mm512_shuffle_ps(t1, t3, 0x44);
            u[h + 3] = _mm512_shuffle_ps(t1, t3, 0xEE);
        }
        // Word f of lanes 0..15: quarters 0 and 2 of u[f], then of u[4 + f]
        // (0xDD: quarters 1 and 3, word f + 4).
        _mm512_store_ps(lanes->amplitude[k], _mm512_shuffle_f32x4(u[0], u[4], 0x88));
        _mm512_store_ps(lanes->position[k], _mm512_shuffle_f32x4(u[1], u[5], 0x88));
        _mm512_store_ps(lanes->fraction[k], _mm512_shuffle_f32x4(u[2], u[6], 0x88));
        _mm512_store_ps(reinterpret_cast<float*>(lanes->index[k]), _mm512_shuffle_f32x4(u[3], u[7], 0x88));
        const __m512i gap_index = _mm512_castps_si512(_mm512_shuffle_f32x4(u[1], u[5], 0xDD));
        _mm512_store_si512(lanes->second_gap[k],
                           _mm512_sub_epi32(_mm512_setzero_si512(), _mm512_and_si512(gap_index, _mm512_set1_epi32(1))));
    }
}

// Audio thread. Edges 0..3 of lanes 0..15 back into s[0..15], as
// edge_lane_store_edges puts them; the amplitude (which the kernel does not
// change) goes back with them. Only where lane_isa() is avx512.
void edge_lanes_store_edges16(const t_edge_lanes& lanes, t_vco* const* s)
{
    const __m512i cap = _mm512_set1_epi32(kIndexCap);
    for (int k = 0; k < 4; ++k) {
        // The index where block_edge_store puts it.
        const __m512i index = _mm512_load_si512(lanes.index[k]);
        const __m512i above = _mm512_slli_epi32(_mm512_srli_epi32(_mm512_sub_epi32(index, cap), 5), 5);
        const __m512i stored = _mm512_mask_sub_epi32(index, _mm512_cmpge_epi32_mask(index, cap), index, above);
        const __m512 a = _mm512_load_ps(lanes.amplitude[k]);
        const __m512 p = _mm512_load_ps(lanes.position[k]);
        const __m512 f = _mm512_load_ps(lanes.fraction[k]);
        const __m512 i = _mm512_castsi512_ps(stored);
        const __m512 t0 = _mm512_unpacklo_ps(a, p);
        const __m512 t1 = _mm512_unpackhi_ps(a, p);
        const __m512 t2 = _mm512_unpacklo_ps(f, i);
        const __m512 t3 = _mm512_unpackhi_ps(f, i);
        // row[j], quarter q: amplitude, position, fraction, index of lane 4q + j.
        const __m512 row[4] = {_mm512_shuffle_ps(t0, t2, 0x44), _mm512_shuffle_ps(t0, t2, 0xEE),
                               _mm512_shuffle_ps(t1, t3, 0x44), _mm512_shuffle_ps(t1, t3, 0xEE)};
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            _mm_storeu_ps(reinterpret_cast<float*>(&s[j]->edges[k]), _mm512_extractf32x4_ps(row[j], 0));
            _mm_storeu_ps(reinterpret_cast<float*>(&s[4 + j]->edges[k]), _mm512_extractf32x4_ps(row[j], 1));
            _mm_storeu_ps(reinterpret_cast<float*>(&s[8 + j]->edges[k]), _mm512_extractf32x4_ps(row[j], 2));
            _mm_storeu_ps(reinterpret_cast<float*>(&s[12 + j]->edges[k]), _mm512_extractf32x4_ps(row[j], 3));
        }
    }
}

CORVANE_TARGET_END
#endif

// The render schedule's block for a run of the group pass. Where the run is
// one set of lanes (`width` oscillators, every one a pulse or a sawtooth),
// the lanes stay here from one render to the next instead of going back to
// the records and coming out again: moving them costs about as much as a
// block of the kernel. While a record's lanes_state names the block its
// running state lives in the lanes; every other entry point takes it back
// first (reclaim), which also drops the lane, so the next call loads it.
struct t_vco_group_state {
    bool ready;          // lanes constructed
    int width;           // lanes kept (0: none)
    uint32_t taken;      // g_lanes_taken when the lanes were last run or loaded
    t_module* const* modules;   // the run they were kept for
    t_vco_lanes lanes;   // owner[l]: the oscillator of lane l, null once taken back
};

// Counts the lanes taken back anywhere: while it has not moved since a
// block's last call, every lane of the block is still its oscillator's, and
// the call need not look at the records.
std::atomic<uint32_t> g_lanes_taken{0};

// Lane l of the block into its oscillator's record, as the group pass's
// stores put it after each call.
void take_back_lane(t_vco_group_state& g, int l, t_vco* s)
{
    edge_lane_store_edges(g.lanes, l, s);
    edge_lane_store(g.lanes, l, g.lanes.pulse[l], s);
    control_lane_store(g.lanes, l, s);
    g.lanes.owner[l] = nullptr;
    s->lanes_state = nullptr;
    g_lanes_taken.fetch_add(1, std::memory_order_relaxed);
}

void take_back_lanes(t_vco* s)
{
    auto* g = static_cast<t_vco_group_state*>(s->lanes_state);
    for (int l = 0; l < g->width; ++l)
        if (g->lanes.owner[l] == s) {
            take_back_lane(*g, l, s);
            return;
        }
    s->lanes_state = nullptr;
    g_lanes_taken.fetch_add(1, std::memory_order_relaxed);
}

// Before the schedule drops its blocks.
void vco_group_release(t_module* const* modules, int count, void* state)
{
    for (int k = 0; k < count; ++k)
        if (as_vco(modules[k])->lanes_state == state)
            take_back_lanes(as_vco(modules[k]));
}

// What storing the lanes into their records and loading them again at the
// next call would change: the capped edge index, and a sawtooth's gaps,
// which a load takes from its period.
void settle_kept_lanes(t_vco_lanes& lanes, int width)
{
    // Without a branch: idle and live edges mix in no order a branch could
    // learn. An index is never below -2^30 (the arming limit), so `over`
    // fits; its sign clears the correction below the cap. Four at a time
    // (width is a multiple of four).
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < width; l += 4) {
#if defined(__x86_64__)
            auto* at = reinterpret_cast<__m128i*>(&lanes.index[k][l]);
            const __m128i index = _mm_load_si128(at);
            const __m128i over = _mm_sub_epi32(index, _mm_set1_epi32(kIndexCap));
            const __m128i whole = _mm_andnot_si128(_mm_srai_epi32(over, 31), _mm_and_si128(over, _mm_set1_epi32(~31)));
            _mm_store_si128(at, _mm_sub_epi32(index, whole));
#else
            for (int q = l; q < l + 4; ++q) {
                const int index = lanes.index[k][q];
                const int over = index - kIndexCap;
                lanes.index[k][q] = index - (over & ~31 & ~(over >> 31));
            }
#endif
        }
    for (int l = 0; l < width; ++l)
        if (!lanes.pulse[l])
            lanes.gap[0][l] = lanes.gap[1][l] = lanes.period[l];
}

// The group pass: pulses and sawtooths run `width` voices at a time side by
// side in vector lanes, edges and integrator together (with AVX-512, fewer
// than sixteen at hand go eight at a time); those left over and other waves
// run their own process slot. In module order, so noise draws keep their
// order (the lanes draw none). With a block from the schedule and exactly
// `width` modules, the lanes are kept in it between calls (t_vco_group_state).
void vco_group(t_module* const* modules, int count, int n, void* state)
{
    const t_lane_isa isa = lane_isa();
    const int width = isa == t_lane_isa::avx512 ? kLowpass2Avx512Lanes
                      : isa == t_lane_isa::avx2 ? kLowpass2Avx2Lanes
                      : isa == t_lane_isa::baseline ? kLowpass2BaselineLanes
                                                    : 1;
    const auto kernel = width == kLowpass2Avx512Lanes ? edge_lanes_avx512
                        : width == kLowpass2Avx2Lanes ? edge_lanes_avx2
                                                      : edge_lanes_baseline;
    auto* kept = static_cast<t_vco_group_state*>(state);
    const bool keep = kept && width > 1 && count == width && n > 0;
    if (keep && kept->width == width && kept->modules == modules) {
        const uint32_t taken = g_lanes_taken.load(std::memory_order_relaxed);
        bool all = kept->taken == taken;
        if (!all) {
            all = true;
            for (int l = 0; l < width; ++l)
                all &= kept->lanes.owner[l] == as_vco(modules[l]) && as_vco(modules[l])->lanes_state == kept;
        }
        if (all) {
            kept->taken = taken;
            t_vco_lanes& lanes = kept->lanes;
            lanes.samples = n;
            for (int l = 0; l < width; ++l)
                lanes.ahead_count[l] = lanes.ahead_next[l] = 0;
            kernel(&lanes, n, &g_edge_table, edge_lanes_control);
            settle_kept_lanes(lanes, width);
            return;
        }
    }
    // The records are loaded: every state still in lanes goes back first.
    for (int k = 0; k < count; ++k)
        reclaim(as_vco(modules[k]));
    t_vco_lanes lanes;
    for (int k = 0; k < count;) {
        t_vco* members[kLowpass2Avx512Lanes];
        bool pulse[kLowpass2Avx512Lanes];
        int used = 0;
        for (; k < count && used < width; ++k) {
            t_module* m = modules[k];
            t_inputs io;
            pulse[used] = m->slots.process == edges_process<vco_pulse>;
            const bool saw = m->slots.process == edges_process<vco_sawtooth>;
            if (width == 1 || (!pulse[used] && !saw) || n <= 0 || !bound(m, &io)) {
                if (m->slots.process)
                    m->slots.process(m, n);
                continue;
            }
            edge_lane_load(as_vco(m), pulse[used], io, &lanes, used);
            control_lane_load(as_vco(m), pulse[used], n, &lanes, used);
            members[used++] = as_vco(m);
        }
        const int run = used == width ? width
                        : width == kLowpass2Avx512Lanes && used >= kLowpass2Avx2Lanes ? kLowpass2Avx2Lanes
                                                                                       : 0;
        if (run) {
#if defined(__x86_64__)
            const bool rows = run >= kLowpass2Avx2Lanes;
            if (run == kLowpass2Avx512Lanes)
                edge_lanes_load_edges16(members, &lanes);
            else if (run == kLowpass2Avx2Lanes)
                edge_lanes_load_edges8(members, &lanes);
#else
            const bool rows = false;
#endif
            if (!rows)
                for (int l = 0; l < run; ++l)
                    edge_lane_load_edges(members[l], &lanes, l);
            (run == kLowpass2Avx512Lanes ? edge_lanes_avx512
             : run == kLowpass2Avx2Lanes ? edge_lanes_avx2
                                         : edge_lanes_baseline)(&lanes, n, &g_edge_table, edge_lanes_control);
#if defined(__x86_64__)
            if (run == kLowpass2Avx512Lanes)
                edge_lanes_store_edges16(lanes, members);
            else if (run == kLowpass2Avx2Lanes)
                edge_lanes_store_edges8(lanes, members);
#endif
            if (!rows)
                for (int l = 0; l < run; ++l)
                    edge_lane_store_edges(lanes, l, members[l]);
            for (int l = 0; l < run; ++l) {
                edge_lane_store(lanes, l, pulse[l], members[l]);
                control_lane_store(lanes, l, members[l]);
            }
        }
        for (int l = run; l < used; ++l)
            members[l]->slots.process(members[l], n);
        if (keep && run == width && used == width && k == count) {
            // One set of lanes, every module in it: kept from now on.
            if (!kept->ready) {
                new (&kept->lanes) t_vco_lanes;
                kept->ready = true;
            }
            kept->lanes = lanes;
            kept->width = width;
            kept->modules = modules;
            kept->taken = g_lanes_taken.load(std::memory_order_relaxed);
            settle_kept_lanes(kept->lanes, width);
            for (int l = 0; l < width; ++l)
                members[l]->lanes_state = kept;
        }
    }
}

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

int vco_read_state(t_module* m, std::istream& in)
{
    reclaim(as_vco(m));
    return type_read_state(m, in);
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

const t_type_record vco_type = {
    .name = "vco",
    .create = create_vco,
    .inputs = 3,
    .outputs = 1,
    .arguments = kStandardArguments,
    .slots = {.handle_message = vco_handle_message,
              .read_state = vco_read_state,
              .set_sample_rate = vco_set_sample_rate},
    .shared = shared_rand,
    .group = vco_group,
    .group_any_process = true,
    .fills_outputs = true,
    .group_state_bytes = sizeof(t_vco_group_state),
    .group_release = vco_group_release,
    .rows = kRows,
    .state = {.width = 17, .after_read = vco_after_read},
    .unknown = t_unknown_report::zero,
    .keeps_silence = false,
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
    t_rate_block_name c;
    if (scan_rate_block_name(spec, &c) != 3)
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
