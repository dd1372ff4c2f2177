// Voices: 16, 64 and 256 voices (an adsr modulating a vco, each voice
// wired to its container's outlet) rendered through CorvSynth in 256-frame
// blocks at 48 kHz, beside a plain sine loop measured in the same run.
#include "bench/synth/bench_support.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;

// One voice: an oscillator and an envelope; the filter and vca modules are
// not part of this build yet, so the voice is what exists.
std::string voices_instrument(int voices)
{
    std::string text =
        "module voice(1 in, 1 out)(float a)\n{\n"
        "    vco osc (0)(48000, 256);\n"
        "    adsr env (0)(48000, 256, 0.01, 0.1, 0.8, 0.2);\n"
        "    wire(in, 1, env, 1);\n"
        "    wire(env, 1, osc, 1);\n"
        "    wire(osc, 1, out, 1);\n"
        "}\n\nmodule main(0 in, 0 out)(voices)\n{\n";
    // main has no outlets; the audio-output module is not part of this build yet.
    for (int v = 1; v <= voices; ++v)
        text += "    voice v" + std::to_string(v) + " (0)(1.0);\n";
    text += "}\n";
    return text;
}

// A plain sine oscillator loop: ns per sample.
double sine_ns_per_sample()
{
    std::vector<float> out(kBlock);
    double phase = 0;
    const double step = 2 * M_PI * 440.0 / kRate;
    constexpr int kBlocks = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < kBlocks; ++b) {
        for (int i = 0; i < kBlock; ++i) {
            out[static_cast<size_t>(i)] = static_cast<float>(std::sin(phase));
            phase += step;
            if (phase > 2 * M_PI)
                phase -= 2 * M_PI;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds * 1e9 / (static_cast<double>(kBlocks) * kBlock);
}

void BM_Voices(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const double sine = sine_ns_per_sample();
    BenchInstrument instrument;
    if (!instrument.Build(voices_instrument(voices), kRate)) {
        state.SkipWithError("the instrument does not build");
        return;
    }
    std::vector<float> left(kBlock), right(kBlock);
    int64_t blocks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        instrument.RenderBlock(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        if ((++blocks & 63) == 0)
            instrument.Drain();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double ns_per_voice_sample = seconds * 1e9 / (static_cast<double>(blocks) * kBlock * voices);
    state.counters["ns_per_voice_sample"] = ns_per_voice_sample;
    state.counters["realtime_voices_per_core"] = 1e9 / kRate / ns_per_voice_sample;
    state.counters["sine_ns_per_sample"] = sine;
    state.counters["ratio_to_sine"] = ns_per_voice_sample / sine;
}
BENCHMARK(BM_Voices)->Arg(16)->Arg(64)->Arg(256)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
