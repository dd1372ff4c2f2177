// Test helpers of the toolkit: bitmap canvases to draw on and read back,
// skin files in a throw-away resource folder, and a registry that finds them.
#pragma once
#include "toolkit/kyt_active_rect.h"
#include "framework/kyt_registry.h"
#include "toolkit/kyt_surface.h"
#include "platform/cf_preferences.h"
#include "platform/ui/core_graphics.h"
#include "tests/framework/temp_home.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// An opaque ARGB word.
constexpr uint32_t Argb(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// A bitmap to draw on: a KytSurface whose context draws into it, cleared to one colour.
class Canvas {
public:
    Canvas(int w, int h, uint32_t background = Argb(0x40, 0x40, 0x40))
        : width(w), height(h), context(CGBitmapContextCreate(nullptr, w, h, 8, w * 4, nullptr, 0x2001))
    {
        auto* p = static_cast<uint32_t*>(CGBitmapContextGetData(context));
        for (int i = 0; i < w * h; ++i)
            p[i] = background;
        CGContextSetInterpolationQuality(context, kCGInterpolationNone);  // as the draw handler does
        surface.SetContext(context);
    }
    ~Canvas()
    {
        surface.Release();
        CGContextRelease(context);
    }
    uint32_t At(int x, int y) const
    {
        const auto* p = static_cast<const uint32_t*>(CGBitmapContextGetData(context));
        return p[y * int(CGBitmapContextGetBytesPerRow(context) / 4) + x];
    }
    bool Save(const std::string& path) const { return CGBitmapContextWritePNG(context, path.c_str()); }

    const int width, height;
    CGContextRef context;
    KytSurface surface;
};

// A view of a given size for draw contexts, drawing on a canvas.
class CanvasView : public KytActiveRect {
public:
    CanvasView(int w, int h, KytSurface* s)
    {
        size = KytSize(w, h);
        surface = s;
    }
};

// A throw-away home with a registry whose resource folder tests can fill.
class SkinHome {
public:
    SkinHome()
    {
        CFPreferencesDiscardDomains();
        registry = std::make_unique<KytRegistry>();
        KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                          "corvane-exchange-file");
    }
    ~SkinHome()
    {
        registry.reset();
        CFPreferencesDiscardDomains();
    }
    std::string Bitmaps() const { return home.root + "/resources/Bitmaps"; }
    // Writes Bitmaps/<name>.png of w × h pixels, each the colour pixel(x, y) gives.
    void WritePng(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& pixel) const
    {
        std::filesystem::create_directories(Bitmaps());
        Canvas c(w, h);
        auto* p = static_cast<uint32_t*>(CGBitmapContextGetData(c.context));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p[y * w + x] = pixel(x, y);
        c.Save(Bitmaps() + "/" + name + ".png");
    }
    void WriteText(const std::string& file, const std::string& text) const { TempHome::Write(Bitmaps() + "/" + file, text); }

    TempHome home;
    std::unique_ptr<KytRegistry> registry;
};

// The source pattern of the pixel tests: pixel (x, y) is Argb(100 + x, 100 + y, 7), so every
// drawn pixel tells which source pixel it came from.
inline uint32_t Coordinates(int x, int y) { return Argb(100 + x, 100 + y, 7); }
inline int SourceX(uint32_t argb) { return int((argb >> 16) & 0xFF) - 100; }
inline int SourceY(uint32_t argb) { return int((argb >> 8) & 0xFF) - 100; }
