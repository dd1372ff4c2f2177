// Whether a stretch of samples is all finite, four at a time: a loop over
// samples that analog_finite would otherwise test one by one can then take
// them as they are.
#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Any thread. True when x[0..n) holds no infinity and no NaN.
inline bool all_finite(const float* x, int n)
{
    int j = 0;
#if defined(__SSE2__)
    // |x| <= the largest float fails for infinities and NaNs alike.
    const __m128 sign = _mm_set1_ps(-0.0f), largest = _mm_set1_ps(3.40282347e+38f);
    __m128 ok = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (; j + 4 <= n; j += 4)
        ok = _mm_and_ps(ok, _mm_cmple_ps(_mm_andnot_ps(sign, _mm_loadu_ps(x + j)), largest));
    if (_mm_movemask_ps(ok) != 0xF)
        return false;
#endif
    for (; j < n; ++j)
        if (!std::isfinite(x[j]))
            return false;
    return true;
}
