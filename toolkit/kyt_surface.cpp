// Drawing surfaces: skin bitmaps and draw-event targets.
#include "toolkit/kyt_surface.h"

#include "framework/kyt_registry.h"
#include "toolkit/kyt_system_version.h"
#include "framework/kyt_utf8_converter.h"
#include "platform/cf_url.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Integer division of a 64-bit product, truncated toward zero and cut to int.
int MulDiv(int64_t a, int64_t b, int64_t d) { return int((a * b) / d); }

}  // namespace

// A surface is either a bitmap or a draw target, so taking a context gives up the image. imageSize
// keeps its last value, which is why the drawing methods test source->image and not the size.
void KytSurface::SetContext(CGContextRef c)
{
    if (image) {
        CGImageRelease(image);
        image = nullptr;
    }
    context = c;
}

void KytSurface::Release()
{
    if (image) {
        CGImageRelease(image);
        image = nullptr;
    }
    context = nullptr;
}

bool KytSurface::Load(const char* name)
{
    std::string path;
    try {
        // An exception from the path lookup is turned into a plain false by the handler below.
        if (!name || !KytRegistry::GetBitmapPath(name, path))
            return false;
    } catch (...) {
        return false;
    }
    CGImageRef loaded = load_png_image(path.c_str());
    if (!loaded)
        return false;
    // Released only after the new image has loaded, so a failed load leaves the surface as it was.
    // Release() also drops a context set earlier.
    Release();
    image = loaded;
    imageSize.Set(int(CGImageGetWidth(image)), int(CGImageGetHeight(image)));
    return true;
}

void KytSurface::DrawImage(CGImageRef img, int x, int y, int width, int height)
{
    if (!context || !img)
        return;
    const HIRect bounds = CGRectMake(x, y, width, height);
    HIViewDrawCGImage(context, &bounds, img);
}

// Draws the whole sheet shifted so that the wanted part lands on the destination, and lets the
// clip cut off the rest. For destX 10 and sourceX 32 the sheet's left edge goes to -22, which puts
// its column 32 at x 10.
bool KytSurface::DrawImagePart(KytSurface* source, int destX, int destY, int sourceX, int sourceY, int width,
                               int height)
{
    if (!context || !source || !source->image)
        return true;
    // A clip can only be narrowed, so saving and restoring the state is what gives the caller its
    // old clip back.
    CGContextSaveGState(context);
    CGContextClipToRect(context, CGRectMake(destX, destY, width, height));
    const HIRect whole = CGRectMake(CGFloat(destX) - sourceX, CGFloat(destY) - sourceY, source->imageSize.width,
                                    source->imageSize.height);
    HIViewDrawCGImage(context, &whole, source->image);
    CGContextRestoreGState(context);
    return true;
}

bool KytSurface::DrawStretchedVertical(KytSurface* source, int destX, int destY, int sourceX, int sourceY,
                                       int destHeight, int sourceHeight, int width)
{
    if (!context || !source || !source->image)
        return true;
    // The scale is destHeight / (sourceHeight - 1), so the band comes out slightly too tall and
    // the clip trims its end. With sourceHeight 11, destHeight 50 and sourceY 20, d is 10: the
    // sheet is scaled by 5 and moved up by 100, and the 11 rows would cover 55, of which 50 show.
    // A height of 1 or less uses 1, which avoids a division by zero.
    const int d = sourceHeight >= 2 ? sourceHeight - 1 : 1;
    CGContextSaveGState(context);
    CGContextClipToRect(context, CGRectMake(destX, destY, width, destHeight));
    const HIRect scaled = CGRectMake(CGFloat(destX) - sourceX, CGFloat(destY) - MulDiv(destHeight, sourceY, d),
                                     source->imageSize.width, MulDiv(destHeight, source->imageSize.height, d));
    HIViewDrawCGImage(context, &scaled, source->image);
    CGContextRestoreGState(context);
    return true;
}

