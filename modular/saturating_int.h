// Floating-point values to int, truncated towards zero and saturated to the
// int range (NaN gives 0): a plain cast of a value outside the range is
// undefined, and state text or a moving control can bring one.
#pragma once
#include <climits>

inline int float_to_int(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(v);
}

inline int double_to_int(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(v);
}
