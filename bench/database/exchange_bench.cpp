// Exchange documents of a library file: 1,000 presets under 200 instruments
// (as corv-libtool populate makes them), all of it exported from the
// instrument root. Targets, each reported as a counter beside the measured
// time: the export under 1 s, shown beside reading the same rows; parsing
// its text back under 200 ms; an instrument over a 25-level diamond of
// sub-patches (each level including both of the next) under 100 ms;
// importing that export (1,200 items) into a new library file under 5 s,
// shown beside 1,000 CreatePreset calls in one transaction; pasting an
// instrument with 1,000 presets under 1 s, beside 1,000 CopyPreset calls in
// one transaction.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "database/plx_db.h"
#include "database/plx_db_schema.h"
#include "exchange/plx_exchange_writer.h"
#include "exchange/plx_import.h"
#include "exchange/plx_xml_parser.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kInstruments = 200;
constexpr int kPresets = 1000;
// The top patch reaches two patches and each later level doubles the ways down, so 25 levels hold
// 50 sub-patches but 2^25 = 33,554,432 paths from the top to the last level. An export that
// followed every path instead of handling a shared sub-patch once could not come near its target.
constexpr int kDiamondLevels = 25;

// The library shared by the export, read, paste and copy benchmarks. It is filled once, in a
// single transaction, and what the paste and copy runs add to it stays there for the rest of the
// process.
struct Fixture {
    Fixture()
    {
        path = folder.File("bench.cvl");
        PlxDbCreateLibraryFile(path);
        db = new PlxDb(path);
        db->UpgradeSchema();
        KytDbTransaction t(*db);
        std::vector<int32_t> nodes, patches;
        for (int i = 0; i < kInstruments; ++i) {
            const auto patch = db->patchTable->CreatePatch(2, "Instrument " + std::to_string(i), "", "", "",
                                                           "module main()\n", nullptr, nullptr, false, 0, 2, 0, 0,
                                                           false);
            // The two lists run in parallel: for instrument i, patches[i] is the id of its patch
            // row and nodes[i] the id of the tree node that refers to that row. A preset needs
            // both, the node as its parent and the patch as its owner.
            patches.push_back(patch->id);
            nodes.push_back(db->treeTable->GetByTypeAndItem(PlxDbTree::Instrument, patch->id)->id);
        }
        // Presets are dealt out in turn, five to an instrument. Preset 437 goes to instrument 437
        // % 200 = 37 under the name "Preset 2" (437 / 200), so names repeat between instruments
        // but not within one.
        for (int p = 0; p < kPresets; ++p)
            db->presetTable->CreatePreset(nodes[size_t(p % kInstruments)], "Preset " + std::to_string(p / kInstruments),
                                          "", "", "", "state text", nullptr, nullptr,
                                          patches[size_t(p % kInstruments)], false);
        // The diamond: level k's two sub-patches each include both of level k + 1.
        std::vector<int32_t> level;
        // The list is flat, two entries to a level: side s of level k is at index 2 * k + s. The
        // link loops below rely on this order.
        for (int k = 0; k < kDiamondLevels; ++k)
            for (int side = 0; side < 2; ++side)
                level.push_back(db->patchTable
                                    ->CreatePatch(4, "L" + std::to_string(k) + char('a' + side), "", "", "", "x",
                                                  nullptr, nullptr, true, 0, 0, 0, 0, false)
                                    ->id);
        const auto top = db->patchTable->CreatePatch(1, "Top", "", "", "", "x", nullptr, nullptr, false, 0, 0, 0, 0,
                                                     false);
        db->patchLinkTable->AddLink(top->id, level[0]);
        db->patchLinkTable->AddLink(top->id, level[1]);
        // The loop stops one level early because the last level has nothing below it. For k = 3
        // and side 1, entry 7 is linked to entries 8 and 9, the two patches of level 4.
        for (int k = 0; k + 1 < kDiamondLevels; ++k)
            for (int side = 0; side < 2; ++side)
                for (int below = 0; below < 2; ++below)
                    db->patchLinkTable->AddLink(level[size_t(2 * k + side)], level[size_t(2 * k + 2 + below)]);
        diamondTop = db->treeTable->GetByTypeAndItem(PlxDbTree::Instrument, top->id)->id;
        // Created with 1 as its first argument, where the 200 instruments have 2. The export of
        // node 2 is counted as 1,200 items, the 200 instruments and their 1,000 presets, and this
        // one with its own 1,000 presets is not among them.
        const auto big = db->patchTable->CreatePatch(1, "Big", "", "", "", "x", nullptr, nullptr, false, 0, 0, 0, 0,
                                                     false);
        bigNode = db->treeTable->GetByTypeAndItem(PlxDbTree::Instrument, big->id)->id;
        for (int p = 0; p < kPresets; ++p)
            db->presetTable->CreatePreset(bigNode, "Preset " + std::to_string(p), "", "", "", "state text", nullptr,
                                          nullptr, big->id, false);
        t.Commit();
    }
    // The destructor body runs before the members are destroyed, so the database object is gone
    // before the temporary folder that holds its file.
    ~Fixture() { delete db; }
    testsupport::TempDir folder{"corvane-bench"};
    std::string path;
    PlxDb* db = nullptr;
    int32_t diamondTop = 0;
    int32_t bigNode = 0;
};

