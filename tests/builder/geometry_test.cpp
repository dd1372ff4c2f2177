// The builder's geometry: zones, rectangles, wire paths and their text forms.
// Every expectation is worked out by hand from the rules (vertex i + 1 =
// vertex i + d_i, even segments horizontal; damage = the normalized rectangle
// grown by the width).
#include "builder/bench_painter.h"
#include "builder/rect_tool.h"
#include "builder/section_reader.h"
#include "builder/wire_path.h"
#include "builder/zones.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

using Deltas = std::vector<int>;
using P = KytPoint;

// Checks the builder's shapes with small numbers: rectangles, points, segments and right-angled
// wires, each with its hit test, its damage and its text form. A wire is an origin, a list of
// deltas and a stored end; segment and vertex cursors edit the deltas, and most edits keep the far
// end in place by taking from one delta what they give to another. Changed areas are collected in
// a damage list whose order the tests compare as well. Coordinates are 16 bits wide and wrap.
GZoneRect R(int l, int t, int r, int b) { return GZoneRect(P(l, t), P(r, b)); }

// Copied into a plain vector so that a whole list is compared at once, order included.
std::vector<GZoneRect> Rects(const DamageList& list) { return std::vector<GZoneRect>(list.begin(), list.end()); }

Deltas PathOf(const GZoneLine& line) { return Deltas(line.path.begin(), line.path.end()); }

// Filling the path directly skips ExtendTo, so the end is set from the last vertex; SetEnds and
// the moves are checked against it.
GLine Line(P origin, const Deltas& deltas)
{
    GLine line(origin);
    for (int d : deltas)
        line.path.push_back(int16_t(d));
    line.end = line.LastVertex();
    return line;
}

// Reads the first section of text.
template <class Zone>
bool ReadFrom(Zone& zone, const std::string& text)
{
    // The reader has to stand on a section before a zone can read its fields. False means either
    // that the text has no section or that the zone missed a field.
    std::istringstream in(text);
    SectionReader reader(in);
    if (!reader.NextSection())
        return false;
    return zone.Read(reader);
}

}  // namespace

