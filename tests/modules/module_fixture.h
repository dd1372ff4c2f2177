// Drives one module record the way the engine does, without a tree: buffers
// attached by hand to its slot table, messages, state text, an interface
// writer that records what the module posts.
#pragma once
#include "modular/denormal_guard.h"
#include "modular/module.h"
#include "modules/module_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Records the interface reports; reserved ahead so pushes do not allocate.
class PostRecorder : public KytGuiQueueWriter {
public:
    PostRecorder() { messages.reserve(4096); }
    bool Push(const t_message& m) override
    {
        if (m.kind == message_text_copy)
            free(m.value.text);
        messages.push_back(m);
        return true;
    }
    // (index, value) of the integer posts, in order.
    std::vector<std::pair<int, int>> Posts() const
    {
        std::vector<std::pair<int, int>> posts;
        for (const t_message& m : messages)
            posts.emplace_back(m.index, m.value.i);
        return posts;
    }
    std::vector<t_message> messages;
};

class TestModule {
public:
    // Takes the module (null fails the test) and gives every slot a buffer of
    // `block` samples.
    explicit TestModule(t_module* module, int block = 1024) : m(module)
    {
        if (!m) {
            ADD_FAILURE() << "the creator returned no module";
            return;
        }
        const int slots = m->n_inputs + m->n_outputs;
        storage.assign(static_cast<size_t>(slots), std::vector<float>(static_cast<size_t>(block), 0.0f));
        m->buffers = static_cast<t_slot_buffer*>(calloc(static_cast<size_t>(slots > 0 ? slots : 1), sizeof(t_slot_buffer)));
        for (int k = 0; k < slots; ++k)
            m->buffers[k].samples = storage[static_cast<size_t>(k)].data();
        m->gui = &writer;
        m->index = 17;
    }
    ~TestModule() { module_free_tree(m); }
    TestModule(const TestModule&) = delete;
    TestModule& operator=(const TestModule&) = delete;

    template <class T>
    T* as() const { return static_cast<T*>(m); }
    float* in(int k = 1) { return storage[static_cast<size_t>(k - 1)].data(); }
    float* out(int k = 1) { return storage[static_cast<size_t>(m->n_inputs + k - 1)].data(); }

    void Send(int kind, int index, float value)
    {
        t_message msg{};
        msg.kind = kind;
        msg.index = index;
        if (kind == message_int)
            msg.value.i = static_cast<int32_t>(value);
        else
            msg.value.f = value;
        m->slots.handle_message(m, &msg);
    }
    void Position(int index, int v) { Send(message_int, index, static_cast<float>(v)); }

    // The parameter report of index: the position, or -1 when nothing is reported.
    int Report(int index)
    {
        t_message out{};
        if (m->slots.get_parameter_message(m, index, &out) != 0)
            return -1;
        EXPECT_EQ(out.kind, message_int);
        EXPECT_EQ(out.index, index);
        EXPECT_EQ(out.module, m->index);
        return out.value.i;
    }

    std::string WriteState(const char* indent = "    ")
    {
        std::ostringstream text;
        m->slots.write_state(m, text, indent);
        return text.str();
    }
    // Reads a state block; returns what is left of the text after it.
    std::string ReadState(const std::string& block)
    {
        std::istringstream text(block);
        m->slots.read_state(m, text);
        std::string rest;
        std::getline(text, rest, '\0');
        return rest;
    }

    // Runs the block process over `input` in blocks of `block` samples (one
    // input, one output) and returns the output.
    std::vector<float> Process(const std::vector<float>& input, int block)
    {
        std::vector<float> output;
        for (size_t at = 0; at < input.size(); at += static_cast<size_t>(block)) {
            const int n = static_cast<int>(std::min(input.size() - at, static_cast<size_t>(block)));
            std::copy(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at) + n, in());
            m->slots.process(m, n);
            output.insert(output.end(), out(), out() + n);
        }
        return output;
    }
    // The per-sample step over `input`: one value in the input position,
    // the output position keeps the last sample between steps.
    std::vector<float> Tick(const std::vector<float>& input)
    {
        std::vector<float> output;
        for (float x : input) {
            *in() = x;
            m->slots.tick(m);
            output.push_back(*out());
        }
        return output;
    }

    t_module* m;
    PostRecorder writer;
    std::vector<std::vector<float>> storage;
};

// Loads a known guard table and index for golden tests; restores on exit.
class GuardTable {
public:
    GuardTable(const float* table, int start)
    {
        for (int k = 0; k < kDenormalGuardSize; ++k) {
            saved[k] = denormal_guard_table[k].load();
            denormal_guard_table[k].store(table[k]);
        }
        savedIndex = denormal_guard_index.load();
        denormal_guard_index.store(start);
    }
    ~GuardTable()
    {
        for (int k = 0; k < kDenormalGuardSize; ++k)
            denormal_guard_table[k].store(saved[k]);
        denormal_guard_index.store(savedIndex);
    }

private:
    float saved[kDenormalGuardSize];
    int32_t savedIndex;
};

// Asserts two sample sequences are equal bit for bit, naming the first difference.
inline void ExpectSamples(const std::vector<float>& actual, const float* expected, size_t count)
{
    ASSERT_EQ(actual.size(), count);
    for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(actual[i], expected[i]) << "first difference at sample " << i;
}