// The first call builds the whole library, which takes far longer than a measured step; later
// calls return the same object. Callers that take what they need from it ahead of their loop keep
// that work out of the result.
Fixture& Library()
{
    static Fixture fixture;
    return fixture;
}

std::string Export(int32_t treeId)
{
    // Selection, writer and text stream are made anew on every call, so a measured export includes
    // working out the items under the node as well as writing them.
    PlxExchangeTreeSelection selection(*Library().db, {treeId});
    PlxExchangeWriter writer;
    std::ostringstream text;
    writer.Write(Library().db, selection.Items(), text);
    return text.str();
}

void BM_ExportThousandPresets(benchmark::State& state)
{
    Library();  // built outside the measured time
    for (auto _ : state)
        benchmark::DoNotOptimize(Export(2));
    // The target is only printed beside the measured time; exceeding it does not make the run
    // fail.
    state.counters["target_ms"] = 1000;
}
BENCHMARK(BM_ExportThousandPresets)->Unit(benchmark::kMillisecond);

// What the export reads, without writing: every node under the root, its
// row, and the owner name of each preset.
void BM_ReadTheSameRows(benchmark::State& state)
{
    PlxDb& db = *Library().db;
    for (auto _ : state) {
        // Two levels are read: the children of node 2 are taken as instruments and their children
        // as presets, giving 200 patch rows, 1,000 preset rows and 1,000 owner names. This holds
        // while node 2 has nothing but instruments directly below it.
        PlxDbTreeTable::NodeList instruments;
        db.treeTable->GetChildren(2, instruments);
        for (const auto& node : instruments) {
            benchmark::DoNotOptimize(db.patchTable->GetRow(node->item));
            PlxDbTreeTable::NodeList children;
            node->GetChildren(children);
            for (const auto& child : children) {
                benchmark::DoNotOptimize(db.presetTable->GetRow(child->item));
                benchmark::DoNotOptimize(db.treeTable->GetOwnerName(child));
            }
        }
    }
}
BENCHMARK(BM_ReadTheSameRows)->Unit(benchmark::kMillisecond);

void BM_ParseThousandPresets(benchmark::State& state)
{
    // Exported once ahead of the loop, so the runs measure parsing, including the copy of the text
    // into the stream.
    const std::string text = Export(2);
    for (auto _ : state) {
        std::istringstream in(text);
        PlxXmlParser parser;
        benchmark::DoNotOptimize(parser.Parse(in));
        // Releasing the parsed tree is part of each run's time.
        parser.DeleteChildren();
    }
    state.counters["target_ms"] = 200;
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ParseThousandPresets)->Unit(benchmark::kMillisecond);

void BM_ExportDiamondOfSubPatches(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Export(Library().diamondTop));
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_ExportDiamondOfSubPatches)->Unit(benchmark::kMillisecond);

