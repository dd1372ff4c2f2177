// KytSurface: the target of one draw event (it holds the event's context) or
// a skin bitmap loaded from a PNG (it holds the image); drawing operations
// take the target as the object and the bitmap as an argument. UI thread only.
#pragma once
#include "toolkit/kyt_rectangle.h"
#include "platform/ui/core_graphics.h"
#include "platform/ui/hitheme.h"

class KytSurface {
public:
    KytSurface() = default;
    virtual ~KytSurface() { Release(); }
    KytSurface(const KytSurface&) = delete;
    KytSurface& operator=(const KytSurface&) = delete;

    // Releases the image, then draws into context (not owned) from now on.
    void SetContext(CGContextRef context);
    // Releases the image and forgets the context.
    void Release();
    // Loads Bitmaps/<name>.png of the shared resources. False when there is no
    // such file or it holds no readable PNG; the previous image then stays.
    bool Load(const char* name);

    // Draws image into (x, y, width, height); nothing without a context or image.
    void DrawImage(CGImageRef image, int x, int y, int width, int height);
    // Copies the width × height rectangle of source's image at (sourceX,
    // sourceY) to (destX, destY), clipped so that nothing outside it is
    // touched. True, also when there is nothing to draw.
    bool DrawImagePart(KytSurface* source, int destX, int destY, int sourceX, int sourceY, int width, int height);
    // Scales a band of source along y onto destHeight rows (no rounding correction). True.
    bool DrawStretchedVertical(KytSurface* source, int destX, int destY, int sourceX, int sourceY, int destHeight,
                               int sourceHeight, int width);
    // Scales a band of source along x onto destWidth columns, with the rounding correction. True.
    bool DrawStretchedHorizontal(KytSurface* source, int destX, int destY, int sourceX, int sourceY, int destWidth,
                                 int sourceWidth, int height);
    // Fills rect with a theme brush; nothing without a context.
    void FillBackground(ThemeBrush brush, const KytRectangle& rect);
    // Draws text (application encoding) in the small system font inside rect; nothing without a context.
    void DrawText(const KytRectangle& rect, const char* text);

    CGContextRef GetContext() const { return context; }
    CGImageRef GetImage() const { return image; }
    const KytSize& GetImageSize() const { return imageSize; }

private:
    KytSize imageSize;               // of the loaded image; (0, 0) until Load succeeds
    CGContextRef context = nullptr;  // not owned: the draw event's
    CGImageRef image = nullptr;      // owned
};

// Reads a PNG file into a premultiplied 32-bit image (the caller releases
// it), redrawn once into a bitmap of its own; null when the file is missing
// or not a PNG. Never throws.
CGImageRef load_png_image(const char* path);
