// Wire paths: text form, edits, cursors, the wire pick and drawing.
#include "builder/wire_path.h"

#include "builder/section_reader.h"

#include <algorithm>
#include <iterator>

namespace {

// p moved by length along the horizontal or the vertical axis, in 16 bits.
KytPoint along(const KytPoint& p, bool horizontal, int length)
{
    return Int16(horizontal ? p + KytPoint(length, 0) : p + KytPoint(0, length));
}

// The sum is formed in int and then brought back to 16 bits.
void add_to(int16_t& delta, int amount) { delta = Int16(delta + amount); }

// A strip of width 2 from a to b, as damage.
void strip_damage(const KytPoint& a, const KytPoint& b, DamageList* damage)
{
    if (!damage)
        return;
    GZoneSegment strip(a, b);
    // The same width the segment cursors use.
    strip.width = 2;
    strip.AddDamage(*damage);
}

// A "path" token as atoi reads it: optional sign and digits, 0 without digits,
// the value taken modulo 2^32.
int16_t token_delta(const std::string& text, size_t begin, size_t end)
{
    size_t i = begin;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Unsigned, so a long run of digits wraps instead of overflowing a signed int. "-12x" gives
    // -12 and "x" gives 0.
    uint32_t value = 0;
    while (i < end && text[i] >= '0' && text[i] <= '9')
        value = value * 10u + uint32_t(text[i++] - '0');
    return Int16(int(negative ? 0u - value : value));
}

}  // namespace

// ---------------------------------------------------------------- the path

GZoneLine::GZoneLine(const KytPoint& p) : origin(Int16(p)), end(Int16(p)) {}

// The path holds signed lengths that alternate between the axes, the first one horizontal. From
// origin (10, 10) the path 20, 5, -8 passes (30, 10) and (30, 15) and ends at (22, 15).
KytPoint GZoneLine::LastVertex() const
{
    KytPoint v = origin;
    bool horizontal = true;
    for (int16_t d : path) {
        v = along(v, horizontal, d);
        horizontal = !horizontal;
    }
    return v;
}

void GZoneLine::Move(const KytPoint& offset, DamageList* damage)
{
    if (damage)
        AddDamage(*damage);
    // The path holds relative lengths, so moving the two stored ends moves the whole wire. Damage
    // is added before and after to cover both places.
    origin = Int16(origin + offset);
    end = Int16(end + offset);
    if (damage)
        AddDamage(*damage);
}

void GZoneLine::AddDamage(DamageList& damage) const
{
    // The loop below visits a segment before it asks for the next, so it needs at least one.
    if (path.empty())
        return;
    const_PSegment s(*this, 0);
    do
        s.AddDamage(damage);
    while (s.Next());
}

bool GZoneLine::HitTest(const KytPoint& p, int16_t tolerance) const
{
    if (path.empty())
        return false;
    const_PSegment s(*this, 0);
    do
        if (s.HitTest(p, tolerance))
            return true;
    while (s.Next());
    return false;
}

// Grows a box around the vertices and gives up as soon as it leaves the rectangle. Vertices are
// enough because the segments run along the axes. With bounds (0, 0) to (100, 50), origin (10, 10)
// and a first length of 100, x reaches 110 and the answer is false.
bool GZoneLine::IsInside(const BZone& other) const
{
    const auto* rect = dynamic_cast<const GZoneRect*>(&other);
    if (!rect || path.empty())
        return false;
    const GZoneRect bounds = *rect;  // normalized
    KytPoint low = origin, high = origin, v = origin;
    bool horizontal = true;
    auto beyond = [&] {
        return low.x < bounds.corner1.x || low.y < bounds.corner1.y || high.x > bounds.corner2.x ||
               high.y > bounds.corner2.y;
    };
    if (beyond())
        return false;
    for (int16_t d : path) {
        v = along(v, horizontal, d);
        horizontal = !horizontal;
        low = KytPoint(std::min(low.x, v.x), std::min(low.y, v.y));
        high = KytPoint(std::max(high.x, v.x), std::max(high.y, v.y));
        if (beyond())
            return false;
    }
    return other.HitTest(low, 0) && other.HitTest(high, 0);
}

