// The instrument document and the end of the master chain.
//
// BM_DocumentLoad: an instrument of 32 voices, each an instance of a library
// sub-patch of 60 modules, opened by CorvDocument::LoadInstrument (lookup,
// expansion, temporary file, build onto the shared bus, start) against
// CorvSynth::Initialize of the already expanded text in the same run. Target:
// under 250 ms per load.
//
// BM_ModeSwitch: the document interface's switch from the builder to the
// player for an edited bench of 30 committed modules (the bench written as
// MOM text, the synth compiled, the player's panels built and the state read
// back into every module), against CorvSynth::Initialize of the same text in
// the same run. The application's suspension returns at once (no audio
// thread). Target: under 300 ms per switch.
//
// BM_RecorderAndOutput: the master recorder recording to a file plus the
// master stereo output, per block of 1024 frames, against a copy loop over
// the same samples. Target: under 20 us per block and no allocation
// (allocations_per_block counts what the guard sees).
#include "builder/builder_frame.h"
#include "document/corv_document.h"
#include "player_view/corv_player.h"
#include "document/corv_document_ui.h"
#include "framework/kyt_registry.h"
#include "platform/standard_alert.h"
#include "platform/ui/carbon_events.h"
#include "toolkit/kyt_application.h"
#include "toolkit/kyt_window.h"
#include "document/corv_offline_application.h"
#include "database/plx_db.h"
#include "database/plx_db_schema.h"
#include "framework/kyt_queue.h"
#include "modular/midi_state.h"
#include "modules/analog/recorder.h"
#include "output_bus/corv_output_bus.h"
#include "output_bus/master_modules.h"
#include "synth/corv_synth.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/module_kit.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kVoices = 32;
constexpr int kPairs = 30;   // vco + adsr: 60 modules a voice

std::string voice_text()
{
    std::string text = "module bench_voice(1 in, 1 out)(int dummy)\n{\n";
    for (int i = 0; i < kPairs; ++i) {
        const std::string n = std::to_string(i);
        text += "    vco osc" + n + " (0)(44100, 1024);\n";
        text += "    adsr env" + n + " (0)(44100, 1024, 0.01, 0.1, 0.8, 0.2);\n";
    }
    for (int i = 0; i < kPairs; ++i) {
        const std::string n = std::to_string(i);
        text += "    wire(in, 1, env" + n + ", 1);\n    wire(env" + n + ", 1, osc" + n + ", 1);\n";
        text += "    wire(osc" + n + ", 1, out, 1);\n";
    }
    return text + "}\n";
}

std::string instrument_body()
{
    std::string text = "module main(0 in, 0 out)(bench)\n{\n";
    for (int v = 1; v <= kVoices; ++v)
        text += "    bench_voice v" + std::to_string(v) + " (0)(0);\n";
    return text + "}\n";
}

// The baseline of the document benchmarks: CorvSynth::Initialize of the
// expanded text onto the application's bus; milliseconds per build of five.
double BuildMilliseconds(CorvOfflineApplication& app, CorvOfflineParameterSet& set, const std::string& expanded)
{
    constexpr int kBuilds = 5;
    double seconds = 0;
    for (int i = 0; i < kBuilds; ++i) {
        CorvSynth synth;
        CorvSynthBuildOptions options;
        options.alert_first_error = false;
        synth.SetBuildOptions(options);
        const auto start = std::chrono::steady_clock::now();
        synth.Initialize(std::string_view(expanded), *app.GetTypeRepository(), &set.gui, &set.SynthQueue(), 44100,
                         app.GetMidiManager()->GetMidiState(), nullptr, app.GetOutputBus());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        synth.Release();
        set.Drain();
    }
    return seconds * 1e3 / kBuilds;
}

