// The bench's per-press and per-redraw work over 500 wires of five segments:
// the wire pick (LineHit over every wire, as the bench does on a press;
// target < 50 µs per probe) and drawing every wire into a 200 × 200 update
// rectangle (target < 1 ms). Each reports its ratio to a plain hit-test loop
// over 2500 rectangles measured in the same run.
#include "builder/bench_painter.h"
#include "builder/wire_path.h"
#include "toolkit/kyt_active_rect.h"
#include "toolkit/kyt_surface.h"
#include "platform/ui/core_graphics.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kWires = 500;

// 500 five-segment wires spread over a 2048 × 1560 bench.
std::vector<GLine> Wires()
{
    std::vector<GLine> wires;
    for (int i = 0; i < kWires; ++i) {
        GLine line(KytPoint((i * 97) % 1900, (i * 61) % 1400));
        for (int d : {30 + i % 40, 20 + i % 50, 25, -(10 + i % 30), 40})
            line.path.push_back(int16_t(d));
        line.end = line.LastVertex();
        wires.push_back(line);
    }
    return wires;
}

// Microseconds of a plain loop: is the probe in any of 2500 rectangles.
double PlainMicros()
{
    std::vector<GZoneRect> rects;
    for (int i = 0; i < kWires * 5; ++i)
        rects.emplace_back(KytPoint((i * 37) % 2000, (i * 53) % 1500), KytPoint((i * 37) % 2000 + 30, (i * 53) % 1500 + 4));
    constexpr int kRuns = 2000;
    int hits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRuns; ++r) {
        const KytPoint probe((r * 13) % 2048, (r * 7) % 1560);
        for (const GZoneRect& rect : rects)
            hits += rect.HitTest(probe, 5);
    }
    benchmark::DoNotOptimize(hits);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

void BM_LineHitOverAllWires(benchmark::State& state)
{
    std::vector<GLine> wires = Wires();
    const double plain = PlainMicros();
    double total = 0;
    int64_t runs = 0;
    int found = 0;
    for (auto _ : state) {
        const KytPoint probe(int(runs * 13) % 2048, int(runs * 7) % 1560);
        const auto start = std::chrono::steady_clock::now();
        LineHit hit(&probe, 5);
        for (GLine& wire : wires)
            if (hit.Find(wire)) {
                ++found;
                break;
            }
        total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    benchmark::DoNotOptimize(found);
    state.counters["probe_us"] = total / double(runs);
    state.counters["plain_us"] = plain;
    state.counters["ratio_to_plain"] = total / double(runs) / plain;
}
BENCHMARK(BM_LineHitOverAllWires)->MinTime(0.5);

void BM_DrawAllWiresClipped(benchmark::State& state)
{
    const std::vector<GLine> wires = Wires();
    const double plain = PlainMicros();
    CGContextRef context = CGBitmapContextCreate(nullptr, 2048, 1560, 8, 2048 * 4, nullptr, 0x2001);
    KytSurface surface;
    surface.SetContext(context);
    class View : public KytActiveRect {
    public:
        explicit View(KytSurface* s) { surface = s; }
    } view(&surface);
    KytDrawContext draw(&view, nullptr);
    BenchPainter painter(&draw);
    painter.SelectPen(painter.GetWirePen());
    const GZoneRect update(KytPoint(900, 700), KytPoint(1100, 900));
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const GLine& wire : wires)
            wire.Draw(painter, &update);
        benchmark::DoNotOptimize(CGBitmapContextGetData(context));
        total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    surface.Release();
    CGContextRelease(context);
    state.counters["draw_us"] = total / double(runs);
    state.counters["plain_us"] = plain;
    state.counters["ratio_to_plain"] = total / double(runs) / plain;
}
BENCHMARK(BM_DrawAllWiresClipped)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
