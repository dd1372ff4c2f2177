// Core Graphics subset over cairo: geometry, bitmap contexts, PNG images,
// clipping, transforms, nearest filtering, lines and fills. Every context
// draws into a 32-bit premultiplied ARGB bitmap (cairo's ARGB32), with the
// origin at the top-left corner and y growing downwards, as the HIToolbox
// hands contexts to views; images are drawn upright in that space. Pixels are
// deterministic: no hardware, no system colour management.
#pragma once
#include "platform/cf_url.h"
#include "platform/mac_types.h"

#include <cstddef>
#include <cstdint>

typedef double CGFloat;

struct CGPoint {
    CGFloat x;
    CGFloat y;
};
struct CGSize {
    CGFloat width;
    CGFloat height;
};
struct CGRect {
    CGPoint origin;
    CGSize size;
};
typedef CGPoint HIPoint;
typedef CGSize HISize;
typedef CGRect HIRect;

inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return CGPoint{x, y}; }
inline CGSize CGSizeMake(CGFloat w, CGFloat h) { return CGSize{w, h}; }
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return CGRect{{x, y}, {w, h}}; }
// True when the point lies inside the rectangle: origin edges included, far edges excluded.
bool CGRectContainsPoint(CGRect rect, CGPoint point);
// An empty rectangle has no width or no height.
bool CGRectIsEmpty(CGRect rect);

struct CGContext;
typedef CGContext* CGContextRef;
struct CGImage;
typedef CGImage* CGImageRef;
struct CGColorSpace;
typedef CGColorSpace* CGColorSpaceRef;
struct CGDataProvider;
typedef CGDataProvider* CGDataProviderRef;

enum CGInterpolationQuality {
    kCGInterpolationDefault = 0,
    kCGInterpolationNone = 1,  // nearest pixel: skin bitmaps scale without blurring
    kCGInterpolationLow = 2,
    kCGInterpolationHigh = 3,
};

enum CGColorRenderingIntent { kCGRenderingIntentDefault = 0 };

typedef UInt32 CGBitmapInfo;
enum : CGBitmapInfo {
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGBitmapByteOrder32Little = 0x2000,
};

// Contexts. UI thread; a context is used by one thread at a time.
// The state stack holds the clip, the transform, the fill and stroke colours,
// the line width and the interpolation quality.
void CGContextSaveGState(CGContextRef c);
void CGContextRestoreGState(CGContextRef c);
void CGContextClipToRect(CGContextRef c, CGRect rect);
// The clip's bounding box in user space; the whole bitmap when unclipped.
CGRect CGContextGetClipBoundingBox(CGContextRef c);
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);
void CGContextRotateCTM(CGContextRef c, CGFloat radians);
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy);
void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality quality);
CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef c);
void CGContextSetLineWidth(CGContextRef c, CGFloat width);
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
void CGContextSetRGBFillColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
void CGContextFillRect(CGContextRef c, CGRect rect);
void CGContextBeginPath(CGContextRef c);
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextClosePath(CGContextRef c);
// Fills the current path with the fill colour (non-zero winding) and empties it.
void CGContextFillPath(CGContextRef c);
// Strokes the current path with the stroke colour and line width (butt caps) and empties it.
void CGContextStrokePath(CGContextRef c);
// Draws the whole image scaled into rect, upright, filtered by the interpolation quality.
void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image);
CGContextRef CGContextRetain(CGContextRef c);
// Drops one reference; the last one frees the context (not a bitmap it was given).
void CGContextRelease(CGContextRef c);

// Bitmap contexts. bitsPerComponent must be 8 and bytesPerRow at least
// width × 4; the pixels are 32-bit words in host order with alpha in the top
// byte, premultiplied, whatever the bitmap info asks (the image layout every
// surface of this stand-in uses). data null: the context allocates and owns
// the pixels. Null for a zero or too large size or a bad row length.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo);
void* CGBitmapContextGetData(CGContextRef c);
size_t CGBitmapContextGetWidth(CGContextRef c);
size_t CGBitmapContextGetHeight(CGContextRef c);
size_t CGBitmapContextGetBytesPerRow(CGContextRef c);
// A new image (caller releases) holding a copy of the context's pixels; null for a non-bitmap context.
CGImageRef CGBitmapContextCreateImage(CGContextRef c);

// Colour spaces: one device RGB space; the system profile stands for it.
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
void CGColorSpaceRelease(CGColorSpaceRef space);
struct OpaqueCMProfileRef;
typedef OpaqueCMProfileRef* CMProfileRef;
// ColorSync's system profile: noErr and a profile that needs no release.
OSErr CMGetSystemProfile(CMProfileRef* profile);
// The colour space of a platform profile (caller releases); null for a null profile.
CGColorSpaceRef CGColorSpaceCreateWithPlatformColorSpace(const void* platformColorSpaceReference);

// Data providers and images.
// Reads the whole file the URL names (at most 256 MiB); null when it cannot be read.
CGDataProviderRef CGDataProviderCreateWithURL(CFURLRef url);
void CGDataProviderRelease(CGDataProviderRef provider);
// Decodes PNG bytes into a premultiplied ARGB image; null for anything that is not a readable PNG.
CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat* decode, bool shouldInterpolate,
                                           CGColorRenderingIntent intent);
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
CGImageRef CGImageRetain(CGImageRef image);
void CGImageRelease(CGImageRef image);

// Platform helpers, not Mac calls (tools and tests).
// Writes the image as a PNG file; false on failure.
bool CGImageWritePNG(CGImageRef image, const char* path);
// Writes a bitmap context's pixels as a PNG file; false on failure.
bool CGBitmapContextWritePNG(CGContextRef c, const char* path);

// Displays. The main display is the X11 server's default screen (DISPLAY);
// there is none without a server. Tests may inject one.
typedef uint32_t CGDirectDisplayID;
constexpr CGDirectDisplayID kCGNullDirectDisplay = 0;
// The main display, or kCGNullDirectDisplay when no X11 server answers.
CGDirectDisplayID CGMainDisplayID();
// Its size in pixels; 0 for kCGNullDirectDisplay.
size_t CGDisplayPixelsWide(CGDirectDisplayID display);
size_t CGDisplayPixelsHigh(CGDirectDisplayID display);
// Platform helper, not a Mac call (tests): width x height stands in for the
// server's screen from now on; 0 x 0 means no display; -1 x -1 asks the
// server again.
void CGDisplayInjectMainSize(int width, int height);
