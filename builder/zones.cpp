// Zones: moves, damage, hit tests, clipping and text forms.
#include "builder/zones.h"

#include "builder/bench_painter.h"
#include "builder/section_reader.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// The cast matters because std::isspace is undefined for negative values, which a plain char holds
// for bytes above 127 where char is signed.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A decimal integer with an optional sign at text[pos], as "%d" scans it
// (the value taken modulo 2^32); false when there are no digits.
bool scan_int(const std::string& text, size_t& pos, int& out)
{
    // Scanning runs on a copy of pos, and both pos and out are written only once a digit has been
    // found. A failed scan, such as a lone "-" or "- 5", leaves the caller's values alone.
    size_t i = pos;
    while (i < text.size() && is_space(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const size_t digits = i;
    // Unsigned arithmetic wraps where int would overflow, so "4294967297" yields 1.
    uint32_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        value = value * 10u + uint32_t(text[i++] - '0');
    if (i == digits)
        return false;
    out = int(negative ? 0u - value : value);
    pos = i;
    return true;
}

// True when nothing but white space is left from pos: the scan met the end.
bool at_end(const std::string& text, size_t pos)
{
    while (pos < text.size() && is_space(text[pos]))
        ++pos;
    return pos == text.size();
}

// corner += offset, kept in 16 bits.
void shift(KytPoint& corner, const KytPoint& offset) { corner = Int16(corner + offset); }

}  // namespace

// ---------------------------------------------------------------- points

bool ReadPoint(KytPoint& p, const std::string& value)
{
    std::string text = value;
    Trim(text);
    if (text.empty())
        return false;
    // Text that opens with anything but a bracket still counts as read, though p keeps its old
    // value. Only blank text, or a bracket with nothing but blanks behind it, gives false.
    if (text[0] != '(')
        return true;
    size_t pos = 1;
    if (at_end(text, pos))
        return false;
    int x = 0, y = 0;
    if (!scan_int(text, pos, x))
        return true;
    p.x = x;
    // The comma must follow the first number directly: "(3 ,4)" sets x to 3 and leaves y, while
    // "(3, 4)" sets both because scan_int skips blanks before a number. The closing bracket is not
    // looked at.
    if (pos >= text.size() || text[pos] != ',')
        return true;
    ++pos;
    if (scan_int(text, pos, y))
        p.y = y;
    return true;
}

std::ostream& WritePoint(std::ostream& out, const KytPoint& p)
{
    return out << '(' << IntToText(Int16(p.x)) << ", " << IntToText(Int16(p.y)) << ')';
}

namespace {

std::ostream& write_point_line(std::ostream& out, const char* key, const KytPoint& p)
{
    out << key << '=';
    WritePoint(out, p) << '\n';
    return out << std::flush;
}

}  // namespace

void GZonePoint::Move(const KytPoint& offset, DamageList* damage)
{
    // GZonePoint inherits the empty AddDamage, so the list grows here only if a derived class
    // overrides it.
    if (damage)
        AddDamage(*damage);
    shift(point, offset);
    if (damage)
        AddDamage(*damage);
}

bool GZonePoint::HitTest(const KytPoint& p, int16_t tolerance) const
{
    const KytPoint at = Int16(p);
    // Coordinate differences reach 65535, whose square does not fit a 32-bit int, hence the 64-bit
    // arithmetic. With tolerance 5, a point 3 across and 4 down is still hit, as 25 <= 25.
    const int64_t dx = int64_t(at.x) - point.x, dy = int64_t(at.y) - point.y;
    return dx * dx + dy * dy <= int64_t(tolerance) * tolerance;
}

std::ostream& GZonePoint::WriteFields(std::ostream& out) const { return write_point_line(out, "point", point); }

bool GZonePoint::Read(const SectionReader& section)
{
    const std::string* value = section.Find("point");
    if (!value)
        return false;
    // Parsing goes into a fresh point, so a coordinate missing from the text takes its default
    // instead of the old value. A key that is present counts as read whatever its text holds.
    KytPoint p;
    ReadPoint(p, *value);
    point = Int16(p);
    return true;
}

std::ostream& GZonePoint::Write(std::ostream& out) const
{
    out << "[ZonePoint]\n" << std::flush;
    return WriteFields(out);
}

// ---------------------------------------------------------------- rectangles

GZoneRect::GZoneRect(const KytPoint& a, const KytPoint& b) : corner1(Int16(a)), corner2(Int16(b)) { Normalize(); }

// Every copy is put in order, even of a rectangle whose corners were read or moved out of order.
// The damage and drawing code for segments relies on this.
GZoneRect::GZoneRect(const GZoneRect& other) : BZone(other), corner1(other.corner1), corner2(other.corner2)
{
    Normalize();
}

GZoneRect& GZoneRect::operator=(const GZoneRect& other)
{
    corner1 = other.corner1;
    corner2 = other.corner2;
    Normalize();
    return *this;
}

void GZoneRect::Normalize()
{
    // Wrapping has to come before the comparisons because it can reverse the order: 40000 becomes
    // -25536. Each axis is then swapped by itself, so (10, 2) and (4, 8) become (4, 2) and (10,
    // 8).
    corner1 = Int16(corner1);
    corner2 = Int16(corner2);
    if (corner2.x < corner1.x)
        std::swap(corner1.x, corner2.x);
    if (corner2.y < corner1.y)
        std::swap(corner1.y, corner2.y);
}

void GZoneRect::Clear()
{
    corner1 = KytPoint();
    corner2 = KytPoint();
}

void GZoneRect::Move(const KytPoint& offset, DamageList* damage)
{
    // The call is virtual, so a segment moved through this method reports its area grown by the
    // width. The corners are shifted without being reordered, which keeps the direction of a
    // segment that runs backwards.
    if (damage)
        AddDamage(*damage);
    shift(corner1, offset);
    shift(corner2, offset);
    if (damage)
        AddDamage(*damage);
}

void GZoneRect::AddDamage(DamageList& damage) const
{
    if (corner1 != corner2)
        damage.Append(GZoneRect(corner1, corner2));
}

bool GZoneRect::HitTest(const KytPoint& p, int16_t tolerance) const
{
    // The corners must be in order. If corner1 lies right of or below corner2 the range is
    // inverted, and only a large enough tolerance lets a point match.
    const KytPoint at = Int16(p);
    const KytPoint a = Int16(corner1), b = Int16(corner2);
    return a.x - tolerance <= at.x && at.x <= b.x + tolerance && a.y - tolerance <= at.y && at.y <= b.y + tolerance;
}

bool GZoneRect::IsInside(const BZone& other) const
{
    // Two opposite corners are enough when other is a rectangle, since whatever lies between them
    // is then inside too.
    return other.HitTest(corner1, 0) && other.HitTest(corner2, 0);
}

bool GZoneRect::Intersects(const GZoneRect& other) const
{
    const KytPoint a1 = Int16(corner1), a2 = Int16(corner2), b1 = Int16(other.corner1), b2 = Int16(other.corner2);
    // Strict comparison excludes shared edges: for x ranges 0..10 and 10..20 the test is 10 < 10.
    // A rectangle without width or height therefore intersects nothing.
    return std::max(a1.x, b1.x) < std::min(a2.x, b2.x) && std::max(a1.y, b1.y) < std::min(a2.y, b2.y);
}

namespace {

// Clips rect to clip grown by margin; false, unchanged, when they are disjoint.
bool clip_rect(KytPoint& c1, KytPoint& c2, const GZoneRect& clip, int margin)
{
    // Expects ordered corners in both rectangles. An x range of 0..100 clipped to 20..50 with
    // margin 2 becomes 18..52; ranges that merely touch leave a zero-width result and still return
    // true.
    const KytPoint a1 = Int16(c1), a2 = Int16(c2);
    const int left = Int16(clip.corner1.x) - margin, top = Int16(clip.corner1.y) - margin;
    const int right = Int16(clip.corner2.x) + margin, bottom = Int16(clip.corner2.y) + margin;
    if (a1.x > right || a2.x < left || a1.y > bottom || a2.y < top)
        return false;
    // The clip bounds lie inside the rectangle's own 16-bit range here.
    c1 = KytPoint(std::max(a1.x, left), std::max(a1.y, top));
    c2 = KytPoint(std::min(a2.x, right), std::min(a2.y, bottom));
    return true;
}

}  // namespace

bool GZoneRect::ClipTo(const GZoneRect& other) { return clip_rect(corner1, corner2, other, 0); }

std::ostream& GZoneRect::WriteFields(std::ostream& out) const
{
    write_point_line(out, "corner1", corner1);
    return write_point_line(out, "corner2", corner2);
}

bool GZoneRect::Read(const SectionReader& section)
{
    const std::string* first = section.Find("corner1");
    const std::string* second = section.Find("corner2");
    // The keys are handled independently, so a corner that is present is stored even when the
    // other is absent and the result is false.
    if (first) {
        ReadPoint(corner1, *first);
        corner1 = Int16(corner1);
    }
    if (second) {
        ReadPoint(corner2, *second);
        corner2 = Int16(corner2);
    }
    return first && second;
}

std::ostream& GZoneRect::Write(std::ostream& out) const
{
    out << "[ZoneRect]\n" << std::flush;
    return WriteFields(out);
}

// ---------------------------------------------------------------- segments

GZoneSegment::GZoneSegment(const KytPoint& a, const KytPoint& b) : GZoneRect(a, b)
{
    orientation = kOblique;
    if (corner1.x == corner2.x)
        orientation = kVertical;
    if (corner1.y == corner2.y)
        orientation = kHorizontal;
}

// Corners must be in order, or growing turns into shrinking: x from 10 to 4 with width 2 would
// give 8 and 6, not the 2..12 the segment covers.
GZoneRect GZoneSegment::DamageRect() const
{
    const KytPoint w(width, width);
    return GZoneRect(corner1 - w, corner2 + w);
}

void GZoneSegment::AddDamage(DamageList& damage) const
{
    if (corner1 == corner2)
        return;
    GZoneSegment normal = *this;  // the copy is normalized
    damage.Append(normal.DamageRect());
}

bool GZoneSegment::ClipWithMargin(const GZoneRect& clip) { return clip_rect(corner1, corner2, clip, width); }

std::ostream& GZoneSegment::Write(std::ostream& out) const
{
    out << "[ZoneSegment]\n" << std::flush;
    return WriteFields(out);
}

// The handle points at the segment's own corner, so moves write straight through. Normalizing the
// segment may exchange coordinates between the corners, after which the handle can stand for the
// other end.
GZoneSegment::PPoint::PPoint(GZoneSegment& s, int which)
    : segment(&s), end(which), point(which == 0 ? &s.corner1 : &s.corner2)
{
}

void GZoneSegment::PPoint::Move(const KytPoint& offset, DamageList* damage)
{
    // The orientation is not recomputed after a move, so later moves take the same case even if
    // the segment has become slanted.
    switch (segment->orientation) {
    case kHorizontal:
    case kVertical:
        if (damage) {
            // Built before the shift, while the old position is still known. Moving an end at (10,
            // 0) by (5, 0) with width 2 damages (8, -2) to (17, 2); a zero offset adds nothing.
            GZoneSegment strip(*point, *point + offset);
            strip.width = segment->width;
            strip.AddDamage(*damage);
        }
        shift(*point, offset);
        break;
    case kOblique:
        shift(*point, offset);
        break;
    default:
        break;
    }
}

bool GZoneSegment::PPoint::HitTest(const KytPoint& p, int16_t tolerance) const
{
    return GZonePoint(*point).HitTest(p, tolerance);
}

std::ostream& GZoneSegment::PPoint::WriteFields(std::ostream& out) const
{
    return write_point_line(out, "point", *point);
}

bool GZoneSegment::PPoint::Read(const SectionReader& section)
{
    return section.Find("point") != nullptr;
}

std::ostream& GZoneSegment::PPoint::Write(std::ostream& out) const
{
    out << "[ZonePoint]\n" << std::flush;
    return WriteFields(out);
}

// ---------------------------------------------------------------- drawing

void GSegment::Draw(BenchPainter& painter) const { painter.DrawLine(corner1, corner2); }

void GSegment::DrawClipped(BenchPainter& painter, const GZoneRect* update) const
{
    GSegment copy = *this;  // normalized, width kept
    // Clipping changes only the copy, so the segment keeps its full length for the next draw.
    if (update && !copy.ClipWithMargin(*update))
        return;
    copy.Draw(painter);
}
