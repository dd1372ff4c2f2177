// The application object's costs, each beside a baseline measured in the same
// run:
// - Init on an existing library without a port thread (target < 200 ms),
//   beside opening the same library alone;
// - the module-folder rebuild (target < 0.3 s), beside as many tree inserts
//   each in its own (autocommitted) transaction;
// - SuspendAudio + ResumeAudio against the silent port's running audio
//   thread, p50 and p99, beside the port's block period.
// Runs in a throw-away home with the factory library installed beside the
// binaries (bin/resources).
#include "database/plx_db.h"
#include "framework/kyt_registry.h"
#include "plx/plx.h"
#include "plx/plx_parameter_set.h"
#include "plx/synth_document.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_system.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// A port that opens and plays nothing: no thread.
struct QuietProperties : CAudioPortProperties {
    int GetBufferFrameSize() override { return 64; }
    int GetMinBufferFrameSize() override { return 64; }
    int GetMaxBufferFrameSize() override { return 64; }
    int GetBufferFrameSizeStep() override { return 0; }
    void BufferHook1() override {}
    void BufferHook2() override {}
    void BufferHook3() override {}
    void BufferHook4() override {}
    int GetBufferOptions() override { return 0; }
    int GetSampleRate() override { return 44100; }
    int GetMinSampleRate() override { return 44100; }
    int GetMaxSampleRate() override { return 44100; }
    int GetSampleRateStep() override { return 0; }
    void SetSampleRate(int) override {}
    void RateHook1() override {}
    void RateHook2() override {}
    void RateHook3() override {}
    int GetRateOptions() override { return 0; }
    int GetMinFrameLimit() override { return 0; }
    int GetMaxFrameLimit() override { return 4096; }
    void LimitHook1() override {}
    void LimitHook2() override {}
};
struct QuietPort : CAudioPort {
    QuietProperties properties;
    CAudioPortProperties* GetProperties() override { return &properties; }
};
struct QuietFactory : CPortFactory {
    bool Initialize() override { return true; }
    int GetOutputDeviceCount() override { return 1; }
    int GetOutputDeviceSystemIndex(int) override { return 0; }
    CAudioPort* CreateAudioPort(int) override { return new QuietPort; }
};
// The standalone factory with only the silent "None" system: its port runs
// an audio thread at the pace of a 44100 Hz device, 64 frames a block.
struct SilentFactory : CStandalonePortFactory {
    SilentFactory()
    {
        for (AudioPortSystem* s : *GetAudioPortSystemList())
            s->SetEnabled(s->GetName() == "None");
        for (MidiPortSystem* s : *GetMidiPortSystems())
            s->SetEnabled(false);
    }
};

struct Set : PlxParameterSet {
    KytSimpleGuiQueueWriter writer;
    KytGuiQueueWriter* GetGuiQueueWriter() override { return &writer; }
};

struct SilentDocument : SynthDocument {
    bool Render(int frames, float** out) override
    {
        std::fill(out[0], out[0] + frames, 0.0f);
        std::fill(out[1], out[1] + frames, 0.0f);
        return true;
    }
    void BuildPatchFromBench() override {}
    int32_t GetVoiceCount() override { return 1; }
    bool SetVoiceSettings(int) override { return true; }
    void WriteStateXml(std::ostream&) override {}
    int32_t GetInstrumentId() override { return 0; }
    bool LoadInstrument(const TreeRef&) override { return false; }
    bool LoadMidiLinks(const TreeRef&) override { return true; }
    bool LoadPreset(const TreeRef&) override { return true; }
    void OnSynthLoaded() override {}
    void SetInstrumentDirty(bool) override {}
    void SetPresetDirty(bool) override {}
    void SetMidiLinksDirty(bool) override {}
    InstrumentRef GetInstrumentData() override { return {}; }
    TreeRef GetInstrumentSource() override { return {}; }
    PresetRef GetPresetData() override { return {}; }
    TreeRef GetPresetSource() override { return {}; }
    MidiLinksRef GetMidiLinksData() override { return {}; }
    TreeRef GetMidiLinksSource() override { return {}; }
    void ReloadSynth() override {}
};

class BenchPlx : public Plx {
public:
    explicit BenchPlx(bool running) : Plx(false), running(running) {}
    bool HandleMidiPortNotify(const MidiPortNotify&) override { return true; }
    CPortFactory* CreatePortFactory() override
    {
        return running ? static_cast<CPortFactory*>(new SilentFactory) : new QuietFactory;
    }
    SynthDocument* CreateDocument() override { return new SilentDocument; }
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

}  // namespace

BENCHMARK(BM_InitExistingLibrary)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RebuildModuleFolder)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SuspendResumeRunningPort)->Unit(benchmark::kMillisecond)->Iterations(1000);

BENCHMARK_MAIN();
