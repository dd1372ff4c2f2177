// Finding the next sample where a gate input crosses the usual 0.1
// threshold, four samples at a time: a module whose state only changes at
// those samples runs the samples in between in a loop without the tests.
#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Which side of 0.1 a sample must be on to stop the scan. The tests are those
// of a float compared with 0.1 in double: x > 0.1 holds exactly when
// x >= 0.1f (0.1f is the first float above 0.1), x < 0.1 exactly when
// x < 0.1f; a NaN is neither above nor below, so it counts as not above and
// not below. at_or_below compares with 0.1f itself, as the envelopes' float
// threshold does (x <= 0.1f; a NaN is not).
enum class t_gate_level { above, not_above, below, not_below, at_or_below };

inline bool gate_level_holds(float x, t_gate_level level)
{
    const double v = x;
    switch (level) {
    case t_gate_level::above:
        return v > 0.1;
    case t_gate_level::not_above:
        return !(v > 0.1);
    case t_gate_level::below:
        return v < 0.1;
    case t_gate_level::not_below:
        return !(v < 0.1);
    case t_gate_level::at_or_below:
        return x <= 0.1f;
    }
    return false;
}

#if defined(__SSE__)
// The lanes of v at `level`.
inline __m128 gate_level_lanes(__m128 v, t_gate_level level)
{
    const __m128 threshold = _mm_set1_ps(0.1f);
    switch (level) {
    case t_gate_level::above:
        return _mm_cmple_ps(threshold, v);    // false for NaN
    case t_gate_level::not_above:
        return _mm_cmpnle_ps(threshold, v);   // true for NaN
    case t_gate_level::below:
        return _mm_cmplt_ps(v, threshold);    // false for NaN
    case t_gate_level::not_below:
        return _mm_cmpnlt_ps(v, threshold);   // true for NaN
    case t_gate_level::at_or_below:
        return _mm_cmple_ps(v, threshold);    // false for NaN
    }
    return _mm_setzero_ps();
}
#endif

// Any thread. The first j in [from, to) where x[j] is at `level`; `to` when
// there is none. Sixteen samples at a time while none is, then four, then one.
inline int gate_scan(const float* x, int from, int to, t_gate_level level)
{
    int j = from;
#if defined(__SSE__)
    const auto hit = [&](int at) { return gate_level_lanes(_mm_loadu_ps(x + at), level); };
    while (j + 16 <= to && _mm_movemask_ps(_mm_or_ps(_mm_or_ps(hit(j), hit(j + 4)), _mm_or_ps(hit(j + 8), hit(j + 12)))) == 0)
        j += 16;
    for (; j + 4 <= to; j += 4) {
        const int mask = _mm_movemask_ps(hit(j));
        if (mask != 0)
            return j + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; j < to; ++j)
        if (gate_level_holds(x[j], level))
            return j;
    return to;
}
