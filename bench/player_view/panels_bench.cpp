// Module panels, each cost beside a baseline measured in the same run:
// - building 50 vco panels from their layout (target < 100 ms) beside making
//   50 bare views of the same size;
// - one step of a knob drag as the panel handles it (the change recorded in
//   the undo history, the position sent, the observers told) beside a bare
//   KytControl::SetValue.
#include "bench/support/bench_window.h"
#include "catalogue/module_catalogue.h"
#include "framework/kyt_registry.h"
#include "platform/ui/carbon_events.h"
#include "player_view/corv_sprites.h"
#include "player_view/corv_module.h"
#include "synth/type_repository.h"
#include "tests/app/player_support.h"
#include "toolkit/kyt_application.h"
#include "toolkit/kyt_window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using benchwindow::Clock;
using benchwindow::Ms;
using benchwindow::App;

// A window with a player view over a recording parameter-set interface, and
// the vco type of the catalogue.
struct Scene {
    // The members must already exist here, since player.Create takes the addresses of application,
    // chain, document and ui. Any step that fails leaves ok false, and each benchmark checks it
    // before touching the player.
    Scene()
    {
        benchwindow::InitRegistry();
        MainLoopUseVirtualClock(true);
        register_builtin_module_types(types);
        vco = types.FindModuleType("vco");
        window = std::make_unique<KytWindow>(&app);
        // The && chain stops at the first missing piece, so no window is created without a layout
        // and sprites. GetInstance also loads the sprite sets here, which keeps that cost out of
        // the timed loops.
        ok = vco && vco->GetParsedLayout() && CorvSprites::GetInstance() &&
             window->CreateFromNib("bench", KytPoint(0, 40), KytSize(800, 600), 0, 1, nullptr);
        app.window = window.get();
        ok = ok && player.Create(&application, window.get(), &chain, nullptr, &document, &ui, KytSize(800, 600),
                                 nullptr, nullptr, -1, "CorvPlayer", nullptr);
    }
    // The player is detached before the window that holds it, and both before the members are
    // destroyed. This also runs when ok is false; window is non-null by then because the
    // constructor assigns it before anything can fail.
    ~Scene()
    {
        player.Detach();
        window->Detach();
    }
    // Members are destroyed in reverse order, so the player goes first, ahead of the window,
    // document, ui and chain it was given. Keep it declared after them.
    KytRegistry registry;
    App app;
    TestPlx application{nullptr};
    TestDocument document;
    RecordingParameterSetUI ui;
    TakingHandler chain;
    CTypeRepository types;
    CModuleType* vco = nullptr;
    std::unique_ptr<KytWindow> window;
    RecordingPlayer player;
    bool ok = false;
};

constexpr int kPanels = 50;

void BM_Build50VcoPanels(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("no window, sprite sets or vco layout");
        return;
    }
    const KytSize size(170, 160);
    double panelsMs = 0, bareMs = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<CorvModule>> panels;
        auto start = Clock::now();
        for (int i = 0; i < kPanels; ++i) {
            panels.push_back(std::make_unique<CorvModule>());
            // Ids run from 2 to 51, so siblings under the one player never share an id; the bare
            // views below take the same range.
            panels.back()->Create(&scene.application, &scene.player, &scene.player, i + 2, "osc",
                                  KytPoint(0, 0), size, scene.vco->GetParsedLayout(), nullptr, 0, scene.vco, "vco",
                                  true, false);
        }
        panelsMs += Ms(start);
        std::vector<std::unique_ptr<KytActiveRect>> bare;
        start = Clock::now();
        for (int i = 0; i < kPanels; ++i) {
            bare.push_back(std::make_unique<KytActiveRect>());
            const KytPoint at(0, 0);
            bare.back()->Create(&scene.player, &at, &size, nullptr, nullptr, i + 2, "osc", nullptr);
        }
        bareMs += Ms(start);
        ++runs;
        // Teardown comes after both clocks have been read, so it is in neither counter, though the
        // time the framework itself reports includes it.
        for (auto& p : panels)
            p->Detach();
        for (auto& b : bare)
            b->Detach();
    }
    state.counters["panels_ms"] = panelsMs / double(runs);
    state.counters["bare_views_ms"] = bareMs / double(runs);
    // Both sums cover the same number of iterations, so they divide directly without averaging
    // first.
    state.counters["ratio_to_bare"] = panelsMs / bareMs;
}
BENCHMARK(BM_Build50VcoPanels)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_KnobDragStep(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("no window, sprite sets or vco layout");
        return;
    }
    CorvModule panel;
    panel.Create(&scene.application, &scene.player, &scene.player, 2, "osc", KytPoint(0, 0), KytSize(170, 160),
                 scene.vco->GetParsedLayout(), nullptr, 0, scene.vco, "vco", true, false);
    // The cast gives null when child 1 is absent or is not a KytControl; both cases are skipped
    // below.
    auto* knob = dynamic_cast<KytControl*>(panel.FindChildById(1));
    KytControl bare;
    const KytPoint at(0, 0);
    bare.Create(&scene.player, &at, &kKytSizeFromSprite, 99, "bare", CorvSprites::GetInstance()->GetSprite(3), 127);
    if (!knob) {
        state.SkipWithError("no Coarse knob");
        return;
    }
    knob->SetValue(0);
    constexpr int kSteps = 1000;
    double stepNs = 0, bareNs = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kSteps; ++i) {
            const int before = knob->GetValue();
            // Positions wrap from 127 to 0. A thousand steps from 0 make seven full turns and end
            // at 104, where the next iteration carries on.
            knob->SetValue((before + 1) % 128);
            // The change carries the position from before the step, so it has to be read ahead of
            // SetValue; the settled message carries the new one.
            KytNotification changed{knob, kKytNotifyValueChanged, before, 1};
            panel.HandleNotification(&changed);
            KytNotification settled{knob, kKytNotifyValueSettled, knob->GetValue(), 0};
            panel.HandleNotification(&settled);
        }
        // Milliseconds become nanoseconds per step: 2 ms for 1000 steps gives 2000 ns.
        stepNs += Ms(start) * 1e6 / kSteps;
        start = Clock::now();
        for (int i = 0; i < kSteps; ++i) {
            bare.SetValue((bare.GetValue() + 1) % 128);
            benchmark::DoNotOptimize(bare.GetValue());
        }
        bareNs += Ms(start) * 1e6 / kSteps;
        ++runs;
        // Emptied outside both timed loops, so the recorded messages do not pile up across
        // iterations.
        scene.ui.sent.clear();
    }
    state.counters["step_ns"] = stepNs / double(runs);
    state.counters["bare_set_value_ns"] = bareNs / double(runs);
    state.counters["ratio_to_bare"] = stepNs / bareNs;
    bare.Detach();
    panel.Detach();
}
BENCHMARK(BM_KnobDragStep)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
