// Cost of a modal voice: a plate of 32 kept modes struck by a mallet at
// 48 kHz, beside a hand-written loop of the same 32 two-pole recursions in
// the same run (the bank should stay within 1.3 times the hand loop), and
// the voices one core renders in real time. Also the creation of one plate
// (the dense O(n^3) builders and reduction) for 25, 50 and 256 modes.
#include "modules/modal/mallet.h"
#include "modules/modal/modal_objects.h"
#include "modules/modal/multi_mode.h"
#include "modular/module_tree.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 1024;
constexpr int kModes = 32;
constexpr double kRate = 48000.0;
// 32 requested modes: a 6 x 6 grid of which the bank keeps the first 32.
constexpr const char* kPlate = "48000 1024 1.2 1.0 261.62 0.5 32 0.37 0.21 0.77 0.61 plate";

// A module with one buffer per slot, freed at the end of the benchmark.
struct Bench {
    explicit Bench(t_module* module) : m(module), buffers(size_t(m->n_inputs + m->n_outputs), std::vector<float>(kBlock))
    {
        m->buffers = static_cast<t_slot_buffer*>(calloc(buffers.size(), sizeof(t_slot_buffer)));
        for (size_t k = 0; k < buffers.size(); ++k)
            m->buffers[k].samples = buffers[k].data();
    }
    ~Bench() { module_free_tree(m); }
    float* in(int k) { return buffers[size_t(k - 1)].data(); }
    float* out() { return buffers.back().data(); }
    t_module* m;
    std::vector<std::vector<float>> buffers;
};

// The excitation: a gate that strikes twice per block.
void strike_pattern(float* gate)
{
    for (int i = 0; i < kBlock; ++i)
        gate[i] = (i % 512) < 256 ? 1.0f : 0.0f;
}

void BM_HandLoop32(benchmark::State& state)
{
    // The bank's 32 recursions with their guard offsets, as a plain loop with
    // the coefficients of decaying sines around 1 kHz.
    float b[kModes], a1[kModes], a2[kModes], y1[kModes] = {}, y2[kModes] = {}, guard[128 + kModes];
    for (int k = 0; k < 128 + kModes; ++k)
        guard[k] = (k % 3 - 1) * 1e-21f;
    for (int j = 0; j < kModes; ++j) {
        const float w = 0.05f + 0.02f * static_cast<float>(j);
        const float r = 0.9999f;
        b[j] = 0.01f;
        a1[j] = -2.0f * r * std::cos(w);
        a2[j] = r * r;
    }
    std::vector<float> x(kBlock, 0.0f), out(kBlock);
    for (int i = 0; i < kBlock; i += 512)
        x[size_t(i)] = 1.0f;
    for (auto _ : state) {
        float x2 = 0.0f, x1 = 0.0f;
        for (int i = 0; i < kBlock; ++i) {
            const float* g = guard + ((i * kModes) & 127);
            const float e = x[size_t(i)] - x2;
            float sum = 0.0f;
            for (int j = 0; j < kModes; ++j) {
                const float y = (g[j] - y2[j] * a2[j]) + (e * b[j] - y1[j] * a1[j]);
                y2[j] = y1[j];
                y1[j] = y;
                sum += y;
            }
            out[size_t(i)] = sum;
            x2 = x1;
            x1 = x[size_t(i)];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_PlateBank32(benchmark::State& state)
{
    Bench plate(create_plate(kPlate));
    if (static_cast<t_multi_mode*>(plate.m)->bank.modes.kept != kModes) {
        state.SkipWithError("the plate does not keep 32 modes");
        return;
    }
    for (int i = 0; i < kBlock; ++i) {
        plate.in(1)[i] = 1.0f;
        plate.in(2)[i] = (i % 512) == 0 ? 1.0f : 0.0f;
    }
    for (auto _ : state) {
        plate.m->slots.process(plate.m, kBlock);
        benchmark::DoNotOptimize(plate.out());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_PlateVoice(benchmark::State& state)
{
    Bench mallet(create_mallet("48000 1024 300 1 m"));
    Bench plate(create_plate(kPlate));
    strike_pattern(mallet.in(1));
    // The mallet's output is the plate's excitation; its gate is the damper.
    plate.m->buffers[0].samples = mallet.in(1);
    plate.m->buffers[1].samples = mallet.out();
    for (auto _ : state) {
        mallet.m->slots.process(mallet.m, kBlock);
        plate.m->slots.process(plate.m, kBlock);
        benchmark::DoNotOptimize(plate.out());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["voices_per_core"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

void BM_CreatePlate(benchmark::State& state)
{
    const std::string spec = "48000 1024 1.2 1.0 261.62 10 " + std::to_string(state.range(0)) + " 0.3 0.25 0.3 0.25 p";
    for (auto _ : state) {
        t_module* m = create_plate(spec.c_str());
        benchmark::DoNotOptimize(m);
        module_free_tree(m);
    }
}

// Repeated, the ratio taking each one's fastest run: the machine is shared.
BENCHMARK(BM_HandLoop32)->Repetitions(7);
BENCHMARK(BM_PlateBank32)->Repetitions(7);
BENCHMARK(BM_PlateVoice)->Repetitions(7);
BENCHMARK(BM_CreatePlate)->Arg(25)->Arg(50)->Arg(256)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's fastest processor time per iteration for the
// figures printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const std::string name = run.run_name.function_name;
            const double t = run.GetAdjustedCPUTime();
            if (!fastest.count(name) || t < fastest[name])
                fastest[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> fastest;   // ns per 1024-sample block
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto hand = reporter.fastest.find("BM_HandLoop32");
    const auto bank = reporter.fastest.find("BM_PlateBank32");
    const auto voice = reporter.fastest.find("BM_PlateVoice");
    if (hand != reporter.fastest.end() && bank != reporter.fastest.end() && hand->second > 0.0)
        std::printf("\nBank of 32 modes relative to the hand loop (same run): %.3f x\n", bank->second / hand->second);
    if (voice != reporter.fastest.end() && voice->second > 0.0)
        std::printf("Plate voices (mallet + 32 modes) one core renders at 48 kHz: %.0f\n",
                    1e9 / voice->second * kBlock / kRate);
    benchmark::Shutdown();
    return 0;
}
