// The split GUI queues against the standalone build's simple queue, in the
// same run: a split Push costs per attached reader about what a simple Push
// costs (target < 100 ns a reader), and an editor drains a full reader of
// 10,000 records well inside a 1 ms slice of its timer.
#include "framework/kyt_queue.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

struct t_module {
    int32_t index;
};
int kyt_module_index(const t_module* module) { return module->index; }
int kyt_module_get_parameter_message(t_module*, int, t_message*) { return 1; }

namespace {
t_message Record(int i)
{
    t_message m{};
    m.kind = message_float;
    m.index = 3;
    m.module = 7;
    m.value.f = float(i);
    return m;
}

// Baseline: one push and one pop of the simple queue.
void BM_SimplePush(benchmark::State& state)
{
    KytSimpleGuiQueueWriter writer;
    KytSimpleGuiQueueReader reader(&writer);
    t_message out;
    int i = 0;
    for (auto _ : state) {
        writer.Push(Record(i++));
        reader.Pop(out);
    }
    benchmark::DoNotOptimize(out);
}
BENCHMARK(BM_SimplePush);

// One push to N readers and one pop from each; the time per item is per reader.
void BM_SplitPushPerReader(benchmark::State& state)
{
    KytSplitGuiQueueWriter writer;
    std::vector<std::unique_ptr<KytSplitGuiQueueReader>> readers;
    for (int r = 0; r < state.range(0); ++r)
        readers.push_back(std::make_unique<KytSplitGuiQueueReader>(&writer));
    t_message out;
    int i = 0;
    for (auto _ : state) {
        writer.Push(Record(i++));
        for (auto& reader : readers)
            reader->Pop(out);
    }
    benchmark::DoNotOptimize(out);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SplitPushPerReader)->Arg(1)->Arg(2)->Arg(4);

// A full reader drained by its editor: 10,000 pops (the pushes are not timed).
void BM_DrainFullReader(benchmark::State& state)
{
    KytSplitGuiQueueWriter writer;
    KytSplitGuiQueueReader reader(&writer);
    t_message out;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < KytSplitGuiQueueReader::kNodeCount; ++i)
            writer.Push(Record(i));
        state.ResumeTiming();
        while (reader.Pop(out)) {
        }
    }
    benchmark::DoNotOptimize(out);
}
BENCHMARK(BM_DrainFullReader)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
