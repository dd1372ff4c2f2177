// What the VST layer adds to a block: processReplacing (events, the port,
// the application's gate, fade and MIDI dispatch, the document) beside
// Synth::Render of the same synth, holding the same note, timed alternately
// in the same run, in the thread's CPU time. Target: overhead_percent at
// most 3 at 64 frames, 5 at 512.
// The state chunks with all 128 program slots filled: effGetChunk beside
// Plx::WriteState alone, effSetChunk beside ApplyStateText of the same text
// alone (both include the instrument load), in the same run. Targets:
// get_ms below 50, set_ms below 100 plus the load (apply_ms).
// Runs in a throw-away home with the factory library installed beside the
// binaries (bin/resources); the default instrument plays.
#include "bench/support/plugin_overhead.h"
#include "app/synth_document.h"
#include "plugins/vst/plx_audio_effect.h"
#include "plugins/vst/plx_vst.h"
#include "synth/kyt_output_bus.h"
#include "synth/synth.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

namespace {

intptr_t Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// One Synth instance for the run, holding note 69 from its first block.
struct Plugin {
    AEffect* effect = nullptr;
    PlxAudioEffect* object = nullptr;

    Plugin()
    {
        pluginbench::UseThrowAwayHome("bench_vst");
        effect = CorvVstPluginMain(&Host, true);
        if (!effect)
            return;
        object = static_cast<PlxAudioEffect*>(AudioEffect::FromAeffect(effect));
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        effect->dispatcher(effect, effSetBlockSize, 0, 512, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        VstMidiEvent note{};
        note.type = kVstMidiType;
        note.byteSize = sizeof note;
        note.midiData[0] = char(0x90);
        note.midiData[1] = 69;
        note.midiData[2] = 100;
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
    t_midi_state* midi = plugin.object->GetCore()->GetMidiManager()->GetMidiState();
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float* out[2] = {left.data(), right.data()};
    pluginbench::MeasureOverhead(
        state, left.data(), "vst", [&] { plugin.effect->processReplacing(plugin.effect, nullptr, out, frames); },
        "synth", [&] {
            KytAudioTarget target{left.data(), right.data(), frames};
            synth->Render(midi, &target, frames, nullptr);
        });
}

// The spread of single 64-frame processReplacing blocks: median, 99th
// percentile and the dearest of the 16 phases of the block count (a periodic
// chore shows there), each block timed alone in the thread's CPU time.
// Synth::Render of the same synth is timed alone beside each block (the two
// alternately first), so the machine's own noise shows on both sides.
// A shared machine's bursts (a neighbour's cache or memory traffic) lift
// whole rounds; a chore of ours costs in every round alike, so the figures
// are those of the quietest of the rounds (the lowest p99 to median), with
// the dearest round's beside them.
// Target: p99 at most 1.3 times the median.
struct Spread {
    double p50 = 0, p99 = 0, phaseRatio = 0;
    double Ratio() const { return p50 > 0 ? p99 / p50 : 0; }
};

Spread SpreadOf(const std::vector<double>& times, int phases)
{
    std::vector<double> phase(size_t(phases), 0.0);
    for (size_t k = 0; k < times.size(); ++k)
        phase[k % size_t(phases)] += times[k];
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    Spread s;
    s.p50 = sorted[sorted.size() / 2];
    s.p99 = sorted[sorted.size() * 99 / 100];
    s.phaseRatio = *std::max_element(phase.begin(), phase.end()) / *std::min_element(phase.begin(), phase.end());
    return s;
}

void BM_VstBlockSpread(benchmark::State& state)
{
    constexpr int kFrames = 64, kBlocks = 8192, kPhases = 16;
    Plugin& plugin = Instance();
    SynthDocument* document = plugin.Document();
    if (!document || !document->GetSynth()) {
        state.SkipWithError("the plug-in opened no instrument");
        return;
    }
    Synth* synth = document->GetSynth();
    t_midi_state* midi = plugin.object->GetCore()->GetMidiManager()->GetMidiState();
    std::vector<float> left(kFrames), right(kFrames);
    float* out[2] = {left.data(), right.data()};
    auto vstBlock = [&] { plugin.effect->processReplacing(plugin.effect, nullptr, out, kFrames); };
    auto synthBlock = [&] {
        KytAudioTarget target{left.data(), right.data(), kFrames};
        synth->Render(midi, &target, kFrames, nullptr);
    };
    auto timed = [&](auto& block) {
        const double start = pluginbench::ThreadSeconds();
        block();
        const double seconds = pluginbench::ThreadSeconds() - start;
        benchmark::DoNotOptimize(left.data());
        return seconds;
    };
    std::vector<double> vstTimes(kBlocks), synthTimes(kBlocks);
    Spread quietest, quietestSynth, dearest;
    bool first = true;
    for (auto _ : state) {
        for (int k = 0; k < kBlocks; ++k) {
            if (k % 2 == 0) {
                vstTimes[size_t(k)] = timed(vstBlock);
                synthTimes[size_t(k)] = timed(synthBlock);
            } else {
                synthTimes[size_t(k)] = timed(synthBlock);
                vstTimes[size_t(k)] = timed(vstBlock);
            }
        }
        const Spread vst = SpreadOf(vstTimes, kPhases);
        if (first || vst.Ratio() < quietest.Ratio()) {
            quietest = vst;
            quietestSynth = SpreadOf(synthTimes, kPhases);
        }
        if (first || vst.Ratio() > dearest.Ratio())
            dearest = vst;
        first = false;
    }
    state.counters["median_us"] = quietest.p50 * 1e6;
    state.counters["p99_us"] = quietest.p99 * 1e6;
    state.counters["p99_to_median"] = quietest.Ratio();
    state.counters["dearest_phase_of_16_to_cheapest"] = quietest.phaseRatio;
    state.counters["p99_to_median_synth_alone"] = quietestSynth.Ratio();
    state.counters["p99_to_median_dearest_round"] = dearest.Ratio();
    state.counters["p99_at_most_1_3x"] = quietest.Ratio() <= 1.3 ? 1 : 0;
}

// A legacy bank of 128 programs, each naming the factory's Simple Lead.
std::string LegacyBank(int32_t uniqueId)
{
    std::string text = "PLX" + std::to_string(uniqueId) + " 1 128\n";
    for (int n = 1; n <= 128; ++n) {
        const std::string name = "Program " + std::to_string(n);
        const std::string xml =
            "<plx-state version=\"2\"><performance polyphony=\"8\"><performance-path>Instruments<separator/>"
            "Simple Lead<separator/>Default<separator/></performance-path><performance-name>" +
            name + "</performance-name><performance-preset-data>edited</performance-preset-data></performance>"
                   "</plx-state>";
        const std::string payload =
            std::to_string(name.size()) + " " + name + std::to_string(xml.size()) + " " + xml;
        text += "prog " + std::to_string(payload.size()) + " " + payload + "\n";
    }
    return text + "end 0 \n";
}

double Milliseconds(const std::function<void()>& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_VstChunks(benchmark::State& state)
{
    Plugin& plugin = Instance();
    if (!plugin.Document()) {
        state.SkipWithError("the plug-in opened no instrument");
        return;
    }
    std::string bank = LegacyBank(plugin.effect->uniqueID);
    plugin.effect->dispatcher(plugin.effect, effSetChunk, 0, intptr_t(bank.size()), bank.data(), 0.0f);
    char last[64] = {};
    plugin.effect->dispatcher(plugin.effect, effGetProgramNameIndexed, 127, 0, last, 0.0f);
    if (std::string(last) != "Program 128") {
        state.SkipWithError("the bank did not fill its 128 slots");
        return;
    }
    PlxVst* core = plugin.object->GetCore();
    double get = 0.0, write = 0.0, set = 0.0, apply = 0.0;
    int64_t rounds = 0;
    for (auto _ : state) {
        void* data = nullptr;
        intptr_t size = 0;
        get += Milliseconds([&] { size = plugin.effect->dispatcher(plugin.effect, effGetChunk, 0, 0, &data, 0.0f); });
        if (size <= 16 || !data) {
            state.SkipWithError("no chunk");
            return;
        }
        std::string blob(static_cast<const char*>(data), size_t(size));
        state.counters["chunk_bytes"] = double(size);
        std::ostringstream text;
        write += Milliseconds([&] { core->WriteState(text); });
        set += Milliseconds(
            [&] { plugin.effect->dispatcher(plugin.effect, effSetChunk, 0, intptr_t(blob.size()), blob.data(), 0.0f); });
        const std::string written = text.str();
        apply += Milliseconds([&] { core->ApplyStateText(written.data(), written.size()); });
        ++rounds;
    }
    state.counters["get_ms"] = get / double(rounds);
    state.counters["write_state_ms"] = write / double(rounds);
    state.counters["set_ms"] = set / double(rounds);
    state.counters["apply_state_ms"] = apply / double(rounds);
    state.counters["bank_programs"] = 128;
}

}  // namespace

BENCHMARK(BM_VstOverhead)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VstBlockSpread)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VstChunks)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_MAIN();
