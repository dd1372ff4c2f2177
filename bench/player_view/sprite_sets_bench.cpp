// Loading the player's sprite sets (the four skin images, 392 sprites, 18
// stretch sprites, 8 alphabets and their character tables) beside a plain
// decode of the same four PNGs through the cairo-backed PNG reader, measured
// in the same run: the sets' own work on top of the decode is the ratio's
// excess over 1.
#include "framework/kyt_registry.h"
#include "player_view/corv_sprites.h"
#include "toolkit/kyt_surface.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

void Registry()
{
    static KytRegistry* registry = [] {
        auto* r = new KytRegistry;
        KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.bench", "Corvane 4", ".cxf",
                          "corvane-exchange-file");
        return r;
    }();
    benchmark::DoNotOptimize(registry);
}

// ms of decoding the four images once, averaged over a few runs.
double DecodeMs()
{
    std::string paths[kCorvSurfaceCount];
    for (int s = 0; s < kCorvSurfaceCount; ++s)
        if (!KytRegistry::GetBitmapPath(kCorvSurfaceNames[s], paths[s]))
            return -1;
    constexpr int kRuns = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i)
        for (const std::string& path : paths) {
            CGImageRef image = load_png_image(path.c_str());
            benchmark::DoNotOptimize(image);
            CGImageRelease(image);
        }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

void BM_CorvSpritesLoad(benchmark::State& state)
{
    Registry();
    const double decode = DecodeMs();
    if (decode < 0) {
        state.SkipWithError("the sprite images are not in the resources");
        return;
    }
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CorvSprites* sets = CorvSprites::GetInstance();
        benchmark::DoNotOptimize(sets);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        CorvSprites::ReleaseInstance();
    }
    state.counters["load_ms"] = total / double(runs);
    state.counters["png_decode_ms"] = decode;
    state.counters["ratio_to_decode"] = total / double(runs) / decode;
}
BENCHMARK(BM_CorvSpritesLoad)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
