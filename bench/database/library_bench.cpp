// The library on a realistic file: 10,000 presets under 200 instruments
// (about 10,600 tree nodes). Targets, each reported as a counter beside the
// measured time: a full tree walk with names under 100 ms; GetChildByName
// and GetByTypeAndName under 50 us; one instrument's GetDescendantsByType
// under 1 ms; MakeUniqueChildName among 1,000 children under 5 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "database/plx_db.h"
#include "database/plx_db_schema.h"

namespace {

using NodeRef = PlxDbTreeTable::NodeRef;
using NodeList = PlxDbTreeTable::NodeList;

constexpr int kInstruments = 200;
constexpr int kPresetsPerInstrument = 50;  // 10 direct, 20 in each of two folders
constexpr int kCrowdedChildren = 1000;

struct Fixture {
    Fixture()
    {
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/bench.cvl";
        PlxDbCreateLibraryFile(path);
        db = new PlxDb(path);
        PlxDbTreeTable& tree = *db->treeTable;
        KytDbTransaction t(*db);
        int item = 1;
        for (int i = 0; i < kInstruments; ++i) {
            const int32_t inst =
                tree.AddItem("Instrument " + std::to_string(i), PlxDbTree::Instrument, i + 1, 2, false, false)->id;
            for (int p = 0; p < 10; ++p)
                tree.AddItem("Preset " + std::to_string(p), PlxDbTree::Preset, item++, inst, false, false);
            for (int f = 0; f < 2; ++f) {
                const int32_t folderId = tree.AddItem("Folder " + std::to_string(f), PlxDbTree::Folder, 0, inst, false, false)->id;
                for (int p = 0; p < 20; ++p)
                    tree.AddItem("Preset " + std::to_string(p), PlxDbTree::Preset, item++, folderId, false, false);
            }
        }
        crowded = tree.AddItem("Crowded", PlxDbTree::Folder, 0, 1, false, false)->id;
        tree.AddItem("Pad", PlxDbTree::Folder, 0, crowded, false, false);
        for (int n = 2; n <= kCrowdedChildren; ++n)
            tree.AddItem("Pad " + std::to_string(n), PlxDbTree::Folder, 0, crowded, false, false);
        t.Commit();
    }
    ~Fixture()
    {
        delete db;
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
    std::string folder, path;
    PlxDb* db = nullptr;
    int32_t crowded = 0;
};

Fixture& Library()
{
    static Fixture fixture;
    return fixture;
}

void Target(benchmark::State& state, double microseconds)
{
    state.counters["target_us"] = microseconds;
}

size_t Walk(PlxDbTreeTable& tree, int32_t id)
{
    NodeList children;
    tree.GetChildren(id, children);
    size_t names = 0;
    for (const auto& child : children) {
        names += child->GetName().size();
        if (child->IsContainer())
            names += Walk(tree, child->id);
    }
    return names;
}

void BM_FullTreeWalk(benchmark::State& state)
{
    PlxDbTreeTable& tree = *Library().db->treeTable;
    for (auto _ : state)
        benchmark::DoNotOptimize(Walk(tree, 1));
    Target(state, 100000);
}
BENCHMARK(BM_FullTreeWalk)->Unit(benchmark::kMillisecond);

void BM_GetChildByName(benchmark::State& state)
{
    PlxDbTreeTable& tree = *Library().db->treeTable;
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.GetChildByName(2, "INSTRUMENT " + std::to_string(i++ % kInstruments)));
    Target(state, 50);
}
BENCHMARK(BM_GetChildByName)->Unit(benchmark::kMicrosecond);

void BM_GetByTypeAndName(benchmark::State& state)
{
    PlxDbTreeTable& tree = *Library().db->treeTable;
    NodeList list;
    int i = 0;
    for (auto _ : state) {
        tree.GetByTypeAndName(PlxDbTree::Instrument, "instrument " + std::to_string(i++ % kInstruments), list);
        benchmark::DoNotOptimize(list.size());
    }
    Target(state, 50);
}
BENCHMARK(BM_GetByTypeAndName)->Unit(benchmark::kMicrosecond);

void BM_DescendantsOfOneInstrument(benchmark::State& state)
{
    PlxDbTreeTable& tree = *Library().db->treeTable;
    const int32_t inst = tree.GetChildByName(2, "Instrument 117")->id;
    NodeList list;
    for (auto _ : state) {
        tree.GetDescendantsByType(inst, PlxDbTree::Preset, list);
        if (list.size() != kPresetsPerInstrument)
            state.SkipWithError("wrong preset count");
    }
    Target(state, 1000);
}
BENCHMARK(BM_DescendantsOfOneInstrument)->Unit(benchmark::kMicrosecond);

void BM_MakeUniqueChildNameAmongThousand(benchmark::State& state)
{
    PlxDbTreeTable& tree = *Library().db->treeTable;
    for (auto _ : state) {
        std::string name = "pad";
        tree.MakeUniqueChildName(name, Library().crowded, false, false);
        if (name != "pad 1001")
            state.SkipWithError("wrong name");
    }
    Target(state, 5000);
}
BENCHMARK(BM_MakeUniqueChildNameAmongThousand)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
