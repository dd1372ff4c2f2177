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
// x < 0.1f; a NaN is neither above nor below, so it counts as not above.
enum class t_gate_level { above, not_above, below };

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
    }
    return false;
}

// Any thread. The first j in [from, to) where x[j] is at `level`; `to` when
// there is none.
inline int gate_scan(const float* x, int from, int to, t_gate_level level)
{
    int j = from;
#if defined(__SSE__)
    const __m128 threshold = _mm_set1_ps(0.1f);
    for (; j + 4 <= to; j += 4) {
        const __m128 v = _mm_loadu_ps(x + j);
        __m128 hit;
        if (level == t_gate_level::above)
            hit = _mm_cmple_ps(threshold, v);    // false for NaN
        else if (level == t_gate_level::not_above)
            hit = _mm_cmpnle_ps(threshold, v);   // true for NaN
        else
            hit = _mm_cmplt_ps(v, threshold);    // false for NaN
        const int mask = _mm_movemask_ps(hit);
        if (mask != 0)
            return j + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; j < to; ++j)
        if (gate_level_holds(x[j], level))
            return j;
    return to;
}
