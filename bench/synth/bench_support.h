// What the synth benchmarks share: the module types, the UI-side queue
// drain and an instrument built on the offline output bus.
#pragma once
#include "framework/kyt_queue.h"
#include "modular/midi_state.h"
#include "output_bus/corv_output_bus.h"
#include "synth/corv_synth.h"
#include "synth/type_repository.h"
#include "synth/render_output_bus.h"

#include <memory>
#include <string>
#include <string_view>

// The catalogue's module types, registered once.
CTypeRepository& bench_types();

// An instrument with everything it is built against; Build compiles, runs
// and binds the MOM text (no log open) and drains what the build queued.
// With master_chain it plays through the program's master chain (as
// corv-render without --dry), else through the offline bus.
struct BenchInstrument {
    BenchInstrument();
    ~BenchInstrument();
    bool Build(std::string_view mom_text, int sample_rate, bool master_chain = false);
    // Renders one block of n frames into left/right.
    void RenderBlock(float* left, float* right, int n);
    void Drain();

    t_midi_state* midi = nullptr;
    KytSimpleGuiQueueWriter gui;
    KytSimpleGuiQueueReader reader{&gui};
    RenderOutputBus bus;
    CorvOutputBus master;
    bool master_chain = false;
    std::unique_ptr<CorvSynth> synth;
};