std::ostream& GZoneLine::WriteFields(std::ostream& out) const
{
    out << "origin=";
    WritePoint(out, origin) << '\n' << std::flush;
    out << "end=";
    WritePoint(out, end) << '\n' << std::flush;
    // An empty path writes no "path" entry, and Read then answers false although it has taken both
    // ends.
    if (!path.empty()) {
        out << "path=";
        bool first = true;
        for (int16_t d : path) {
            out << (first ? "" : ",") << IntToText(d);
            first = false;
        }
        out << '\n' << std::flush;
    }
    return out;
}

// Takes whatever entries are present, even when the answer is false. Lengths are appended to the
// path, so the line should have none beforehand.
bool GZoneLine::Read(const SectionReader& section)
{
    const std::string* originText = section.Find("origin");
    const std::string* pathText = section.Find("path");
    const std::string* endText = section.Find("end");
    if (originText) {
        ReadPoint(origin, *originText);
        origin = Int16(origin);
    }
    if (pathText) {
        const std::string& text = *pathText;
        // A run of separators counts as one: "20,,5" gives 20 and 5, with no zero between.
        size_t at = text.find_first_not_of(" ,\t");
        while (at != std::string::npos) {
            const size_t stop = std::min(text.find_first_of(" ,\t", at), text.size());
            path.push_back(token_delta(text, at, stop));
            at = text.find_first_not_of(" ,\t", stop);
        }
    }
    if (endText) {
        ReadPoint(end, *endText);
        end = Int16(end);
    } else {
        // Comes last because it is worked out from the origin and the path read above.
        end = LastVertex();
    }
    return originText && pathText && endText;
}

std::ostream& GZoneLine::Write(std::ostream& out) const
{
    out << "[ZoneLine]\n" << std::flush;
    return WriteFields(out);
}

void GZoneLine::SetEnds(const KytPoint& newOrigin, const KytPoint& newEnd)
{
    const KytPoint o = Int16(newOrigin), e = Int16(newEnd);
    const int n = SegmentCount();
    // With an odd count the first and last segments are both horizontal, which the edits below
    // rely on. Other lines stay unchanged.
    if (n % 2 == 0)
        return;
    if (n == 1) {
        if (o == origin && e == end)
            return;
        // A straight wire becomes three segments with the step halfway. From (0, 0) to (21, 10) h
        // is 10, and the path becomes 10, 10, 11.
        const int h = (Int16(e.x - o.x)) / 2;
        path = {Int16(h), Int16(e.y - o.y), Int16(e.x - o.x - h)};
        origin = o;
        end = e;
        return;
    }
    // The first two lengths absorb the change, so the vertices after them stay put. With origin
    // (0, 0) and path 20, 5, 30, a new origin of (4, 2) gives 16, 3, 30. The last two do the same
    // for the end.
    if (o != origin) {
        auto d = path.begin();
        add_to(*d, origin.x - o.x);
        add_to(*std::next(d), origin.y - o.y);
        origin = o;
    }
    if (e != end) {
        auto d = std::prev(path.end());
        add_to(*d, e.x - end.x);
        add_to(*std::prev(d), e.y - end.y);
        end = e;
    }
}

// Adds one segment along the axis whose turn it is and ignores the other coordinate. With one
// segment ending at (10, 10), the point (30, 25) adds 15 and ends at (10, 25); a second call with
// that point adds 20 and reaches it.
void GZoneLine::ExtendTo(const KytPoint& p)
{
    const KytPoint v = Int16(Int16(p) - end);
    if (SegmentCount() % 2 == 1) {
        path.push_back(Int16(v.y));
        end = along(end, false, v.y);
    } else {
        path.push_back(Int16(v.x));
        end = along(end, true, v.x);
    }
}

void GZoneLine::InsertSplit(Deltas::iterator position, int16_t length)
{
    if (position == path.end())
        return;
    // Turns a length of 30 split at 12 into 12, 0, 18. The zero segment keeps the axes
    // alternating. The position is used again after each insert, so Deltas must keep its iterators
    // valid, as a list does.
    path.insert(position, length);
    path.insert(position, int16_t(0));
    add_to(*position, -length);
}

