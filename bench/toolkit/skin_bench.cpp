// The skin: loading it (PNG decode and spritedef parse, target < 40 ms), and
// drawing 600 sprite cells into a 1280 × 800 window bitmap (target well
// inside 8 ms, half a 60 fps frame), each beside a plain paint of a
// 1280 × 800 image onto the same bitmap measured in the same run.
#include "framework/kyt_registry.h"
#include "toolkit/kyt_sprite_library.h"
#include "toolkit/kyt_surface.h"
#include "platform/ui/core_graphics.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 800;
const char* const kSkin = "more_corv_controls";

// The registry is built by the static initializer on the first call, and Init runs there once,
// after the object exists. It is never deleted, so it lasts until the process ends. Both
// benchmarks call this before they load the skin.
KytRegistry& Registry()
{
    static KytRegistry* registry = [] {
        auto* r = new KytRegistry;
        KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.bench", "Corvane 4", ".cxf",
                          "corvane-exchange-file");
        return r;
    }();
    return *registry;
}

struct Window {
    // Eight bits a component and kWidth * 4 bytes a row give 4 bytes a pixel, 5120 bytes a row.
    // The null data pointer leaves the pixel memory to Core Graphics, so it lives exactly as long
    // as the context.
    Window() : context(CGBitmapContextCreate(nullptr, kWidth, kHeight, 8, kWidth * 4, nullptr, 0x2001))
    {
        CGContextSetInterpolationQuality(context, kCGInterpolationNone);
        surface.SetContext(context);
        // A second bitmap of the same format is filled with one colour and turned into the image.
        // The image does not depend on that context afterwards, so the context can be released
        // here while the image stays until the destructor.
        CGContextRef other = CGBitmapContextCreate(nullptr, kWidth, kHeight, 8, kWidth * 4, nullptr, 0x2001);
        CGContextSetRGBFillColor(other, 0.3, 0.4, 0.5, 1);
        CGContextFillRect(other, CGRectMake(0, 0, kWidth, kHeight));
        image = CGBitmapContextCreateImage(other);
        CGContextRelease(other);
    }
    ~Window()
    {
        // The surface was given this context in the constructor, so it is released before the
        // context is.
        surface.Release();
        CGImageRelease(image);
        CGContextRelease(context);
    }
    CGContextRef context;
    KytSurface surface;
    CGImageRef image;  // a window-sized picture for the baseline paint
};

// ms of one plain paint of a window-sized image, averaged.
double PaintMs(Window& w)
{
    constexpr int kRuns = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) {
        CGContextDrawImage(w.context, CGRectMake(0, 0, kWidth, kHeight), w.image);
        benchmark::DoNotOptimize(CGBitmapContextGetData(w.context));
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

void BM_SkinLoad(benchmark::State& state)
{
    Registry();
    Window w;
    // Measured before the loop, so the baseline adds nothing to the load times.
    const double paint = PaintMs(w);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Each pass builds a new library, and its construction counts towards load_ms. Its
        // destruction comes after the clock is read, so load_ms leaves it out, although the
        // benchmark's own time includes it.
        auto lib = std::make_unique<KytSpriteLibrary>();
        if (!lib->Load(kSkin)) {
            state.SkipWithError("the skin does not load");
            return;
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    state.counters["load_ms"] = total / double(runs);
    state.counters["paint_ms"] = paint;
    // Mean load time over mean paint time: a 30 ms load beside a 0.5 ms paint gives 60.
    state.counters["ratio_to_paint"] = total / double(runs) / paint;
}
BENCHMARK(BM_SkinLoad)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_SpriteCells600(benchmark::State& state)
{
    Registry();
    KytSpriteLibrary lib;
    if (!lib.Load(kSkin)) {
        state.SkipWithError("the skin does not load");
        return;
    }
    // A panel's mix: knobs, buttons, LEDs and digits, 600 cells in a 1280 × 800 window.
    std::vector<KytSprite> cells;
    const char* names[] = {"SmallBlackKnob", "MediumBlueKnob", "RoundedButton", "LedRed", "DigitWheel10", "MiniBlackKnob"};
    // The six names repeat in turn, so there are 100 cells of each. The frame number grows by 7 a
    // cell, up to 4193 for the last, and is not limited here. All copies are made before timing
    // starts.
    for (int i = 0; i < 600; ++i) {
        KytSprite s;
        s.CopyFrom(*lib.GetSprite(names[i % 6]));
        s.SetFrame(i * 7);
        cells.push_back(s);
    }
    Window w;
    const double paint = PaintMs(w);
    const KytRectangle clip(0, 0, kWidth, kHeight);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 600; ++i) {
            // Lays the cells out 30 to a row in 20 rows. Cell 599 is in column 29 of row 19, at
            // (1218, 760), so every origin is inside the bitmap.
            const KytPoint at((i % 30) * 42, (i / 30) * 40);
            cells[size_t(i)].Draw(&w.surface, clip, &at);
        }
        benchmark::DoNotOptimize(CGBitmapContextGetData(w.context));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    state.counters["cells_ms"] = total / double(runs);
    state.counters["paint_ms"] = paint;
    state.counters["ratio_to_paint"] = total / double(runs) / paint;
}
BENCHMARK(BM_SpriteCells600)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
