// The library on a realistic file: 10,000 presets under 200 instruments
// (about 10,600 tree nodes). Targets, each reported as a counter beside the
// measured time: a full tree walk with names under 100 ms; GetChildByName
// and GetByTypeAndName under 50 us; one instrument's GetDescendantsByType
// under 1 ms; MakeUniqueChildName among 1,000 children under 5 ms; 1,000
// CreatePreset in one transaction under 150 ms; UpdateSubPatchLinks of a
// 2,000-line source with 20 includes under 5 ms; the default-preset fallback
// over 100 presets under 2 ms; opening the file plus an idle UpgradeSchema
// under 5 ms; CheckChildName of a sub-patch name under 1 ms. Writes each in
// their own transaction, on the file: deleting an instrument with 500 presets
// (its rows and nodes, whole) under 50 ms; creating a preset, renaming a node
// and deleting a preset, one item each, within twice a bare commit of one
// row (the baseline measured beside them).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <list>
#include <string>

#include "database/plx_db.h"
#include "database/plx_db_schema.h"
#include "tests/support/temp_dir.h"
#include "tools/corv-libtool/libtool_commands.h"

namespace {

using NodeRef = PlxDbTreeTable::NodeRef;
using NodeList = PlxDbTreeTable::NodeList;

// Sets how many instruments the fixture builds and is also the modulus of the lookup benchmarks,
// so the names they ask for run from 0 to 199 and then start again.
constexpr int kInstruments = 200;
// Only the count check in BM_DescendantsOfOneInstrument uses this. The fixture's loops have their
// own literals, 10 + 2 * 20 = 50, so a change to either must be matched in the other.
constexpr int kPresetsPerInstrument = 50;  // 10 direct, 20 in each of two folders
constexpr int kCrowdedChildren = 1000;

// One library file shared by the benchmarks. It holds tree nodes only: the item numbers passed to
// AddItem are made up here, and no patch or preset row is created for them.
struct Fixture {
    Fixture()
    {
        path = folder.File("bench.cvl");
        PlxDbCreateLibraryFile(path);
        db = new PlxDb(path);
        PlxDbTreeTable& tree = *db->treeTable;
        // Groups all 11,601 AddItem calls into a single commit; without it each node would pay for
        // a commit of its own.
        KytDbTransaction t(*db);
        // Runs on across instruments so that no two presets share an item number. Instrument 2,
        // for example, gets 101 to 110 directly, 111 to 130 in its first folder and 131 to 150 in
        // its second.
        int item = 1;
        for (int i = 0; i < kInstruments; ++i) {
            // Nodes 1 and 2 are used as parents without being added here, so they must already
            // exist in a newly created library file. Instrument items run from 100000 to 100199,
            // clear of the preset numbers.
            const int32_t inst =
                tree.AddItem("Instrument " + std::to_string(i), PlxDbTree::Instrument, 100000 + i, 2, false, false)->id;
            for (int p = 0; p < 10; ++p)
                tree.AddItem("Preset " + std::to_string(p), PlxDbTree::Preset, item++, inst, false, false);
            for (int f = 0; f < 2; ++f) {
                const int32_t folderId = tree.AddItem("Folder " + std::to_string(f), PlxDbTree::Folder, 0, inst, false, false)->id;
                for (int p = 0; p < 20; ++p)
                    tree.AddItem("Preset " + std::to_string(p), PlxDbTree::Preset, item++, folderId, false, false);
            }
        }
        crowded = tree.AddItem("Crowded", PlxDbTree::Folder, 0, 1, false, false)->id;
        // The plain "Pad" counts as the first child and the loop adds "Pad 2" to "Pad 1000",
        // giving exactly 1,000 with no gap in the numbering. BM_MakeUniqueChildNameAmongThousand
        // depends on both.
        tree.AddItem("Pad", PlxDbTree::Folder, 0, crowded, false, false);
        for (int n = 2; n <= kCrowdedChildren; ++n)
            tree.AddItem("Pad " + std::to_string(n), PlxDbTree::Folder, 0, crowded, false, false);
        t.Commit();
    }
    ~Fixture()
    {
        // The destructor body runs before the members are destroyed, so the database is closed
        // while its temporary folder still exists.
        delete db;
    }
    testsupport::TempDir folder{"corvane-bench"};
    std::string path;
    PlxDb* db = nullptr;
    int32_t crowded = 0;
};

// Built on the first call and kept until the program exits. Benchmarks call it before their timed
// loop so that construction is not measured. Whatever one benchmark leaves in the library is seen
// by those that run after it.
Fixture& Library()
{
    static Fixture fixture;
    return fixture;
}

void Target(benchmark::State& state, double microseconds)
{
    // Only prints the figure next to the result; nothing compares the two, so a missed target does
    // not fail the run.
    state.counters["target_us"] = microseconds;
}

// Sums the name lengths below a node, depth first, so that every name is really fetched and the
// result depends on it. A folder of "Preset 0" to "Preset 19" gives 10 * 8 + 10 * 9 = 170. Each
// level needs its own list, because the caller is still iterating over its own during the
// recursion.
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
    // The upper-case name differs from the stored "Instrument N", so finding it depends on the
    // lookup ignoring case. The result is not checked, and building the string is part of the
    // measured time.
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
    // Picks an instrument that no other benchmark changes; 3, 5, 6 and 7 are used for writes, and
    // extra presets would break the count below.
    const int32_t inst = tree.GetChildByName(2, "Instrument 117")->id;
    NodeList list;
    for (auto _ : state) {
        tree.GetDescendantsByType(inst, PlxDbTree::Preset, list);
        // Fifty requires the search to go down into the two folders, as direct children alone
        // would give 10. The list is reused, so the call must also replace its contents: appending
        // would give 100 on the second pass.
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
        // Reset on every pass because the call rewrites the name in place. "pad" must clash with
        // "Pad" regardless of case, and with 2 to 1000 taken the first free number is 1001.
        std::string name = "pad";
        tree.MakeUniqueChildName(name, Library().crowded, false, false);
        if (name != "pad 1001")
            state.SkipWithError("wrong name");
    }
    Target(state, 5000);
}
BENCHMARK(BM_MakeUniqueChildNameAmongThousand)->Unit(benchmark::kMicrosecond);

