// Voices: a subtractive polyphonic instrument rendered through CorvSynth at
// 48 kHz in 256-frame blocks, beside a plain sine loop measured in the same run.
// Each voice is one sub-patch (pitch constant -> vco saw or pulse -> lowpass2
// -> vca, an adsr on the vca's second input) whose gate inlet is held on, so
// every voice does its full work; voices 2..N are voice clones of voice 1, and
// polymixers of 16 voices sum them into the audio output. Reported: ns per
// voice-sample, voices one core renders in real time, and the ratio to the sine.
#include "bench/synth/bench_support.h"

#include "modular/module.h"
#include "modular/module_tree.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;
constexpr int kVoicesPerMixer = 16;

// The vco's wave types the benchmark plays.
constexpr int kPulse = 1;
constexpr int kSawtooth = 2;

std::string voices_instrument(int voices)
{
    std::string text =
        "module voice(1 in, 1 out)(float pitch)\n{\n"
        "    constant note (0)(48000, 256, pitch);\n"
        "    vco osc (0)(48000, 256);\n"
        "    lowpass2 flt (0)(48000, 256, 1800.0, 8.0);\n"
        "    adsr env (0)(48000, 256, 0.005, 0.3, 0.6, 0.4);\n"
        "    vca amp (0)(48000, 256);\n"
        "    wire(note, 1, osc, 1);\n"
        "    wire(osc, 1, flt, 1);\n"
        "    wire(flt, 1, amp, 1);\n"
        "    wire(in, 1, env, 1);\n"
        "    wire(env, 1, amp, 2);\n"
        "    wire(amp, 1, out, 1);\n"
        "}\n\nmodule main(0 in, 0 out)(voices)\n{\n"
        "    constant gate (0)(48000, 256, 1.0);\n";
    // Pitches a semitone apart over two octaves around middle C.
    // Every instance first, then the wires and clone links.
    std::string wires;
    for (int v = 1; v <= voices; ++v) {
        const int semitone = (v - 1) % 25 - 12;
        text += "    voice v" + std::to_string(v) + " (0)(" + std::to_string(semitone / 12.0) + ");\n";
        wires += "    wire(gate, 1, v" + std::to_string(v) + ", 1);\n";
    }
    for (int v = 2; v <= voices; ++v)
        wires += "    enslave(v1, v" + std::to_string(v) + ");\n";
    const int mixers = (voices + kVoicesPerMixer - 1) / kVoicesPerMixer;
    for (int k = 0; k < mixers; ++k) {
        const int first = k * kVoicesPerMixer + 1;
        const int count = std::min(kVoicesPerMixer, voices - first + 1);
        const std::string mix = "group" + std::to_string(k + 1);
        text += "    polymixer " + mix + " (0)(48000, 256, " + std::to_string(count) + ");\n";
        for (int i = 0; i < count; ++i)
            wires += "    wire(v" + std::to_string(first + i) + ", 1, " + mix + ", " + std::to_string(i + 1) + ");\n";
    }
    std::string last = "group1";
    if (mixers > 1) {
        text += "    polymixer total (0)(48000, 256, " + std::to_string(mixers) + ");\n";
        for (int k = 0; k < mixers; ++k)
            wires += "    wire(group" + std::to_string(k + 1) + ", 1, total, " + std::to_string(k + 1) + ");\n";
        last = "total";
    }
    text += "    audio_out speaker (0)(48000, 256);\n";
    wires += "    wire(" + last + ", 1, speaker, 1);\n";
    return text + wires + "}\n";
}

// The wave type goes to voice 1's vco, and through the clone links to every voice.
int set_wave(const BenchInstrument& instrument, int wave)
{
    int masters = 0;
    for (t_module* m : instrument.synth->ModuleList()) {
        if (!m->type_name || strcmp(m->type_name, "vco") != 0 || m->master)
            continue;
        t_message message{};
        message.kind = message_int;
        message.index = 4;
        message.value.i = wave;
        module_send_message(m, &message);
        ++masters;
    }
    return masters;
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

// Arguments: voices, vco wave type (1 pulse, 2 sawtooth).
void BM_Voices(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const int wave = static_cast<int>(state.range(1));
    state.SetLabel(wave == kSawtooth ? "saw" : "pulse");
    const double sine = sine_ns_per_sample();
    BenchInstrument instrument;
    if (!instrument.Build(voices_instrument(voices), kRate)) {
        state.SkipWithError("the instrument does not build");
        return;
    }
    if (set_wave(instrument, wave) != 1) {
        state.SkipWithError("the voices do not share one master vco");
        return;
    }
    std::vector<float> left(kBlock), right(kBlock);
    // Half a second, so every envelope has reached its sustain.
    for (int b = 0; b < kRate / 2 / kBlock; ++b) {
        instrument.RenderBlock(left.data(), right.data(), kBlock);
        instrument.Drain();
    }
    int64_t blocks = 0;
    float peak = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        instrument.RenderBlock(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        peak = std::max(peak, std::fabs(left[kBlock / 2]));
        if ((++blocks & 63) == 0)
            instrument.Drain();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!(peak > 0.0f)) {
        state.SkipWithError("the instrument is silent");
        return;
    }
    const double ns_per_voice_sample = seconds * 1e9 / (static_cast<double>(blocks) * kBlock * voices);
    state.counters["ns_per_voice_sample"] = ns_per_voice_sample;
    state.counters["realtime_voices_per_core"] = 1e9 / kRate / ns_per_voice_sample;
    state.counters["sine_ns_per_sample"] = sine;
    state.counters["ratio_to_sine"] = ns_per_voice_sample / sine;
}
BENCHMARK(BM_Voices)
    ->ArgNames({"voices", "wave"})
    ->ArgsProduct({{16, 64, 256}, {kPulse, kSawtooth}})
    ->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
