// What the short modulated delays (flanger, stereo chorus, comb, pitch
// shifter) share: the 8192-sample line they index with a mask and the
// 64-row table of three-point (quadratic Lagrange) weights they read it with.
#pragma once
#include "modular/type_record.h"
#include "modules/fast_math.h"

#include <cmath>

constexpr int kEffectLineSize = 8192;   // a power of two: every index is masked
constexpr int kEffectLineMask = kEffectLineSize - 1;
constexpr int kQuadraticRows = 64;      // the fraction's resolution: 1/64 sample
// Longest integer delay a reader may ask for: its newest sample and the two
// older ones it interpolates with stay inside the line.
constexpr int kEffectMaxDelay = kEffectLineSize - 3;

// Row i holds the weights of the newest, middle and oldest of three
// consecutive samples for the point a = i/64 + 0.5 samples behind the newest:
// t0 = (a - 2)(a - 1)/2, t1 = (2 - a)a, t2 = a(a - 1)/2.
struct t_quadratic_rows {
    float t0[kQuadraticRows];
    float t1[kQuadraticRows];
    float t2[kQuadraticRows];
    // The same weights in the order of the line's cells, oldest first, for
    // a four-float read of the cells around a delay: t2, t1, t0, 0.
    alignas(16) float cells[kQuadraticRows][4];
};

// Any thread. The process-wide table, filled on first use (once, under
// std::call_once), never written again: instruments on other threads may be
// reading it.
const t_quadratic_rows& quadratic_interp_table();

// Any thread. Splits a delay in samples into its integer part, clamped to
// 0..kEffectMaxDelay (a negative or NaN delay counts as 0), and the table row
// of its fraction, 0..63. In float u - trunc(u) and its product by 64 are
// exact, so the split is the one the same value gets in double.
inline void effect_delay_split(float u, int* whole, int* row)
{
    if (!(u > 0.0f))
        u = 0.0f;
    else if (u >= kEffectMaxDelay + 1.0f)
        u = kEffectMaxDelay + (kQuadraticRows - 1) / static_cast<float>(kQuadraticRows);
    const int v = static_cast<int>(u);
    int r = static_cast<int>((u - static_cast<float>(v)) * kQuadraticRows);
    *whole = v;
    *row = r < 0 ? 0 : r > kQuadraticRows - 1 ? kQuadraticRows - 1 : r;
}

#if defined(__x86_64__)
// Any thread. effect_delay_split of four delays, the same integers. A delay
// not above 0 (NaN too: maxps hands back its second operand) counts as 0;
// one past the longest, kept or not, splits into the longest's integer and
// row 63. For a finite u in 0..8189 + 63/64 the fraction times 64 truncates
// to 0..63 by itself, so the lanes need no row clamp.
inline void effect_delay_split4(__m128 u, __m128i* whole, __m128i* row)
{
    const __m128 longest = _mm_set1_ps(kEffectMaxDelay + (kQuadraticRows - 1) / static_cast<float>(kQuadraticRows));
    u = _mm_min_ps(_mm_max_ps(u, _mm_setzero_ps()), longest);
    *whole = _mm_cvttps_epi32(u);
    *row = _mm_cvttps_epi32(
        _mm_mul_ps(_mm_sub_ps(u, _mm_cvtepi32_ps(*whole)), _mm_set1_ps(static_cast<float>(kQuadraticRows))));
}

// Any thread, AVX2 only. effect_delay_split4 of eight delays.
CORV_AVX2 inline void effect_delay_split8(__m256 u, __m256i* whole, __m256i* row)
{
    const __m256 longest =
        _mm256_set1_ps(kEffectMaxDelay + (kQuadraticRows - 1) / static_cast<float>(kQuadraticRows));
    u = _mm256_min_ps(_mm256_max_ps(u, _mm256_setzero_ps()), longest);
    *whole = _mm256_cvttps_epi32(u);
    *row = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(u, _mm256_cvtepi32_ps(*whole)),
                                             _mm256_set1_ps(static_cast<float>(kQuadraticRows))));
}

// Any thread, AVX2 only. The first n - n % 8 splits; returns how many.
CORV_AVX2 inline int effect_delay_split_block8(const float* u, int* whole, int* row, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i w, r;
        effect_delay_split8(_mm256_loadu_ps(u + i), &w, &r);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(whole + i), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), r);
    }
    return i;
}

// Any thread, AVX-512 only. effect_delay_split4 of sixteen delays.
CORV_AVX512 inline void effect_delay_split16(__m512 u, __m512i* whole, __m512i* row)
{
    const __m512 longest =
        _mm512_set1_ps(kEffectMaxDelay + (kQuadraticRows - 1) / static_cast<float>(kQuadraticRows));
    u = _mm512_min_ps(_mm512_max_ps(u, _mm512_setzero_ps()), longest);
    *whole = _mm512_cvttps_epi32(u);
    *row = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_sub_ps(u, _mm512_cvtepi32_ps(*whole)),
                                             _mm512_set1_ps(static_cast<float>(kQuadraticRows))));
}

// Any thread, AVX-512 only. The first n - n % 16 splits; returns how many.
CORV_AVX512 inline int effect_delay_split_block16(const float* u, int* whole, int* row, int n)
{
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m512i w, r;
        effect_delay_split16(_mm512_loadu_ps(u + i), &w, &r);
        _mm512_storeu_si512(whole + i, w);
        _mm512_storeu_si512(row + i, r);
    }
    return i;
}
#endif

// Any thread. effect_delay_split of n delays, sixteen, eight or four at a
// time as lane_isa() allows, the same integers.
inline void effect_delay_split_block(const float* u, int* whole, int* row, int n)
{
    int i = 0;
#if defined(__x86_64__)
    const t_lane_isa isa = lane_isa();
    if (isa == t_lane_isa::avx512)
        i = effect_delay_split_block16(u, whole, row, n);
    if (isa >= t_lane_isa::avx2)
        i += effect_delay_split_block8(u + i, whole + i, row + i, n - i);
    if (isa != t_lane_isa::scalar)
        for (; i + 4 <= n; i += 4) {
            __m128i w, r;
            effect_delay_split4(_mm_loadu_ps(u + i), &w, &r);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(whole + i), w);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), r);
        }
#endif
    for (; i < n; ++i)
        effect_delay_split(u[i], whole + i, row + i);
}

// Any thread. trunc(x) as an int, saturating; NaN gives 0 (a report of a
// value that state text left outside its law).
inline int effect_trunc(double x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(x);
}

// The pitch knobs of the comb and the shifter (v a position, normally
// 0..127). Coarse: octaves on a quadratic, offset + 0.0300554 v +
// 0.000113263 v^2 in float. Fine: about +-0.25 octave, 0 at 64; its report
// inverts it.
float pitch_coarse(float v, float offset);
float pitch_fine(float v);
int pitch_fine_position(float fine);

// Audio thread. The position of a message to a type whose controls take
// every kind: kinds other than 1 and 2 count as position 0. False for a
// position that is not finite (nothing changes).
inline bool effect_position(const t_position& p, float* v)
{
    *v = p.valid ? p.value : 0.0f;
    return std::isfinite(*v);
}
