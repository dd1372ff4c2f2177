// Points, sizes and rectangles: conversions at the platform edges, the strict
// containment test and the intersection.
#include "toolkit/kyt_rectangle.h"

#include <gtest/gtest.h>

TEST(Geometry, PointsTruncateTowardZeroAndReadQuickDrawOrder)
{
    struct Case { double x, y; int ex, ey; };
    // Truncation differs from flooring below zero: -0.7 gives 0, not -1. Values outside the int
    // range are clamped to its ends, as 1e12 shows. The minimum is spelled as a subtraction
    // because 2147483648 does not fit an int literal.
    for (const Case& c : {Case{-0.7, 2.9, 0, 2}, Case{-1.5, -0.5, -1, 0}, Case{3.999, -3.999, 3, -3},
                          Case{1e12, -1e12, 2147483647, -2147483647 - 1}}) {
        SCOPED_TRACE(c.x);
        KytPoint p;
        p.SetFromCGPoint(CGPointMake(c.x, c.y));
        EXPECT_EQ(p, KytPoint(c.ex, c.ey));
        EXPECT_EQ(KytPoint(CGPointMake(c.x, c.y)), KytPoint(c.ex, c.ey));
    }
    KytPoint q;
    q.SetFromMacPoint(Point{7, -3});  // v first
    EXPECT_EQ(q, KytPoint(-3, 7));
    const CGPoint back = KytPoint(-5, 9).ToCGPoint();
    EXPECT_EQ(back.x, -5.0);
    EXPECT_EQ(back.y, 9.0);
}

TEST(Geometry, RectanglesCoverTheirFloatingPointSource)
{
    KytRectangle r;
    // Edges round outward, so no part of the source is lost: 0.5 to 10.5 becomes 0 to 11. Below,
    // -2.5 floors to -3 and the right edge, -2.5 + 1.25 = -1.25, rounds up to -1.
    r.SetFromCGRect(CGRectMake(0.5, 0.5, 10, 10));
    EXPECT_EQ(r, KytRectangle(0, 0, 11, 11));
    r.SetFromCGRect(CGRectMake(-2.5, 3, 1.25, 2));
    EXPECT_EQ(r, KytRectangle(-3, 3, -1, 5));
    const CGRect c = KytRectangle(2, 3, 12, 8).ToCGRect();
    EXPECT_EQ(c.origin.x, 2.0);
    EXPECT_EQ(c.origin.y, 3.0);
    EXPECT_EQ(c.size.width, 10.0);
    EXPECT_EQ(c.size.height, 5.0);
}

TEST(Geometry, MacRectKeepsTheLow16BitsOfEachEdge)
{
    // Edges wrap rather than clamp: 70000 - 65536 = 4464, and 0x10007 keeps only 7.
    const Rect m = KytRectangle(0x12345, -1, 70000, 0x10000 + 7).ToMacRect();
    EXPECT_EQ(m.left, 0x2345);
    EXPECT_EQ(m.top, -1);
    EXPECT_EQ(m.right, SInt16(70000 - 65536));
    EXPECT_EQ(m.bottom, 7);
}

TEST(Geometry, OriginAndSizeSetterMayReadItsOwnCorner)
{
    KytRectangle r(4, 5, 6, 7);
    // The size is added to the corner, giving 4 + 10 = 14 and 5 + 20 = 25.
    r.Set(KytPoint(r.left, r.top), KytSize(10, 20));
    EXPECT_EQ(r, KytRectangle(4, 5, 14, 25));
    EXPECT_EQ(KytRectangle(KytPoint(1, 2), KytSize(3, 4)), KytRectangle(1, 2, 4, 6));
    KytSize s;
    EXPECT_EQ(s.Set(3, 4), KytSize(3, 4));
}

TEST(Geometry, ContainsIsStrictOnEveryEdge)
{
    // The left and top edges are outside as well, so of x from 10 to 13 only 11 and 12 are inside.
    const KytRectangle r(10, 20, 13, 23);
    struct Case { int x, y; bool inside; };
    for (const Case& c : {Case{10, 21, false}, Case{11, 20, false}, Case{11, 21, true}, Case{12, 22, true},
                          Case{13, 21, false}, Case{11, 23, false}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(r.Contains(KytPoint(c.x, c.y)), c.inside);
    }
}

TEST(Geometry, IntersectTable)
{
    struct Case {
        KytRectangle a, b;
        bool overlap;
        KytRectangle out;
    };
    const KytRectangle zero;
    // The result takes the larger left and top and the smaller right and bottom, and counts only
    // if it has area. The inverted case gives left 8 and right 2, hence no overlap.
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, zero},       // touching edges
        {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {3, 3, 3, 8}, false, zero},          // empty, though inside
        {{0, 0, 10, 10}, {20, 20, 30, 30}, false, zero},
        {{-5, -5, 5, 5}, {-10, 0, 0, 10}, true, {-5, 0, 0, 5}},
        {{0, 0, 10, 10}, {8, 8, 2, 2}, false, zero},          // inverted: checked, then computed as is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.b.left << "," << c.b.top << "," << c.b.right << "," << c.b.bottom);
        // Starts with non-zero values, so a miss must actively reset the output to the zero
        // rectangle. The output pointer may also be null.
        KytRectangle out(1, 2, 3, 4);
        EXPECT_EQ(c.a.Intersect(c.b, &out), c.overlap);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(c.a.Intersect(c.b, nullptr), c.overlap);
    }
}