// The test library finds its printers by argument type, so these stand in the global namespace
// with the types and not in the unnamed one above.
void PrintTo(const GZoneRect& r, std::ostream* os)
{
    *os << "(" << r.corner1.x << ", " << r.corner1.y << ")-(" << r.corner2.x << ", " << r.corner2.y << ")";
}
void PrintTo(const KytPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

TEST(Zones, RectanglesNormalizeHitClipAndDamage)
{
    EXPECT_EQ(R(50, 60, 10, 20), R(10, 20, 50, 60));
    // Each axis is sorted by itself: x swaps to 10 and 50 while y is already in order.
    EXPECT_EQ(R(50, 20, 10, 60).corner1, P(10, 20));
    EXPECT_EQ(R(50, 20, 10, 60).corner2, P(50, 60));

    // With a tolerance of 5 the hit area is x 5 to 55 and y 15 to 65, edges included. That is why
    // x = 4 and y = 66 miss by one.
    const GZoneRect box = R(10, 20, 50, 60);
    for (const auto& [p, hit] : std::vector<std::pair<P, bool>>{
             {P(5, 15), true}, {P(55, 65), true}, {P(4, 30), false}, {P(30, 66), false}, {P(30, 40), true}})
        EXPECT_EQ(box.HitTest(p, 5), hit) << p.x << "," << p.y;

    GZoneRect left = R(0, 0, 10, 10);
    const GZoneRect right = R(10, 0, 20, 10);
    // A shared edge is no intersection, but clipping accepts it and leaves a rectangle of zero
    // width. A clip that fails, with a gap of one, leaves the rectangle as it was.
    EXPECT_FALSE(left.Intersects(right));
    EXPECT_TRUE(left.Intersects(R(9, 9, 20, 20)));
    EXPECT_TRUE(left.ClipTo(right));
    EXPECT_EQ(left, R(10, 0, 10, 10));
    GZoneRect far = R(0, 0, 10, 10);
    EXPECT_FALSE(far.ClipTo(R(11, 0, 20, 10)));
    EXPECT_EQ(far, R(0, 0, 10, 10));

    DamageList damage;
    // A shape without extent adds nothing, so the list stays empty.
    R(5, 5, 5, 5).AddDamage(damage);
    GZoneSegment(P(7, 7), P(7, 7)).AddDamage(damage);
    EXPECT_TRUE(damage.empty());
    GZoneSegment wire(P(10, 20), P(40, 20));
    // The width grows the damage on all sides: (10 - 2, 20 - 2) to (40 + 2, 20 + 2). The box is
    // added as it stands.
    wire.width = 2;
    wire.AddDamage(damage);
    box.AddDamage(damage);
    EXPECT_EQ(Rects(damage), (std::vector<GZoneRect>{R(8, 18, 42, 22), box}));

    GZoneRect cleared = box;
    cleared.Clear();
    EXPECT_EQ(cleared, R(0, 0, 0, 0));
    EXPECT_TRUE(R(12, 22, 40, 50).IsInside(box));
    EXPECT_FALSE(R(12, 22, 40, 61).IsInside(box));
}

TEST(Zones, PointsSegmentsAndHandles)
{
    const GZonePoint point(P(0, 0));
    // The distance is the straight one: (2, 2) is about 2.8 away and hits, while (3, 1) is about
    // 3.2 away and misses.
    EXPECT_TRUE(point.HitTest(P(3, 0), 3));
    EXPECT_TRUE(point.HitTest(P(2, 2), 3));
    EXPECT_FALSE(point.HitTest(P(3, 1), 3));

    // A segment of no length counts as horizontal.
    EXPECT_EQ(GZoneSegment(P(4, 4), P(4, 4)).orientation, GZoneSegment::kHorizontal);
    EXPECT_EQ(GZoneSegment(P(5, 9), P(5, 0)).orientation, GZoneSegment::kVertical);
    EXPECT_EQ(GZoneSegment(P(0, 0), P(3, 4)).orientation, GZoneSegment::kOblique);
    EXPECT_EQ(GZoneSegment(P(0, 0), P(3, 4)).width, 0);

    GZoneSegment margin(P(0, 0), P(100, 0));
    margin.width = 2;
    // Grown by 2 the rectangle is (8, -1)-(22, 7), which contains y = 0 and cuts x to 8 and 22.
    EXPECT_TRUE(margin.ClipWithMargin(R(10, 1, 20, 5)));  // the margin reaches y = 0
    EXPECT_EQ(margin, R(8, 0, 22, 0));
    GZoneSegment away(P(0, 10), P(100, 10));
    away.width = 2;
    // Grown by 2 the rectangle ends at y = 9, one short of the segment at 10.
    EXPECT_FALSE(away.ClipWithMargin(R(10, 1, 20, 7)));

    // A horizontal segment's end handle sweeps a strip and takes the whole offset.
    GZoneSegment segment(P(10, 20), P(40, 20));
    segment.width = 2;
    DamageList damage;
    GZoneSegment::PPoint handle(segment, 1);
    // The strip spans the old corner (40, 20) and the new one (45, 23), grown by 2.
    handle.Move(P(5, 3), &damage);
    EXPECT_EQ(segment.corner2, P(45, 23));
    EXPECT_EQ(segment.orientation, GZoneSegment::kHorizontal);  // not recomputed
    EXPECT_EQ(Rects(damage), (std::vector<GZoneRect>{R(38, 18, 47, 25)}));
    // An oblique segment's handle moves without damage.
    GZoneSegment oblique(P(0, 0), P(3, 4));
    GZoneSegment::PPoint start(oblique, 0);
    DamageList none;
    start.Move(P(1, 1), &none);
    EXPECT_EQ(oblique.corner1, P(1, 1));
    EXPECT_TRUE(none.empty());
    // The handle is found at the corner's new place, (1, 1), not where it was made.
    EXPECT_TRUE(start.HitTest(P(1, 2), 1));
}

TEST(Zones, ReadPointTable)
{
    // The result does not say that a point was read. It is false when the text ends before a first
    // number could be tried, and true for "3,4" and "(a,4)", which set nothing. A coordinate that
    // is not reached keeps its old value, which the starting -1 makes visible.
    const struct {
        const char* text;
        bool result;
        P point;  // from (-1, -1)
    } cases[] = {
        {"  (3,4)  ", true, P(3, 4)},
        {"(12, 34)junk", true, P(12, 34)},
        {"(-5,+7)", true, P(-5, 7)},
        {"(3", true, P(3, -1)},
        {"(3,", true, P(3, -1)},
        {"(3 ,4)", true, P(3, -1)},  // a blank before the comma stops the scan
        {"3,4", true, P(-1, -1)},    // no "(": nothing set
        {"(a,4)", true, P(-1, -1)},
        {"", false, P(-1, -1)},
        {"   ", false, P(-1, -1)},
        {"(", false, P(-1, -1)},
        {"(  ", false, P(-1, -1)},
        {"\t(1,2)", true, P(-1, -1)},  // a tab is not trimmed
    };
    for (const auto& c : cases) {
        P p(-1, -1);
        EXPECT_EQ(ReadPoint(p, c.text), c.result) << "'" << c.text << "'";
        EXPECT_EQ(p, c.point) << "'" << c.text << "'";
    }
}

TEST(Zones, EveryKindWritesAndReadsBack)
{
    std::ostringstream out;
    GZonePoint(P(-5, 7)).Write(out);
    EXPECT_EQ(out.str(), "[ZonePoint]\npoint=(-5, 7)\n");

    GZonePoint point;
    ASSERT_TRUE(ReadFrom(point, out.str()));
    EXPECT_EQ(point.point, P(-5, 7));

    std::ostringstream rect;
    R(1, 2, 30, 40).Write(rect);
    EXPECT_EQ(rect.str(), "[ZoneRect]\ncorner1=(1, 2)\ncorner2=(30, 40)\n");
    GZoneRect back;
    EXPECT_TRUE(ReadFrom(back, rect.str()));
    EXPECT_EQ(back, R(1, 2, 30, 40));
    GZoneRect half = R(9, 9, 9, 9);
    // False reports the missing corner1, but corner2 has already been stored: a failed read can
    // leave a zone partly changed.
    EXPECT_FALSE(ReadFrom(half, "[ZoneRect]\ncorner2=(50, 60)\n"));
    EXPECT_EQ(half.corner1, P(9, 9));
    EXPECT_EQ(half.corner2, P(50, 60));
    // Corners are read as they stand, not normalized.
    GZoneRect raw;
    ReadFrom(raw, "[ZoneRect]\ncorner1=(50, 60)\ncorner2=(1, 2)\n");
    EXPECT_EQ(raw.corner1, P(50, 60));

    std::ostringstream segment;
    // The constructor has sorted the corners, so the smaller x is written first.
    GZoneSegment(P(40, 5), P(10, 5)).Write(segment);
    EXPECT_EQ(segment.str(), "[ZoneSegment]\ncorner1=(10, 5)\ncorner2=(40, 5)\n");

    GZoneSegment s(P(0, 0), P(8, 0));
    std::ostringstream handle;
    // A handle is written as a plain point, at the segment corner it holds.
    GZoneSegment::PPoint(s, 1).Write(handle);
    EXPECT_EQ(handle.str(), "[ZonePoint]\npoint=(8, 0)\n");
    GZoneSegment::PPoint fixed(s, 0);
    EXPECT_TRUE(ReadFrom(fixed, "[ZonePoint]\npoint=(3, 3)\n"));
    EXPECT_EQ(s.corner1, P(0, 0));  // a handle is not changed by reading

    GLine line = Line(P(100, 40), {30, 50, 50});
    std::ostringstream path;
    line.Write(path);
    EXPECT_EQ(path.str(), "[ZoneLine]\norigin=(100, 40)\nend=(180, 90)\npath=30,50,50\n");
    GLine copy;
    EXPECT_TRUE(ReadFrom(copy, path.str()));
    EXPECT_EQ(copy.origin, P(100, 40));
    EXPECT_EQ(copy.end, P(180, 90));
    EXPECT_EQ(PathOf(copy), (Deltas{30, 50, 50}));

    std::ostringstream bare;
    // An empty path writes no "path" line, and its end is its origin.
    GLine(P(7, 8)).Write(bare);
    EXPECT_EQ(bare.str(), "[ZoneLine]\norigin=(7, 8)\nend=(7, 8)\n");
    GLine noEnd(P(1, 1));
    EXPECT_FALSE(ReadFrom(noEnd, "[ZoneLine]\norigin=(7, 8)\n"));
    EXPECT_EQ(noEnd.end, P(7, 8));  // no "end": the origin of an empty path

    // "path" appends to the deltas held; tokens are split at blanks, commas and tabs.
    std::istringstream twice("[Connection]\norigin=(0, 0)\npath=1, 2,3\t-4x\n");
    SectionReader reader(twice);
    ASSERT_TRUE(reader.NextSection());
    GLine appended;
    // Both reads work on the same section, as the reader is not moved on between them, so the four
    // deltas are appended twice. Four is even, so the second batch starts horizontal again and the
    // end is (8, -4).
    EXPECT_FALSE(appended.Read(reader));  // no "end"
    EXPECT_FALSE(appended.Read(reader));
    EXPECT_EQ(PathOf(appended), (Deltas{1, 2, 3, -4, 1, 2, 3, -4}));
    EXPECT_EQ(appended.end, P(1 + 3 + 1 + 3, 2 - 4 + 2 - 4));  // the last vertex
}

TEST(Zones, SixteenBitView)
{
    // 32767 + 1 is -32768 everywhere: comparison, hit test, text and delta.
    const GZoneRect wrapped(P(32767, 0), P(32768, 10));
    // 32768 wraps to -32768 and then sorts as the smaller corner.
    EXPECT_EQ(wrapped.corner1, P(-32768, 0));
    EXPECT_EQ(wrapped.corner2, P(32767, 10));
    EXPECT_TRUE(GZonePoint(P(-32768, 0)).HitTest(P(32768, 0), 0));
    EXPECT_FALSE(GZonePoint(P(32767, 0)).HitTest(P(32768, 0), 0));
    // 32770 wraps to -32766, which lies between -32768 and -32760.
    EXPECT_TRUE(R(-32768, 0, -32760, 5).HitTest(P(32770, 2), 0));
    std::ostringstream text;
    GZonePoint(P(32768, -32769)).WriteFields(text);
    EXPECT_EQ(text.str(), "point=(-32768, 32767)\n");
    GLine line(P(32767, 0));
    // The target wraps to -32758. The difference wraps too, so the delta is still 11.
    line.ExtendTo(P(32778, 0));
    EXPECT_EQ(PathOf(line), (Deltas{11}));
    EXPECT_EQ(line.end, P(-32758, 0));
    GLine read;
    // Deltas read from text wrap in the same way: 65537 - 65536 = 1.
    ReadFrom(read, "[ZoneLine]\norigin=(0, 0)\npath=32768,65537\nend=(0, 0)\n");
    EXPECT_EQ(PathOf(read), (Deltas{-32768, 1}));
}

TEST(WirePaths, NumericExamples)
{
    // SetEnds.
    GLine three = Line(P(100, 40), {30, 50, 50});
    // The origin goes 10 left, so the first delta grows from 30 to 40 and the end stays: 90 + 40 +
    // 50 = 180.
    three.SetEnds(P(90, 40), P(180, 90));
    EXPECT_EQ(PathOf(three), (Deltas{40, 50, 50}));
    EXPECT_EQ(three.end, P(180, 90));
    GLine one = Line(P(0, 0), {40});
    // One horizontal segment cannot reach another y, so it becomes three: half of 41 rounded down,
    // the 20 down, and the remaining 21.
    one.SetEnds(P(0, 0), P(41, 20));
    EXPECT_EQ(PathOf(one), (Deltas{20, 20, 21}));
    EXPECT_EQ(one.end, P(41, 20));
    GLine two = Line(P(0, 0), {40, 10});
    // With an even number of deltas SetEnds changes nothing, not even the ends.
    two.SetEnds(P(5, 5), P(99, 99));
    EXPECT_EQ(PathOf(two), (Deltas{40, 10}));
    EXPECT_EQ(two.origin, P(0, 0));
    EXPECT_EQ(two.end, P(40, 10));

    // Segment moves: sideways only.
    GLine middle = Line(P(100, 40), {30, 50, 50});
    // A vertical segment moves in x only. The delta before it gains 10 and the one after it loses
    // 10, which holds both ends.
    GZoneLine::PSegment(middle, 1).Move(P(10, 7), nullptr);
    EXPECT_EQ(PathOf(middle), (Deltas{40, 50, 40}));
    EXPECT_EQ(middle.origin, P(100, 40));
    EXPECT_EQ(middle.end, P(180, 90));
    GLine first = Line(P(100, 40), {30, 50, 50});
    // The first segment takes the origin down with it, and the next delta gives up the 5 so that
    // the end stays.
    GZoneLine::PSegment(first, 0).Move(P(0, 5), nullptr);
    EXPECT_EQ(first.origin, P(100, 45));
    EXPECT_EQ(PathOf(first), (Deltas{30, 45, 50}));
    GLine single = Line(P(0, 0), {40});
    GZoneLine::PSegment cursor(single, 0);
    cursor.Move(P(0, 9), nullptr);
    EXPECT_EQ(PathOf(single), (Deltas{40}));
    EXPECT_EQ(single.origin, P(0, 0));
    EXPECT_EQ(cursor.corner1, P(0, 9));  // only the cursor shifts

    // Vertex drags.
    GLine end = Line(P(100, 40), {30, 50, 50});
    // The free end moves in both axes: the last delta takes the x part, 50 + 5, and the one before
    // it the y part, 50 - 10.
    GZoneLine::PPoint(end, 3).Move(P(5, -10), nullptr);
    EXPECT_EQ(PathOf(end), (Deltas{30, 40, 55}));
    EXPECT_EQ(end.end, P(185, 80));
    GLine vertex1 = Line(P(100, 40), {30, 50, 50});
    // Only the x part counts at vertex 1, since its y is that of the first segment and the origin.
    GZoneLine::PPoint(vertex1, 1).Move(P(4, 9), nullptr);
    EXPECT_EQ(PathOf(vertex1), (Deltas{34, 50, 46}));
    GLine start = Line(P(100, 40), {30, 50, 50});
    // The end holds: 103 + 27 + 50 = 180 and 44 + 46 = 90.
    GZoneLine::PPoint(start, 0).Move(P(3, 4), nullptr);
    EXPECT_EQ(start.origin, P(103, 44));
    EXPECT_EQ(PathOf(start), (Deltas{27, 46, 50}));

    // ExtendTo.
    GLine drawn(P(10, 10));
    // The number of deltas held decides the direction. The first is horizontal and takes only x,
    // so y = 30 is dropped; the second is vertical and takes only y.
    drawn.ExtendTo(P(50, 30));
    EXPECT_EQ(PathOf(drawn), (Deltas{40}));
    EXPECT_EQ(drawn.end, P(50, 10));
    drawn.ExtendTo(P(50, 60));
    EXPECT_EQ(PathOf(drawn), (Deltas{40, 50}));
    EXPECT_EQ(drawn.end, P(50, 60));

    // Split and remove.
    GLine split = Line(P(100, 40), {30, 50, 50});
    // The 30 is cut into 10 and 20 with a zero vertical delta between them, which keeps horizontal
    // and vertical alternating. The answer is the vertex after that zero segment.
    const GZoneLine::PPoint at = split.SplitAfter(GZoneLine::PSegment(split, 0), P(110, 0));
    EXPECT_EQ(PathOf(split), (Deltas{10, 0, 20, 50, 50}));
    EXPECT_EQ(at.Vertex(), 2);
    EXPECT_EQ(at.Position(), P(110, 40));
    GLine removed = Line(P(0, 0), {10, 20, 30, 40, 50});
    // The neighbours merge by direction, 10 + 30 and 20 + 40, so the end stays at (90, 60).
    removed.RemoveSegment(GZoneLine::PSegment(removed, 1), nullptr);
    EXPECT_EQ(PathOf(removed), (Deltas{40, 60, 50}));
    EXPECT_EQ(removed.end, P(90, 60));
    // With three deltas left, neither of these calls changes the path.
    removed.RemoveSegment(GZoneLine::PSegment(removed, 0), nullptr);
    removed.RemoveSegment(GZoneLine::PSegment(removed), nullptr);
    EXPECT_EQ(PathOf(removed), (Deltas{40, 60, 50}));

    // The wire pick and zero-length segments.
    GLine straight = Line(P(0, 0), {40});
    const P onIt(20, 0);
    LineHit hit(&onIt, 5);
    // The wire pick finds nothing on a wire of one segment, although the plain hit test at the
    // same point succeeds.
    EXPECT_FALSE(hit.Find(straight));
    EXPECT_TRUE(straight.HitTest(P(20, 0), 5));
    GLine zeros = Line(P(30, 30), {0, 0, 0});
    DamageList none;
    zeros.AddDamage(none);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(zeros.HitTest(P(30, 30), 0));
    const P probe(151, 70);
    LineHit pick(&probe, 5);
    GLine bent = Line(P(100, 40), {50, 50, 50});
    // The point is one unit right of the vertical segment at x = 150, which runs from y = 40 to
    // 90.
    ASSERT_TRUE(pick.Find(bent));
    EXPECT_EQ(pick.Segment()->Index(), 1);

    // Points and rectangles of the bench.
    EXPECT_EQ(Halve(P(5, -5)), P(2, -2));
    EXPECT_EQ(Dot(P(2, 3), P(4, -5)), -7);
    // The length keeps its sign.
    EXPECT_EQ(AxisLength(P(0, -12)), -12);
    P q(1, 2);
    q += P(10, 20);
    q -= P(1, 1);
    // The steps give (11, 22), then (10, 21), then (-20, -42).
    q *= int16_t(-2);
    EXPECT_EQ(q, P(-20, -42));
    EXPECT_TRUE(q != P(-20, 42));
    const GRectWnd box(P(100, 50), P(32, 24));
    EXPECT_EQ(box.corner1, P(100, 50));
    EXPECT_EQ(box.corner2, P(132, 74));
    DamageList handles;
    BenchPainter::AddHandleRects(P(10, 20), P(58, 68), handles);
    EXPECT_EQ(Rects(handles), (std::vector<GZoneRect>{R(10, 20, 15, 25), R(53, 20, 58, 25), R(53, 63, 58, 68),
                                                      R(10, 63, 15, 68)}));
    DamageList boxHandles;
    box.AddHandleDamage(boxHandles);
    // The handles go clockwise from the top left, so index 2 is the bottom right: 132 - 5 = 127
    // and 74 - 5 = 69.
    EXPECT_EQ(boxHandles[2], R(127, 69, 132, 74));

    // A rectangle tool moves its help zone along; damage is the rectangle's only.
    GZoneRectTool tool(P(0, 0), P(10, 10));
    tool.Attach(nullptr, 7, R(-5, -5, 20, 20));
    DamageList moved;
    // The old and the new rectangle are both damaged, in that order. The help zone shifts by the
    // same offset.
    tool.Move(P(3, -4), &moved);
    EXPECT_EQ(tool, R(3, -4, 13, 6));
    EXPECT_EQ(tool.GetHelpZone(), R(-2, -9, 23, 16));
    EXPECT_EQ(Rects(moved), (std::vector<GZoneRect>{R(0, 0, 10, 10), R(3, -4, 13, 6)}));
    EXPECT_EQ(tool.GetTag(), 7);
}

TEST(WirePaths, EmptyPathOperationsDoNothing)
{
    GLine empty(P(5, 5));
    DamageList damage;
    // An index beyond an empty path is allowed; the cursor then sits on the origin.
    GZoneLine::PSegment s(empty, 3);
    EXPECT_EQ(s.corner1, P(5, 5));
    EXPECT_FALSE(s.Next());
    EXPECT_FALSE(s.Prev());
    s.Move(P(4, 4), &damage);
    GZoneLine::PPoint v(empty, 2);
    EXPECT_EQ(v.Position(), P(5, 5));
    v.Move(P(3, 3), &damage);
    empty.SplitAfter(s, P(9, 9));
    empty.SplitBefore(s, P(9, 9));
    empty.RemoveSegment(s, &damage);
    LineHit hit(&v.first.corner1, 100);
    EXPECT_FALSE(hit.Find(empty));
    // The point is the origin itself, but an empty path has no segment to hit.
    EXPECT_FALSE(empty.HitTest(P(5, 5), 10));
    EXPECT_TRUE(empty.path.empty());
    EXPECT_EQ(empty.end, P(5, 5));
    EXPECT_TRUE(damage.empty());
    empty.SetEnds(P(1, 1), P(2, 2));  // an even (empty) path keeps even its ends
    EXPECT_EQ(empty.origin, P(5, 5));
}

TEST(WirePaths, DrawingStory)
{
    // From an output pin at (100, 40): three segments drawn.
    GLine line(P(100, 40));
    // Each click gives one coordinate: x = 150, then y = 90, then x = 200.
    line.ExtendTo(P(150, 70));
    line.ExtendTo(P(150, 90));
    line.ExtendTo(P(200, 90));
    EXPECT_EQ(PathOf(line), (Deltas{50, 50, 50}));
    EXPECT_EQ(line.end, P(200, 90));

    // The free end follows the mouse by (10, 5): the last two segments stretch.
    DamageList d1;
    // The four damaged areas are the vertical segment's growth from y = 90 to 95, the last
    // segment's old place, its new place, and its extension from x = 200 to 210, each grown by 2.
    GZoneLine::PPoint(line, 3).Move(P(10, 5), &d1);
    EXPECT_EQ(PathOf(line), (Deltas{50, 55, 60}));
    EXPECT_EQ(line.end, P(210, 95));
    EXPECT_EQ(Rects(d1), (std::vector<GZoneRect>{R(148, 88, 152, 97), R(148, 88, 202, 92), R(148, 93, 202, 97),
                                                 R(198, 93, 212, 97)}));

    // The middle segment moves 20 left (its y part is ignored).
    DamageList d2;
    // The damage is the stretch from x = 130 to 150 on both neighbours, at y = 40 and y = 95, then
    // the segment's old column and its new one.
    GZoneLine::PSegment(line, 1).Move(P(-20, 3), &d2);
    EXPECT_EQ(PathOf(line), (Deltas{30, 55, 80}));
    EXPECT_EQ(line.origin, P(100, 40));
    EXPECT_EQ(line.end, P(210, 95));
    EXPECT_EQ(Rects(d2), (std::vector<GZoneRect>{R(128, 38, 152, 42), R(128, 93, 152, 97), R(148, 38, 152, 97),
                                                 R(128, 38, 132, 97)}));

    // Split at y = 60, then the new jog's far vertex is dragged 20 right.
    GZoneLine::PPoint jog = line.SplitAfter(GZoneLine::PSegment(line, 1), P(130, 60));
    // The 55 is cut at y = 60 into 20 and 35. The zero between them is the jog, and vertex 3 is
    // its far end.
    EXPECT_EQ(PathOf(line), (Deltas{30, 20, 0, 35, 80}));
    EXPECT_EQ(jog.Vertex(), 3);
    EXPECT_EQ(jog.Position(), P(130, 60));
    DamageList d3;
    // The jog's zero delta becomes 20 and the last one gives up 20, so the end is still at x =
    // 210.
    jog.Move(P(20, 0), &d3);
    EXPECT_EQ(PathOf(line), (Deltas{30, 20, 20, 35, 60}));
    EXPECT_EQ(jog.Position(), P(150, 60));
    EXPECT_EQ(jog.first.Index(), 3);  // interior drags swap the two cursors
    EXPECT_EQ(jog.second.Index(), 2);
    EXPECT_EQ(Rects(d3), (std::vector<GZoneRect>{R(128, 58, 152, 62), R(128, 93, 152, 97), R(128, 58, 132, 97),
                                                 R(148, 58, 152, 97)}));

    // Simplified: the first interior segment removed until three remain.
    DamageList d4;
    // The vertical 20 goes: 30 + 20 = 50 across and 20 + 35 = 55 down. The cursor handed back is
    // the merged first segment, ending at (150, 40).
    GZoneLine::PSegment left = line.RemoveSegment(GZoneLine::PSegment(line, 1), &d4);
    EXPECT_EQ(PathOf(line), (Deltas{50, 55, 60}));
    EXPECT_EQ(line.origin, P(100, 40));
    EXPECT_EQ(line.end, P(210, 95));
    EXPECT_EQ(line.LastVertex(), line.end);
    EXPECT_EQ(left.Index(), 0);
    EXPECT_EQ(left.corner2, P(150, 40));
    EXPECT_EQ(Rects(d4), (std::vector<GZoneRect>{R(128, 38, 152, 42), R(128, 38, 132, 62)}));
}
