// What the plug-in overhead benchmarks share (bench_au, bench_vst): the
// thread's own CPU time, a throw-away home for the run, and the measure of a
// plug-in layer's block beside its core's own block of the same work.
#pragma once
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace pluginbench {

// The thread's own CPU time: a shared machine's other work does not count.
inline double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// HOME and the XDG data and configuration folders in a fresh folder named
// after the benchmark and the process.
inline void UseThrowAwayHome(const std::string& name)
{
    const std::string home = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
}

// Each round times kBlocks of layer() and kBlocks of alone(), one block a
// call, alternately first and second, so neither side gains from the other's
// warm caches; output (where both render) is kept from the optimiser after
// each. Counters: us_per_block_<layerName>, us_per_block_<aloneName> and
// overhead_percent.
template <class Layer, class Alone>
void MeasureOverhead(benchmark::State& state, const float* output, const std::string& layerName, Layer&& layer,
                     const std::string& aloneName, Alone&& alone)
{
    constexpr int kBlocks = 200;
    double through = 0.0, direct = 0.0;
    int64_t rounds = 0;
    auto timed = [output](auto& block, double& total) {
        const double start = ThreadSeconds();
        for (int k = 0; k < kBlocks; ++k)
            block();
        total += ThreadSeconds() - start;
        benchmark::DoNotOptimize(output);
    };
    for (auto _ : state) {
        if (rounds % 2 == 0) {
            timed(layer, through);
            timed(alone, direct);
        } else {
            timed(alone, direct);
            timed(layer, through);
        }
        ++rounds;
    }
    const double blocks = double(rounds) * kBlocks;
    state.counters["us_per_block_" + layerName] = through * 1e6 / blocks;
    state.counters["us_per_block_" + aloneName] = direct * 1e6 / blocks;
    state.counters["overhead_percent"] = (through / direct - 1.0) * 100.0;
}

}  // namespace pluginbench
