// The bench's per-press and per-redraw work over 500 wires of five segments:
// the wire pick (LineHit over every wire, as the bench does on a press;
// target < 50 µs per probe) and drawing every wire into a 200 × 200 update
// rectangle (target < 1 ms). Each reports its ratio to a plain hit-test loop
// over 2500 rectangles measured in the same run.
//
// An undo step writes and reads the whole graph (20 ms in all): over 300
// nodes and 500 wires, WriteLayout (target < 5 ms), LoadLayout (< 10 ms) and
// CheckPolyphony (< 1 ms), each with its ratio to copying the layout text;
// and the MOM text of that graph (WriteMom, < 20 ms).
#include "builder/bench_painter.h"
#include "builder/graph.h"
#include "catalogue/module_catalogue.h"
#include "synth/type_repository.h"
#include "builder/wire_path.h"
#include "toolkit/kyt_active_rect.h"
#include "toolkit/kyt_surface.h"
#include "platform/ui/core_graphics.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>
#include <string>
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

struct LoadedGraph {
    LoadedGraph() : metaTypes(Repository()), userTypes(nullptr), graph("bench", metaTypes, userTypes, missing) {}
    static CTypeRepository* Repository()
    {
        static CTypeRepository* repository = [] {
            auto* r = new CTypeRepository();
            register_builtin_module_types(*r);
            return r;
        }();
        return repository;
    }
    MetaTypeTable metaTypes;
    UserMetaTypeCache userTypes;
    MissingTypeList missing;
    Graph graph;
};

// A graph of 300 nodes (polyphonic chains of keyboard, oscillator, mixer,
// amplifier and mixer) and 500 wires, as layout text.
std::string GraphText()
{
    LoadedGraph built;
    Graph& graph = built.graph;
    MetaTypeTable& metaTypes = built.metaTypes;
    const char* chain[] = {"polyvkey", "vco", "mix4", "vca", "polymixer"};
    std::vector<Node*> nodes;
    for (int i = 0; i < 300; ++i) {
        const KytPoint at(60 * (i % 30), 80 * (i / 30));
        std::string name;
        MetaType* type = metaTypes.Find(chain[i % 5]);
        graph.MakeUniqueName(*type, name);
        graph.AddNode(Node(at, type, name, graph.NextIdCounter()));
        nodes.push_back(&graph.Nodes().back());
    }
    int wires = 0;
    for (int i = 0; i + 1 < 300 && wires < 500; ++i) {
        Node* from = nodes[size_t(i)];
        for (int step = 1; step <= 6 && wires < 500 && i + step < 300; ++step) {
            Node* to = nodes[size_t(i + step)];
            const int input = (step - 1) % 4;
            if (from->GetOutputCount() == 0 || input >= to->GetInputCount() || to->GetInput(input).IsConnected())
                continue;
            Wire* wire = graph.Connect(from, 0, to, input);
            wire->path = GLine(from->GetOutputAnchor(0));
            wire->path.ExtendTo(from->GetOutputAnchor(0) + KytPoint(10, 0));
            wire->path.ExtendTo(KytPoint(0, to->GetInputAnchor(input).y));
            wire->path.ExtendTo(to->GetInputAnchor(input));
            ++wires;
        }
    }
    std::ostringstream out;
    graph.WriteLayout(out);
    return out.str();
}

// Milliseconds to copy the text once, averaged.
double CopyMillis(const std::string& text)
{
    constexpr int kRuns = 200;
    size_t sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRuns; ++r) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy.data());
        sum += copy.size();
    }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

enum GraphStep { kWrite, kLoad, kCheck, kMom };

void GraphBench(benchmark::State& state, GraphStep step)
{
    const std::string text = GraphText();
    const double copy = CopyMillis(text);
    LoadedGraph loaded;
    std::istringstream in(text);
    loaded.graph.LoadLayout(in);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (step == kWrite) {
            std::ostringstream out;
            loaded.graph.WriteLayout(out);
            benchmark::DoNotOptimize(out.str().size());
        } else if (step == kLoad) {
            LoadedGraph fresh;
            std::istringstream again(text);
            fresh.graph.LoadLayout(again);
            benchmark::DoNotOptimize(fresh.graph.Wires().size());
        } else if (step == kMom) {
            std::ostringstream out;
            benchmark::DoNotOptimize(loaded.graph.WriteMom(out, "4.0", "Dec 18 2026"));
            benchmark::DoNotOptimize(out.str().size());
        } else {
            benchmark::DoNotOptimize(loaded.graph.CheckPolyphony());
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    state.counters["step_ms"] = total / double(runs);
    state.counters["copy_ms"] = copy;
    state.counters["ratio_to_copy"] = total / double(runs) / copy;
    state.counters["nodes"] = double(loaded.graph.Nodes().size());
    state.counters["wires"] = double(loaded.graph.Wires().size());
}

void BM_WriteLayout300x500(benchmark::State& state) { GraphBench(state, kWrite); }
void BM_LoadLayout300x500(benchmark::State& state) { GraphBench(state, kLoad); }
void BM_CheckPolyphony300x500(benchmark::State& state) { GraphBench(state, kCheck); }
BENCHMARK(BM_WriteLayout300x500)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_LoadLayout300x500)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_CheckPolyphony300x500)->Unit(benchmark::kMillisecond)->MinTime(0.5);
// The MOM text of the same graph (target < 20 ms; compare its step_ms with WriteLayout's).
void BM_WriteMom300x500(benchmark::State& state) { GraphBench(state, kMom); }
BENCHMARK(BM_WriteMom300x500)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