int GZoneLine::SplitLength(const PSegment& s, const KytPoint& p) const
{
    const KytPoint at = Int16(p);
    // Signed and not limited to the segment: a point beyond its end leaves a remainder of opposite
    // sign.
    return Int16(s.Horizontal() ? at.x - s.corner1.x : at.y - s.corner1.y);
}

// Answers the vertex behind the new zero segment, while SplitBefore answers the one in front. Both
// lie at the same place but join different halves of the split. Afterwards the position in s
// belongs to the remainder, so s should not be used further.
GZoneLine::PPoint GZoneLine::SplitAfter(const PSegment& s, const KytPoint& p)
{
    if (path.empty() || s.GetLine() != this)
        return PPoint(*this, 0);
    const int i = s.Index();
    InsertSplit(s.Position(), Int16(SplitLength(s, p)));
    return PPoint(*this, i + 2);
}

GZoneLine::PPoint GZoneLine::SplitBefore(const PSegment& s, const KytPoint& p)
{
    if (path.empty() || s.GetLine() != this)
        return PPoint(*this, 0);
    const int i = s.Index();
    InsertSplit(s.Position(), Int16(SplitLength(s, p)));
    return PPoint(*this, i + 1);
}

GZoneLine::PSegment GZoneLine::RemoveSegment(const PSegment& s, DamageList* damage)
{
    // The first and last segments hold the wire's ends and cannot be removed; the cursor comes
    // back unchanged.
    if (path.empty() || s.GetLine() != this || s.Index() == 0 || s.IsLast())
        return s;
    const int i = s.Index();
    PSegment next(*this, i + 1);
    PSegment previous(*this, i - 1);
    // Brings d(i) to 0 and lengthens d(i+2) by it (or moves the end when i + 1 is last).
    next.Move(s.corner1 - s.corner2, nullptr);
    // The segments on either side now lie on one line and merge. Removing segment 1 from 20, 5,
    // 30, 7, 10 leaves 50, 12, 10, with the end in place.
    add_to(*previous.Position(), *next.Position());
    if (damage)
        next.AddDamage(*damage);
    path.erase(next.Position());
    if (damage)
        s.AddDamage(*damage);
    path.erase(s.Position());
    // A new cursor is needed because previous still has the corners from before its length grew.
    return PSegment(*this, i - 1);
}

void GLine::Draw(BenchPainter& painter, const GZoneRect* update) const
{
    if (path.empty())
        return;
    const_PSegment s(*this, 0);
    do
        GSegment(s).DrawClipped(painter, update);
    while (s.Next());
}

// ---------------------------------------------------------------- segment cursors

template <class Line, class Iterator>
SegmentCursor<Line, Iterator>::SegmentCursor(Line& l, int i) : line(&l), position(l.path.begin())
{
    width = 2;
    orientation = kHorizontal;
    const int n = l.SegmentCount();
    corner1 = l.origin;
    corner2 = l.origin;
    if (n == 0)
        return;
    // Out-of-range indexes go to the nearest segment: with three segments, -3 gives 0 and 99 gives
    // 2.
    i = std::clamp(i, 0, n - 1);
    for (int k = 0; k < i; ++k, ++position) {
        corner1 = along(corner1, horizontal, *position);
        horizontal = !horizontal;
    }
    index = i;
    SetEndFromStart();
}

// Starts at the last segment and works back from the stored end without walking the path. This
// relies on the end matching the origin plus all lengths, so an edit that shifts the last vertex
// must update it.
template <class Line, class Iterator>
SegmentCursor<Line, Iterator>::SegmentCursor(Line& l) : line(&l), position(l.path.begin())
{
    width = 2;
    orientation = kHorizontal;
    corner1 = l.origin;
    corner2 = l.origin;
    const int n = l.SegmentCount();
    if (n == 0)
        return;
    position = std::prev(l.path.end());
    index = n - 1;
    horizontal = n % 2 == 1;
    corner2 = l.end;
    SetStartFromEnd();
}

template <class Line, class Iterator>
SegmentCursor<Line, Iterator>& SegmentCursor<Line, Iterator>::operator=(const SegmentCursor& other)
{
    // The corners are copied as they are: a cursor runs from its start vertex to its end vertex.
    corner1 = other.corner1;
    corner2 = other.corner2;
    width = other.width;
    orientation = other.orientation;
    line = other.line;
    position = other.position;
    index = other.index;
    horizontal = other.horizontal;
    return *this;
}