// A new library file for each run, made outside the measured time.
struct FreshLibrary {
    FreshLibrary()
    {
        // The counter is shared by all benchmarks in the process, so no two files get the same
        // name, even though they lie in the same folder as the main library.
        path = Library().folder.File("fresh-" + std::to_string(++serial) + ".cvl");
        PlxDbCreateLibraryFile(path);
        db = new PlxDb(path);
        db->UpgradeSchema();
    }
    ~FreshLibrary()
    {
        // The database is closed before its file is removed.
        delete db;
        std::remove(path.c_str());
    }
    static inline int serial = 0;
    std::string path;
    PlxDb* db;
};

void BM_ImportThousandPresets(benchmark::State& state)
{
    const std::string text = Export(2);
    for (auto _ : state) {
        state.PauseTiming();
        auto* fresh = new FreshLibrary;
        state.ResumeTiming();
        {
            // The inner block ends the lives of the importer and the parser before the library is
            // deleted below. Parsing is timed together with the import.
            std::istringstream in(text);
            PlxXmlParser parser;
            parser.Parse(in);
            PlxImport importer(false);  // holds rows: gone before the library
            importer.BeginImport(fresh->db);
            benchmark::DoNotOptimize(importer.ImportEntities(parser, fresh->db->treeTable->GetPatchRoot()));
            // The tree can go only after ImportEntities, which reads its items from it.
            parser.DeleteChildren();
        }
        state.PauseTiming();
        delete fresh;
        state.ResumeTiming();
    }
    state.counters["target_ms"] = 5000;
}
BENCHMARK(BM_ImportThousandPresets)->Unit(benchmark::kMillisecond);

void BM_CreateThousandPresetsInOneTransaction(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto* fresh = new FreshLibrary;
        state.ResumeTiming();
        KytDbTransaction t(*fresh->db);
        // The presets go straight under node 2 with patch id 0, so this baseline creates no
        // instruments, while the import beside it also creates 200.
        for (int p = 0; p < kPresets; ++p)
            fresh->db->presetTable->CreatePreset(2, "Preset " + std::to_string(p), "", "", "", "state text", nullptr,
                                                 nullptr, 0, false);
        t.Commit();
        state.PauseTiming();
        delete fresh;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateThousandPresetsInOneTransaction)->Unit(benchmark::kMillisecond);

// Each run pastes into a new folder, so every copy keeps its names.
void BM_PasteInstrumentWithThousandPresets(benchmark::State& state)
{
    PlxDb& db = *Library().db;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Making the folder is left out of the measured time. The copies are not removed
        // afterwards, so the library grows by an instrument and 1,000 presets with each run.
        const auto folder = db.treeTable->AddItem("paste " + std::to_string(run++), PlxDbTree::Folder, 0, 2, false, false);
        state.ResumeTiming();
        PlxImport importer(false);
        importer.BeginImport(&db);
        benchmark::DoNotOptimize(importer.CopyItemsToFolder({db.treeTable->GetRow(Library().bigNode)}, folder));
    }
    state.counters["target_ms"] = 1000;
}
BENCHMARK(BM_PasteInstrumentWithThousandPresets)->Unit(benchmark::kMillisecond);

void BM_CopyThousandPresetsInOneTransaction(benchmark::State& state)
{
    PlxDb& db = *Library().db;
    PlxDbTreeTable::NodeList presets;
    // The source nodes are listed once, before the loop. Only the presets below the instrument are
    // copied, not the instrument itself.
    db.treeTable->GetChildren(Library().bigNode, presets);
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto folder = db.treeTable->AddItem("copy " + std::to_string(run++), PlxDbTree::Folder, 0, 2, false, false);
        state.ResumeTiming();
        // Opened after timing resumes and committed before the run ends, so the cost of the
        // transaction counts along with the 1,000 copies.
        KytDbTransaction t(db);
        for (const auto& node : presets)
            db.presetTable->CopyPreset(folder->id, db.presetTable->GetRow(node->item), node->GetName(), 0);
        t.Commit();
    }
}
BENCHMARK(BM_CopyThousandPresetsInOneTransaction)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs the benchmarks in the order they are registered above. The paste and
// copy runs, which add to the shared library, therefore come after those that export or read node
// 2.
BENCHMARK_MAIN();
