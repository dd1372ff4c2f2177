// Building an instrument: compile, run and bind a 16-voice instrument of
// about 1500 modules from MOM text, against building an empty main in the
// same run (the fixed cost of a build), the standard voice at 256 voice
// clones, and a wide instrument: thousands of wired modules directly in main,
// beside a quarter as many in the same run (a build linear in the modules
// costs four times as much). No log is open. Targets: under 5 ms for the 1500
// modules, under 20 ms for the 256 voices, under 10 ms for 4000 wired modules
// in one container. The compiler keeps the programs of the last few texts it
// compiled (a rebuild of the same text skips the compile), so each build here
// is of a text it has not kept: the same instrument with a different count
// of blank lines at its end.
#include "bench/synth/bench_support.h"
#include "tests/support/standard_voice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

constexpr int kVoices = 16;
constexpr int kPairsPerVoice = 46;   // vco + adsr: 16 * (2 * 46 + 1) + main = 1489 modules

std::string large_instrument()
{
    std::string text = "module voice(1 in, 1 out)(float a)\n{\n";
    for (int i = 0; i < kPairsPerVoice; ++i) {
        const std::string n = std::to_string(i);
        text += "    vco osc" + n + " (0)(48000, 256);\n";
        text += "    adsr env" + n + " (0)(48000, 256, 0.01, 0.1, 0.8, 0.2);\n";
    }
    for (int i = 0; i < kPairsPerVoice; ++i) {
        const std::string n = std::to_string(i);
        text += "    wire(in, 1, env" + n + ", 1);\n";
        text += "    wire(env" + n + ", 1, osc" + n + ", 1);\n";
        text += "    wire(osc" + n + ", 1, out, 1);\n";
    }
    text += "}\n\nmodule main(0 in, 0 out)(bench)\n{\n";
    // main has no outlets; the audio-output module is not part of this build yet.
    for (int v = 1; v <= kVoices; ++v)
        text += "    voice v" + std::to_string(v) + " (0)(1.0);\n";
    text += "}\n";
    return text;
}

constexpr const char* kEmptyInstrument = "module main(0 in, 0 out)(empty)\n{\n}\n";

// More variants of a text than the compiler keeps programs, taken in turn,
// so that every build compiles.
class FreshTexts {
public:
    explicit FreshTexts(std::string_view text)
    {
        for (size_t k = 0; k < kVariants; ++k)
            variants[k] = std::string(text) + std::string(k, '\n');
    }
    const std::string& Next() { return variants[next++ % kVariants]; }

private:
    static constexpr size_t kVariants = 8;
    std::string variants[kVariants];
    size_t next = 0;
};

double seconds_per_build(std::string_view text, int builds)
{
    FreshTexts texts(text);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < builds; ++i) {
        BenchInstrument instrument;
        if (!instrument.Build(texts.Next(), 48000))
            return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / builds;
}