template <class Line, class Iterator>
void SegmentCursor<Line, Iterator>::SetEndFromStart()
{
    corner2 = along(corner1, horizontal, *position);
}

template <class Line, class Iterator>
void SegmentCursor<Line, Iterator>::SetStartFromEnd()
{
    // Negative because it goes backwards: corner2 (30, 10) with a horizontal length of 20 gives
    // corner1 (10, 10).
    corner1 = along(corner2, horizontal, -*position);
}

template <class Line, class Iterator>
bool SegmentCursor<Line, Iterator>::Next()
{
    if (IsLast())
        return false;
    ++index;
    ++position;
    // Must precede SetEndFromStart, which overwrites corner2. The new end uses the length now in
    // the path, so a cursor stepped after an edit picks up the change.
    corner1 = corner2;
    horizontal = !horizontal;
    SetEndFromStart();
    return true;
}

template <class Line, class Iterator>
bool SegmentCursor<Line, Iterator>::Prev()
{
    if (index == 0 || line->path.empty())
        return false;
    --index;
    --position;
    corner2 = corner1;
    horizontal = !horizontal;
    SetStartFromEnd();
    return true;
}

template <class Line, class Iterator>
bool SegmentCursor<Line, Iterator>::HitTest(const KytPoint& p, int16_t tolerance) const
{
    // The corners are 16-bit already; only the probe needs the view.
    const KytPoint at = Int16(p);
    // A segment may run left or up, so its corners are ordered first. From (30, 10) to (10, 10)
    // with tolerance 3, x from 7 to 33 and y from 7 to 13 are hits.
    const int left = std::min(corner1.x, corner2.x), right = std::max(corner1.x, corner2.x);
    const int top = std::min(corner1.y, corner2.y), bottom = std::max(corner1.y, corner2.y);
    return left - tolerance <= at.x && at.x <= right + tolerance && top - tolerance <= at.y &&
           at.y <= bottom + tolerance;
}

// The member bodies are in this file, so other files can link to just the cursor types
// instantiated here.
template class SegmentCursor<GZoneLine, GZoneLine::Deltas::iterator>;
template class SegmentCursor<const GZoneLine, GZoneLine::Deltas::const_iterator>;

void GZoneLine::PSegment::Move(const KytPoint& offset, DamageList* damage)
{
    const KytPoint at = Int16(offset);
    // A segment shifts only across its own direction; the part of the offset along it is dropped.
    const int d = horizontal ? at.y : at.x;
    if (d == 0 || line->path.empty())
        return;
    const KytPoint v = horizontal ? KytPoint(0, d) : KytPoint(d, 0);
    if (index > 0) {
        // The neighbours take up the shift so that the vertices beyond them stay. Moving segment 1
        // of 20, 5, 30 by (4, 9) uses the 4 and gives 24, 5, 26.
        add_to(*std::prev(position), d);
        // No following segment can absorb the shift here, so the wire's end goes along.
        if (IsLast())
            line->end = Int16(line->end + v);
        strip_damage(corner1, corner1 + v, damage);
    }
    if (!IsLast()) {
        add_to(*std::next(position), -d);
        if (index == 0)
            line->origin = Int16(line->origin + v);
        strip_damage(corner2, corner2 + v, damage);
    }
    if (damage)
        AddDamage(*damage);
    corner1 = Int16(corner1 + v);
    corner2 = Int16(corner2 + v);
    if (damage)
        AddDamage(*damage);
}

// ---------------------------------------------------------------- vertex cursor

GZoneLine::PPoint::PPoint(GZoneLine& l, int a) : line(&l), first(l, 0), second(l, 0)
{
    // A line of n segments has vertices 0 to n. An inner vertex a joins segments a - 1 and a; at
    // either end both cursors hold the same segment, and atEnd tells the two ends apart.
    const int n = l.SegmentCount();
    a = std::clamp(a, 0, n);
    if (n == 0 || a == 0)
        return;
    if (a == n) {
        first = PSegment(l, n - 1);
        second = first;
        atEnd = true;
        return;
    }
    first = PSegment(l, a - 1);
    second = PSegment(l, a);
}

