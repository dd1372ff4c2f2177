// The instrument document and the end of the master chain.
//
// BM_DocumentLoad: an instrument of 32 voices, each an instance of a library
// sub-patch of 60 modules, opened by CorvDocument::LoadInstrument (lookup,
// expansion, temporary file, build onto the shared bus, start) against
// CorvSynth::Initialize of the already expanded text in the same run. Target:
// under 250 ms per load.
//
// BM_RecorderAndOutput: the master recorder recording to a file plus the
// master stereo output, per block of 1024 frames, against a copy loop over
// the same samples. Target: under 20 us per block and no allocation
// (allocations_per_block counts what the guard sees).
#include "corvane/corv_document.h"
#include "corvane/corv_offline_application.h"
#include "database/plx_db.h"
#include "database/plx_db_schema.h"
#include "framework/kyt_queue.h"
#include "modular/midi_state.h"
#include "modules/analog/recorder.h"
#include "player/corv_output_bus.h"
#include "player/master_modules.h"
#include "synth/corv_synth.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/module_kit.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <thread>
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
    double build_seconds = 0;
    constexpr int kBuilds = 5;
    for (int i = 0; i < kBuilds; ++i) {
        CorvSynth synth;
        CorvSynthBuildOptions options;
        options.alert_first_error = false;
        synth.SetBuildOptions(options);
        const auto start = std::chrono::steady_clock::now();
        synth.Initialize(std::string_view(expanded), *app.GetTypeRepository(), &set.gui, &set.SynthQueue(), 44100,
                         app.GetMidiManager()->GetMidiState(), nullptr, app.GetOutputBus());
        build_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        synth.Release();
    }
    {
        PlxAudioSuspension suspension(app);
        doc->Close();
    }
    doc.reset();
    const double ms = loads ? seconds * 1e3 / static_cast<double>(loads) : 0.0;
    state.counters["ms_per_load"] = ms;
    state.counters["ratio_to_build"] = ms / (build_seconds * 1e3 / kBuilds);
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
BENCHMARK(BM_RecorderAndOutput)->MinTime(0.3);

BENCHMARK_MAIN();
