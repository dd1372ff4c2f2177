// A stand-in for the instrument document's output bus: a small chain of test
// modules in its own tables, with the bus operations the engine relies on
// (block start and end, empty state blocks, reset) done the way the real bus
// does them.
#pragma once
#include "synth/kyt_output_bus.h"

#include "modular/indirection_tables.h"
#include "modular/wires.h"

class TestOutputBus : public KytOutputBus {
public:
    // Container (index 0), transport (a counting source, 1), amp (2), and
    // audio output (a probe, 3); with_transport publishes the transport's
    // buffers. gui receives the chain's reports.
    TestOutputBus(bool with_transport, KytGuiQueueWriter* gui);
    ~TestOutputBus() override;

    void Clear() override;
    void SetSampleRate(int rate) override { sample_rate = rate; }
    void BeginRender(t_midi_state* state, void* audio_target) override;
    void BeginBlock(int frames) override;
    void EndBlock(int frames) override;
    void WriteStageState(std::ostream& out, int id) override;
    void ReadStageState(std::istream& in, int id) override;
    void WriteMidiLinks(std::ostream& out) override;
    void ReadMidiLinks(std::istream& in) override;
    void ClearModuleStates() override;
    void Reset() override;

    t_module* container = nullptr;
    t_module* transport = nullptr;
    t_module* amp = nullptr;
    t_module* audio_out = nullptr;
    t_midi_state* midi = nullptr;
    t_wires* wires = nullptr;
    int sample_rate = 44100;
    float sends[3][kEngineBlockSize] = {};
    float* transport_outputs[3] = {};
};
