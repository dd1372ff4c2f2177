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
//
// The bench over the same graph: a command's first execution, its undo and
// its redo (each < 20 ms, with its ratio to WriteLayout alone); a mouse drag
// of 100 events (one snapshot, counted); a redraw of the whole bench (< 8 ms).
//
// The builder frame over the same graph, as the document uses it at every
// switch to the player and every undo step: CBuilder::LoadPatch with the
// built module bitmaps attached to every node, and CBuilder::WriteMom (each
// < 20 ms), with their ratios to copying the layout text.
#include "builder/bench_painter.h"
#include "builder/bench_window.h"
#include "builder/builder_commands.h"
#include "builder/builder_frame.h"
#include "builder/graph.h"
#include "catalogue/module_catalogue.h"
#include "framework/kyt_registry.h"
#include "synth/type_repository.h"
#include "builder/wire_path.h"
#include "toolkit/kyt_active_rect.h"
#include "toolkit/kyt_surface.h"
#include "toolkit/kyt_window.h"
#include "platform/ui/core_graphics.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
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
    static CTypeRepository* Repository() { return &builtin_type_repository(); }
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

// The builder frame's load and write of the same graph. The frame is lent a
// bench that belongs to a window, so that every node's box is the built
// bitmap of its type, read through the window's cache (the first load reads
// the files; the later ones find them cached, as in the program).
class WindowBench : public CBenchWnd {
public:
    WindowBench(CBuilder* frame, MetaTypeTable& metaTypes, UserMetaTypeCache& userTypes, MissingTypeList& missing,
                KytWindow* owner)
        : CBenchWnd(frame, metaTypes, userTypes, missing)
    {
        window = owner;
    }
};

// The built resources beside this program (bin/resources), unless the
// caller named others, found through a registry of the run's own (the
// bitmaps' paths come from it; it stores nothing).
void UseBuiltResources()
{
    static KytRegistry* registry = nullptr;
    if (registry)
        return;
    if (!std::getenv("CORVANE_RESOURCES")) {
        char exe[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        const std::filesystem::path bin =
            std::filesystem::path(std::string(exe, n > 0 ? size_t(n) : 0)).parent_path();
        setenv("CORVANE_RESOURCES", (bin / "resources").c_str(), 1);
    }
    registry = new KytRegistry;
    KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.bench", "Corvane 4", ".cxf",
                      "corvane-exchange-file");
}

enum FrameStep { kFrameLoad, kFrameWrite };

void FrameBench(benchmark::State& state, FrameStep step)
{
    UseBuiltResources();
    const std::string text = GraphText();
    const double copy = CopyMillis(text);
    LoadedGraph tables;
    KytWindow window{nullptr};
    CBuilder frame;
    WindowBench bench(&frame, tables.metaTypes, tables.userTypes, tables.missing, &window);
    frame.SetBench(&bench);
    {
        std::istringstream in(text);
        frame.LoadPatch(in);
    }
    int bitmaps = 0;
    for (const Node& node : bench.Nodes())
        bitmaps += node.GetBitmap() != nullptr;
    if (bitmaps != int(bench.Nodes().size()))
        state.SkipWithError("the module bitmaps are not built (corv_module_bitmaps) or not found");
    double total = 0;
    int64_t runs = 0;
    size_t written = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (step == kFrameLoad) {
            std::istringstream in(text);
            frame.LoadPatch(in);
            benchmark::DoNotOptimize(bench.Wires().size());
        } else {
            std::ostringstream out;
            frame.WriteMom(out, "Bench Instrument", false);
            written = out.str().size();
            benchmark::DoNotOptimize(written);
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    state.counters["step_ms"] = total / double(runs);
    state.counters["copy_ms"] = copy;
    state.counters["ratio_to_copy"] = total / double(runs) / copy;
    state.counters["nodes"] = double(bench.Nodes().size());
    state.counters["wires"] = double(bench.Wires().size());
    state.counters["bitmaps"] = bitmaps;
    bench.GetUndoHandler().Clear();
    frame.SetBench(nullptr);
}

void BM_FrameLoadPatch300x500(benchmark::State& state) { FrameBench(state, kFrameLoad); }
void BM_FrameWriteMom300x500(benchmark::State& state) { FrameBench(state, kFrameWrite); }
BENCHMARK(BM_FrameLoadPatch300x500)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_FrameWriteMom300x500)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// A bench of the whole content's size, drawing into a bitmap, over the graph.
class BenchView : public CBenchWnd {
public:
    BenchView(MetaTypeTable& metaTypes, UserMetaTypeCache& userTypes, MissingTypeList& missing, KytSurface* s)
        : CBenchWnd(nullptr, metaTypes, userTypes, missing)
    {
        size = clientSize = KytSize(2048, 1560);
        surface = s;
    }
};

