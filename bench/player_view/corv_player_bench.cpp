// The edition's player view, each cost beside a baseline of the same run:
// - BM_Build100PanelsAndEffectRow: a CorvPlayer made (its effect row of the
//   seven master stages on the application's bus) and 100 vco panels added in
//   four rows, headless (target < 200 ms), beside making 100 bare views of
//   the panel's size on the same parent;
// - BM_ResizeWithItems: one resize of the view (which clamps the scroll
//   position and sets both bars' view sizes) with 10, 100 and 1,000 panels in
//   it; resize_us per call should grow at most linearly with the count.
#include "bench/support/bench_window.h"
#include "document/corv_offline_application.h"
#include "player_view/corv_player.h"
#include "framework/kyt_registry.h"
#include "modular/midi_state.h"
#include "modular/module_tree.h"
#include "output_bus/corv_output_bus.h"
#include "platform/ui/carbon_events.h"
#include "player_view/corv_sprites.h"
#include "synth/module_type.h"
#include "synth/type_repository.h"
#include "toolkit/kyt_application.h"
#include "toolkit/kyt_scroll_bar.h"
#include "toolkit/kyt_window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using benchwindow::Clock;
using benchwindow::Ms;
using benchwindow::App;

// A window and the application object with its output bus and module types.
struct Scene {
    Scene()
    {
        benchwindow::InitRegistry();
        MainLoopUseVirtualClock(true);
        // The application's bus, as the edition's first document makes it;
        // the application object deletes it.
        auto* bus = new CorvOutputBus;
        if (bus->Build(&application, 44100, midi.get(), nullptr))
            application.SetOutputBus(bus);
        else
            delete bus;
        window = std::make_unique<KytWindow>(&app);
        ok = CorvSprites::GetInstance() && application.GetOutputBus() &&
             application.GetTypeRepository()->FindModuleType("vco") &&
             window->CreateFromNib("bench", KytPoint(0, 40), KytSize(1000, 700), 0, 1, nullptr);
        app.window = window.get();
    }
    ~Scene()
    {
        window->Detach();
        if (CorvOutputBus* bus = application.GetOutputBus())
            bus->Clear();  // the application deletes it
    }

    // A player view with count vco panels, 25 to a row.
    std::unique_ptr<CorvPlayer> Build(int count)
    {
        auto player = std::make_unique<CorvPlayer>();
        if (!player->Create(&application, window.get(), &chain, application.GetTypeRepository(), nullptr, nullptr,
                            nullptr))
            return nullptr;
        for (int i = 0; i < count; ++i) {
            t_module_info info{};
            info.parent_index = 1;
            info.parent_name = "main";
            info.index = i + 2;
            info.name = "osc";
            info.type_name = "vco";
            info.commit = 1 + i / 25;
            if (!player->AddModule(info))
                return nullptr;
        }
        return player;
    }

    struct MidiFree {
        void operator()(t_midi_state* s) const { midi_state_free(s); }
    };
    KytRegistry registry;
    App app;
    std::unique_ptr<t_midi_state, MidiFree> midi{midi_state_new()};
    CorvOfflineApplication application;
    KytCommandHandler chain{nullptr};
    std::unique_ptr<KytWindow> window;
    bool ok = false;
};

void BM_Build100PanelsAndEffectRow(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("no window, sprite sets, bus or vco type");
        return;
    }
    const int width = scene.application.GetTypeRepository()->FindModuleType("vco")->GetParsedLayout()->width;
    const KytSize size(width, 160);
    double playerMs = 0, bareMs = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::unique_ptr<CorvPlayer> player = scene.Build(100);
        playerMs += Ms(start);
        if (!player) {
            state.SkipWithError("the player view could not be built");
            return;
        }
        std::vector<std::unique_ptr<KytActiveRect>> bare;
        start = Clock::now();
        for (int i = 0; i < 100; ++i) {
            bare.push_back(std::make_unique<KytActiveRect>());
            const KytPoint at(15 + width * (i % 25), 125 + 160 * (i / 25));
            bare.back()->Create(player.get(), &at, &size, nullptr, nullptr, i + 2, "osc", nullptr);
        }
        bareMs += Ms(start);
        ++runs;
        for (auto& b : bare)
            b->Detach();
        player->Detach();
    }
    state.counters["player_ms"] = playerMs / double(runs);
    state.counters["bare_views_ms"] = bareMs / double(runs);
    state.counters["ratio_to_bare"] = playerMs / bareMs;
}
BENCHMARK(BM_Build100PanelsAndEffectRow)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ResizeWithItems(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("no window, sprite sets, bus or vco type");
        return;
    }
    const int count = int(state.range(0));
    std::unique_ptr<CorvPlayer> player = scene.Build(count);
    if (!player) {
        state.SkipWithError("the player view could not be built");
        return;
    }
    player->GetHorizontalBar()->SetValue(2400);
    int64_t calls = 0;
    double ms = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        player->SetSize(KytSize(calls % 2 ? 900 : 700, 600));  // the resize calls OnResize
        ms += Ms(start);
        ++calls;
    }
    state.counters["items"] = double(count);
    state.counters["resize_us"] = ms * 1000.0 / double(calls);
    player->Detach();
}
BENCHMARK(BM_ResizeWithItems)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
