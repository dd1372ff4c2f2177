// Regions as disjoint rectangles.
#include "platform/ui/quickdraw_regions.h"

#include <algorithm>

// Keeps a region as a list of non-empty rectangles that share no pixel, with an empty list for the
// empty region. RectRgn and InsetRgn drop a rectangle that comes out empty, and DiffRgn builds its
// result from the pieces Subtract leaves, so the queries read the list without filtering. The
// caller owns what NewRgn returns until DisposeRgn, and a null handle is accepted as no region.
struct OpaqueRgnHandle {
    std::vector<Rect> rects;
};

namespace {

bool IsEmpty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The parts of r outside cut: at most four rectangles.
void Subtract(const Rect& r, const Rect& cut, std::vector<Rect>& out)
{
    // The overlap of the two, written top, left, bottom, right. For r 0,0,10,10 and cut 2,3,5,7
    // the parts are 0,0,2,10 and 5,0,10,10, then 2,0,5,3 and 2,7,5,10.
    const Rect i{std::max(r.top, cut.top), std::max(r.left, cut.left), std::min(r.bottom, cut.bottom),
                 std::min(r.right, cut.right)};
    if (IsEmpty(i)) {
        out.push_back(r);
        return;
    }
    // The strips above and below take r's full width and the side pieces only the overlap's rows,
    // so no pixel lands in two parts.
    const Rect parts[4] = {
        {r.top, r.left, i.top, r.right},        // above
        {i.bottom, r.left, r.bottom, r.right},  // below
        {i.top, r.left, i.bottom, i.left},      // left of the cut
        {i.top, i.right, i.bottom, r.right},    // right of the cut
    };
    for (const Rect& p : parts)
        if (!IsEmpty(p))
            out.push_back(p);
}

}  // namespace

RgnHandle NewRgn() { return new OpaqueRgnHandle; }

void DisposeRgn(RgnHandle rgn) { delete rgn; }

void SetEmptyRgn(RgnHandle rgn)
{
    if (rgn)
        rgn->rects.clear();
}

void RectRgn(RgnHandle rgn, const Rect* r)
{
    if (!rgn || !r)
        return;
    rgn->rects.clear();
    if (!IsEmpty(*r))
        rgn->rects.push_back(*r);
}

void CopyRgn(RgnHandle source, RgnHandle destination)
{
    if (source && destination && source != destination)
        destination->rects = source->rects;
}

void InsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv)
{
    if (!rgn || rgn->rects.size() != 1)
        return;
    Rect& r = rgn->rects[0];
    r = Rect{SInt16(r.top + dv), SInt16(r.left + dh), SInt16(r.bottom - dv), SInt16(r.right - dh)};
    if (IsEmpty(r))
        rgn->rects.clear();
}

void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle destination)
{
    if (!a || !b || !destination)
        return;
    // Works on a copy, so a and b stay readable until the final swap even when one of them is the
    // destination.
    std::vector<Rect> rest = a->rects;
    for (const Rect& cut : b->rects) {
        std::vector<Rect> next;
        for (const Rect& r : rest)
            Subtract(r, cut, next);
        rest.swap(next);
    }
    destination->rects.swap(rest);
}

Boolean EmptyRgn(RgnHandle rgn) { return !rgn || rgn->rects.empty(); }

Boolean PtInRgn(Point pt, RgnHandle rgn)
{
    if (!rgn)
        return false;
    for (const Rect& r : rgn->rects)
        if (pt.h >= r.left && pt.h < r.right && pt.v >= r.top && pt.v < r.bottom)
            return true;
    return false;
}

Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds)
{
    if (!bounds)
        return nullptr;
    *bounds = Rect{0, 0, 0, 0};
    if (!rgn || rgn->rects.empty())
        return bounds;
    *bounds = rgn->rects[0];
    for (const Rect& r : rgn->rects)
        *bounds = Rect{std::min(bounds->top, r.top), std::min(bounds->left, r.left), std::max(bounds->bottom, r.bottom),
                       std::max(bounds->right, r.right)};
    return bounds;
}

std::vector<Rect> RegionRects(RgnHandle rgn) { return rgn ? rgn->rects : std::vector<Rect>(); }