struct BenchSetup {
    BenchSetup()
        : context(CGBitmapContextCreate(nullptr, 2048, 1560, 8, 2048 * 4, nullptr, 0x2001)),
          bench(loaded.metaTypes, loaded.userTypes, loaded.missing, &surface)
    {
        surface.SetContext(context);
        std::istringstream in(GraphText());
        bench.LoadLayout(in);
        std::ostringstream out;
        bench.WriteLayout(out);
        text = out.str();
    }
    ~BenchSetup()
    {
        bench.GetUndoHandler().Clear();
        surface.Release();
        CGContextRelease(context);
    }
    double WriteMillis()
    {
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < 20; ++r) {
            std::ostringstream out;
            bench.WriteLayout(out);
            benchmark::DoNotOptimize(out.str().size());
        }
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 20;
    }
    LoadedGraph loaded;
    CGContextRef context;
    KytSurface surface;
    BenchView bench;
    std::string text;
};

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_CommandDoUndoRedo300x500(benchmark::State& state)
{
    BenchSetup setup;
    CBenchWnd& bench = setup.bench;
    bench.SelectNode(&bench.Nodes().front());
    const double write = setup.WriteMillis();
    double first = 0, undo = 0, redo = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bench.SubmitCommand(new BuilderCmd::MoveModule(&bench, KytPoint(0, 0), KytPoint(1, 0), true));
        first += Since(start);
        start = std::chrono::steady_clock::now();
        bench.Undo();
        undo += Since(start);
        start = std::chrono::steady_clock::now();
        bench.Redo();
        redo += Since(start);
        ++runs;
        if (runs % 16 == 0) {
            state.PauseTiming();
            bench.GetUndoHandler().Clear();
            state.ResumeTiming();
        }
    }
    const double n = double(runs);
    state.counters["first_ms"] = first / n;
    state.counters["undo_ms"] = undo / n;
    state.counters["redo_ms"] = redo / n;
    state.counters["write_ms"] = write;
    state.counters["first_ratio"] = first / n / write;
    state.counters["undo_ratio"] = undo / n / write;
    state.counters["redo_ratio"] = redo / n / write;
}
BENCHMARK(BM_CommandDoUndoRedo300x500)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// A press on a module, 100 drag events and the release: one undo step.
void BM_Drag100Events300x500(benchmark::State& state)
{
    BenchSetup setup;
    CBenchWnd& bench = setup.bench;
    const double write = setup.WriteMillis();
    double total = 0;
    int64_t runs = 0;
    int snapshots = 0;
    for (auto _ : state) {
        bench.GetUndoHandler().Clear();
        const Node& node = bench.Nodes().back();
        const KytPoint at = node.corner1 + KytPoint(24, 24);
        const auto start = std::chrono::steady_clock::now();
        bench.OnLeftMouseDown(at, 0);
        for (int i = 1; i <= 100; ++i)
            bench.OnMouseDrag(at + KytPoint(i % 2 ? 1 : -1, 0), 0);
        bench.OnLeftMouseUp(at, 0);
        total += Since(start);
        snapshots = bench.GetUndoHandler().GetUndoCount();
        ++runs;
    }
    state.counters["drag_ms"] = total / double(runs);
    state.counters["snapshots"] = snapshots;
    state.counters["ratio_to_write"] = total / double(runs) / write;
}
BENCHMARK(BM_Drag100Events300x500)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_FullBenchRedraw300x500(benchmark::State& state)
{
    BenchSetup setup;
    CBenchWnd& bench = setup.bench;
    for (Node& node : bench.Nodes())
        if (node.id % 7 == 0)
            bench.SelectNode(&node);
    const double write = setup.WriteMillis();
    const KytRectangle all(0, 0, 2048, 1560);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bench.Draw(all);
        benchmark::DoNotOptimize(CGBitmapContextGetData(setup.context));
        total += Since(start);
        ++runs;
    }
    state.counters["redraw_ms"] = total / double(runs);
    state.counters["ratio_to_write"] = total / double(runs) / write;
}
BENCHMARK(BM_FullBenchRedraw300x500)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
