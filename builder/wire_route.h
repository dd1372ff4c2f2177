// A drawn path for a wire that has none: from an outlet's anchor to an
// inlet's, horizontal first, around the module boxes where a way exists.
// Any thread (plain geometry).
#pragma once
#include "builder/wire_path.h"

#include <vector>

struct WireBox {
    KytPoint low, high;  // top-left and bottom-right corners, inclusive
};

// A segment of a wire already drawn, from one vertex to the next.
struct WireSegment {
    KytPoint from, to;
};

// The deltas of a path from a to b (horizontal, vertical, horizontal...):
// three segments with the jog in the gap between the two ends where one is
// free of every box; else five, out of the outlet, along a free lane above,
// below or between the boxes and into the inlet; else the three segments
// jogging half way. source and destination are the boxes the pins belong to
// (indices into boxes, or -1): the ends may lie inside them. A path that
// would run along a segment of drawn (two wires on one line read as one) is
// passed over for the next; crossing one is fine.
GZoneLine::Deltas RouteAroundBoxes(const KytPoint& a, const KytPoint& b, const std::vector<WireBox>& boxes,
                                   int source = -1, int destination = -1,
                                   const std::vector<WireSegment>& drawn = {});
// The segments of a path, from its origin.
std::vector<WireSegment> PathSegments(const GZoneLine& path);
