// The vco's group pass: pulses and sawtooths of several voices run side by
// side in vector lanes, edges, integrator and control updates together, bit
// for bit what each oscillator's own process slot gives (vco.cpp holds the
// model; vco_int.h what the two share).
#include "modules/analog/vco_int.h"

#include "modules/x86_vectors.h"

#include "modular/lane_isa.h"

#include <atomic>
#include <new>

namespace vco_internal {

namespace {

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
inline bool same_bits(V a, V b) { return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b))) == 0xFFFF; }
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
inline bool same_bits(V a, V b)
{
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_castps_si256(a), _mm256_castps_si256(b))) == -1;
}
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
inline bool same_bits(V a, V b) { return _mm512_cmpeq_epi32_mask(_mm512_castps_si512(a), _mm512_castps_si512(b)) == 0xFFFF; }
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


// Counts the lanes taken back anywhere: while it has not moved since a
// block's last call, every lane of the block is still its oscillator's, and
// the call need not look at the records.
std::atomic<uint32_t> g_lanes_taken{0};

// Lane l of the block into its oscillator's record, as the group pass's
// stores put it after each call.
void take_back_lane(t_vco_lanes& lanes, int l, t_vco* s)
{
    edge_lane_store_edges(lanes, l, s);
    edge_lane_store(lanes, l, lanes.pulse[l], s);
    control_lane_store(lanes, l, s);
    lanes.owner[l] = nullptr;
    s->lanes_state = nullptr;
    g_lanes_taken.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void take_back_lanes(t_vco* s)
{
    auto* g = static_cast<t_vco_group_state*>(s->lanes_state);
    for (int set = 0; set < g->sets; ++set)
        for (int l = 0; l < g->width; ++l)
            if (g->lanes[set].owner[l] == s) {
                take_back_lane(g->lanes[set], l, s);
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

namespace {

// No update made ahead yet in the lanes: four lanes a store (width is a
// multiple of four), where GCC's loop stored lane by lane.
inline void clear_ahead(t_vco_lanes& lanes, int width)
{
    for (int l = 0; l < width; l += 4) {
#if defined(__x86_64__)
        _mm_store_si128(reinterpret_cast<__m128i*>(&lanes.ahead_count[l]), _mm_setzero_si128());
        _mm_store_si128(reinterpret_cast<__m128i*>(&lanes.ahead_next[l]), _mm_setzero_si128());
#else
        for (int q = l; q < l + 4; ++q)
            lanes.ahead_count[q] = lanes.ahead_next[q] = 0;
#endif
    }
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
    // The sawtooths' gaps likewise: blended with the pulses' own by the
    // lanes' pulse words (all ones for a pulse).
    for (int l = 0; l < width; l += 4) {
#if defined(__x86_64__)
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            auto* at = reinterpret_cast<__m128i*>(&lanes.index[k][l]);
            const __m128i index = _mm_load_si128(at);
            const __m128i over = _mm_sub_epi32(index, _mm_set1_epi32(kIndexCap));
            const __m128i whole = _mm_andnot_si128(_mm_srai_epi32(over, 31), _mm_and_si128(over, _mm_set1_epi32(~31)));
            _mm_store_si128(at, _mm_sub_epi32(index, whole));
        }
        const __m128 pulse = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(&lanes.pulse_lane[l])));
        const __m128 period = _mm_andnot_ps(pulse, _mm_load_ps(&lanes.period[l]));
        _mm_store_ps(&lanes.gap[0][l], _mm_or_ps(_mm_and_ps(pulse, _mm_load_ps(&lanes.gap[0][l])), period));
        _mm_store_ps(&lanes.gap[1][l], _mm_or_ps(_mm_and_ps(pulse, _mm_load_ps(&lanes.gap[1][l])), period));
#else
        for (int k = 0; k < 4; ++k)
            for (int q = l; q < l + 4; ++q) {
                const int index = lanes.index[k][q];
                const int over = index - kIndexCap;
                lanes.index[k][q] = index - (over & ~31 & ~(over >> 31));
            }
        for (int q = l; q < l + 4; ++q)
            if (!lanes.pulse_lane[q])
                lanes.gap[0][q] = lanes.gap[1][q] = lanes.period[q];
#endif
    }
}

}  // namespace

// The group pass: pulses and sawtooths run `width` voices at a time side by
// side in vector lanes, edges and integrator together (with AVX-512, fewer
// than sixteen at hand go eight at a time); those left over and other waves
// run their own process slot. In module order, so noise draws keep their
// order (the lanes draw none). With a block from the schedule and whole sets
// of `width` modules (at most kVcoKeptSets), the lanes are kept in it between
// calls (t_vco_group_state).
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
    const int sets = width > 1 ? count / width : 0;
    const bool keep = kept && width > 1 && count == sets * width && sets <= kVcoKeptSets && n > 0;
    if (keep && kept->width == width && kept->sets == sets && kept->modules == modules) {
        const uint32_t taken = g_lanes_taken.load(std::memory_order_relaxed);
        bool all = kept->taken == taken;
        if (!all) {
            all = true;
            for (int set = 0; set < sets; ++set)
                for (int l = 0; l < width; ++l) {
                    const t_vco* s = as_vco(modules[set * width + l]);
                    all &= kept->lanes[set].owner[l] == s && s->lanes_state == kept;
                }
        }
        if (all) {
            kept->taken = taken;
            for (int set = 0; set < sets; ++set) {
                t_vco_lanes& lanes = kept->lanes[set];
                lanes.samples = n;
                clear_ahead(lanes, width);
                kernel(&lanes, n, &g_edge_table, edge_lanes_control);
                settle_kept_lanes(lanes, width);
            }
            return;
        }
    }
    // The records are loaded: every state still in lanes goes back first.
    for (int k = 0; k < count; ++k)
        reclaim(as_vco(modules[k]));
    t_vco_lanes lanes;
    // Sets run and full so far: kept when every set of the run is.
    int full_sets = 0;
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
        if (keep && run == width && used == width && k == (full_sets + 1) * width) {
            // A whole set of lanes, every set before it too: copied to the
            // block, and kept from now on once every set of the run is.
            const int set = full_sets++;
            if (!kept->ready[set]) {
                new (&kept->lanes[set]) t_vco_lanes;
                kept->ready[set] = true;
            }
            kept->lanes[set] = lanes;
            settle_kept_lanes(kept->lanes[set], width);
            if (k == count && full_sets == sets) {
                kept->width = width;
                kept->sets = sets;
                kept->modules = modules;
                kept->taken = g_lanes_taken.load(std::memory_order_relaxed);
                for (int m = 0; m < count; ++m)
                    as_vco(modules[m])->lanes_state = kept;
            }
        }
    }
}

}  // namespace vco_internal
