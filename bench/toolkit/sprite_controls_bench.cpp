// Sprite controls in a 1280 × 800 window: a full redraw of about 600
// controls (target < 8 ms, half a 60 fps frame on one core) and one knob
// drag step, its change, damage and the redraw of that rectangle (target
// < 0.1 ms), each beside a plain paint of a window-sized image onto a
// window-sized bitmap measured in the same run.
#include "bench/support/bench_window.h"
#include "toolkit/kyt_application.h"
#include "toolkit/kyt_bmp_button.h"
#include "toolkit/kyt_bmp_knob.h"
#include "toolkit/kyt_bmp_slider.h"
#include "framework/kyt_registry.h"
#include "toolkit/kyt_sprite_library.h"
#include "toolkit/kyt_window.h"
#include "platform/ui/carbon_events.h"
#include "platform/ui/core_graphics.h"
#include "platform/ui/hiview.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using benchwindow::App;

constexpr int kWidth = 1280, kHeight = 800;

// ms of one plain paint of a window-sized image, averaged.
double PaintMs()
{
    // The baseline makes its own two bitmaps and releases them again, so it never touches the
    // panel's window. Only the 50 draws lie between the clock readings; making the image does not
    // count.
    CGContextRef target = CGBitmapContextCreate(nullptr, kWidth, kHeight, 8, kWidth * 4, nullptr, 0x2001);
    CGContextRef other = CGBitmapContextCreate(nullptr, kWidth, kHeight, 8, kWidth * 4, nullptr, 0x2001);
    CGContextSetRGBFillColor(other, 0.3, 0.4, 0.5, 1);
    CGContextFillRect(other, CGRectMake(0, 0, kWidth, kHeight));
    CGImageRef image = CGBitmapContextCreateImage(other);
    constexpr int kRuns = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) {
        CGContextDrawImage(target, CGRectMake(0, 0, kWidth, kHeight), image);
        benchmark::DoNotOptimize(CGBitmapContextGetData(target));
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRuns;
    CGImageRelease(image);
    CGContextRelease(other);
    CGContextRelease(target);
    return ms;
}

// A window full of sprite controls: rows of knobs, sliders, buttons and LEDs.
struct Panel {
    Panel()
    {
        benchwindow::InitRegistry();
        // Switched on before the window is created and switched off at the end of the destructor,
        // so it covers the window's whole use.
        MainLoopUseVirtualClock(true);
        // The skin is loaded only if the window was created. If either fails, the constructor
        // returns with no views, and the destructor still runs, with nothing to detach but the
        // window. Callers must check ok before using the panel.
        ok = window.CreateFromNib("bench", KytPoint(0, 40), KytSize(kWidth, kHeight), 0, 1,
                                  KytActiveRect::kDocumentWindowBackground) &&
             KytSpriteLibrary::Instance().Load("more_corv_controls");
        if (!ok)
            return;
        app.window = &window;
        KytSpriteLibrary& lib = KytSpriteLibrary::Instance();
        // The step of 44 leaves 4 pixels between 40-pixel cells, and a cell is made only if it
        // fits completely. The last row starts at 748 and the last column at 1232, which makes 18
        // rows of 29 cells, 522 in all.
        for (int y = 0; y + 40 <= kHeight; y += 44)
            for (int x = 0; x + 40 <= kWidth; x += 44) {
                const KytPoint at(x, y);
                // The kind follows the diagonals, so neighbours differ: the first row runs 0, 1,
                // 2, 3, 0 and so on. BM_KnobDragStep relies on the second cell being kind 1.
                const int kind = (x / 44 + y / 44) % 4;
                if (kind == 0 || kind == 1) {
                    auto* k = new KytBmpKnob;
                    k->Create(&window, &at, 127, lib.GetSprite(kind ? "BigBlackKnob" : "SmallBlackKnob"), nullptr, 0,
                              KytBmpKnob::kVertical, 0, "knob", false, false, false);
                    // The remainder keeps the value in 0 to 127 while spreading the knobs over
                    // different frames: the knob at (88, 88) gets 176 % 128 = 48.
                    k->SetValue((x + y) % 128);
                    views.emplace_back(k);
                } else if (kind == 2) {
                    auto* s = new KytBmpSlider;
                    s->Create(&window, &at, 40, lib.GetSprite("SliderHandle"), lib.GetStretch("FaderTrack"),
                              lib.GetSprite("FaderBottom"), 127, 0, "slider");
                    s->SetValue((x * 3 + y) % 128);
                    views.emplace_back(s);
                } else {
                    auto* b = new KytBmpButton;
                    b->Create(&window, &at, 2, lib.GetSprite("PushButton"), 0, 0, "button");
                    views.emplace_back(b);
                    auto* l = new KytLed;
                    // The LED shares the button's cell, 6 pixels right and 20 down from its
                    // corner: a button at (132, 0) has its LED at (138, 20).
                    const KytPoint below(x + 6, y + 20);
                    l->Create(&window, &below, lib.GetSprite("LedRed"), 0, "led", nullptr);
                    // Within a row the LEDs are four columns apart, so they all get the same
                    // value: 1 in the first row (columns 3, 7, ...), 0 in the second (columns 2,
                    // 6, ...), and so on in turn.
                    l->SetValue((x / 44) % 2);
                    views.emplace_back(l);
                }
            }
        // Pumps until the queue reports nothing more, then redraws once, so that events and
        // drawing left over from the setup do not fall into the first timed pass.
        while (UIQueuePumpOnce()) {
        }
        HIToolboxRedraw();
    }
    ~Panel()
    {
        // The views were created on the window, so they are detached before it, the newest first,
        // and deleted only once all of them are detached.
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            (*it)->Detach();
        views.clear();
        window.Detach();
        MainLoopUseVirtualClock(false);
    }
    // The order of these members matters: the window takes the address of app, so app must be
    // built before it. Destruction runs the other way, with the registry last.
    KytRegistry registry;
    App app;
    KytWindow window{&app};
    std::vector<std::unique_ptr<KytActiveRect>> views;
    bool ok = false;
};