void BM_ThousandCreatePresetInOneTransaction(benchmark::State& state)
{
    PlxDb& db = *Library().db;
    const int32_t inst = db.treeTable->GetChildByName(2, "Instrument 3")->id;
    for (auto _ : state) {
        // Declared inside the loop, so the rollback at the end of each pass is timed too, and the
        // next pass can use the names "New 0" to "New 999" again.
        KytDbTransaction t(db);  // rolled back: the fixture keeps its size
        for (int i = 0; i < 1000; ++i)
            db.presetTable->CreatePreset(inst, "New " + std::to_string(i), "", "", "", "state", nullptr, nullptr, 4,
                                         false);
    }
    Target(state, 150000);
}
BENCHMARK(BM_ThousandCreatePresetInOneTransaction)->Unit(benchmark::kMillisecond);

// An instrument of 2,000 source lines including 20 sub-patches, and one with
// 100 presets and no stored default.
struct PatchFixture {
    PatchFixture()
    {
        PlxDb& db = *Library().db;
        KytDbTransaction t(db);
        std::string source;
        for (int i = 0; i < 20; ++i) {
            db.patchTable->CreatePatch(4, "Sub " + std::to_string(i), "", "", "", "", nullptr, nullptr, true, 1, 1, 0,
                                       0, false);
            // The include uses the lower-case, underscored form of the name: "Sub 7" is included
            // as "sub_7". BM_UpdateSubPatchLinksOf2000Lines stops with an error if one of them
            // does not resolve.
            source += "#include \"sub_" + std::to_string(i) + "\"\n";
        }
        // Starts at 20 because the include lines already count as the first 20, which brings the
        // source to 2,000 lines.
        for (int line = 20; line < 2000; ++line)
            source += "  osc" + std::to_string(line) + "\tvco(440.0, 0.5);\n";
        linked = db.patchTable->CreatePatch(2, "Linked", "", "", "", source, nullptr, nullptr, false, 0, 2, 0, 0, false);
        presets = db.patchTable->CreatePatch(2, "Hundred", "", "", "", "", nullptr, nullptr, false, 0, 2, 0, 0, false);
        // CreatePatch returns the patch row, while CreatePreset needs both the tree node to put
        // the preset under and the row's id, so the node is looked up from the row.
        const int32_t node = db.treeTable->GetByTypeAndItem(PlxDbTree::Instrument, presets->id)->id;
        // Names count down from "Preset 100" to "Preset 1", so the order of creation is the
        // reverse of the numeric order.
        for (int i = 0; i < 100; ++i)
            db.presetTable->CreatePreset(node, "Preset " + std::to_string(100 - i), "", "", "", "", nullptr, nullptr,
                                         presets->id, false);
        t.Commit();
    }
    PlxDbPatchTable::RowRef linked, presets;
};

// The constructor calls Library(), so that fixture is completed first and destroyed last. The row
// references held here are therefore released before the database is deleted.
PatchFixture& Patches()
{
    static PatchFixture fixture;
    return fixture;
}

void BM_UpdateSubPatchLinksOf2000Lines(benchmark::State& state)
{
    const auto& patch = Patches().linked;
    for (auto _ : state) {
        std::list<std::string> missing;
        if (!patch->UpdateSubPatchLinks(missing))
            state.SkipWithError("a sub-patch was not found");
    }
    Target(state, 5000);
}
BENCHMARK(BM_UpdateSubPatchLinksOf2000Lines)->Unit(benchmark::kMicrosecond);

void BM_DefaultPresetFallbackOver100(benchmark::State& state)
{
    const auto& patch = Patches().presets;
    for (auto _ : state) {
        const auto preset = patch->GetDefaultPreset(true);
        if (!preset)
            state.SkipWithError("no default preset");
    }
    Target(state, 2000);
}
BENCHMARK(BM_DefaultPresetFallbackOver100)->Unit(benchmark::kMicrosecond);

