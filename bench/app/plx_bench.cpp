// The application object's costs, each beside a baseline measured in the same
// run:
// - Init on an existing library with a port that has no thread (target
//   < 200 ms),
//   beside opening the same library alone;
// - the module-folder rebuild (target < 0.3 s), beside as many tree inserts
//   each in its own (autocommitted) transaction;
// - SuspendAudio + ResumeAudio against the silent port's running audio
//   thread, p50 and p99, beside the port's block period;
// - Render's own cost per block at 64, 256, 512 and 1536 frames (target:
//   under 2 us + 1 ns per frame), beside the copy loop its document runs
//   over the same buffers;
// - the state of a full 128-slot program bank written, read and applied
//   (target < 50 ms), beside reading it alone.
// Runs in a throw-away home with the factory library installed beside the
// binaries (bin/resources).
#include "database/plx_db.h"
#include "framework/kyt_registry.h"
#include "app/plx.h"
#include "app/plx_parameter_set.h"
#include "app/plx_xml_state_parser.h"
#include "app/synth_document.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_system.h"
#include "tests/app/plx_doubles.h"
#include "tests/app/test_document.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

struct Set : PlxParameterSet {
    KytSimpleGuiQueueWriter writer;
    KytGuiQueueWriter* GetGuiQueueWriter() override { return &writer; }
};

// Plays silence.
struct SilentDocument : TestDocument {
    bool Render(int frames, float** out) override
    {
        std::fill(out[0], out[0] + frames, 0.0f);
        std::fill(out[1], out[1] + frames, 0.0f);
        return true;
    }
};

// Copies a prepared block into the outputs: the work Render wraps.
struct CopyDocument : TestDocument {
    const float* source = nullptr;
    bool Render(int frames, float** out) override
    {
        std::copy(source, source + frames, out[0]);
        std::copy(source, source + frames, out[1]);
        return true;
    }
};

class BenchPlx : public Plx {
public:
    explicit BenchPlx(bool running) : Plx(false), running(running) {}
    bool HandleMidiPortNotify(const MidiPortNotify&) override { return true; }
    // Running: the silent "None" system's port runs an audio thread at the
    // pace of a 44100 Hz device, 64 frames a block.
    CPortFactory* CreatePortFactory() override
    {
        return running ? static_cast<CPortFactory*>(new CSilentPortFactory) : new TestFactory;
    }
    SynthDocument* CreateDocument() override
    {
        if (copySource) {
            auto* d = new CopyDocument;
            d->source = copySource;
            return d;
        }
        return new SilentDocument;
    }
    TestPort* Port() { return static_cast<TestPort*>(GetAudioPortManager()->GetOutputPort()); }
    const float* copySource = nullptr;
    PlxParameterSet* CreateParameterSet() override { return new Set; }

private:
    bool running;
};

class ProductRegistry : public KytRegistry {
protected:
    bool DoesUsePerformances() const override { return true; }
};

// The home, the registry and a library made by a first start.
struct Home {
    Home()
    {
        char pattern[] = "/tmp/plx-bench-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "/nonexistent";
        char exe[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        const std::string bin = std::filesystem::path(std::string(exe, n > 0 ? size_t(n) : 0)).parent_path();
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
        setenv("CORVANE_RESOURCES", (bin + "/resources").c_str(), 1);
        registry = new ProductRegistry;
        KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.bench", "Corvane 4", ".cxf",
                          "corvane-exchange-file");
        BenchPlx first(false);
        ok = first.Init();
        library = root + "/data/Kytmark Systems/Corvane 4/Corvane Instruments.cvl";
    }
    ~Home()
    {
        delete registry;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root, library;
    KytRegistry* registry;
    bool ok = false;
};

Home& TheHome()
{
    static Home home;
    return home;
}

void BM_InitExistingLibrary(benchmark::State& state)
{
    Home& home = TheHome();
    if (!home.ok) {
        state.SkipWithError("the first start failed");
        return;
    }
    double initMs = 0, openMs = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        {
            BenchPlx app(false);
            if (!app.Init()) {
                state.SkipWithError("Init failed");
                return;
            }
            initMs += Ms(start);
            app.Exit();
        }
        start = Clock::now();
        {
            PlxDb db(home.library);
            benchmark::DoNotOptimize(db.treeTable->CountChildren(db.treeTable->GetModuleRoot()->id));
        }
        openMs += Ms(start);
        ++runs;
    }
    state.counters["init_ms"] = initMs / static_cast<double>(runs);
    state.counters["open_library_ms"] = openMs / static_cast<double>(runs);
    state.counters["ratio_to_open"] = initMs / openMs;
}

void BM_RebuildModuleFolder(benchmark::State& state)
{
    Home& home = TheHome();
    if (!home.ok) {
        state.SkipWithError("the first start failed");
        return;
    }
    BenchPlx app(false);
    if (!app.Init()) {
        state.SkipWithError("Init failed");
        return;
    }
    PlxDbTreeTable& tree = *app.GetLibrary()->treeTable;
    double rebuildMs = 0, insertMs = 0;
    int64_t runs = 0, nodes = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        app.RebuildModuleFolder();
        rebuildMs += Ms(start);
        PlxDbTreeTable::NodeList all;
        tree.GetDescendantsByType(tree.GetModuleRoot()->id, PlxDbTree::Module, all);
        nodes = static_cast<int64_t>(all.size());
        // The baseline: as many inserts, each committed on its own.
        sqlite3* db = nullptr;
        const std::string scratch = home.root + "/scratch.db";
        sqlite3_open(scratch.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t (a INTEGER, b TEXT);", nullptr, nullptr, nullptr);
        start = Clock::now();
        for (int64_t i = 0; i < nodes; ++i)
            sqlite3_exec(db, "INSERT INTO t VALUES (1, 'node');", nullptr, nullptr, nullptr);
        insertMs += Ms(start);
        sqlite3_close(db);
        std::filesystem::remove(scratch);
        ++runs;
    }
    state.counters["rebuild_ms"] = rebuildMs / static_cast<double>(runs);
    state.counters["autocommit_inserts_ms"] = insertMs / static_cast<double>(runs);
    state.counters["ratio_to_inserts"] = rebuildMs / insertMs;
    state.counters["module_nodes"] = static_cast<double>(nodes);
}

