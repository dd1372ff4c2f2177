// Wire paths: the orthogonal chain of segments every wire runs along, the
// cursors that address one segment or one vertex of it, the editing
// operations that keep it orthogonal, and the wire pick. Segment i runs from
// vertex i to vertex i + 1; even segments are horizontal (their delta adds to
// x), odd ones vertical. The end is stored beside the deltas and every edit
// moves it with the last vertex. On a path without deltas every cursor,
// split, removal and vertex operation does nothing. UI thread only.
#pragma once
#include "builder/zones.h"

#include <iterator>
#include <list>
#include <memory>

class BenchPainter;

class GZoneLine : public BZone {
public:
    using Deltas = std::list<int16_t>;
    class PSegment;
    class const_PSegment;
    class PPoint;

    // origin = end = p, no delta.
    explicit GZoneLine(const KytPoint& p = KytPoint());

    int SegmentCount() const { return int(path.size()); }
    int VertexCount() const { return SegmentCount() + 1; }
    // The origin plus the deltas: where the end belongs.
    KytPoint LastVertex() const;

    // Origin and end move; the deltas are relative and stay.
    void Move(const KytPoint& offset, DamageList* damage) override;
    // Each segment grown by 2, zero-length ones left out.
    void AddDamage(DamageList& damage) const override;
    // Any segment within the tolerance; never an empty path.
    bool HitTest(const KytPoint& p, int16_t tolerance) const override;
    // Every vertex inside other, which must be a rectangle zone.
    bool IsInside(const BZone& other) const override;
    // "origin=", "end=" and, when there are deltas, "path=" joined by ",".
    std::ostream& WriteFields(std::ostream& out) const override;
    // "origin", "path" (appended to the deltas held) and "end" (else the
    // origin or the last vertex); true when all three were present.
    bool Read(const SectionReader& section) override;
    std::ostream& Write(std::ostream& out) const override;

    // Follows moved pins: an odd path of three or more keeps its inner
    // vertices; one segment becomes three (h, dy, dx - h); an even path is left as it is.
    void SetEnds(const KytPoint& newOrigin, const KytPoint& newEnd);
    // Appends the segment toward p that the parity asks for (horizontal after
    // an even count) and moves the end along it.
    void ExtendTo(const KytPoint& p);
    // Inserts length and a zero jog in front of the delta at position, which
    // loses length.
    void InsertSplit(Deltas::iterator position, int16_t length);
    // Splits the cursor's segment at p's place along it; the cursor is spent.
    // The vertex after the jog, or before it.
    PPoint SplitAfter(const PSegment& segment, const KytPoint& p);
    PPoint SplitBefore(const PSegment& segment, const KytPoint& p);
    // Folds an interior segment away, joining its neighbours' neighbours;
    // nothing for the first or last. A cursor on the segment before it.
    PSegment RemoveSegment(const PSegment& segment, DamageList* damage);

    KytPoint origin;
    KytPoint end;
    Deltas path;

private:
    int SplitLength(const PSegment& segment, const KytPoint& p) const;
};

class GLine : public GZoneLine, public Geom {
public:
    using GZoneLine::GZoneLine;
    class PSegment;

    // Every segment, clipped to the update rectangle grown by 2 when one is
    // given, with the painter's current pen.
    void Draw(BenchPainter& painter, const GZoneRect* update) const;
};

// The common part of the two segment cursors: corner1 is the start vertex and
// corner2 the end vertex (not normalized); width 2; orientation horizontal.
template <class Line, class Iterator>
class SegmentCursor : public GZoneSegment {
public:
    // Segment i (clamped to the path); an empty path gives a zero-length cursor at the origin.
    SegmentCursor(Line& line, int i);
    // The last segment, built backwards from the stored end.
    explicit SegmentCursor(Line& line);
    SegmentCursor(const SegmentCursor& other) : GZoneSegment() { *this = other; }
    SegmentCursor& operator=(const SegmentCursor& other);

    // False, unchanged, on the last (first) segment.
    bool Next();
    bool Prev();
    // The rectangle test on the normalized corners.
    bool HitTest(const KytPoint& p, int16_t tolerance) const override;

    bool IsLast() const { return line->path.empty() || std::next(position) == line->path.end(); }
    bool IsEmpty() const { return line->path.empty(); }
    Line* GetLine() const { return line; }
    Iterator Position() const { return position; }
    int Index() const { return index; }
    bool Horizontal() const { return horizontal; }

protected:
    Line* line;
    Iterator position;
    int index = 0;
    bool horizontal = true;

private:
    // corner2 from corner1 along the segment's axis.
    void SetEndFromStart();
    void SetStartFromEnd();
};

class GZoneLine::PSegment : public SegmentCursor<GZoneLine, GZoneLine::Deltas::iterator> {
public:
    using SegmentCursor::SegmentCursor;
    // Sideways only: the neighbours stretch; the first segment drags the
    // origin, the last the end; a single segment only moves the cursor.
    void Move(const KytPoint& offset, DamageList* damage) override;
};

class GZoneLine::const_PSegment : public SegmentCursor<const GZoneLine, GZoneLine::Deltas::const_iterator> {
public:
    using SegmentCursor::SegmentCursor;
    void Move(const KytPoint&, DamageList*) override {}
};

class GLine::PSegment : public GZoneLine::PSegment, public Geom {
public:
    using GZoneLine::PSegment::PSegment;
};

// A vertex of a path, between the segments first and second.
class GZoneLine::PPoint : public BZone {
public:
    // Vertex a, 0 ≤ a ≤ n (clamped).
    PPoint(GZoneLine& line, int a);

    KytPoint Position() const;
    // The vertex drag, restricted where a pin holds the path; interior drags
    // leave first on the later segment and second on the earlier one.
    void Move(const KytPoint& offset, DamageList* damage) override;
    bool HitTest(const KytPoint& p, int16_t tolerance) const override;
    bool IsInside(const BZone& other) const override { return other.HitTest(Position(), 0); }
    std::ostream& WriteFields(std::ostream& out) const override;
    bool Read(const SectionReader& section) override;
    std::ostream& Write(std::ostream& out) const override;

    // The vertex's number, whichever way first and second face.
    int Vertex() const;

    GZoneLine* line;
    PSegment first;
    PSegment second;
    bool atEnd = false;
};

// The wire pick: the first segment of a path that lies within the tolerance of a point.
class LineHit {
public:
    LineHit(const KytPoint* point, int16_t tolerance) : point(point), tolerance(tolerance) {}

    // A path of fewer than two segments is never hit.
    bool Find(GZoneLine& line);
    GZoneLine::PSegment* Segment() const { return segment.get(); }

private:
    const KytPoint* point;  // not owned
    int16_t tolerance;
    std::unique_ptr<GZoneLine::PSegment> segment;
};
