// The output bus of an offline render: in place of the master chain
// (transport, delay, reverb, master volume, recorder) it hands the send pair
// straight to the rendered buffers, at unit gain. It has no modules of its
// own (no bus ids) and no transport (kind 9 buffers are null).
#pragma once
#include "synth/kyt_output_bus.h"

// What CorvSynth::Render passes as its data: where this render call's
// samples go (at least n each).
struct RenderTarget {
    float* left;
    float* right;
    int written;    // samples delivered so far in this render call
};

class RenderOutputBus : public KytOutputBus {
public:
    RenderOutputBus();

    void Clear() override {}
    void SetSampleRate(int) override {}
    // Audio thread. audio_target is the RenderTarget of the render call.
    void BeginRender(t_midi_state* state, void* audio_target) override;
    // Audio thread. Clears the block's frames (rounded up to 16) of the
    // three send buffers.
    void BeginBlock(int frames) override;
    // Audio thread. The send pair's frames go to the target after what is
    // there already.
    void EndBlock(int frames) override;
    void WriteStageState(std::ostream&, int) override {}
    void ReadStageState(std::istream&, int) override {}
    void WriteMidiLinks(std::ostream&) override {}
    void ReadMidiLinks(std::istream&) override {}
    void ClearModuleStates() override {}
    void Reset() override {}

private:
    float sends[3][kEngineBlockSize] = {};
    RenderTarget* target = nullptr;
};
