// The base-2 power and the modulation-depth law that module types share
// wherever a position, a modulation input or a pitch becomes a ratio.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>

#include "modular/lane_isa.h"
#include "modules/x86_vectors.h"

#if defined(__x86_64__)
// Functions compiled for AVX2 or AVX-512 (F, DQ, BW, VL: what lane_isa()
// checks for) whatever the build's baseline; they run only where lane_isa()
// says the processor has it.
#define CORV_AVX2 __attribute__((target("avx2")))
#define CORV_AVX512 __attribute__((target("avx2,avx512f,avx512dq,avx512bw,avx512vl")))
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

#if defined(__x86_64__)
// Any thread. fast_exp2 of four floats, bit for bit. Per lane: x clamped to
// +-200 in float (where the clamp is exact), w = floor(x) from the
// truncation, the fraction x - w in double (exact, as the scalar's is), t
// and the cubic in float. Where every lane has w in -126..126, p (in [1, 2])
// times 2^w is a normal float, exact, so w goes straight into p's exponent
// bits; otherwise (a NaN lane too, clamped to 200) the four take p * 2^w in
// double then float, and a NaN lane gives x back as it is, as the scalar
// form does.
inline __m128 fast_exp2_4(__m128 v)
{
    const __m128 c = _mm_max_ps(_mm_min_ps(v, _mm_set1_ps(200.0f)), _mm_set1_ps(-200.0f));
    __m128i w = _mm_cvttps_epi32(c);
    // Below its truncation (negative, not whole): one less.
    w = _mm_add_epi32(w, _mm_castps_si128(_mm_cmplt_ps(c, _mm_cvtepi32_ps(w))));
    const __m128d ln2 = _mm_set1_pd(0.6931471805599453);
    const __m128d f0 = _mm_sub_pd(_mm_cvtps_pd(c), _mm_cvtepi32_pd(w));
    const __m128d f1 = _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(c, c)), _mm_cvtepi32_pd(_mm_unpackhi_epi64(w, w)));
    const __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(f0, ln2)), _mm_cvtpd_ps(_mm_mul_pd(f1, ln2)));
    const __m128 square = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), t), t);
    const __m128 cube = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.200064f), t), t), t);
    const __m128 p = _mm_add_ps(_mm_add_ps(_mm_add_ps(square, cube), _mm_set1_ps(1.0f)), t);
    const __m128i outside =
        _mm_or_si128(_mm_cmpgt_epi32(w, _mm_set1_epi32(126)), _mm_cmplt_epi32(w, _mm_set1_epi32(-126)));
    if (_mm_movemask_epi8(outside) == 0)
        return _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(p), _mm_slli_epi32(w, 23)));
    // 2^w as doubles: (w + 1023) in the upper word's exponent bits.
    const __m128i e = _mm_slli_epi32(_mm_add_epi32(w, _mm_set1_epi32(1023)), 20);
    const __m128d s0 = _mm_castsi128_pd(_mm_unpacklo_epi32(_mm_setzero_si128(), e));
    const __m128d s1 = _mm_castsi128_pd(_mm_unpackhi_epi32(_mm_setzero_si128(), e));
    const __m128 r = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(p), s0)),
                                   _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(p, p)), s1)));
    const __m128 nan = _mm_cmpunord_ps(v, v);
    return _mm_or_ps(_mm_and_ps(nan, v), _mm_andnot_ps(nan, r));
}
#endif

