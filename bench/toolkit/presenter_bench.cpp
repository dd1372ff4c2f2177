// Presenting a 1280 × 800 window on X (run under xvfb-run): the copy of the
// whole bitmap to the X window, until the server has done it. With the full
// redraw of bench_sprite_controls (target < 8 ms) it must fit a 60 fps frame
// (16.7 ms) with margin: target < 4 ms. Skipped without a display.
#include "toolkit/kyt_application.h"
#include "framework/kyt_registry.h"
#include "toolkit/kyt_window.h"
#include "platform/ui/hiview.h"
#include "platform/ui/x11_presenter.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 1280, kHeight = 800;

class App : public KytApplication {
public:
    KytWindow* GetMainWindow() override { return window; }
    KytWindow* window = nullptr;
};

struct Shown {
    Shown()
    {
        KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.bench", "Corvane 4", ".cxf",
                          "corvane-exchange-file");
        ok = window.CreateFromNib("bench", KytPoint(0, 40), KytSize(kWidth, kHeight), 0, 1,
                                  KytActiveRect::kDocumentWindowBackground) &&
             X11PresenterStart(nullptr, 0);
        if (ok)
            X11PresenterPump();
    }
    ~Shown()
    {
        X11PresenterStop();
        window.Detach();
    }
    KytRegistry registry;
    App app;
    KytWindow window{&app};
    bool ok = false;
};

void BM_PresentFullFrame(benchmark::State& state)
{
    Shown shown;
    if (!shown.ok) {
        state.SkipWithError("no X display or no window");
        return;
    }
    WindowRef w = shown.window.GetWindowRef();
    for (auto _ : state) {
        X11PresenterInvalidate(w);
        X11PresenterPump();
        X11PresenterSync();
    }
}
BENCHMARK(BM_PresentFullFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
