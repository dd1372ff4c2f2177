// KytPoint: an integer point of the user-interface toolkit, x then y, in a
// view's local pixels (origin top-left, y downwards). A plain value.
#pragma once
#include <cstdint>

struct KytPoint {
    int x = 0;
    int y = 0;

    constexpr KytPoint() = default;
    constexpr KytPoint(int px, int py) : x(px), y(py) {}
    // From 16-bit coordinates (QuickDraw), widened.
    constexpr KytPoint(int16_t px, int16_t py) : x(px), y(py) {}

    constexpr void Set(int px, int py) { x = px; y = py; }
    constexpr void Set(const KytPoint& p) { *this = p; }
    friend constexpr bool operator==(const KytPoint&, const KytPoint&) = default;
};

// Point constants of the toolkit and the builder.
inline constexpr KytPoint kKytPointZero{0, 0};            // toolkit origin
inline constexpr KytPoint kBuilderPointZero{0, 0};        // zero offset of the builder's zone lines
inline constexpr KytPoint kBuilderZoneOffset5x5{5, 5};    // builder zone geometry
inline constexpr KytPoint kBuilderZoneOffset8x0{8, 0};
inline constexpr KytPoint kBuilderZoneOffset7x0{7, 0};
