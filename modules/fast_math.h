// The base-2 power and the modulation-depth law that module types share
// wherever a position, a modulation input or a pitch becomes a ratio.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Any thread. 2^x in single precision: x splits in double into w = floor(x)
// and a fraction f in [0, 1); 2^f comes from a cubic in t = f ln 2 whose
// cubic coefficient (0.200064, not 1/6) makes it 2 at f = 1, so the result
// is continuous where w steps. NaN gives NaN; |x| past the float range gives
// 0 or infinity.
inline float fast_exp2(double x)
{
    if (!(x == x))
        return static_cast<float>(x);
    // Past +-200 the result is infinity or 0 in float whatever the fraction:
    // the clamp keeps the integer part in an int and 2^w a normal double.
    if (x > 200.0)
        x = 200.0;
    else if (x < -200.0)
        x = -200.0;
    int w = static_cast<int>(x);   // towards 0, then down to the floor
    double f = x - w;
    if (f < 0.0) {
        f += 1.0;
        w -= 1;
    }
    const float t = static_cast<float>(f * 0.6931471805599453);
    // Summed in this order, in float: the rounding is part of the law.
    const float p = 0.5f * t * t + 0.200064f * t * t * t + 1.0f + t;
    // 2^w exactly, from its exponent bits (no library call per sample).
    const double scale = std::bit_cast<double>(static_cast<uint64_t>(w + 1023) << 52);
    return static_cast<float>(static_cast<double>(p) * scale);
}

// Any thread. out[i] = fast_exp2(x[i]) for n floats, bit for bit, four at a
// time where SSE2 is there (every x86-64). Per lane: x clamped to +-200 in
// float (where the clamp is exact), w = floor(x) from the truncation, the
// fraction x - w in double (one rounding, as the scalar's f + 1 is for
// negative x), t and the cubic in float, p * 2^w in double then float; a
// NaN lane gives x back as it is, as the scalar form does.
// For the per-sample modulation of the delays and the pitch shifter, which
// otherwise spend most of their time here.
inline void fast_exp2_block(const float* x, float* out, int n)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 hi = _mm_set1_ps(200.0f), lo = _mm_set1_ps(-200.0f);
    const __m128d ln2 = _mm_set1_pd(0.6931471805599453);
    const __m128 half = _mm_set1_ps(0.5f), cubic = _mm_set1_ps(0.200064f), one = _mm_set1_ps(1.0f);
    const __m128i bias = _mm_set1_epi32(1023), zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(x + i);
        const __m128 nan = _mm_cmpunord_ps(v, v);
        const __m128 c = _mm_max_ps(_mm_min_ps(v, hi), lo);
        __m128i w = _mm_cvttps_epi32(c);
        // Below its truncation (negative, not whole): one less.
        w = _mm_add_epi32(w, _mm_castps_si128(_mm_cmplt_ps(c, _mm_cvtepi32_ps(w))));
        const __m128d f0 = _mm_sub_pd(_mm_cvtps_pd(c), _mm_cvtepi32_pd(w));
        const __m128d f1 = _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(c, c)), _mm_cvtepi32_pd(_mm_unpackhi_epi64(w, w)));
        const __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(f0, ln2)), _mm_cvtpd_ps(_mm_mul_pd(f1, ln2)));
        const __m128 square = _mm_mul_ps(_mm_mul_ps(half, t), t);
        const __m128 cube = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(cubic, t), t), t);
        const __m128 p = _mm_add_ps(_mm_add_ps(_mm_add_ps(square, cube), one), t);
        // 2^w as doubles: (w + 1023) in the upper word's exponent bits.
        const __m128i e = _mm_slli_epi32(_mm_add_epi32(w, bias), 20);
        const __m128d s0 = _mm_castsi128_pd(_mm_unpacklo_epi32(zero, e));
        const __m128d s1 = _mm_castsi128_pd(_mm_unpackhi_epi32(zero, e));
        const __m128 r = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(p), s0)),
                                       _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(p, p)), s1)));
        _mm_storeu_ps(out + i, _mm_or_ps(_mm_and_ps(nan, v), _mm_andnot_ps(nan, r)));
    }
#endif
    for (; i < n; ++i)
        out[i] = fast_exp2(x[i]);
}

// Any thread. The correctly rounded square root, as std::sqrt gives it, as
// one instruction: std::sqrt keeps a library call for negative arguments (to
// set errno), and a call inside a sample loop pushes its float state out of
// registers. Negative x gives the same NaN.
inline float sqrt_in_line(float x)
{
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x)));
#else
    return std::sqrt(x);
#endif
}

// Any thread. Modulation depth of position v (normally 0..127):
// (4^(v/64) - 1) / 3, 0 at 0 and 1 at 64. Callers round as their type needs.
inline double modulation_depth(double v)
{
    return (std::exp(0.02166084939 * v) - 1.0) * 0.3333333333;
}

// Any thread. The position whose depth is `depth` (the inverse law).
inline double modulation_depth_position(double depth)
{
    return std::log(depth * 3.0000000003 + 1.0) * 46.16624131377149;
}
