// KytSize and KytRectangle: the integer extents and areas of the toolkit.
// Rectangles are left, top, right, bottom with right and bottom exclusive;
// the platform's 16-bit and floating-point rectangles appear only through the
// conversions here. Plain values.
#pragma once
#include "toolkit/kyt_point.h"

struct KytSize {
    int width = 0;   // pixels; the toolkit never makes a negative size
    int height = 0;

    constexpr KytSize() = default;
    constexpr KytSize(int w, int h) : width(w), height(h) {}
    constexpr KytSize& Set(int w, int h)
    {
        width = w;
        height = h;
        return *this;
    }
    constexpr void Set(const KytSize& s) { *this = s; }
    friend constexpr bool operator==(const KytSize&, const KytSize&) = default;
};

struct KytRectangle {
    int left = 0;
    int top = 0;
    int right = 0;   // exclusive
    int bottom = 0;  // exclusive

    constexpr KytRectangle() = default;
    constexpr KytRectangle(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    constexpr KytRectangle(const KytPoint& origin, const KytSize& size)
        : left(origin.x), top(origin.y), right(origin.x + size.width), bottom(origin.y + size.height)
    {
    }

    constexpr void Set(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    constexpr void Set(const KytRectangle& r) { *this = r; }
    // Reads the origin first, so the rectangle's own top-left corner may be passed.
    constexpr void Set(const KytPoint& origin, const KytSize& size)
    {
        const int x = origin.x, y = origin.y;
        left = x;
        top = y;
        right = x + size.width;
        bottom = y + size.height;
    }

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsNormalised() const { return right >= left && bottom >= top; }
    constexpr bool IsEmpty() const { return right == left || bottom == top; }

    // {top, left, bottom, right}, each edge cut to its low 16 bits.
    Rect ToMacRect() const;
    // Origin (left, top), size (right - left, bottom - top), exact.
    CGRect ToCGRect() const;
    // The smallest integer rectangle covering r: floor of the origin, ceiling of the far edges.
    void SetFromCGRect(const CGRect& r);
    // Strictly inside: a point on any edge, left and top included, is outside.
    constexpr bool Contains(const KytPoint& p) const { return left < p.x && p.x < right && top < p.y && p.y < bottom; }
    // True when the two overlap by at least one pixel (touching is not
    // overlapping; an empty rectangle overlaps nothing). out, when given,
    // receives the overlap, or (0, 0, 0, 0) without one. An inverted
    // rectangle calls KytDebugBreak and the test goes on with its values.
    bool Intersect(const KytRectangle& other, KytRectangle* out) const;

    friend constexpr bool operator==(const KytRectangle&, const KytRectangle&) = default;
};