void BM_DocumentLoad(benchmark::State& state)
{
    testsupport::TempDir dir("bench-document");
    const std::string lib = dir.File("bench.cvl");
    PlxDbCreateLibraryFile(lib);
    PlxDb db(lib);
    db.patchTable->CreatePatch(db.treeTable->GetLibraryRoot()->id, "Bench Voice", "", "", "", voice_text(), nullptr,
                               nullptr, true, 1, 1, 0, 0, true);
    const std::string stored = "#include \"bench_voice\"\n" + instrument_body();
    auto row = db.patchTable->CreatePatch(db.treeTable->GetPatchRoot()->id, "Bench", "", "", "", stored, nullptr,
                                          nullptr, false, 0, 0, 0, 0, true);
    const auto item = db.treeTable->GetByTypeAndItem(PlxDbTree::Instrument, row->id);

    CorvOfflineApplication app;
    std::optional<CorvDocument> doc;
    doc.emplace();
    doc->Initialize(&app, app.GetMidiManager(), app.GetTypeRepository(), 44100, &db, new CorvOfflineParameterSet(), nullptr);
    double seconds = 0;
    int64_t loads = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!doc->LoadInstrument(item) || !doc->GetSynth()) {
            state.SkipWithError("the instrument does not load");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++loads;
    }

    // The baseline: the expanded text built directly, onto the same bus.
    std::string expanded;
    doc->ExpandPatchText(stored, expanded);
    CorvOfflineParameterSet set;
    const double build_ms = BuildMilliseconds(app, set, expanded);
    {
        PlxAudioSuspension suspension(app);
        doc->Close();
    }
    doc.reset();
    const double ms = loads ? seconds * 1e3 / static_cast<double>(loads) : 0.0;
    state.counters["ms_per_load"] = ms;
    state.counters["ratio_to_build"] = ms / build_ms;
}

// 29 vcos and an output, the first vco wired to it, all committed.
std::string thirty_module_layout()
{
    std::string text;
    for (int i = 0; i < 29; ++i)
        text += "[Node]\nname=O" + std::to_string(i) + "\nid_number=" + std::to_string(i) + "\npos=(" +
                std::to_string(40 + (i % 10) * 120) + ", " + std::to_string(40 + (i / 10) * 100) +
                ")\ntype=vco\ncommit=1\nargs=44100,1024\n\n";
    text += "[Node]\nname=Out\nid_number=29\npos=(40, 400)\ntype=audio_out\ncommit=1\nargs=44100,1024\n\n";
    return text + "[Connection]\nin_node=0\nin_slot=0\nout_node=29\nout_slot=0\n\n";
}

class BenchApp : public KytApplication {
public:
    KytWindow* GetMainWindow() override { return window; }
    KytWindow* window = nullptr;
};

class BenchHost : public KytCommandHandler, public CorvDocumentWindow {
public:
    BenchHost() : KytCommandHandler(nullptr) {}
    KytActiveRect* GetDocumentPanel() override { return panel; }
    KytSubject* GetToolbarSubject() override { return nullptr; }
    KytSubject* GetBrowserSubject() override { return nullptr; }
    KytActiveRect* panel = nullptr;
};

void BM_ModeSwitch(benchmark::State& state)
{
    KytRegistry registry;
    KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.bench", "Corvane 4", ".cxf",
                      "corvane-exchange-file");
    MainLoopUseVirtualClock(true);
    ScriptedAlertService alerts;
    AlertService* previousAlerts = SetAlertService(&alerts);
    BenchApp toolkit;
    auto window = std::make_unique<KytWindow>(&toolkit);
    if (!window->CreateFromNib("bench", KytPoint(0, 40), KytSize(800, 600), 0, 1, nullptr)) {
        SetAlertService(previousAlerts);
        return state.SkipWithError("no main window (the build's resources are missing)");
    }
    toolkit.window = window.get();
    KytActiveRect panel;
    const KytPoint origin(0, 0);
    const KytSize size(800, 600);
    panel.Create(window.get(), &origin, &size, nullptr, nullptr, 2, "Synth Panel", nullptr);

    PlxDb db{PlxDb::InMemory{}};
    CorvOfflineApplication app;
    app.SetCurrentMode(0);
    std::string source;
    {
        CBuilder frame(nullptr, nullptr, &db, app.GetTypeRepository(), nullptr, nullptr);
        std::istringstream in(thirty_module_layout());
        frame.LoadPatch(in);
        std::ostringstream out;
        frame.WriteMom(out, "Thirty", false);
        source = out.str();
    }
    auto row = db.patchTable->CreatePatch(db.treeTable->GetPatchRoot()->id, "Thirty", "", "", "", source, nullptr,
                                          nullptr, false, 0, 0, 0, 0, true);
    auto* set = new CorvOfflineParameterSet();
    auto* doc = new CorvDocument();
    doc->Initialize(&app, app.GetMidiManager(), app.GetTypeRepository(), 44100, &db, set, nullptr);
    BenchHost host;
    host.panel = &panel;
    auto ui = std::make_unique<CorvDocumentUi>();
    const bool ready = doc->LoadInstrument(db.treeTable->GetByTypeAndItem(PlxDbTree::Instrument, row->id)) &&
                       ui->Initialize(&app, &db, &host, doc, new CorvOfflineParameterSetUi(set));
    if (ready) {
        ui->RestoreViews();
        ui->SetActive(true);
    }
    double seconds = 0;
    int64_t switches = 0;
    for (auto _ : state) {
        if (!ready)
            break;
        ui->GetBuilder()->SetInstrumentDirty(true);
        const int compiles = doc->GetSynthLoadCount();
        const auto start = std::chrono::steady_clock::now();
        ui->ToggleMode();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (doc->GetSynthLoadCount() != compiles + 1 || ui->GetPlayer()->GetPanelCount() != 30) {
            state.SkipWithError("the switch did not rebuild the synth and its 30 panels");
            break;
        }
        ui->ToggleMode();
        set->Drain();
        ++switches;
    }
    if (!ready)
        state.SkipWithError("the instrument or its interface could not be set up");

    // The baseline: the same text compiled directly, onto the same bus.
    std::string expanded;
    doc->ExpandPatchText(doc->GetInstrumentText(), expanded);
    const double build_ms = BuildMilliseconds(app, *set, expanded);
    ui->Detach();
    ui.reset();
    {
        PlxAudioSuspension suspension(app);
        doc->Close();
    }
    delete doc;
    panel.Detach();
    window->Detach();
    SetAlertService(previousAlerts);
    const double ms = switches ? seconds * 1e3 / static_cast<double>(switches) : 0.0;
    state.counters["ms_per_switch"] = ms;
    state.counters["ratio_to_build"] = ms / build_ms;
}

