// Wire routing around module boxes: a few candidate paths, the first free one.
#include "builder/wire_route.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// Gap kept between a path and a box it passes.
constexpr int kClearance = 4;
// Length of the stubs out of an outlet and into an inlet on a five-segment path.
constexpr int kStub = 12;

using Segment = WireSegment;

// Gap kept between two wires that run side by side.
constexpr int kWireGap = 3;

// Along the other: both horizontal (or both vertical), closer than the gap,
// and overlapping along their length.
bool runs_along(const Segment& s, const Segment& other)
{
    const bool h = s.from.y == s.to.y, oh = other.from.y == other.to.y;
    if (h != oh || (s.from == s.to) || (other.from == other.to))
        return false;
    if (h) {
        if (std::abs(s.from.y - other.from.y) >= kWireGap)
            return false;
        return std::max(s.from.x, s.to.x) > std::min(other.from.x, other.to.x) &&
               std::min(s.from.x, s.to.x) < std::max(other.from.x, other.to.x);
    }
    if (std::abs(s.from.x - other.from.x) >= kWireGap)
        return false;
    return std::max(s.from.y, s.to.y) > std::min(other.from.y, other.to.y) &&
           std::min(s.from.y, s.to.y) < std::max(other.from.y, other.to.y);
}

bool crosses(const Segment& s, const WireBox& box)
{
    const int x0 = std::min(s.from.x, s.to.x), x1 = std::max(s.from.x, s.to.x);
    const int y0 = std::min(s.from.y, s.to.y), y1 = std::max(s.from.y, s.to.y);
    return x1 >= box.low.x - kClearance && x0 <= box.high.x + kClearance && y1 >= box.low.y - kClearance &&
           y0 <= box.high.y + kClearance;
}

// The segments of the deltas from a; the first leaves the source box, the
// last enters the destination box, and only those two may touch them.
bool free_path(const KytPoint& a, const GZoneLine::Deltas& deltas, const std::vector<WireBox>& boxes, int source,
               int destination, const std::vector<Segment>& drawn)
{
    std::vector<Segment> segments;
    KytPoint at = a;
    bool horizontal = true;
    for (int16_t d : deltas) {
        const KytPoint next = horizontal ? KytPoint(at.x + d, at.y) : KytPoint(at.x, at.y + d);
        segments.push_back({at, next});
        at = next;
        horizontal = !horizontal;
    }
    for (size_t i = 0; i < segments.size(); ++i)
        for (size_t k = 0; k < boxes.size(); ++k) {
            if ((int(k) == source && i == 0) || (int(k) == destination && i + 1 == segments.size()))
                continue;
            if (crosses(segments[i], boxes[k]))
                return false;
        }
    // The first and last segments leave and enter pins: only the inner ones
    // must keep off the other wires.
    for (size_t i = 1; i + 1 < segments.size(); ++i)
        for (const Segment& other : drawn)
            if (runs_along(segments[i], other))
                return false;
    return true;
}

GZoneLine::Deltas three(const KytPoint& a, const KytPoint& b, int jogX)
{
    return {int16_t(jogX - a.x), int16_t(b.y - a.y), int16_t(b.x - jogX)};
}

int length(const GZoneLine::Deltas& deltas)
{
    int sum = 0;
    for (int16_t d : deltas)
        sum += std::abs(int(d));
    return sum;
}

}  // namespace

std::vector<WireSegment> PathSegments(const GZoneLine& path)
{
    std::vector<WireSegment> segments;
    KytPoint at = path.origin;
    bool horizontal = true;
    for (int16_t d : path.path) {
        const KytPoint next = horizontal ? KytPoint(at.x + d, at.y) : KytPoint(at.x, at.y + d);
        segments.push_back({at, next});
        at = next;
        horizontal = !horizontal;
    }
    return segments;
}

GZoneLine::Deltas RouteAroundBoxes(const KytPoint& a, const KytPoint& b, const std::vector<WireBox>& boxes,
                                   int source, int destination, const std::vector<WireSegment>& drawn)
{
    // Three segments: the jog tried from the middle of the gap outward.
    if (b.x - a.x > 2 * kStub) {
        const int middle = a.x + (b.x - a.x) / 2;
        for (int step = 0; step <= (b.x - a.x) / 2 - kStub; step += 4)
            for (int jog : {middle - step, middle + step}) {
                GZoneLine::Deltas deltas = three(a, b, jog);
                if (free_path(a, deltas, boxes, source, destination, drawn))
                    return deltas;
            }
    }
    // Five segments along the free lane of shortest length.
    std::vector<int> lanes;
    int top = INT_MAX, bottom = INT_MIN;
    for (const WireBox& box : boxes) {
        top = std::min(top, int(box.low.y));
        bottom = std::max(bottom, int(box.high.y));
        for (int k = 0; k < 4; ++k) {
            lanes.push_back(box.low.y - (2 + k) * kClearance);
            lanes.push_back(box.high.y + (2 + k) * kClearance);
        }
    }
    if (!boxes.empty())
        for (int k = 0; k < 8; ++k) {
            lanes.push_back(top - (3 + k) * kClearance);
            lanes.push_back(bottom + (3 + k) * kClearance);
        }
    const int x1 = a.x + kStub, x2 = b.x - kStub;
    GZoneLine::Deltas best;
    for (int y : lanes) {
        const GZoneLine::Deltas deltas = {int16_t(x1 - a.x), int16_t(y - a.y), int16_t(x2 - x1), int16_t(b.y - y),
                                          int16_t(b.x - x2)};
        if (free_path(a, deltas, boxes, source, destination, drawn) && (best.empty() || length(deltas) < length(best)))
            best = deltas;
    }
    if (!best.empty())
        return best;
    return three(a, b, a.x + (b.x - a.x) / 2);
}
