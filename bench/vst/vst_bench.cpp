// What the VST layer adds to a block: processReplacing (events, the port,
// the application's gate, fade and MIDI dispatch, the document) beside
// Synth::Render of the same synth, holding the same note, timed alternately
// in the same run. Target: overhead_percent at most 5 at 64 and 512 frames.
// Runs in a throw-away home with the factory library installed beside the
// binaries (bin/resources); the default instrument plays.
#include "plx/synth_document.h"
#include "plx/vst/plx_audio_effect.h"
#include "plx/vst/plx_vst.h"
#include "synth/kyt_output_bus.h"
#include "synth/synth.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The host callback handed to the plug-in's entry point: it answers the version question with
// kVstVersion and every other opcode with 0.
intptr_t Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// One Synth instance for the run, holding note 69 from its first block.
struct Plugin {
    AEffect* effect = nullptr;
    PlxAudioEffect* object = nullptr;

    // The order matters: the home variables are set before the entry point runs, and the rate and
    // block size before the plug-in is switched on. The note goes in last and no note-off follows,
    // so it stays held.
    Plugin()
    {
        const std::string home = std::filesystem::temp_directory_path() / ("bench_vst_" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        // With no effect both pointers stay null, Document() returns null and the benchmark is
        // skipped with an error.
        effect = CorvVstPluginMain(&Host, true);
        if (!effect)
            return;
        object = static_cast<PlxAudioEffect*>(AudioEffect::FromAeffect(effect));
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        // The rate travels in the float argument, the block size in the integer one; 512 is the
        // larger of the two sizes measured below.
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        effect->dispatcher(effect, effSetBlockSize, 0, 512, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        VstMidiEvent note{};
        note.type = kVstMidiType;
        note.byteSize = sizeof note;
        // Status 0x90 is a note-on for the first MIDI channel, here with velocity 100.
        note.midiData[0] = char(0x90);
        note.midiData[1] = 69;
        note.midiData[2] = 100;
        // The list holds a pointer to note, not a copy; both are locals that live until the
        // dispatcher call below has returned.
        alignas(VstEvents) char block[VstEventsBytes(1)] = {};
        auto* events = reinterpret_cast<VstEvents*>(block);
        events->numEvents = 1;
        VstEventSlots(events)[0] = reinterpret_cast<VstEvent*>(&note);
        effect->dispatcher(effect, effProcessEvents, 0, 0, events, 0.0f);
    }
    SynthDocument* Document() const
    {
        return object && object->GetCore() ? object->GetCore()->GetCurrentDocument() : nullptr;
    }
};

Plugin& Instance()
{
    // Built on the first call and shared by the 64 and 512 frame runs, so the second run continues
    // with the same synth and note.
    static Plugin plugin;
    return plugin;
}

void BM_VstOverhead(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    Plugin& plugin = Instance();
    SynthDocument* document = plugin.Document();
    if (!document || !document->GetSynth()) {
        state.SkipWithError("the plug-in opened no instrument");
        return;
    }
    Synth* synth = document->GetSynth();
    // The direct loop renders from the plug-in's own MIDI state, so both loops work on the same
    // held note.
    t_midi_state* midi = plugin.object->GetCore()->GetMidiManager()->GetMidiState();
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float* out[2] = {left.data(), right.data()};
    // One clock reading covers 200 blocks, which keeps its cost out of the result: at 64 frames
    // that is 12800 frames, about 0.27 s of sound at 48 kHz.
    constexpr int kBlocks = 200;
    double vst = 0.0, direct = 0.0;
    int64_t rounds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int k = 0; k < kBlocks; ++k)
            plugin.effect->processReplacing(plugin.effect, nullptr, out, frames);
        vst += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(left.data());
        start = Clock::now();
        for (int k = 0; k < kBlocks; ++k) {
            KytAudioTarget target{left.data(), right.data(), frames};
            synth->Render(midi, &target, frames, nullptr);
        }
        direct += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(left.data());
        ++rounds;
    }
    const double blocks = double(rounds) * kBlocks;
    state.counters["us_per_block_vst"] = vst * 1e6 / blocks;
    state.counters["us_per_block_synth"] = direct * 1e6 / blocks;
    // For example 0.021 s through the plug-in against 0.020 s direct gives a ratio of 1.05, so 5
    // percent.
    state.counters["overhead_percent"] = (vst / direct - 1.0) * 100.0;
}

}  // namespace

// The time the library prints is for one iteration, 400 blocks of both kinds together; the
// per-block figures are in the counters.
BENCHMARK(BM_VstOverhead)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
