// The output bus: the master chain every instrument plays through before it
// reaches the audio port. A transport that follows the tempo source, a
// tempo-synced ping-pong delay, a reverberator, the master volume into two
// VCAs, the stereo audio output, two level meters and the recorder, built
// from fixed creation texts into tables of its own. The instrument reaches
// the chain through six buffers the bus owns: A and B (the send pair into
// the delay), C (the recorder's first input) and D, E, F (the transport's
// clock, running gate and restart pulse).
//
// Threads: BeginRender, BeginBlock and EndBlock run on the audio thread
// inside the synth's render and allocate nothing; everything else on the UI
// thread while the owner keeps the audio side suspended.
#pragma once
#include "synth/kyt_output_bus.h"

#include "framework/kyt_queue.h"
#include "synth/synth_gui_writer.h"

#include <array>
#include <cstddef>

class CSyncInputPort;
struct t_module;
struct t_wires;

// What the chain's modules report through: each record goes on to the
// owner's current writer under the module's outside id (its index plus
// kOutputBusIdBase). Runs inside the owner's audio gate, the only time the
// current document may change.
class OutputBusGuiQueueWriter : public KytGuiQueueWriter {
public:
    // Any thread. Dropped (a text copy freed) without an owner or without a
    // current writer; false then.
    bool Push(const t_message& message) override;

    KytOutputBusOwner* owner = nullptr;   // not owned; set by Build, cleared by Clear
};

class CorvOutputBus : public KytOutputBus {
public:
    // The chain's modules by bus-internal index.
    enum Stage : int {
        kContainer = 0,
        kTransport = 1,
        kDelay = 2,
        kReverb = 3,
        kConstant = 4,
        kVolume = 5,
        kVcaLeft = 6,
        kVcaRight = 7,
        kAudioOut = 8,
        kLeftLevel = 9,
        kRightLevel = 10,
        kRecorder = 11,
        kStageCount = 12,
    };
    static constexpr int kBufferSamples = 1024;

    // Allocates the six buffers; nothing built.
    CorvOutputBus();
    // The chain must be cleared already (the owner's exit does it); a chain
    // still built is cleared here.
    ~CorvOutputBus() override;
    CorvOutputBus(const CorvOutputBus&) = delete;
    CorvOutputBus& operator=(const CorvOutputBus&) = delete;

    // UI thread. Builds the chain at the rate. owner receives the chain's
    // reports (may be null: they are dropped); midi and sync are the
    // application's (not owned, either may be null). 1 when built; 0 when a
    // module, the tables, the wires or the delay lines cannot be had, with
    // nothing of the chain left (module_count 0). A built chain is cleared
    // first.
    int Build(KytOutputBusOwner* owner, int rate, t_midi_state* midi, CSyncInputPort* sync);

    void Clear() override;
    // Keeps the chain's state and links; a chain that cannot be built at the
    // new rate is built again at the old one.
    void SetSampleRate(int rate) override;
    // audio_target is a KytAudioTarget (or null: the output writes nothing);
    // the blocks of the render call write at most its frames.
    void BeginRender(t_midi_state* state, void* audio_target) override;
    void BeginBlock(int frames) override;
    void EndBlock(int frames) override;
    void WriteStageState(std::ostream& out, int id) override;
    void ReadStageState(std::istream& in, int id) override;
    void WriteMidiLinks(std::ostream& out) override;
    void ReadMidiLinks(std::istream& in) override;
    void ClearModuleStates() override;
    void Reset() override;

    // The outside ids the effect row binds its panels to.
    static int GetTransportId() { return kOutputBusIdBase + kTransport; }
    static int GetDelayId() { return kOutputBusIdBase + kDelay; }
    static int GetReverbId() { return kOutputBusIdBase + kReverb; }
    static int GetVolumeId() { return kOutputBusIdBase + kVolume; }
    static int GetLeftLevelId() { return kOutputBusIdBase + kLeftLevel; }
    static int GetRightLevelId() { return kOutputBusIdBase + kRightLevel; }
    static int GetRecorderId() { return kOutputBusIdBase + kRecorder; }

    bool IsBuilt() const { return stages[kContainer] != nullptr; }
    int SampleRate() const { return sampleRate; }
    // The module at a bus-internal index, or null.
    t_module* Stage(int index) const;
    // Buffers A to F (0 to 5), kBufferSamples each. Handing out A, B or C
    // lets the next BeginBlock clear the whole of them.
    float* Buffer(int which) const
    {
        if (which <= kSendBuffers)
            sendsDirty = kBufferSamples;
        return buffers[static_cast<size_t>(which)];
    }
    // Samples in each delay line (0 before the first Build).
    int DelayLineLength() const { return lineLength; }

    // UI thread, before Build. Whether the delay's lines, the
    // reverberator's buffers and the chain's tables are written through once
    // when they are made (the default), so that a render in real time takes
    // no page fault in their first pass (16 MB at 48 kHz, 94 faults a second
    // for 44 seconds). An offline render turns it off: it pays only for the
    // pages its length reaches, not 5 ms for the whole lines.
    void SetTouchLinesAhead(bool touch) { touchLines = touch; }

    // Tests: the creator of a stage (1..11) from now on; null restores the
    // product's. The delay's creator replaces the delay made over the bus's
    // lines.
    using Creator = t_module* (*)(const char* text);
    void SetCreatorForTest(int stage, Creator create);

private:
    t_module* MakeStage(int index, int rate);
    bool EnsureDelayLines(int rate);
    void Undo();

    OutputBusGuiQueueWriter writer;
    // What the chain's modules post through: deferred calls (the recorder's
    // file choice) become tickets that Clear voids, so none runs on a freed stage.
    SynthGuiQueueWriter ticketed{&writer};
    t_midi_state* midiState = nullptr;
    CSyncInputPort* syncPort = nullptr;
    t_wires* wires = nullptr;
    int sampleRate = 44100;
    // Slot-table entries Build replaced: delay inputs 1 to 3, recorder
    // input 1, transport outputs 1 to 3.
    std::array<float*, 7> saved{};
    std::array<float*, 6> buffers{};
    // A, B and C: the buffers BeginBlock clears (indices 0 .. kSendBuffers).
    static constexpr int kSendBuffers = 2;
    // Samples of A, B and C from 0 that may be other than zero: the frames
    // of the block since their last clear (the instrument's sends write no
    // further than their block), all of them after a hand-out or a build.
    mutable int sendsDirty = kBufferSamples;
    float* transportOutputs[3] = {};   // D, E, F: what attachment kind 9 points at
    std::array<t_module*, kStageCount> stages{};
    std::array<Creator, kStageCount> creators{};
    float* lines[2] = {};              // the delay's lines, kept across rebuilds at one length
    int lineLength = 0;
    bool touchLines = true;            // see SetTouchLinesAhead
};
