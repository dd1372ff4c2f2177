// What the Audio Unit layer adds to a block: the render selector through the
// component entry (the dispatch, the unit's checks, the adapter's buffer
// list) beside Plx::Render of the same core, holding the same note, timed
// alternately in the same run, in the thread's CPU time. Target:
// overhead_percent at most 5 at 64 and 512 frames.
// Runs in a throw-away home with the factory library installed beside the
// binaries (bin/resources); the default instrument plays.
#include "bench/support/plugin_overhead.h"
#include "preferences/corvane_registry.h"
#include "plugins/au/kyt_au.h"
#include "preferences/plx_registry.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using Instrument = CorvaneAu<MusicDeviceBase>;

class BenchRegistry : public CorvaneRegistry, public PlxRegistry {};

// One instrument for the run, initialised at 48 kHz, holding note 69.
struct Plugin {
    BenchRegistry registry;
    AuComponentInstanceRecord record;
    PlxAu* core = nullptr;

    Plugin()
    {
        pluginbench::UseThrowAwayHome("bench_au");
        KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.bench", "Corvane 4", ".cxf",
                          "corvane-exchange-file");
        record.entry = &ComponentBase::Entry<Instrument>;
        if (Call(kAuSelectOpen, {intptr_t(&record)}) != 0)
            return;
        const AuStreamFormat format = AuCanonicalFormat(48000.0, 2);
        Call(kAuSelectSetProperty, {kAuPropertyStreamFormat, kAuScopeOutput, 0, intptr_t(&format), sizeof format});
        if (Call(kAuSelectInitialize, {}) != 0)
            return;
        core = static_cast<Instrument*>(static_cast<ComponentBase*>(record.storage))->GetCore();
        Call(kAuSelectMidiEvent, {0x90, 69, 100, 0});
    }
    OSStatus Call(SInt32 selector, std::initializer_list<intptr_t> args) { return AuCall(&record, selector, args); }
};

Plugin& Instance()
{
    static Plugin plugin;
    return plugin;
}

void BM_AuOverhead(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    Plugin& plugin = Instance();
    if (!plugin.core || !plugin.core->GetCurrentDocument()) {
        state.SkipWithError("the unit opened no instrument");
        return;
    }
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float* out[2] = {left.data(), right.data()};
    AuBufferList list;
    list.count = 2;
    list.buffers[0] = AuBuffer{1, UInt32(frames * 4), left.data()};
    list.buffers[1] = AuBuffer{1, UInt32(frames * 4), right.data()};
    AudioUnitRenderActionFlags flags = 0;
    AuTimeStamp time;
    pluginbench::MeasureOverhead(
        state, left.data(), "au",
        [&] { plugin.Call(kAuSelectRender, {intptr_t(&flags), intptr_t(&time), 0, frames, intptr_t(&list), 0}); },
        "core", [&] { plugin.core->Render(0, frames, out); });
}

}  // namespace

BENCHMARK(BM_AuOverhead)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
