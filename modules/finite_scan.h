// Whether a stretch of samples is all finite, four at a time: a loop over
// samples that analog_finite would otherwise test one by one can then take
// them as they are.
#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)
// All ones in the lanes of x that are finite, zeros in the others: |x| <=
// the largest float fails for infinities and NaNs alike.
__attribute__((always_inline)) inline __m128 finite_mask4(__m128 x)
{
    return _mm_cmple_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), x), _mm_set1_ps(3.40282347e+38f));
}
#endif

// Any thread. True when x[0..n) holds no infinity and no NaN.
inline bool all_finite(const float* x, int n)
{
    int j = 0;
#if defined(__SSE2__)
    __m128 ok = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (; j + 4 <= n; j += 4)
        ok = _mm_and_ps(ok, finite_mask4(_mm_loadu_ps(x + j)));
    if (_mm_movemask_ps(ok) != 0xF)
        return false;
#endif
    for (; j < n; ++j)
        if (!std::isfinite(x[j]))
            return false;
    return true;
}
