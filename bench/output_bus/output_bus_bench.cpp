// The master chain's cost per block of 1024 frames (BeginBlock + EndBlock)
// with no instrument, at 44.1, 48 and 96 kHz. Reported beside a copy loop
// over the same six buffers and as a fraction of the block's real time; the
// target is at most 2 % (0.43 ms per block at 48 kHz). allocations_per_block
// counts what the allocation guard sees while blocks run: it must be 0.
#include "modular/midi_state.h"
#include "output_bus/corv_output_bus.h"
#include "tests/support/alloc_guard.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kFrames = 1024;

void BM_OutputBusBlock(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    t_midi_state* midi = midi_state_new();
    CorvOutputBus bus;
    if (bus.Build(nullptr, rate, midi, nullptr) != 1) {
        state.SkipWithError("the bus cannot be built");
        midi_state_free(midi);
        return;
    }
    std::vector<float> left(kFrames), right(kFrames);
    // A signal in the sends, so the delay and the reverb do their real work.
    auto feed = [&bus] {
        for (int i = 0; i < kFrames; ++i)
            bus.Buffer(0)[i] = bus.Buffer(1)[i] = (i % 97) * 0.002f - 0.1f;
    };
    int64_t blocks = 0, allocations = 0;
    double seconds = 0;
    for (auto _ : state) {
        KytAudioTarget target{left.data(), right.data(), kFrames};
        bus.BeginRender(midi, &target);
        const auto start = std::chrono::steady_clock::now();
        AllocGuard guard;
        bus.BeginBlock(kFrames);
        feed();
        bus.EndBlock(kFrames);
        allocations += guard.allocations() + guard.c_allocations();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(left.data());
        ++blocks;
    }

    // The baseline: copying the same buffers once each, the least a block does.
    double copy_seconds = 0;
    for (int i = 0; i < 2000; ++i) {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < 6; ++b)
            std::copy(bus.Buffer(b), bus.Buffer(b) + kFrames, b % 2 ? right.data() : left.data());
        benchmark::DoNotOptimize(left.data());
        copy_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double ms = blocks ? seconds * 1e3 / static_cast<double>(blocks) : 0.0;
    const double block_ms = 1e3 * kFrames / rate;
    state.counters["ms_per_block"] = ms;
    state.counters["realtime_fraction"] = ms / block_ms;
    state.counters["ratio_to_copy"] = ms / (copy_seconds * 1e3 / 2000.0);
    state.counters["allocations_per_block"] = blocks ? static_cast<double>(allocations) / blocks : 0.0;
    bus.Clear();
    midi_state_free(midi);
}

}  // namespace

BENCHMARK(BM_OutputBusBlock)->ArgNames({"rate"})->Arg(44100)->Arg(48000)->Arg(96000)->MinTime(0.3);

BENCHMARK_MAIN();
