// The catalogue driver into an empty repository, every panel-layout text
// scanned as it is set: what a plug-in host pays once per instance. Target:
// BM_Driver under 5 ms per run with the complete catalogue (the counter
// "seconds_per_run" and "types", the number registered). The baseline is the
// repository's construction and destruction alone.
#include "catalogue/module_catalogue.h"
#include "synth/type_repository.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_EmptyRepository(benchmark::State& state)
{
    for (auto _ : state) {
        auto repository = std::make_unique<CTypeRepository>();
        benchmark::DoNotOptimize(repository.get());
    }
}
BENCHMARK(BM_EmptyRepository);

void BM_Driver(benchmark::State& state)
{
    int types = 0;
    for (auto _ : state) {
        auto repository = std::make_unique<CTypeRepository>();
        register_builtin_module_types(*repository);
        types = repository->GetModuleTypeCount();
        benchmark::DoNotOptimize(repository.get());
    }
    state.counters["types"] = types;
    state.counters["seconds_per_run"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Driver)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