#if defined(__x86_64__)
// Any thread, AVX2 only. fast_exp2_4 of eight floats, the same operations
// per lane.
CORV_AVX2 inline __m256 fast_exp2_8(__m256 v)
{
    const __m256 c = _mm256_max_ps(_mm256_min_ps(v, _mm256_set1_ps(200.0f)), _mm256_set1_ps(-200.0f));
    __m256i w = _mm256_cvttps_epi32(c);
    w = _mm256_add_epi32(w, _mm256_castps_si256(_mm256_cmp_ps(c, _mm256_cvtepi32_ps(w), _CMP_LT_OQ)));
    const __m256d ln2 = _mm256_set1_pd(0.6931471805599453);
    const __m256d f0 = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(c)),
                                     _mm256_cvtepi32_pd(_mm256_castsi256_si128(w)));
    const __m256d f1 = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(c, 1)),
                                     _mm256_cvtepi32_pd(_mm256_extracti128_si256(w, 1)));
    const __m256 t = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_mul_pd(f1, ln2)), _mm256_cvtpd_ps(_mm256_mul_pd(f0, ln2)));
    const __m256 square = _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.5f), t), t);
    const __m256 cube = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.200064f), t), t), t);
    const __m256 p = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(square, cube), _mm256_set1_ps(1.0f)), t);
    const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(w, _mm256_set1_epi32(126)),
                                            _mm256_cmpgt_epi32(_mm256_set1_epi32(-126), w));
    if (_mm256_testz_si256(outside, outside))
        return _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(p), _mm256_slli_epi32(w, 23)));
    return _mm256_set_m128(fast_exp2_4(_mm256_extractf128_ps(v, 1)), fast_exp2_4(_mm256_castps256_ps128(v)));
}

// Any thread, AVX2 only. fast_exp2 of the first n - n % 8 floats; returns
// how many.
CORV_AVX2 inline int fast_exp2_block8(const float* x, float* out, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(out + i, fast_exp2_8(_mm256_loadu_ps(x + i)));
    return i;
}

// Any thread, AVX-512 only. fast_exp2_4 of sixteen floats, the same
// operations per lane (the halves in double eight lanes each).
CORV_AVX512 inline __m512 fast_exp2_16(__m512 v)
{
    const __m512 c = _mm512_max_ps(_mm512_min_ps(v, _mm512_set1_ps(200.0f)), _mm512_set1_ps(-200.0f));
    __m512i w = _mm512_cvttps_epi32(c);
    w = _mm512_mask_sub_epi32(w, _mm512_cmp_ps_mask(c, _mm512_cvtepi32_ps(w), _CMP_LT_OQ), w, _mm512_set1_epi32(1));
    const __m512d ln2 = _mm512_set1_pd(0.6931471805599453);
    const __m512d f0 = _mm512_sub_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(c)),
                                     _mm512_cvtepi32_pd(_mm512_castsi512_si256(w)));
    const __m512d f1 = _mm512_sub_pd(_mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(c), 1))),
                                     _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(w, 1)));
    const __m512 t = _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(_mm512_mul_pd(f0, ln2))),
                                        _mm512_cvtpd_ps(_mm512_mul_pd(f1, ln2)), 1);
    const __m512 square = _mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(0.5f), t), t);
    const __m512 cube = _mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(0.200064f), t), t), t);
    const __m512 p = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(square, cube), _mm512_set1_ps(1.0f)), t);
    const __mmask16 outside = _mm512_cmpgt_epi32_mask(w, _mm512_set1_epi32(126)) |
                              _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(-126), w);
    if (outside == 0)
        return _mm512_castsi512_ps(_mm512_add_epi32(_mm512_castps_si512(p), _mm512_slli_epi32(w, 23)));
    const __m256 low = fast_exp2_8(_mm512_castps512_ps256(v));
    const __m256 high = fast_exp2_8(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)));
    return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
}

// Any thread, AVX-512 only. fast_exp2 of the first n - n % 16 floats;
// returns how many.
CORV_AVX512 inline int fast_exp2_block16(const float* x, float* out, int n)
{
    int i = 0;
    for (; i + 16 <= n; i += 16)
        _mm512_storeu_ps(out + i, fast_exp2_16(_mm512_loadu_ps(x + i)));
    return i;
}
#endif

// Any thread. out[i] = fast_exp2(x[i]) for n floats, bit for bit, sixteen,
// eight or four at a time as lane_isa() allows. For the per-sample modulation of the
// delays and the pitch shifter, which otherwise spend most of their time
// here.
inline void fast_exp2_block(const float* x, float* out, int n)
{
    int i = 0;
#if defined(__x86_64__)
    const t_lane_isa isa = lane_isa();
    if (isa == t_lane_isa::avx512)
        i = fast_exp2_block16(x, out, n);
    if (isa >= t_lane_isa::avx2)
        i += fast_exp2_block8(x + i, out + i, n - i);
    if (isa != t_lane_isa::scalar)
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps(out + i, fast_exp2_4(_mm_loadu_ps(x + i)));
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