void BM_SuspendResumeRunningPort(benchmark::State& state)
{
    Home& home = TheHome();
    BenchPlx app(true);
    if (!home.ok || !app.Init() || !app.OpenStartupDocument(true)) {
        state.SkipWithError("no running silent port");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        app.SuspendAudio();
        app.ResumeAudio(true);
        times.push_back(Ms(start));
    }
    std::sort(times.begin(), times.end());
    const auto at = [&times](double q) { return times[std::min(times.size() - 1, size_t(q * times.size()))]; };
    const double blockMs = 64.0 * 1000.0 / 44100.0;
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["block_ms"] = blockMs;
    state.counters["p99_in_blocks"] = at(0.99) / blockMs;
    // A suspension that finds a block inside waits for the gate's 100 ms poll.
    state.counters["waited_fraction"] =
        static_cast<double>(std::count_if(times.begin(), times.end(), [](double t) { return t > 50.0; })) /
        static_cast<double>(times.size());
}

// Render against the copy loop alone, alternating in the same run.
void BM_RenderOverhead(benchmark::State& state)
{
    const int frames = int(state.range(0));
    Home& home = TheHome();
    const size_t n = static_cast<size_t>(frames);
    std::vector<float> source(n), left(n), right(n);
    for (int i = 0; i < frames; ++i)
        source[size_t(i)] = float(i % 100) * 0.01f;
    BenchPlx app(false);
    app.copySource = source.data();
    if (!home.ok || !app.Init() || !app.NewDocument()) {
        state.SkipWithError("no application");
        return;
    }
    float* channels[2] = {left.data(), right.data()};
    CopyDocument copier;
    copier.source = source.data();
    constexpr int kBlocks = 200;
    double renderNs = 0, copyNs = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int b = 0; b < kBlocks; ++b)
            app.Port()->RenderBlock(frames, channels);
        renderNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        start = Clock::now();
        for (int b = 0; b < kBlocks; ++b) {
            copier.Render(frames, channels);
            benchmark::ClobberMemory();
        }
        copyNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        ++runs;
    }
    const double blocks = double(runs) * kBlocks;
    const double overhead = (renderNs - copyNs) / blocks;
    state.counters["render_ns"] = renderNs / blocks;
    state.counters["copy_ns"] = copyNs / blocks;
    state.counters["overhead_ns"] = overhead;
    state.counters["budget_ns"] = 2000.0 + frames;
    state.counters["within_budget"] = overhead < 2000.0 + frames ? 1 : 0;
    app.Exit();
}

// A bank whose 128 slots all hold a preset text of about 2 KB.
void BM_FullBankState(benchmark::State& state)
{
    Home& home = TheHome();
    BenchPlx app(false), other(false);
    if (!home.ok || !app.Init() || !app.OpenStartupDocument(true) || !other.Init() ||
        !other.OpenStartupDocument(true)) {
        state.SkipWithError("no application");
        return;
    }
    std::string source;
    while (source.size() < 2000)
        source += "param gain 0.5 & cutoff <1200>\n";
    struct tm date {};
    date.tm_year = 125;
    date.tm_mday = 1;
    for (int n = 1; n <= PlxMidiBank::kProgramCount; ++n) {
        PlxMidiProgram program;
        program.Set("Program " + std::to_string(n), source, n % 2 == 0, n, date, "bench");
        app.GetProgramBank().SetProgram(n, program);
    }
    double totalMs = 0, parseMs = 0;
    size_t bytes = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::ostringstream out;
        app.WriteState(out);
        const std::string text = out.str();
        {
            std::istringstream in(text);
            PlxXmlStateParser parser;
            if (parser.Parse(in))
                other.ApplyState(parser);
            parser.Clear();
        }
        totalMs += Ms(start);
        start = Clock::now();
        {
            std::istringstream in(text);
            PlxXmlStateParser parser;
            benchmark::DoNotOptimize(parser.Parse(in));
            parser.Clear();
        }
        parseMs += Ms(start);
        bytes = text.size();
        ++runs;
    }
    state.counters["write_read_apply_ms"] = totalMs / double(runs);
    state.counters["read_alone_ms"] = parseMs / double(runs);
    state.counters["state_bytes"] = double(bytes);
    state.counters["within_budget"] = totalMs / double(runs) < 50.0 ? 1 : 0;
    other.Exit();
    app.Exit();
}

}  // namespace

BENCHMARK(BM_RenderOverhead)->Arg(64)->Arg(256)->Arg(512)->Arg(1536)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullBankState)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_InitExistingLibrary)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RebuildModuleFolder)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SuspendResumeRunningPort)->Unit(benchmark::kMillisecond)->Iterations(1000);

BENCHMARK_MAIN();