void BM_OpenAndIdleUpgrade(benchmark::State& state)
{
    Library().db->UpgradeSchema();  // once: from then on the upgrade only reads
    const std::string path = Library().path;
    for (auto _ : state) {
        // A second connection to a file the fixture still holds open. Being local to the loop
        // body, it is also closed within the measured time.
        PlxDb db(path);
        db.UpgradeSchema();
    }
    Target(state, 5000);
}
BENCHMARK(BM_OpenAndIdleUpgrade)->Unit(benchmark::kMicrosecond);

void BM_CheckChildNameOfASubPatch(benchmark::State& state)
{
    PlxDb& db = *Library().db;
    db.UpgradeSchema();
    Patches();  // 20 sub-patches
    const auto folder = db.treeTable->GetLibraryRoot();
    // None of the names "Sub 0" to "Sub 19" equals "My Filter 2", so the name has to be accepted
    // and a refusal is reported as an error.
    for (auto _ : state)
        if (!folder->CheckChildName("My Filter 2", PlxDbTree::Library))
            state.SkipWithError("refused");
    Target(state, 1000);
}
BENCHMARK(BM_CheckChildNameOfASubPatch)->Unit(benchmark::kMicrosecond);

// The cost of one commit on this machine's disk: one row added in its own
// transaction, by SQL.
void BM_BareCommitOfOneRow(benchmark::State& state)
{
    PlxDb& db = *Library().db;
    int i = 0;
    // No transaction encloses the loop, since that would merge the inserts into one commit.
    // Negative patch ids keep the rows distinct from each other, and the zero id_subpatch marks
    // them for the delete that follows outside the timing.
    for (auto _ : state)
        db.ExecuteFormat("INSERT INTO PatchLink (id_patch, id_subpatch) VALUES (%d, 0);", -(++i));
    db.ExecuteFormat("DELETE FROM PatchLink WHERE id_subpatch = 0;");
}
BENCHMARK(BM_BareCommitOfOneRow)->Unit(benchmark::kMicrosecond);

void BM_CreatePresetAlone(benchmark::State& state)
{
    PlxDb& db = *Library().db;
    const int32_t inst = db.treeTable->GetChildByName(2, "Instrument 5")->id;
    int i = 0;
    // These presets are not removed, so Instrument 5 grows with every pass.
    for (auto _ : state)
        db.presetTable->CreatePreset(inst, "Alone " + std::to_string(i++), "", "", "", "", nullptr, nullptr, 6, false);
}
BENCHMARK(BM_CreatePresetAlone)->Unit(benchmark::kMicrosecond);

void BM_RenameAlone(benchmark::State& state)
{
    PlxDb& db = *Library().db;
    const NodeRef node = db.treeTable->GetChildByName(2, "Instrument 6");
    int i = 0;
    // Alternates between "Instrument 6 a" and "Instrument 6 b" so that each call really changes
    // the name.
    for (auto _ : state)
        node->Rename(std::string("Instrument 6 ") + (i++ % 2 ? "b" : "a"));
    // Restores the name because the library may call this function several times while it settles
    // on an iteration count, and each call looks the node up by its original name.
    node->Rename("Instrument 6");
}
BENCHMARK(BM_RenameAlone)->Unit(benchmark::kMicrosecond);

void BM_DeletePresetAlone(benchmark::State& state)
{
    PlxDb& db = *Library().db;
    const int32_t inst = db.treeTable->GetChildByName(2, "Instrument 7")->id;
    for (auto _ : state) {
        // Each pass deletes its node, so a new one is needed every time; adding it is kept out of
        // the measurement.
        state.PauseTiming();
        const int32_t node = db.treeTable->AddItem("Doomed", PlxDbTree::Preset, 0, inst, false, false)->id;
        state.ResumeTiming();
        LibtoolDeleteItem(db, node);
    }
}
BENCHMARK(BM_DeletePresetAlone)->Unit(benchmark::kMicrosecond);

void BM_DeleteInstrumentWith500Presets(benchmark::State& state)
{
    PlxDb& db = *Library().db;
    for (auto _ : state) {
        state.PauseTiming();
        // Declared outside the block so that the id outlives it. The block ends the building
        // transaction before timing resumes, leaving LibtoolDeleteItem to run and commit on its
        // own.
        int32_t node;
        {
            KytDbTransaction t(db);
            const auto patch =
                db.patchTable->CreatePatch(2, "Doomed", "", "", "", "", nullptr, nullptr, false, 0, 2, 0, 0, false);
            node = db.treeTable->GetByTypeAndItem(PlxDbTree::Instrument, patch->id)->id;
            for (int p = 0; p < 500; ++p)
                db.presetTable->CreatePreset(node, "Preset " + std::to_string(p), "", "", "", "state", nullptr,
                                             nullptr, patch->id, false);
            t.Commit();
        }
        state.ResumeTiming();
        LibtoolDeleteItem(db, node);
    }
    Target(state, 50000);
}
BENCHMARK(BM_DeleteInstrumentWith500Presets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
