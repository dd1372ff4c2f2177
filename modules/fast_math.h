// The base-2 power and the modulation-depth law that module types share
// wherever a position, a modulation input or a pitch becomes a ratio.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>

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
