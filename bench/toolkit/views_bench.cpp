// A mouse-moved event through a window of 1,000 views (target under 20 µs):
// queue, dispatch, the view under the mouse, its drag and cursor calls, the
// help-tag request and the idle redraw, beside a plain scan of 1,000
// rectangles for the point measured in the same run.
#include "bench/support/bench_window.h"
#include "toolkit/kyt_application.h"
#include "framework/kyt_registry.h"
#include "toolkit/kyt_window.h"
#include "platform/ui/carbon_events.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using benchwindow::App;

// The drag handler only stores the point and reports it as handled, so the views add almost
// nothing of their own to the measured time.
class Cell : public KytActiveRect {
public:
    bool OnMouseDrag(const KytPoint& p, int) override
    {
        last = p;
        return true;
    }
    KytPoint last;
};

void BM_MouseMovedThrough1000Views(benchmark::State& state)
{
    KytRegistry registry;
    benchwindow::InitRegistry();
    MainLoopUseVirtualClock(true);
    App app;
    KytWindow window(&app);
    if (!window.CreateFromNib("bench", KytPoint(0, 40), KytSize(1000, 400), 0, 1, nullptr)) {
        state.SkipWithError("no main window (the build's resources are missing)");
        return;
    }
    app.window = &window;
    std::vector<std::unique_ptr<Cell>> cells;
    for (int i = 0; i < 1000; ++i) {
        auto cell = std::make_unique<Cell>();
        // Fifty columns and twenty rows of 20-pixel cells fill the 1000 × 400 window exactly,
        // without overlap; the last cell starts at (980, 380). Every point in the window thus
        // belongs to one cell.
        const KytPoint p((i % 50) * 20, (i / 50) * 20);
        const KytSize s(20, 20);
        cell->Create(&window, &p, &s, nullptr, nullptr, i, "cell", nullptr);
        cell->SetHelpTag("cell");
        cells.push_back(std::move(cell));
    }
    // Empties the queue of events from the setup, so the timed pumps do not start behind a
    // backlog.
    while (UIQueuePumpOnce()) {
    }
    std::vector<KytRectangle> rects;
    for (int i = 0; i < 1000; ++i)
        rects.emplace_back(KytPoint((i % 50) * 20, (i / 50) * 20), KytSize(20, 20));
    const auto scan0 = std::chrono::steady_clock::now();
    int found = 0;
    constexpr int kScans = 20000;
    for (int n = 0; n < kScans; ++n) {
        // The point always stays within the grid, so each scan finds a cell, but the cost varies
        // with the row. For n = 5000 the point is (0, 314), in cell 750, which takes 751 tests.
        const KytPoint p(n % 1000, (n / 7) % 400);
        // Left and top edges are inside, right and bottom edges outside, so x = 20 belongs to the
        // second column only.
        for (const KytRectangle& r : rects)
            if (r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom) {
                ++found;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
    const double scanUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - scan0).count() / kScans;

    int n = 0;
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        UIInput in;
        in.kind = UIInput::kMouseMoved;
        // The remainders keep the point inside the window, and x differs from one event to the
        // next: n = 1000 gives (3, 333). The conversion to global coordinates is done before the
        // clock starts.
        in.where = HIToolboxGlobalPoint(window.GetWindowRef(), CGPoint{double(n % 997), double((n / 3) % 397)});
        ++n;
        const auto start = std::chrono::steady_clock::now();
        UIQueuePost(in);
        UIQueuePumpOnce();
        total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    state.counters["event_us"] = total / double(runs);
    state.counters["scan_us"] = scanUs;
    state.counters["ratio_to_scan"] = total / double(runs) / scanUs;
    // The cells go before the window they were created on: all are detached, then deleted, and
    // only then is the window detached.
    for (auto& c : cells)
        c->Detach();
    cells.clear();
    window.Detach();
    MainLoopUseVirtualClock(false);
}
BENCHMARK(BM_MouseMovedThrough1000Views)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
