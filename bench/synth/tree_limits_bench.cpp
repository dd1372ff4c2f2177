// Building and freeing the largest tree the limits allow: modules nested
// kModuleDepthMax containers deep and kModuleCountMax modules in all, against
// an empty main in the same run. Target: build and free under 100 ms.
#include "bench/synth/bench_support.h"
#include "modular/engine_limits.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

// r(n) holds r(n - 1) and kLeaves vcos while n > 0. main holds r(depth - 1)
// and as many vcos as fill the count: main is at depth 0, the r chain
// reaches depth kModuleDepthMax, the vcos of the deepest full r too.
constexpr int kChain = kModuleDepthMax - 1;
constexpr int kLeaves = kModuleDepthMax - 1;
constexpr int kTreeModules = 1 + (kChain + 1) + kChain * kLeaves;
constexpr int kMainLeaves = kModuleCountMax - kTreeModules;
static_assert(kMainLeaves >= 0, "the chain alone exceeds the module count");

std::string limit_instrument()
{
    std::string text = "module r(1 in, 1 out)(int n)\n{\n    if (n > 0) {\n        r a(0)(n - 1);\n";
    for (int i = 0; i < kLeaves; ++i)
        text += "        vco v" + std::to_string(i) + " (0)(48000, 256);\n";
    text += "        wire(in, 1, a, 1);\n        wire(a, 1, out, 1);\n    }\n}\n\n";
    text += "module main(0 in, 0 out)(limits)\n{\n    r top (0)(" + std::to_string(kChain) + ");\n";
    for (int i = 0; i < kMainLeaves; ++i)
        text += "    vco m" + std::to_string(i) + " (0)(48000, 256);\n";
    text += "}\n";
    return text;
}

constexpr const char* kEmptyInstrument = "module main(0 in, 0 out)(empty)\n{\n}\n";

// Seconds of one build and free, or below 0 when the text does not build.
double build_and_free(std::string_view text, size_t* modules = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    {
        BenchInstrument instrument;
        if (!instrument.Build(text, 48000))
            return -1;
        if (modules)
            *modules = instrument.synth->ModuleList().size();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BuildAndFreeLimitTree(benchmark::State& state)
{
    const std::string text = limit_instrument();
    bench_types();
    double baseline = 0;
    for (int i = 0; i < 20; ++i) {
        const double t = build_and_free(kEmptyInstrument);
        if (t < 0) {
            state.SkipWithError("the empty instrument does not build");
            return;
        }
        baseline += t / 20;
    }
    double total = 0;
    int64_t builds = 0;
    size_t modules = 0;
    for (auto _ : state) {
        const double t = build_and_free(text, &modules);
        if (t < 0) {
            state.SkipWithError("the limit-sized instrument does not build");
            return;
        }
        total += t;
        ++builds;
    }
    const double per_build = total / static_cast<double>(builds);
    state.counters["modules"] = static_cast<double>(modules);
    state.counters["ms_per_build_and_free"] = per_build * 1e3;
    state.counters["empty_build_ms"] = baseline * 1e3;
    state.counters["ratio_to_empty"] = per_build / baseline;
    state.counters["under_100ms"] = per_build < 0.1 ? 1 : 0;
}
BENCHMARK(BM_BuildAndFreeLimitTree)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