std::string g_record_path;

bool record_to(std::string& path, bool& wav)
{
    path = g_record_path;
    wav = true;
    return true;
}

void BM_RecorderAndOutput(benchmark::State& state)
{
    constexpr int kFrames = 1024;
    testsupport::TempDir dir("bench-recorder");
    g_record_path = dir.File("master.wav");
    const t_recorder_dialog previous = recorder_set_dialog(record_to);
    NullPosts posts;
    ModuleKit recorder(create_recorder2, "44100.000000 1024 Recorder", 11, 1);
    recorder.m->gui = &posts;
    recorder_choose_file(recorder.as<t_recorder>());
    recorder.Position(1, 1);
    ModuleKit out(create_master_stereo_audio_out, "44100.000000 1024 Audio_Out", 12, 1);
    out.m->gui = &posts;
    for (int i = 0; i < kFrames; ++i) {
        const float s = (i % 101) * 0.01f - 0.5f;
        recorder.in(2)[i] = recorder.in(3)[i] = out.in(1)[i] = out.in(2)[i] = s;
    }
    std::vector<float> left(kFrames), right(kFrames);
    int64_t blocks = 0, allocations = 0;
    double seconds = 0;
    for (auto _ : state) {
        // The writer thread keeps up with real time, not with this loop: wait
        // for room outside the measured part, as a real block would find it.
        while (recorder_room_frames(recorder.as<t_recorder>()) < kFrames)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        KytAudioTarget target{left.data(), right.data(), kFrames};
        const auto start = std::chrono::steady_clock::now();
        AllocGuard guard;
        out.m->slots.attach(out.m, attach_host_data, &target, 0, 0);
        recorder.Process(kFrames);
        out.Process(kFrames);
        allocations += guard.allocations() + guard.c_allocations();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(left.data());
        ++blocks;
    }
    double copy_seconds = 0;
    for (int i = 0; i < 2000; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::copy(out.in(1), out.in(1) + kFrames, left.data());
        std::copy(out.in(2), out.in(2) + kFrames, right.data());
        benchmark::DoNotOptimize(left.data());
        copy_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    recorder.Position(2, 1);
    const double us = blocks ? seconds * 1e6 / static_cast<double>(blocks) : 0.0;
    state.counters["us_per_block"] = us;
    state.counters["ratio_to_copy"] = us / (copy_seconds * 1e6 / 2000.0);
    state.counters["allocations_per_block"] = blocks ? static_cast<double>(allocations) / blocks : 0.0;
    recorder_set_dialog(previous);
}

}  // namespace

BENCHMARK(BM_DocumentLoad)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ModeSwitch)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_RecorderAndOutput)->MinTime(0.3);

BENCHMARK_MAIN();
