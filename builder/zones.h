// Zones: the bench's geometric objects (points, rectangles, segments, the
// handle on a segment's end) with their moves, damage, hit tests and
// key=value text forms. Every zone works on the low 16 bits of a coordinate
// taken as a signed number: corners are kept in that range, and points given
// from outside are viewed through Int16 before they are compared.
// UI thread only.
#pragma once
#include "toolkit/kyt_point.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class BenchPainter;
class DamageList;
class SectionReader;

// The low 16 bits of v as a signed number.
constexpr int16_t Int16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned>(v))); }
// Both coordinates viewed as signed 16-bit numbers.
constexpr KytPoint Int16(const KytPoint& p) { return KytPoint(Int16(p.x), Int16(p.y)); }

// The zone interface: moved by an offset, reporting its area, hit, contained,
// and written and read as key=value lines.
class BZone {
public:
    virtual ~BZone() = default;
    // Moves the zone; with a damage list, its area before and after is appended.
    virtual void Move(const KytPoint& offset, DamageList* damage) = 0;
    // Appends the rectangles the zone covers.
    virtual void AddDamage(DamageList&) const {}
    virtual bool HitTest(const KytPoint& p, int16_t tolerance) const = 0;
    // True when the zone lies wholly inside other.
    virtual bool IsInside(const BZone& other) const = 0;
    // The zone's key=value lines, each followed by a flush.
    virtual std::ostream& WriteFields(std::ostream& out) const = 0;
    // Reads the zone's keys; true when every key was present. A missing key
    // leaves its field as it was.
    virtual bool Read(const SectionReader& section) = 0;
    // The header line of the kind, then the fields.
    virtual std::ostream& Write(std::ostream& out) const = 0;
};

// Marks the classes the bench draws.
struct Geom {};

class GZonePoint : public BZone {
public:
    explicit GZonePoint(const KytPoint& p = KytPoint()) : point(Int16(p)) {}

    void Move(const KytPoint& offset, DamageList* damage) override;
    // Within the tolerance as a distance.
    bool HitTest(const KytPoint& p, int16_t tolerance) const override;
    bool IsInside(const BZone& other) const override { return other.HitTest(point, 0); }
    std::ostream& WriteFields(std::ostream& out) const override;
    bool Read(const SectionReader& section) override;
    std::ostream& Write(std::ostream& out) const override;

    KytPoint point;
};

class GZoneRect : public BZone {
public:
    GZoneRect() = default;
    // Normalized: corner1 top-left, corner2 bottom-right.
    GZoneRect(const KytPoint& a, const KytPoint& b);
    GZoneRect(const GZoneRect& other);
    GZoneRect& operator=(const GZoneRect& other);

    void Move(const KytPoint& offset, DamageList* damage) override;
    // A copy of itself, unless both corners are equal.
    void AddDamage(DamageList& damage) const override;
    // Inside the rectangle grown by the tolerance, edges included.
    bool HitTest(const KytPoint& p, int16_t tolerance) const override;
    bool IsInside(const BZone& other) const override;
    std::ostream& WriteFields(std::ostream& out) const override;
    // "corner1" and "corner2" straight into the corners (not normalized).
    bool Read(const SectionReader& section) override;
    std::ostream& Write(std::ostream& out) const override;

    void Normalize();
    void Clear();
    // Overlap with some area: rectangles that only touch do not intersect.
    bool Intersects(const GZoneRect& other) const;
    // False, unchanged, when disjoint (touching overlaps); else pulls each
    // side in to other's where it lies outside.
    bool ClipTo(const GZoneRect& other);

    friend bool operator==(const GZoneRect& a, const GZoneRect& b)
    {
        return a.corner1 == b.corner1 && a.corner2 == b.corner2;
    }

    KytPoint corner1;
    KytPoint corner2;
};

// An ordered list of rectangles to redraw; zones only append.
class DamageList {
public:
    void Append(const GZoneRect& rect) { rects.push_back(rect); }
    size_t size() const { return rects.size(); }
    bool empty() const { return rects.empty(); }
    const GZoneRect& operator[](size_t i) const { return rects[i]; }
    std::vector<GZoneRect>::const_iterator begin() const { return rects.begin(); }
    std::vector<GZoneRect>::const_iterator end() const { return rects.end(); }

private:
    std::vector<GZoneRect> rects;
};

class GZoneSegment : public GZoneRect {
public:
    // Orientations, computed once at construction.
    enum { kVertical = 0, kHorizontal = 1, kOblique = 2 };

    GZoneSegment() = default;
    // The normalized rectangle, width 0; oblique, then vertical when the x are
    // equal, then horizontal when the y are (a zero-length segment is horizontal).
    GZoneSegment(const KytPoint& a, const KytPoint& b);

    // A normalized copy grown by the width, unless both corners are equal.
    void AddDamage(DamageList& damage) const override;
    std::ostream& Write(std::ostream& out) const override;

    // (corner1 - (w, w), corner2 + (w, w)).
    GZoneRect DamageRect() const;
    // As ClipTo, against clip grown by the width on every side.
    bool ClipWithMargin(const GZoneRect& clip);

    int16_t width = 0;
    int orientation = kHorizontal;

    // The handle on one end of a segment; the segment must outlive it.
    class PPoint : public BZone {
    public:
        // end 0 takes corner1, any other value corner2.
        PPoint(GZoneSegment& segment, int end);

        // On an axis-parallel segment the swept strip is damaged first; the
        // whole offset moves the end (not only its part along the axis).
        void Move(const KytPoint& offset, DamageList* damage) override;
        bool HitTest(const KytPoint& p, int16_t tolerance) const override;
        bool IsInside(const BZone& other) const override { return other.HitTest(*point, 0); }
        std::ostream& WriteFields(std::ostream& out) const override;
        // "point" is parsed and dropped: the handle does not change.
        bool Read(const SectionReader& section) override;
        std::ostream& Write(std::ostream& out) const override;

        const KytPoint& Point() const { return *point; }

    private:
        GZoneSegment* segment;  // not owned
        int end;
        KytPoint* point;        // the chosen corner of segment
    };
};

// A drawable segment.
class GSegment : public GZoneSegment, public Geom {
public:
    using GZoneSegment::GZoneSegment;
    GSegment(const GZoneSegment& segment) : GZoneSegment(segment) {}

    // A straight line from corner1 to corner2 with the painter's current pen.
    void Draw(BenchPainter& painter) const;
    // A normalized copy clipped to the update rectangle grown by the width, then
    // drawn; nothing when it misses. No update rectangle: drawn whole.
    void DrawClipped(BenchPainter& painter, const GZoneRect* update) const;
};

// Parses "(%d,%d)" (after trimming blanks) into p: false, p unchanged, when
// the text ends before the first number; otherwise x when it was scanned, y
// when both were, and true.
bool ReadPoint(KytPoint& p, const std::string& text);
// "(x, y)" of the 16-bit values.
std::ostream& WritePoint(std::ostream& out, const KytPoint& p);