int GZoneLine::PPoint::Vertex() const
{
    if (first.Index() != second.Index())
        return std::max(first.Index(), second.Index());
    return atEnd ? line->SegmentCount() : 0;
}

KytPoint GZoneLine::PPoint::Position() const
{
    if (second.Index() == 0 && !atEnd)
        return line->origin;
    if (first.IsLast() && atEnd)
        return line->end;
    // The horizontal segment supplies y and the vertical one x, since those stay constant along
    // them.
    if (first.Horizontal())
        return KytPoint(second.corner1.x, first.corner1.y);
    return KytPoint(first.corner1.x, second.corner1.y);
}

void GZoneLine::PPoint::Move(const KytPoint& offset, DamageList* damage)
{
    const int n = line->SegmentCount();
    if (n == 0)
        return;
    const int a = Vertex();
    KytPoint off = Int16(offset);
    // Vertex 1 ends the horizontal first segment; a vertical shift would carry that segment and
    // the origin with it.
    if (a == 1)
        off.y = 0;
    else if (a == 0 && n == 1)
        off.x = 0;
    else if (a == n - 1 && a >= 2) {
        if ((n - 1) % 2 == 0)
            off.x = 0;
        else
            off.y = 0;
    }
    // The part along the first segment changes its length and the origin; the part across it goes
    // through the segment's Move. With origin (0, 0), path 20, 5, 30 and offset (4, 2), this gives
    // 16, 3, 30 from (4, 2).
    if (a == 0) {
        GZoneSegment::PPoint(first, 0).Move(KytPoint(off.x, 0), damage);
        add_to(line->path.front(), -off.x);
        line->origin = Int16(line->origin + KytPoint(off.x, 0));
        second = first;
        second.Move(off, damage);
        first = second;
        second.Prev();
        return;
    }
    if (a == n) {
        first.Move(off, damage);
        second = first;
        // Already on the last segment, so Next changes nothing and both cursors stay there.
        second.Next();
        const int q = second.Horizontal() ? off.x : off.y;
        const KytPoint along_last = second.Horizontal() ? KytPoint(q, 0) : KytPoint(0, q);
        GZoneSegment::PPoint(second, 1).Move(along_last, damage);
        add_to(line->path.back(), q);
        first = second;
        line->end = Int16(line->end + along_last);
        return;
    }
    // The two segments are perpendicular, so each takes one coordinate of the offset. The other
    // cursor is copied and stepped after each move to get corners from the changed lengths. Moving
    // vertex 2 of 20, 5, 30, 7, 10 by (3, 4) gives 23, 9, 27, 3, 10.
    first.Move(off, damage);
    second = first;
    second.Next();
    second.Move(off, damage);
    first = second;
    second.Prev();
}

bool GZoneLine::PPoint::HitTest(const KytPoint& p, int16_t tolerance) const
{
    return GZonePoint(Position()).HitTest(p, tolerance);
}

std::ostream& GZoneLine::PPoint::WriteFields(std::ostream& out) const { return GZonePoint(Position()).WriteFields(out); }

// Reports whether the entry exists; the vertex keeps the place its line gives it.
bool GZoneLine::PPoint::Read(const SectionReader& section) { return section.Find("point") != nullptr; }

std::ostream& GZoneLine::PPoint::Write(std::ostream& out) const { return GZonePoint(Position()).Write(out); }

// ---------------------------------------------------------------- the wire pick

bool LineHit::Find(GZoneLine& line)
{
    // Cleared first, so a false answer leaves no segment from an earlier pick.
    segment.reset();
    if (line.SegmentCount() < 2 || !point)
        return false;
    GZoneLine::PSegment s(line, 0);
    do {
        if (s.HitTest(*point, tolerance)) {
            // The first hit counted from the origin wins, so at a shared corner the lower index is
            // picked. The stored cursor refers to the line and its path, so it must not outlive
            // the line or the removal of that segment.
            segment = std::make_unique<GZoneLine::PSegment>(s);
            return true;
        }
    } while (s.Next());
    return false;
}