void BM_FullRedrawOf600SpriteControls(benchmark::State& state)
{
    Panel panel;
    if (!panel.ok) {
        state.SkipWithError("no window or skin (the build's resources are missing)");
        return;
    }
    const double paint = PaintMs();
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        panel.window.Invalidate(nullptr);
        HIToolboxRedraw();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    // A button and its LED count as two views, so the 522 cells, 130 of them with a button, give
    // 652.
    state.counters["controls"] = double(panel.views.size());
    state.counters["redraw_ms"] = total / double(runs);
    state.counters["paint_ms"] = paint;
    state.counters["ratio_to_paint"] = total / double(runs) / paint;
}
BENCHMARK(BM_FullRedrawOf600SpriteControls)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_KnobDragStep(benchmark::State& state)
{
    Panel panel;
    if (!panel.ok) {
        state.SkipWithError("no window or skin (the build's resources are missing)");
        return;
    }
    const double paint = PaintMs();
    // The second view made is the BigBlackKnob of the second cell. The cast is unchecked, so a
    // change to the panel's order of kinds or to what the first cell adds must be matched here.
    auto* knob = static_cast<KytBmpKnob*>(panel.views[1].get());  // a 40-pixel vertical knob
    // Starts in the middle of the range, so the value has room to move both ways.
    knob->SetValue(64);
    knob->OnLeftMouseDown(KytPoint(20, 20), 0);  // holds the capture from here on
    double total = 0;
    int64_t runs = 0;
    int y = 20;
    for (auto _ : state) {
        // The first pass goes to 16, the next back to 20. The pointer therefore moves on every
        // pass, yet the knob does not drift towards an end of its range however many passes run.
        y = y == 20 ? 16 : 20;  // 4 px up, 4 px down: one step each way
        const auto start = std::chrono::steady_clock::now();
        knob->OnMouseDrag(KytPoint(20, y), 0);
        // There is no Invalidate call here, unlike in the full redraw: what gets painted depends
        // on the damage the drag itself caused.
        HIToolboxRedraw();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    // Ends the press begun before the loop, at the last drag position, so the panel is not taken
    // down in the middle of a drag.
    knob->OnLeftMouseUp(KytPoint(20, y), 0);
    state.counters["step_ms"] = total / double(runs);
    state.counters["paint_ms"] = paint;
    // Both times are in milliseconds, though the benchmark itself reports microseconds: a 0.05 ms
    // step beside a 0.5 ms paint gives 0.1.
    state.counters["ratio_to_paint"] = total / double(runs) / paint;
}
BENCHMARK(BM_KnobDragStep)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
