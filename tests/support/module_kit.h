// The module test kit: one module record driven the way the engine drives it
// once its wires are bound. Each slot gets a buffer of kCapacity samples
// (inputs first), the module an index and an interface writer that records
// what it posts; messages, reports and state text go through its slots; the
// record is released as the tree release would. Every module test uses it,
// and the property table (tests/modules/type_properties_test.cpp) runs it
// over every type record.
#pragma once
#include "framework/kyt_queue.h"
#include "modular/denormal_guard.h"
#include "modular/module.h"
#include "modular/type_record.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The value of input k (1-based) at sample i.
using InputFn = std::function<float(int i, int k)>;

// Input 1 reads samples (0 past their end), every other input 0.
InputFn Signal(std::vector<float> samples);
// Input k reads columns[k - 1][i], each array as long as the run; inputs
// past the list read 0.
InputFn Columns(std::vector<const float*> columns);

// What a module posted to the interface. Text copies are taken over (and
// freed); records are kept until Clear. Pushes allocate only once more than
// the reserved count arrived.
class PostLog : public KytGuiQueueWriter {
public:
    struct Post {
        int kind;
        int index;
        int module;
        t_message_word value;   // kind 3: null (the text is in text)
        std::string text;       // kind 3: the copy's text
    };

    PostLog() { posts.reserve(8192); }
    bool Push(const t_message& message) override;

    // (index, value) of the kind 1 posts, in order.
    std::vector<std::pair<int, int>> Ints() const;
    // The index of every post, in order.
    std::vector<int> Indices() const;
    // The last kind 1 value posted for index, or -1.
    int LastInt(int index) const;
    void Clear() { posts.clear(); }

    std::vector<Post> posts;
    int64_t count = 0;   // every push, also those of a full list
};

// Takes every post and keeps none (text copies freed): the writer of the
// allocation checks, where a recording writer's own allocations would hide
// the module's.
class NullPosts : public KytGuiQueueWriter {
public:
    bool Push(const t_message& message) override;
};

class ModuleKit {
public:
    static constexpr int kCapacity = 8192;   // samples per slot buffer: the largest block a test runs

    // Takes the module (null: the kit is empty and every call fails the
    // test). index is its module index, commit its commit value.
    explicit ModuleKit(t_module* module, int index = 17, int commit = 0);
    // A module of the record made from its default creation text
    // (type_default_text).
    explicit ModuleKit(const t_type_record& record, int rate = 44100, int index = 17, int commit = 0);
    // A module its creator makes from text.
    ModuleKit(t_module* (*create)(const char*), const std::string& text, int index = 17, int commit = 0);
    ~ModuleKit();
    ModuleKit(const ModuleKit&) = delete;
    ModuleKit& operator=(const ModuleKit&) = delete;

    explicit operator bool() const { return m != nullptr; }
    template <class T>
    T* as() const
    {
        return static_cast<T*>(m);
    }
    float* in(int k = 1) { return buffers[static_cast<size_t>(k - 1)].data(); }
    float* out(int k = 1) { return buffers[static_cast<size_t>(m->n_inputs + k - 1)].data(); }

    // Signal. Process and Tick run the slots as they are; Blocks runs total
    // samples through the process slot in blocks of `block` (the last one
    // shorter), filling the inputs first, and returns every output joined;
    // Ticks does the same one sample at a time (each input's sample at its
    // buffer's element 0).
    void Process(int n);
    void Tick();
    std::vector<std::vector<float>> Blocks(int total, int block, const InputFn& inputs = nullptr);
    std::vector<std::vector<float>> Ticks(int total, const InputFn& inputs = nullptr);
    // One signal in, one out: input through input 1 (the others read 0),
    // output 1 back.
    std::vector<float> Blocks(const std::vector<float>& input, int block);
    std::vector<float> Ticks(const std::vector<float>& input);

    // Messages: kind 1 (an integer position), 2 (a float position), 7 (a
    // value) to the module; the handler's result.
    int Send(int kind, int index, float value);
    int Position(int index, int position) { return Send(message_int, index, static_cast<float>(position)); }
    int PositionFloat(int index, float position) { return Send(message_float, index, position); }
    // The kind 1 position the module reports for index; -1 when it reports
    // nothing. A report of another kind fails the test (and gives -1).
    int Report(int index);

    // State text: the write_state lines with indent, and a block (its lines
    // and "}") handed to read_state; ReadState returns what it left unread.
    std::string WriteState(const char* indent = "  ");
    std::string ReadState(const std::string& block);

    t_module* m;
    PostLog posts;
    std::vector<std::vector<float>> buffers;
    std::vector<t_slot_buffer> table;
};

// Units in the last place between two floats (0 when equal).
int64_t UlpDistance(float a, float b);

// Asserts two sample sequences are equal bit for bit, naming the first difference.
void ExpectSamples(const std::vector<float>& actual, const float* expected, size_t count);

// Loads the denormal guard with a known table and index (golden tests), or
// with zeros and its index as it is (tests of exact arithmetic); puts back
// table and index on exit.
class GuardTable {
public:
    GuardTable(const float* table, int start);
    GuardTable();
    ~GuardTable();
    GuardTable(const GuardTable&) = delete;
    GuardTable& operator=(const GuardTable&) = delete;

private:
    float saved[kDenormalGuardSize];
    int32_t savedIndex;
};
