// Draw contexts: lines, fills, images and theme text for one draw event.
#include "toolkit/kyt_draw_context.h"

#include "toolkit/kyt_active_rect.h"
#include "toolkit/kyt_surface.h"

#include <cmath>

namespace {

// Theme text of the draw context: the small emphasized system font.
HIThemeTextInfo ContextTextInfo()
{
    // Measuring and drawing both take their settings from here, so the cached line height keeps
    // matching the text that DrawText draws.
    return HIThemeTextInfo{0, kThemeStateActive, kThemeSmallEmphasizedSystemFont, 0, 0, 2,
                           kHIThemeTextTruncationNone, 0, false};
}

int cachedTextHeight = -1;  // process-wide; measured on first use

}  // namespace

// The surface is read once, here, and not followed afterwards, so a context must not be kept
// beyond its draw event.
KytDrawContext::KytDrawContext(KytActiveRect* v, const KytRectangle* u)
    : view(v), surface(v ? v->GetSurface() : nullptr), update(u ? *u : KytRectangle())
{
}

bool KytDrawContext::MoveTo(int x, int y)
{
    if (!surface)
        return false;
    position.Set(x, y);
    return true;
}

// The end point becomes the new position, so calls chain: MoveTo(0, 0), LineTo(10, 0), LineTo(10,
// 5) strokes a corner. A failed call leaves the position alone.
bool KytDrawContext::LineTo(int x, int y)
{
    CGContextRef c = surface ? surface->GetContext() : nullptr;
    if (!c)
        return false;
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, position.x, position.y);
    CGContextAddLineToPoint(c, x, y);
    CGContextStrokePath(c);
    position.Set(x, y);
    return true;
}

KytPen* KytDrawContext::SetPen(KytPen* newPen)
{
    if (!newPen)
        return pen;
    KytPen* previous = pen;
    pen = newPen;
    // Width and colour go to the graphics context now because LineTo sets neither. Without a
    // context the pen is just remembered.
    if (CGContextRef c = surface ? surface->GetContext() : nullptr) {
        const RGBColor& colour = pen->GetColour();
        CGContextSetLineWidth(c, pen->GetWidth());
        // RGBColor components run from 0 to 65535 and Core Graphics expects 0 to 1; the
        // floating-point divisor prevents an integer division that would give 0 for nearly all
        // shades.
        CGContextSetRGBStrokeColor(c, colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1.0);
    }
    return previous;
}

bool KytDrawContext::FillRect(int left, int top, int right, int bottom, const RGBColor* colour)
{
    CGContextRef c = surface ? surface->GetContext() : nullptr;
    if (!colour || !c)
        return false;
    CGContextSetRGBFillColor(c, colour->red / 65535.0, colour->green / 65535.0, colour->blue / 65535.0, 1.0);
    // Converting before the subtraction keeps int edges that lie far apart from overflowing.
    CGContextFillRect(c, CGRectMake(left, top, CGFloat(right) - left, CGFloat(bottom) - top));
    return true;
}

bool KytDrawContext::DrawImage(const KytPoint* point, KytSurface* imageSurface)
{
    if (!point || !imageSurface || !surface)
        return false;
    const KytSize& s = imageSurface->GetImageSize();
    surface->DrawImage(imageSurface->GetImage(), point->x, point->y, s.width, s.height);
    return true;
}

bool KytDrawContext::MeasureText(const char* text, bool vertical, KytSize& size)
{
    CFStringRef string = text ? CFStringCreateWithCString(nullptr, text, CFStringGetSystemEncoding()) : nullptr;
    // Null or unconvertible text leaves size as the caller passed it, and the answer is still
    // true.
    if (!string)
        return true;
    HIThemeTextInfo info = ContextTextInfo();
    CGFloat w = 0, h = 0, baseline = 0;
    HIThemeGetTextDimensions(string, 0, &info, &w, &h, &baseline);
    CFRelease(string);
    const int width = int(std::ceil(float(w))), height = int(std::ceil(float(h)));
    if (vertical)
        size.Set(height, width);
    else
        size.Set(width, height);
    return true;
}

int KytDrawContext::GetTextHeight()
{
    if (cachedTextHeight < 0) {
        KytSize sample;
        MeasureText("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz,.;:'\"!@#$%^&*()_+1234567890-=", false, sample);
        cachedTextHeight = sample.height;
    }
    return cachedTextHeight;
}

bool KytDrawContext::DrawText(int x, int y, const char* text, bool vertical)
{
    const int h = GetTextHeight();
    if (!text || !*text || !surface || !view)
        return false;
    CGContextRef c = surface->GetContext();
    HIRect box;
    // Saving the state confines the translation, rotation and text fill below to this call; each
    // path from here must reach the restore.
    CGContextSaveGState(c);
    if (vertical) {
        box = CGRectMake(0, 0, y, h);
        CGContextTranslateCTM(c, 0, y);
        // The angle is 3π/2, three quarters of a turn, which points the text's reading direction
        // along negative y.
        CGContextRotateCTM(c, 4.712389);
        CGContextTranslateCTM(c, x - h, 0);
    } else {
        box = CGRectMake(0, 0, view->GetSize().width - x, h);
        // Moves the origin to the top of the line, so that the box's bottom edge falls on y: with
        // y 40 and a line height of 14 the box starts at 26.
        CGContextTranslateCTM(c, x, y - h);
    }
    if (CFStringRef string = CFStringCreateWithCString(nullptr, text, CFStringGetSystemEncoding())) {
        HIThemeTextInfo info = ContextTextInfo();
        HIThemeSetTextFill(kThemeTextColorDialogActive, nullptr, c, kHIThemeOrientationNormal);
        HIThemeDrawTextBox(string, &box, &info, c, kHIThemeOrientationNormal);
        CFRelease(string);
    }
    CGContextRestoreGState(c);
    return true;
}
