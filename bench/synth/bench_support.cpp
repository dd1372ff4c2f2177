/*
 * Builds an instrument from MOM text and renders it in blocks for the synth benchmarks. Build
 * hands the synth the shared module types, the MIDI state, the GUI queue and one of two output
 * buses; master_chain records which, and RenderBlock and the destructor follow it. RenderBlock
 * leaves the queue alone, so callers drain it between blocks.
 */
#include "bench/synth/bench_support.h"

#include "catalogue/module_catalogue.h"

#include <cstdio>
#include <cstdlib>

CTypeRepository& bench_types()
{
    // Never deleted, so the types outlast static destruction.
    static CTypeRepository* repository = [] {
        auto* r = new CTypeRepository;
        register_builtin_module_types(*r);
        return r;
    }();
    return *repository;
}

BenchInstrument::BenchInstrument() : midi(midi_state_new()) {}

BenchInstrument::~BenchInstrument()
{
    // Null when Build never ran or stopped at the master chain.
    if (synth)
        synth->Release();
    synth.reset();
    if (master_chain)
        master.Clear();
    Drain();
    midi_state_free(midi);
}

bool BenchInstrument::Build(std::string_view mom_text, int sample_rate, bool with_master_chain)
{
    // Stored before anything can fail, so the destructor also clears a master chain whose build
    // failed.
    master_chain = with_master_chain;
    if (master_chain) {
        master.SetTouchLinesAhead(false);
        if (master.Build(nullptr, sample_rate, midi, nullptr) != 1) {
            fprintf(stderr, "the master chain cannot be built\n");
            return false;
        }
    }
    synth = std::make_unique<CorvSynth>();
    CorvSynthBuildOptions options;
    options.alert_first_error = false;
    // The product's default: to the log file when one is open. None is in a
    // benchmark, so this measures a build with no log open.
    options.log_to_file = true;
    synth->SetBuildOptions(options);
    KytOutputBus* output = master_chain ? static_cast<KytOutputBus*>(&master) : &bus;
    if (!synth->Initialize(mom_text, bench_types(), &gui, nullptr, sample_rate, midi, nullptr, output)) {
        for (const std::string& line : synth->BuildErrors())
            fprintf(stderr, "%s", line.c_str());
        return false;
    }
    synth->Start();
    Drain();
    return true;
}

void BenchInstrument::RenderBlock(float* left, float* right, int n)
{
    midi_state_begin_block(midi);
    if (master_chain) {
        KytAudioTarget port{left, right, n};
        synth->Render(midi, &port, n, nullptr);
        return;
    }
    // The target's type must match the bus chosen in Build.
    RenderTarget target{left, right, 0};
    synth->Render(midi, &target, n, nullptr);
}

void BenchInstrument::Drain()
{
    t_message m;
    while (reader.Pop(m)) {
        // The popped text is ours to free; kinds other than these two are dropped.
        if (m.kind == message_text_copy)
            free(m.value.text);
        else if (m.kind == message_deferred_call)
            KytRunDeferredCall(m, nullptr);
    }
}
