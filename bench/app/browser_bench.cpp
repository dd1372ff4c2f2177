// The library browser over the headless tree view, each cost beside a
// baseline measured in the same run:
// - opening a folder of 2,000 children (target < 50 ms) beside reading the
//   same children with PlxDbTree::GetChildren alone;
// - deleting an instrument with 500 presets the browser's way, in one
//   transaction (target < 100 ms), beside the same deletion with every row
//   committed on its own, on a library file;
// - revealing a preset inside a closed instrument of a 10,500-node library
//   (as corv-libtool populate makes it) beside listing the instruments root;
// - exporting 200 selected instruments to a gzip exchange file (target < 1 s)
//   beside writing the same exchange text uncompressed;
// - saving the 128 programs of the program-changes dialog in one transaction
//   beside the same rows each committed on its own, on a library file.
#include "bench/support/bench_window.h"
#include "framework/kyt_registry.h"
#include "platform/standard_alert.h"
#include "platform/ui/carbon_events.h"
#include "app/dlg_program_changes_mac.h"
#include "app/plx_browser.h"
#include "tests/support/nav_responder.h"
#include "database/plx_db_schema.h"
#include "tests/support/temp_dir.h"
#include "toolkit/kyt_application.h"
#include "toolkit/kyt_window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>

namespace {

using benchwindow::Clock;
using benchwindow::Ms;
using benchwindow::App;

using NodeRef = PlxBrowser::NodeRef;
// The product's registry: program changes name performances.
class ProductRegistry : public KytRegistry {
protected:
    bool DoesUsePerformances() const override { return true; }
};

// A window, an importer and a browser over a library; Yes to every question.
struct Scene {
    explicit Scene(PlxDb& db) : importer(true)
    {
        benchwindow::InitRegistry();
        MainLoopUseVirtualClock(true);
        previous = SetAlertService(&alerts);
        window = std::make_unique<KytWindow>(&app);
        ok = window->CreateFromNib("bench", KytPoint(0, 40), KytSize(400, 600), 0, 1, nullptr);
        app.window = window.get();
        importer.BeginImport(&db);
        ok = ok && browser.Create(window.get(), nullptr, KytPoint(0, 0), KytSize(400, 600), &db,
                                  db.treeTable->GetTopRoot(), &importer, 1, "Browser panel");
        browser.RefreshChildren(nullptr);
    }
    ~Scene()
    {
        browser.Detach();
        window->Detach();
        SetAlertService(previous);
    }
    ProductRegistry registry;
    App app;
    std::unique_ptr<KytWindow> window;
    PlxImport importer;
    PlxBrowser browser;
    ScriptedAlertService alerts;
    AlertService* previous = nullptr;
    bool ok = false;
};

void BM_OpenFolderOf2000(benchmark::State& state)
{
    PlxDb db{PlxDb::InMemory{}};
    db.UpgradeSchema();
    NodeRef folder;
    {
        KytDbTransaction t(db);
        folder = db.treeTable->AddItem("Big", PlxDbTree::Folder, 0, 2, false, true);
        for (int i = 0; i < 2000; ++i)
            db.treeTable->AddItem("Folder " + std::to_string(i * 7919 % 2000), PlxDbTree::Folder, 0, folder->id,
                                  false, true);
        t.Commit();
    }
    Scene scene(db);
    if (!scene.ok)
        return state.SkipWithError("no main window (the build's resources are missing)");
    PlxBrowserItem* item = scene.browser.FindItem(folder->id);
    double open = 0, read = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        item->Expand();
        open += Ms(t0);
        const auto t1 = Clock::now();
        PlxBrowser::NodeList children;
        folder->GetChildren(children);
        benchmark::DoNotOptimize(children.size());
        read += Ms(t1);
        item->Collapse();
        ++runs;
    }
    state.counters["open_ms"] = open / double(runs);
    state.counters["get_children_ms"] = read / double(runs);
    state.counters["ratio"] = open / read;
}

// An instrument with 500 presets under the instruments root, shown open.
NodeRef MakeInstrument(PlxDb& db)
{
    KytDbTransaction t(db);
    const auto patch = db.patchTable->CreatePatch(2, "Doomed", "", "", "", "x", nullptr, nullptr, false, 0, 2, 0, 0,
                                                  true);
    const NodeRef node = db.treeTable->GetByTypeAndItem(PlxDbTree::Instrument, patch->id);
    for (int i = 0; i < 500; ++i)
        db.presetTable->CreatePreset(node->id, "Preset " + std::to_string(i), "", "", "", "p", nullptr, nullptr,
                                     patch->id, true);
    t.Commit();
    return node;
}

void BM_DeleteInstrumentWith500Presets(benchmark::State& state)
{
    testsupport::TempDir folder{"corvane-bench-browser"};
    const std::string lib = folder.path + "/bench.cvl";
    PlxDbCreateLibraryFile(lib);
    PlxDb db(lib);
    db.UpgradeSchema();
    Scene scene(db);
    if (!scene.ok)
        return state.SkipWithError("no main window (the build's resources are missing)");
    double whole = 0, autocommitted = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        NodeRef node = MakeInstrument(db);
        scene.browser.GetTreeView().DeselectAll();
        scene.browser.GetTreeView().AddToSelection(scene.browser.FindItem(node->id));
        node = NodeRef();
        const auto t0 = Clock::now();
        scene.browser.DeleteSelection();
        whole += Ms(t0);

        node = MakeInstrument(db);
        const auto t1 = Clock::now();
        scene.browser.DeleteTreeItem(node, false);  // each row its own transaction
        node = NodeRef();
        autocommitted += Ms(t1);
        ++runs;
    }
    state.counters["one_transaction_ms"] = whole / double(runs);
    state.counters["autocommitted_ms"] = autocommitted / double(runs);
    state.counters["ratio"] = whole / autocommitted;
}