void BM_BuildInstrument1500(benchmark::State& state)
{
    FreshTexts texts(large_instrument());
    bench_types();
    const double baseline = seconds_per_build(kEmptyInstrument, 50);
    if (baseline < 0) {
        state.SkipWithError("the empty instrument does not build");
        return;
    }
    double total = 0;
    int64_t builds = 0;
    size_t modules = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        BenchInstrument instrument;
        if (!instrument.Build(texts.Next(), 48000)) {
            state.SkipWithError("the instrument does not build");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        modules = instrument.synth->ModuleList().size();
        ++builds;
    }
    state.counters["modules"] = static_cast<double>(modules);
    const double per_build = total / static_cast<double>(builds);
    state.counters["ms_per_build"] = per_build * 1e3;
    state.counters["empty_build_ms"] = baseline * 1e3;
    state.counters["ratio_to_empty"] = per_build / baseline;
    state.counters["under_5ms"] = per_build < 0.005 ? 1 : 0;
}
BENCHMARK(BM_BuildInstrument1500)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_BuildStandardVoices256(benchmark::State& state)
{
    const std::string text =
        testsupport::standard_voice_instrument(256, 48000, 64, "constant gate (0)(48000, 64, 1.0);");
    FreshTexts texts(text);
    bench_types();
    double total = 0;
    int64_t builds = 0;
    size_t modules = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        BenchInstrument instrument;
        if (!instrument.Build(texts.Next(), 48000)) {
            state.SkipWithError("the instrument does not build");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        modules = instrument.synth->ModuleList().size();
        ++builds;
    }
    const double per_build = total / static_cast<double>(builds);
    state.counters["modules"] = static_cast<double>(modules);
    state.counters["ms_per_build"] = per_build * 1e3;
    state.counters["under_20ms"] = per_build < 0.02 ? 1 : 0;
}
BENCHMARK(BM_BuildStandardVoices256)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// n modules (a multiple of 4) directly in main, in fours: a constant feeds
// a vco and a vca's second input, the vco a lowpass2, the lowpass2 the vca.
// All but the constants have panels (commit 1), as a builder's instrument
// would: their state is written and read back by name at the start.
std::string wide_instrument(int n)
{
    std::string text = "module main(0 in, 0 out)(wide)\n{\n";
    std::string wires;
    for (int i = 0; i < n / 4; ++i) {
        const std::string k = std::to_string(i);
        text += "    constant c" + k + " (0)(48000, 64, 0.5);\n";
        text += "    vco o" + k + " (1)(48000, 64);\n";
        text += "    lowpass2 f" + k + " (1)(48000, 64, 2000.0, 2.0);\n";
        text += "    vca a" + k + " (1)(48000, 64);\n";
        wires += "    wire(c" + k + ", 1, o" + k + ", 1);\n";
        wires += "    wire(o" + k + ", 1, f" + k + ", 1);\n";
        wires += "    wire(f" + k + ", 1, a" + k + ", 1);\n";
        wires += "    wire(c" + k + ", 1, a" + k + ", 2);\n";
    }
    return text + wires + "}\n";
}

constexpr int kWideModules = 4000;

// One build's seconds, without the release that follows it; -1 when it fails.
double build_seconds(const std::string& text)
{
    BenchInstrument instrument;
    const auto start = std::chrono::steady_clock::now();
    if (!instrument.Build(text, 48000))
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BuildWideWired(benchmark::State& state)
{
    const std::string text = wide_instrument(kWideModules);
    FreshTexts texts(text), quarters(wide_instrument(kWideModules / 4));
    bench_types();
    double total = 0, total_quarter = 0;
    int64_t builds = 0;
    size_t modules = 0;
    for (auto _ : state) {
        // The build alone, as for the 1500 modules: the instrument's release
        // comes after the clock is read.
        const double t = build_seconds(texts.Next()), q = build_seconds(quarters.Next());
        if (t < 0 || q < 0) {
            state.SkipWithError("the wide instrument does not build");
            return;
        }
        total += t;
        total_quarter += q;
        ++builds;
    }
    {
        BenchInstrument instrument;
        if (instrument.Build(text, 48000))
            modules = instrument.synth->ModuleList().size();
    }
    // A rebuild of a text just built, whose program the compiler kept (a
    // document restored again): the best of a few.
    double kept = 1;
    for (int i = 0; i < 5; ++i)
        if (const double t = build_seconds(text); t >= 0 && t < kept)
            kept = t;
    const double per_build = total / static_cast<double>(builds);
    state.counters["modules"] = static_cast<double>(modules);
    state.counters["ms_per_build"] = per_build * 1e3;
    state.counters["kept_program_ms_per_build"] = kept * 1e3;
    state.counters["quarter_ms_per_build"] = total_quarter / static_cast<double>(builds) * 1e3;
    state.counters["ratio_to_quarter"] = total / total_quarter;
    state.counters["target_ms"] = 10;
    state.counters["under_10ms"] = per_build < 0.010 ? 1 : 0;
}
BENCHMARK(BM_BuildWideWired)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
