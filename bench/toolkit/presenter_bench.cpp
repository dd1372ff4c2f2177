// Presenting a 1280 × 800 window on X (run under xvfb-run): the copy of the
// whole bitmap to the X window, until the server has done it. With the full
// redraw of bench_sprite_controls (target < 8 ms) it must fit a 60 fps frame
// (16.7 ms) with margin: target < 4 ms. Opening the menu bar's longest menu
// (its status pass, then the pop-up window made, drawn and taken down) is
// measured beside drawing it alone: target < 2 ms, so the menu follows the
// click at once. Skipped without a display.
#include "bench/support/bench_window.h"
#include "toolkit/kyt_application.h"
#include "framework/kyt_registry.h"
#include "toolkit/kyt_window.h"
#include "platform/ui/carbon_events.h"
#include "platform/ui/hiview.h"
#include "platform/ui/menus.h"
#include "platform/ui/x11_presenter.h"

#include <benchmark/benchmark.h>

namespace {

using benchwindow::App;

constexpr int kWidth = 1280, kHeight = 800;

struct Shown {
    Shown()
    {
        benchwindow::InitRegistry();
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

// The menu bar's menu with the most items.
MenuRef LongestMenu()
{
    MenuRef bar = HIToolboxGetMenuBar(), longest = nullptr;
    for (MenuItemIndex i = 1; bar && i <= CountMenuItems(bar); ++i) {
        MenuRef sub = nullptr;
        GetMenuItemHierarchicalMenu(bar, i, &sub);
        if (sub && (!longest || CountMenuItems(sub) > CountMenuItems(longest)))
            longest = sub;
    }
    return longest;
}

// Shows the menu and closes it again (a cancel waits in the queue).
void OpenAndClose(MenuRef menu)
{
    UIInput cancel;
    cancel.kind = UIInput::kMenuChoice;
    UIQueuePost(cancel);
    MenuRef chosen = nullptr;
    MenuItemIndex item = 0;
    HIToolboxPopUpMenuChooseAt(menu, CGPoint{10, 80}, 0, &chosen, &item);
    X11PresenterSync();
}

void MenuBench(benchmark::State& state, bool statusPass)
{
    Shown shown;
    MenuRef menu = LongestMenu();
    if (!shown.ok || !menu) {
        state.SkipWithError(shown.ok ? "no menu bar" : "no X display or no window");
        return;
    }
    for (auto _ : state) {
        if (statusPass)
            HIToolboxMenuStatusPass(menu, HIToolboxMenuFocusTarget());
        OpenAndClose(menu);
    }
    state.counters["items"] = CountMenuItems(menu);
}

void BM_OpenLongestMenu(benchmark::State& state) { MenuBench(state, true); }
void BM_DrawLongestMenu(benchmark::State& state) { MenuBench(state, false); }
BENCHMARK(BM_OpenLongestMenu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawLongestMenu)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
