// The render load of an instrument the builder wrote: a 32-voice keyboard
// feeding vco -> lowpass2 -> vca, an adsr on the gate into the vca's gain,
// the voices summed by the polymixer into the audio output. Written by
// WriteMom, built through CorvSynth on the offline output bus and played with
// 32 held notes at 44.1 kHz in 1024-frame blocks. Reported: the share of one
// core the render takes (target < 0.25) and its ratio to a plain sine loop
// measured in the same run.
#include "bench/synth/bench_support.h"
#include "builder/graph.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 1024;
constexpr int kVoices = 32;

// The instrument's MOM text, written from a graph placed as a user would.
std::string WrittenInstrument()
{
    MetaTypeTable metaTypes(&bench_types());
    UserMetaTypeCache userTypes(nullptr);
    MissingTypeList missing;
    Graph graph("bench_voices", metaTypes, userTypes, missing);
    auto add = [&](const char* type, int x) {
        MetaType* meta = metaTypes.Find(type);
        std::string name;
        graph.MakeUniqueName(*meta, name);
        graph.AddNode(Node(KytPoint(x, 60), meta, name, graph.NextIdCounter()));
        return &graph.Nodes().back();
    };
    Node* key = add("polyvkey", 40);
    Node* vco = add("vco", 120);
    Node* filter = add("lowpass2", 200);
    Node* envelope = add("adsr", 200);
    Node* amp = add("vca", 280);
    Node* mixer = add("polymixer", 360);
    Node* out = add("audio_out", 440);
    SetIntArgument(*key->FindArgument("Number of Voices"), kVoices);
    graph.Connect(key, 0, envelope, 0);  // gate
    graph.Connect(key, 1, vco, 0);       // pitch
    graph.Connect(vco, 0, filter, 0);
    graph.Connect(filter, 0, amp, 0);
    graph.Connect(envelope, 0, amp, 1);
    graph.Connect(amp, 0, mixer, 0);
    graph.Connect(mixer, 0, out, 0);
    std::ostringstream text;
    if (graph.WriteMom(text, "4.0", "Dec 18 2026"))
        return std::string();
    return text.str();
}

// A plain sine oscillator loop: ns per sample.
double SineNsPerSample()
{
    std::vector<float> out(kBlock);
    double phase = 0;
    const double step = 2 * M_PI * 440.0 / kRate;
    constexpr int kBlocks = 5000;
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < kBlocks; ++b) {
        for (int i = 0; i < kBlock; ++i) {
            out[size_t(i)] = float(std::sin(phase));
            phase += step;
            if (phase > 2 * M_PI)
                phase -= 2 * M_PI;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds * 1e9 / (double(kBlocks) * kBlock);
}

void BM_WrittenInstrument32Voices(benchmark::State& state)
{
    const double sine = SineNsPerSample();
    const std::string text = WrittenInstrument();
    BenchInstrument instrument;
    if (text.empty() || !instrument.Build(text, kRate)) {
        state.SkipWithError("the written instrument does not build");
        return;
    }
    std::vector<float> left(kBlock), right(kBlock);
    // Thirty-two notes held from the first block, so every voice plays.
    midi_state_begin_block(instrument.midi);
    for (int v = 0; v < kVoices; ++v)
        midi_state_put_event(instrument.midi, 0, 0x90, uint8_t(36 + v), 100);
    RenderTarget target{left.data(), right.data(), 0};
    instrument.synth->Render(instrument.midi, &target, kBlock, nullptr);
    for (int b = 0; b < 10; ++b)
        instrument.RenderBlock(left.data(), right.data(), kBlock);
    instrument.Drain();
    int64_t blocks = 0;
    float peak = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        instrument.RenderBlock(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        peak = std::max(peak, std::fabs(left[kBlock / 2]));
        if ((++blocks & 31) == 0)
            instrument.Drain();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!(peak > 0.0f)) {
        state.SkipWithError("the instrument is silent");
        return;
    }
    const double nsPerSample = seconds * 1e9 / (double(blocks) * kBlock);
    state.counters["core_share"] = seconds / (double(blocks) * kBlock / kRate);
    state.counters["ns_per_sample"] = nsPerSample;
    state.counters["sine_ns_per_sample"] = sine;
    state.counters["ratio_to_sine"] = nsPerSample / sine;
}
BENCHMARK(BM_WrittenInstrument32Voices)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