// Works like the vertical stretch, with sourceWidth - 1 as divisor, but corrects the truncated
// offset. The products are 64-bit so that large sheets and widths do not overflow before the
// division.
bool KytSurface::DrawStretchedHorizontal(KytSurface* source, int destX, int destY, int sourceX, int sourceY,
                                         int destWidth, int sourceWidth, int height)
{
    if (!context || !source || !source->image)
        return true;
    int64_t offset, scaledWidth;
    if (sourceWidth > 1) {
        const int64_t m = sourceWidth - 1;
        const int64_t shifted = int64_t(sourceX) * destWidth;
        offset = shifted / m;
        scaledWidth = int64_t(destWidth) * source->imageSize.width / m;
        // A truncated offset would start the band just right of destX and let the neighbouring
        // column show in the first pixel. Moving one pixel further left prevents that. With
        // sourceX 7, destWidth 10, sourceWidth 4 and a sheet 30 wide, 70 / 3 leaves a remainder,
        // so offset 23 becomes 24 and scaledWidth 100 becomes 99. The width test keeps the result
        // at 1 or more.
        if (shifted % m != 0 && scaledWidth > 1) {
            offset += 1;
            scaledWidth -= 1;
        }
    } else {
        offset = int64_t(sourceX) * destWidth;
        scaledWidth = int64_t(destWidth) * source->imageSize.width;
    }
    CGContextSaveGState(context);
    CGContextClipToRect(context, CGRectMake(destX, destY, destWidth, height));
    const HIRect scaled = CGRectMake(CGFloat(destX) - CGFloat(int(offset)), CGFloat(destY) - sourceY,
                                     CGFloat(int(scaledWidth)), source->imageSize.height);
    HIViewDrawCGImage(context, &scaled, source->image);
    CGContextRestoreGState(context);
    return true;
}

void KytSurface::FillBackground(ThemeBrush brush, const KytRectangle& rect)
{
    if (!context)
        return;
    // The theme brush replaces the context's fill, so the state is saved to keep later drawing
    // from inheriting it.
    CGContextSaveGState(context);
    static_assert(KytSystemVersion > 0x1040, "theme fills need a system after 10.4");
    HIThemeSetFill(brush, nullptr, context, kHIThemeOrientationNormal);
    CGContextFillRect(context, rect.ToCGRect());
    CGContextRestoreGState(context);
}

void KytSurface::DrawText(const KytRectangle& rect, const char* text)
{
    if (!context || !text)
        return;
    std::string utf8;
    // The text is converted first because the string below is created from UTF-8 bytes; creation
    // gives null when they are not valid, and then nothing is drawn.
    KytUTF8Converter::Instance().ToUtf8(text, utf8);
    CFStringRef string = CFStringCreateWithCString(nullptr, utf8.c_str(), kCFStringEncodingUTF8);
    if (!string)
        return;
    HIThemeTextInfo info{0, kThemeStateActive, kThemeSmallSystemFont, 0, 0, 2, kHIThemeTextTruncationNone, 0, false};
    const HIRect box = rect.ToCGRect();
    HIThemeDrawTextBox(string, &box, &info, context, kHIThemeOrientationNormal);
    CFRelease(string);
}

// Goes from path to string to URL to data provider to image, releasing each object as soon as the
// next has been made, which is enough because the later object retains what it needs. A failure at
// one step returns null with nothing left to free.
CGImageRef load_png_image(const char* path)
{
    if (!path)
        return nullptr;
    CFStringRef text = CFStringCreateWithCString(nullptr, path, kCFStringEncodingUTF8);
    if (!text)
        return nullptr;
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, false);
    CFRelease(text);
    if (!url)
        return nullptr;
    CGDataProviderRef provider = CGDataProviderCreateWithURL(url);
    CFRelease(url);
    if (!provider)
        return nullptr;
    // The PNG reader gives premultiplied 32-bit pixels, the form every skin
    // drawing expects: no redraw into a bitmap of our own (a copy of the whole
    // sheet, twice, that start-up paid for each skin sheet).
    CGImageRef image = CGImageCreateWithPNGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault);
    // Also reached when the PNG could not be decoded; image is then null and is passed on as the
    // failure result.
    CGDataProviderRelease(provider);
    return image;
}
