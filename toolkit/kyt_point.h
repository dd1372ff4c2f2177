// KytPoint: an integer point of the user-interface toolkit, x then y, in a
// view's local pixels (origin top-left, y downwards). A plain value.
#pragma once
#include "platform/ui/core_graphics.h"
#include "platform/ui/hitoolbox_types.h"

#include <cmath>
#include <cstdint>
#include <limits>

// A floating-point coordinate truncated toward zero into an int; values
// beyond the int range saturate and NaN gives 0, so no conversion is undefined.
constexpr int KytTruncateToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return int(v);
}

struct KytPoint {
    int x = 0;
    int y = 0;

    constexpr KytPoint() = default;
    constexpr KytPoint(int px, int py) : x(px), y(py) {}
    // From 16-bit coordinates (QuickDraw), widened.
    constexpr KytPoint(int16_t px, int16_t py) : x(px), y(py) {}
    // From a Core Graphics point, each coordinate truncated toward zero (-0.7 gives 0).
    explicit KytPoint(const CGPoint& p) { SetFromCGPoint(p); }

    constexpr void Set(int px, int py) { x = px; y = py; }
    constexpr void Set(const KytPoint& p) { *this = p; }
    // x from h, y from v (the QuickDraw point stores v first).
    constexpr void SetFromMacPoint(const Point& p) { x = p.h; y = p.v; }
    // Truncation toward zero, neither nearest nor floor.
    void SetFromCGPoint(const CGPoint& p) { x = KytTruncateToInt(p.x); y = KytTruncateToInt(p.y); }
    CGPoint ToCGPoint() const { return CGPoint{CGFloat(x), CGFloat(y)}; }
    friend constexpr bool operator==(const KytPoint&, const KytPoint&) = default;

    // Component-wise arithmetic on the full int values, wrapping like the
    // machine's words rather than overflowing.
    constexpr KytPoint& operator+=(const KytPoint& b)
    {
        x = int(unsigned(x) + unsigned(b.x));
        y = int(unsigned(y) + unsigned(b.y));
        return *this;
    }
    constexpr KytPoint& operator-=(const KytPoint& b)
    {
        x = int(unsigned(x) - unsigned(b.x));
        y = int(unsigned(y) - unsigned(b.y));
        return *this;
    }
    // Both coordinates times a signed 16-bit factor.
    constexpr KytPoint& operator*=(int16_t k)
    {
        x = int(unsigned(x) * unsigned(int(k)));
        y = int(unsigned(y) * unsigned(int(k)));
        return *this;
    }
    friend constexpr KytPoint operator+(KytPoint a, const KytPoint& b) { return a += b; }
    friend constexpr KytPoint operator-(KytPoint a, const KytPoint& b) { return a -= b; }
    friend constexpr KytPoint operator*(KytPoint a, int16_t k) { return a *= k; }
};

// Point constants of the toolkit and the builder.
inline constexpr KytPoint kKytPointZero{0, 0};            // toolkit origin
inline constexpr KytPoint kBuilderPointZero{0, 0};        // zero offset of the builder's zone lines
inline constexpr KytPoint kBuilderZoneOffset5x5{5, 5};    // builder zone geometry
inline constexpr KytPoint kBuilderZoneOffset8x0{8, 0};
inline constexpr KytPoint kBuilderZoneOffset7x0{7, 0};
