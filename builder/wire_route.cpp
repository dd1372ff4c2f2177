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

struct Segment {
    KytPoint from, to;
};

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
               int destination)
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

GZoneLine::Deltas RouteAroundBoxes(const KytPoint& a, const KytPoint& b, const std::vector<WireBox>& boxes,
                                   int source, int destination)
{
    // Three segments: the jog tried from the middle of the gap outward.
    if (b.x - a.x > 2 * kStub) {
        const int middle = a.x + (b.x - a.x) / 2;
        for (int step = 0; step <= (b.x - a.x) / 2 - kStub; step += 4)
            for (int jog : {middle - step, middle + step}) {
                GZoneLine::Deltas deltas = three(a, b, jog);
                if (free_path(a, deltas, boxes, source, destination))
                    return deltas;
            }
    }
    // Five segments along the free lane of shortest length.
    std::vector<int> lanes;
    int top = INT_MAX, bottom = INT_MIN;
    for (const WireBox& box : boxes) {
        top = std::min(top, int(box.low.y));
        bottom = std::max(bottom, int(box.high.y));
        lanes.push_back(box.low.y - 2 * kClearance);
        lanes.push_back(box.high.y + 2 * kClearance);
    }
    if (!boxes.empty()) {
        lanes.push_back(top - 3 * kClearance);
        lanes.push_back(bottom + 3 * kClearance);
    }
    const int x1 = a.x + kStub, x2 = b.x - kStub;
    GZoneLine::Deltas best;
    for (int y : lanes) {
        const GZoneLine::Deltas deltas = {int16_t(x1 - a.x), int16_t(y - a.y), int16_t(x2 - x1), int16_t(b.y - y),
                                          int16_t(b.x - x2)};
        if (free_path(a, deltas, boxes, source, destination) && (best.empty() || length(deltas) < length(best)))
            best = deltas;
    }
    if (!best.empty())
        return best;
    return three(a, b, a.x + (b.x - a.x) / 2);
}
