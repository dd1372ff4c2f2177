// QuickDraw regions, the subset the Drag Manager needs for drag outlines: a
// region is a set of pixels kept as disjoint rectangles (right and bottom
// exclusive). InsetRgn works on rectangular regions, which is all an outline
// is made from. Any thread for distinct regions.
#pragma once
#include "platform/ui/hitoolbox_types.h"

#include <vector>

struct OpaqueRgnHandle;
typedef OpaqueRgnHandle* RgnHandle;

RgnHandle NewRgn();
void DisposeRgn(RgnHandle rgn);
void SetEmptyRgn(RgnHandle rgn);
void RectRgn(RgnHandle rgn, const Rect* r);
void CopyRgn(RgnHandle source, RgnHandle destination);
// Moves each edge of a rectangular region inward by dh and dv (outward for
// negative values); a region that is not one rectangle is left alone.
void InsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv);
// destination = a minus b (destination may be a or b).
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle destination);
Boolean EmptyRgn(RgnHandle rgn);
Boolean PtInRgn(Point pt, RgnHandle rgn);
Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds);

// Platform helper, not a Mac call: the region's rectangles.
std::vector<Rect> RegionRects(RgnHandle rgn);
