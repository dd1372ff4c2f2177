// Conversions and the intersection of toolkit rectangles.
#include "toolkit/kyt_rectangle.h"

#include "framework/kyt_report.h"

#include <algorithm>
#include <cmath>

// Converts toolkit rectangles to and from the platform's 16-bit and floating-point forms and
// intersects them, keeping no state. Going out to 16 bits wraps each edge, so 40000 becomes
// -25536, while coming in from floating point grows outward to whole pixels.
Rect KytRectangle::ToMacRect() const
{
    return Rect{SInt16(UInt16(unsigned(top) & 0xFFFF)), SInt16(UInt16(unsigned(left) & 0xFFFF)),
                SInt16(UInt16(unsigned(bottom) & 0xFFFF)), SInt16(UInt16(unsigned(right) & 0xFFFF))};
}

CGRect KytRectangle::ToCGRect() const
{
    return CGRectMake(CGFloat(left), CGFloat(top), CGFloat(right) - CGFloat(left), CGFloat(bottom) - CGFloat(top));
}

void KytRectangle::SetFromCGRect(const CGRect& r)
{
    // An x of 1.5 with width 2 gives edges 1 and 4, so partly covered pixels stay inside.
    left = KytTruncateToInt(std::floor(r.origin.x));
    top = KytTruncateToInt(std::floor(r.origin.y));
    right = KytTruncateToInt(std::ceil(r.origin.x + r.size.width));
    bottom = KytTruncateToInt(std::ceil(r.origin.y + r.size.height));
}

bool KytRectangle::Intersect(const KytRectangle& other, KytRectangle* out) const
{
    if (!IsNormalised() || !other.IsNormalised())
        KytDebugBreak();
    if (!IsEmpty() && !other.IsEmpty()) {
        const KytRectangle overlap(std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                                   std::min(bottom, other.bottom));
        // Touching edges, say right 10 against left 10, fail this strict test and take the empty
        // result.
        if (overlap.left < overlap.right && overlap.top < overlap.bottom) {
            if (out)
                *out = overlap;
            return true;
        }
    }
    if (out)
        *out = KytRectangle();
    return false;
}
