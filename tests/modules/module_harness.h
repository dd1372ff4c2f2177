// Drives a module record the way the synth does once its wires are bound:
// one sample buffer per slot (inputs first), filled by the test before each
// tick or block, and the record released as the tree release would.
#pragma once
#include "modular/module.h"
#include "tests/support/module_kit.h"

#include <functional>
#include <string>
#include <vector>

// The input value of input k (1-based) at sample i.
using InputFn = std::function<float(int i, int k)>;

class ModuleHarness {
public:
    static constexpr int kCapacity = 4096;   // the largest block a test runs

    explicit ModuleHarness(t_module* module);
    ~ModuleHarness();
    ModuleHarness(const ModuleHarness&) = delete;
    ModuleHarness& operator=(const ModuleHarness&) = delete;

    t_module* get() const { return m; }
    explicit operator bool() const { return m != nullptr; }
    float* input(int k) { return buffers[k - 1].data(); }
    float* output(int k) { return buffers[m->n_inputs + k - 1].data(); }

    // n samples of output 1 through the tick slot, sample i's inputs at
    // element 0 of each input buffer.
    std::vector<float> Ticks(int n, const InputFn& inputs = nullptr);
    // n samples of output 1 through the process slot in blocks of `block`
    // (the last one shorter).
    std::vector<float> Blocks(int n, int block, const InputFn& inputs = nullptr);

    // Sends a kind 1 (integer position) message; returns the handler's result.
    int Send(int index, int position);
    int SendFloat(int index, float position);
    // The position get_parameter_message reports; -1000 when it reports nothing.
    int Position(int index);

private:
    void Fill(int first, int count, const InputFn& inputs, bool tick);

    t_module* m;
    std::vector<std::vector<float>> buffers;
    std::vector<t_slot_buffer> table;
};

// Records what a module reports to the interface (allocates: not for use
// under AllocGuard).
class RecordingWriter : public KytGuiQueueWriter {
public:
    bool Push(const t_message& message) override;

    // The (index, value) pairs of the kind 1 records, in order.
    std::vector<std::pair<int, int>> Ints() const;
    std::vector<t_message> messages;
};

// The state block of a module's write_state slot with indent "  ".
std::string WriteState(t_module* m);
// Hands `text` (the block's lines and its "}") to the read_state slot; returns
// what the reader left unread.
std::string ReadState(t_module* m, const std::string& text);

