// Cost per sample of the lowpass2 filter and the level meter, each reported
// as a ratio to a plain sine loop (one sinf per sample) measured in the same
// run, so the figures hold across machines of different speed.
#include "modular/lane_isa.h"
#include "modules/analog/level.h"
#include "modules/analog/second_order_filter.h"
#include "modules/module_support.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 512;

// Drops every post, so the meter's posting path is timed but nothing piles up.
class DroppingWriter : public KytGuiQueueWriter {
public:
    bool Push(const t_message&) override { return true; }
};

std::vector<float> test_signal()
{
    std::vector<float> x(kBlock);
    for (int i = 0; i < kBlock; ++i)
        x[static_cast<size_t>(i)] = 0.5f * std::sin(0.05f * static_cast<float>(i)) + 0.1f * std::sin(1.3f * static_cast<float>(i));
    return x;
}

// A module with buffers attached by hand, freed at the end of the benchmark.
struct Bench {
    explicit Bench(t_module* module) : m(module), in(test_signal()), out(kBlock)
    {
        m->buffers = static_cast<t_slot_buffer*>(calloc(2, sizeof(t_slot_buffer)));
        m->buffers[0].samples = in.data();
        m->buffers[1].samples = out.data();
    }
    ~Bench() { module_free_tree(m); }
    t_module* m;
    std::vector<float> in, out;
};

void BM_SineLoop(benchmark::State& state)
{
    std::vector<float> out(kBlock);
    float phase = 0.0f;
    const float step = 6.2831855f * 440.0f / 44100.0f;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            out[static_cast<size_t>(i)] = std::sin(phase);
            phase += step;
            if (phase > 6.2831855f)
                phase -= 6.2831855f;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_Lowpass2(benchmark::State& state)
{
    Bench b(create_lowpass2("44100 512 1000 4 lp"));
    int64_t blocks = 0;
    for (auto _ : state) {
        // A cutoff change every 64 blocks keeps the ramps and control updates busy.
        if ((blocks++ & 63) == 0) {
            t_message msg{};
            msg.kind = message_int;
            msg.index = 1;
            msg.value.i = static_cast<int32_t>(40 + (blocks & 64));
            b.m->slots.handle_message(b.m, &msg);
        }
        b.m->slots.process(b.m, kBlock);
        benchmark::DoNotOptimize(b.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_Level(benchmark::State& state)
{
    DroppingWriter writer;
    Bench b(create_level("44100 512 meter"));
    b.m->commit = 1;
    b.m->gui = &writer;
    for (auto _ : state) {
        b.m->slots.process(b.m, kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

BENCHMARK(BM_SineLoop);
// lowpass2's group pass over a chunk of 16 idle filters in 64-sample blocks,
// as the render schedule runs voice clones, with the lane kernels limited to
// the argument's set (0 scalar, 1 SSE2, 2 AVX2, 3 AVX-512; a set the
// processor lacks gives the widest it has). Items are filter samples.
void BM_Lowpass2Group(benchmark::State& state)
{
    constexpr int kFilters = 16, kFrames = 64;
    std::vector<std::unique_ptr<Bench>> filters;
    std::vector<t_module*> modules;
    for (int k = 0; k < kFilters; ++k) {
        const std::string args = "44100 64 " + std::to_string(500 + 150 * k) + " 2 lp";
        filters.push_back(std::make_unique<Bench>(create_lowpass2(args.c_str())));
        modules.push_back(filters.back()->m);
    }
    const t_lane_isa previous = lane_isa_limit(static_cast<t_lane_isa>(state.range(0)));
    // Past the cutoff ramps, so every filter is idle.
    for (int b = 0; b < 200; ++b)
        lowpass2_type.group(modules.data(), kFilters, kFrames, nullptr);
    for (auto _ : state) {
        lowpass2_type.group(modules.data(), kFilters, kFrames, nullptr);
        benchmark::ClobberMemory();
    }
    lane_isa_limit(previous);
    state.SetItemsProcessed(state.iterations() * kFilters * kFrames);
}

BENCHMARK(BM_Lowpass2);
BENCHMARK(BM_Level);
BENCHMARK(BM_Lowpass2Group)->ArgName("isa")->DenseRange(0, 3);

// Keeps each benchmark's time per block for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                perBlock[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perBlock;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto sine = reporter.perBlock.find("BM_SineLoop");
    if (sine != reporter.perBlock.end() && sine->second > 0.0) {
        std::printf("\nCost per sample relative to the sine loop (same run):\n");
        for (const char* name : {"BM_Lowpass2", "BM_Level"}) {
            const auto it = reporter.perBlock.find(name);
            if (it != reporter.perBlock.end())
                std::printf("  %-12s %.3f x sine\n", name + 3, it->second / sine->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