void BM_RevealIn10500Nodes(benchmark::State& state)
{
    PlxDb db{PlxDb::InMemory{}};
    db.UpgradeSchema();
    NodeRef target;
    {
        // As corv-libtool populate 10300 makes it: presets spread over 200 instruments.
        KytDbTransaction t(db);
        constexpr int kInstruments = 200;
        std::vector<NodeRef> nodes;
        std::vector<int32_t> patches;
        for (int i = 0; i < kInstruments; ++i) {
            const auto patch = db.patchTable->CreatePatch(2, "Instrument " + std::to_string(i), "", "", "", "",
                                                          nullptr, nullptr, false, 0, 2, 0, 0, false);
            patches.push_back(patch->id);
            nodes.push_back(db.treeTable->GetByTypeAndItem(PlxDbTree::Instrument, patch->id));
        }
        for (int p = 0; p < 10300; ++p)
            db.presetTable->CreatePreset(nodes[size_t(p % kInstruments)]->id, "Preset " + std::to_string(p / 200), "",
                                         "", "", "", nullptr, nullptr, patches[size_t(p % kInstruments)], false);
        target = db.treeTable->GetChildByName(nodes[137]->id, "Preset 42");
        t.Commit();
    }
    Scene scene(db);
    if (!scene.ok)
        return state.SkipWithError("no main window (the build's resources are missing)");
    const NodeRef instrument = target->GetParent();
    double reveal = 0, list = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        scene.browser.RevealItem(target);
        reveal += Ms(t0);
        const auto t1 = Clock::now();
        PlxBrowser::NodeList children;
        db.treeTable->GetPatchRoot()->GetChildren(children);
        benchmark::DoNotOptimize(children.size());
        list += Ms(t1);
        scene.browser.FindItem(instrument->id)->Collapse();  // the user's close: stored
        ++runs;
    }
    state.counters["reveal_ms"] = reveal / double(runs);
    state.counters["list_root_ms"] = list / double(runs);
    state.counters["ratio"] = reveal / list;
}

void BM_Export200Items(benchmark::State& state)
{
    testsupport::TempDir folder{"corvane-bench-export"};
    PlxDb db{PlxDb::InMemory{}};
    db.UpgradeSchema();
    std::vector<int32_t> ids;
    {
        KytDbTransaction t(db);
        for (int i = 0; i < 200; ++i) {
            const auto patch = db.patchTable->CreatePatch(2, "Instrument " + std::to_string(i), "", "", "",
                                                          std::string(2000, 'x'), nullptr, nullptr, false, 0, 2, 0,
                                                          0, true);
            ids.push_back(db.treeTable->GetByTypeAndItem(PlxDbTree::Instrument, patch->id)->id);
        }
        t.Commit();
    }
    Scene scene(db);
    if (!scene.ok)
        return state.SkipWithError("no main window (the build's resources are missing)");
    for (int32_t id : ids)
        scene.browser.GetTreeView().AddToSelection(scene.browser.FindItem(id));
    NavResponder responder;
    responder.respond = [&](NavDialogRef d) {
        NavDialogSetAnswer(d, kNavUserActionSaveAs, {folder.path}, "export.cxf");
        return noErr;
    };
    double exported = 0, plain = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        scene.browser.Export();
        exported += Ms(t0);
        const auto t1 = Clock::now();
        PlxExchangeTreeSelection selection(db, ids);
        std::ostringstream text;
        PlxExchangeWriter().Write(&db, selection.Items(), text);
        std::ofstream(folder.path + "/plain.xml", std::ios::binary) << text.str();
        plain += Ms(t1);
        ++runs;
    }
    state.counters["export_ms"] = exported / double(runs);
    state.counters["uncompressed_ms"] = plain / double(runs);
    state.counters["ratio"] = exported / plain;
}

void BM_SaveProgramChanges128(benchmark::State& state)
{
    testsupport::TempDir folder{"corvane-bench-programs"};
    const std::string lib = folder.path + "/bench.cvl";
    PlxDbCreateLibraryFile(lib);
    PlxDb db(lib);
    db.UpgradeSchema();
    const auto performance =
        db.performanceTable->CreatePerformance(6, "Gig", 0, 0, 0, "", "", "", "", 4, 200, true);
    DialogProgramChanges dialog(nullptr, &db, DialogProgramChanges::kPerformanceType, nullptr);
    dialog.Load();
    for (int k = 0; k < DialogProgramChanges::kPrograms; ++k)
        dialog.Assign(k, performance->id);
    const int32_t bank = db.midiBankTable->GetByNumber(0)->id;
    double saved = 0, autocommitted = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        dialog.Save();
        saved += Ms(t0);
        const auto t1 = Clock::now();
        db.midiProgramTable->DeleteByBank(bank);
        for (int k = 0; k < DialogProgramChanges::kPrograms; ++k)
            db.midiProgramTable->AddProgram(bank, performance->id, k);
        autocommitted += Ms(t1);
        ++runs;
    }
    state.counters["one_transaction_ms"] = saved / double(runs);
    state.counters["autocommitted_ms"] = autocommitted / double(runs);
    state.counters["ratio"] = saved / autocommitted;
}

}  // namespace

BENCHMARK(BM_OpenFolderOf2000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_DeleteInstrumentWith500Presets)->Unit(benchmark::kMillisecond)->Iterations(1);  // the baseline syncs 1,000 times
BENCHMARK(BM_RevealIn10500Nodes)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_Export200Items)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_SaveProgramChanges128)->Unit(benchmark::kMillisecond)->Iterations(2);  // the baseline syncs 129 times

BENCHMARK_MAIN();
