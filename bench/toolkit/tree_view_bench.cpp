// A tree of 5,000 items (target < 50 ms): 50 folders of 99 items added,
// sorted by name (case ignored, numbers by value) and one item in a closed
// folder revealed, beside a plain std::sort of the same 5,000 names with
// strcasecmp measured in the same run.
#include "bench/support/bench_window.h"
#include "toolkit/kyt_application.h"
#include "framework/kyt_registry.h"
#include "toolkit/kyt_tree_view_mac.h"
#include "toolkit/kyt_window.h"
#include "platform/ui/carbon_events.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using benchwindow::App;

// One row of the tree, either a folder or a leaf. The tree learns what it needs through the two
// overrides, and both answers are fixed at construction.
class Item : public KytTreeViewItem {
public:
    Item(KytTreeView* tree, Item* parent, std::string name, bool container)
        : KytTreeViewItem(tree, parent), name(std::move(name)), container(container)
    {
    }
    void GetName(std::string& out) override { out = name; }
    bool IsContainer() override { return container; }
    std::string name;
    bool container;
};

// 7919 and 5000 have no common factor, so i from 0 to 4999 yields each number once, in scattered
// order: 1 gives "patch 2919" and 2 gives "Patch 838". The alternating capital makes ignoring case
// matter to the sort.
std::string NameOf(int i) { return (i % 2 ? "patch " : "Patch ") + std::to_string(i * 7919 % 5000); }

void BM_TreeOf5000ItemsAddSortReveal(benchmark::State& state)
{
    KytRegistry registry;
    benchwindow::InitRegistry();
    MainLoopUseVirtualClock(true);
    App app;
    KytWindow window(&app);
    if (!window.CreateFromNib("bench", KytPoint(0, 40), KytSize(400, 600), 0, 1, nullptr)) {
        state.SkipWithError("no main window (the build's resources are missing)");
        return;
    }
    app.window = &window;

    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i)
        names.push_back(NameOf(i));
    // The clock starts before the copy, so plain_sort_ms includes it. This sort compares digits as
    // characters and puts "patch 2919" before "Patch 838", while an order by value does the
    // reverse.
    const auto sort0 = std::chrono::steady_clock::now();
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    benchmark::DoNotOptimize(sorted.data());
    const double plainMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sort0).count();

    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        // A new tree for each pass, so no pass starts from items already sorted. Creating and
        // detaching it stay outside the timed part.
        KytTreeView tree;
        const KytPoint p(0, 0);
        const KytSize s(400, 600);
        tree.Create(&window, &p, &s, 1, "tree", false, false, false);
        const auto t0 = std::chrono::steady_clock::now();
        Item* target = nullptr;
        for (int f = 0; f < 50; ++f) {
            auto* folder = new Item(&tree, nullptr, "Folder " + std::to_string(f), true);
            tree.AddItem(nullptr, folder);
            std::vector<KytTreeViewItem*> children;
            for (int k = 0; k < 99; ++k) {
                // The 50 folders use 99 names each, up to index 4949. With the folders themselves
                // that makes 5,000 items, so the last 50 names serve only the plain sort.
                children.push_back(new Item(&tree, folder, names[size_t(f * 99 + k)], false));
                // The item to reveal is names[3713], "patch 3247", well inside the tree and in a
                // folder that nothing has opened.
                if (f == 37 && k == 50)
                    target = static_cast<Item*>(children.back());
            }
            // The folder is already in the tree at this point, and its 99 children go in with one
            // call.
            tree.AddChildItems(folder, children);
        }
        tree.RevealItem(target);  // sorts every folder, opens one, centres the row
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(tree.GetScrollTop());
        total += ms;
        ++runs;
        tree.Detach();
    }
    state.counters["tree_ms"] = total / double(runs);
    state.counters["plain_sort_ms"] = plainMs;
    state.counters["target_ms"] = 50;
    window.Detach();
}

}  // namespace

// The pass count is fixed at five, so tree_ms is the mean of five complete builds.
BENCHMARK(BM_TreeOf5000ItemsAddSortReveal)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
