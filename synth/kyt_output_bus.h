// The output bus: the fixed master chain (transport, delay, reverb, master
// volume, recorder ...) that every instrument plays through. The instrument
// document builds the one implementation, CorvOutputBus; the engine sees it
// through this interface and through the fields below, which the bus fills
// when it builds its chain. The bus's modules are known outside as
// kOutputBusIdBase plus their index in the bus's own tables.
#pragma once
#include "modular/engine_limits.h"

#include <cstdint>
#include <iosfwd>

class KytGuiQueueWriter;
struct t_indirection_tables;
struct t_midi_state;

// What a render caller passes as the synth's data when it plays through the
// master chain: the port's two output buffers, frames samples each. The
// chain's audio output takes it as attachment kind 3 and writes from the
// start of both buffers on.
struct KytAudioTarget {
    float* left;
    float* right;
    int frames;
};

// Who the master chain's modules report to: the application, which knows the
// current document. Its answer may change only while no block is rendered.
class KytOutputBusOwner {
public:
    // Audio thread. The current document's interface writer, or null when
    // there is none.
    virtual KytGuiQueueWriter* GetCurrentGuiQueueWriter() = 0;

protected:
    ~KytOutputBusOwner() = default;
};

class KytOutputBus {
public:
    virtual ~KytOutputBus() = default;

    // Slot 2. UI thread. Tears the chain down.
    virtual void Clear() = 0;
    // Slot 3. UI thread. Rebuilds the chain at a new rate, keeping its state and links.
    virtual void SetSampleRate(int rate) = 0;
    // Slot 4. Audio thread. Keeps the MIDI state as the bus's and attaches the
    // audio target (the port's buffers) to the bus's audio output module as
    // attachment kind 3. The base does nothing.
    virtual void BeginRender(t_midi_state* state, void* audio_target);
    // Slot 5. Audio thread. Starts a sub-block: clears the three send buffers
    // and runs the transport over frames. The base does nothing.
    virtual void BeginBlock(int frames);
    // Slot 6. Audio thread. Runs the rest of the master chain over frames.
    // The base does nothing.
    virtual void EndBlock(int frames);
    // Slots 7, 8. UI thread. State text of the module with that id and the
    // modules under it (0 = the whole chain; ids above kOutputBusIdBase are
    // reduced by it first).
    virtual void WriteStageState(std::ostream& out, int id) = 0;
    virtual void ReadStageState(std::istream& in, int id) = 0;
    // Slots 9, 10. UI thread. The chain's MIDI-link text.
    virtual void WriteMidiLinks(std::ostream& out) = 0;
    virtual void ReadMidiLinks(std::istream& in) = 0;
    // Slot 11. UI thread. Hands each module of the chain an empty state block
    // ("}\n"), so every committed module reports its values to the interface.
    virtual void ClearModuleStates() = 0;
    // Slot 12. UI thread, engine suspended. Clears the chain's wires and
    // resets its modules.
    virtual void Reset() = 0;

    // What the engine reads of the bus (filled when the chain is built).
    t_indirection_tables* tables = nullptr;   // the chain's own module index and link tables
    KytGuiQueueWriter* gui_writer = nullptr;  // what the chain's modules report through (MIDI links too)
    int module_count = 0;                     // ids run kOutputBusIdBase .. + module_count - 1
    bool transport_present = false;
    void* transport_buffers = nullptr;        // while present: the transport's three output buffers
    intptr_t transport_a = 0;                 // and the two numbers that describe them
    intptr_t transport_b = 0;
    float* send_pair[2] = {};                 // kEngineBlockSize samples each: attachment kind 4
    float* send_third = nullptr;              // kEngineBlockSize samples: attachment kind 5
};

// Output-bus access, used by the instrument synth for ids the bus owns.

// True when id lies in kOutputBusIdBase .. kOutputBusIdBase + module_count - 1.
bool bus_owns_module_id(const KytOutputBus* bus, int id);
// Audio thread. A kind-1 (integer position) or kind-2 (float position)
// message to bus module id - kOutputBusIdBase through the bus's tables.
void bus_send_position(KytOutputBus* bus, int id, int parameter, int position);
void bus_send_position_float(KytOutputBus* bus, int id, int parameter, float position);
// The bus module's parameter as its get_parameter_message reports it: kind 2
// its float, kind 1 its integer as a float; 0 for a missing module, a refused
// index or another kind.
float bus_get_parameter_value(KytOutputBus* bus, int id, int parameter);
// With a transport: its buffer pointer and two numbers; otherwise null, 0, 0.
void bus_get_transport_buffers(const KytOutputBus* bus, void** buffers, intptr_t* a, intptr_t* b);
