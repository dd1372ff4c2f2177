// Test harness for module records.
#include "tests/modules/module_harness.h"

#include "modular/module_tree.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>

// Gives a module record sample buffers owned by the harness and runs its tick or process slot on
// them. The constructor binds one buffer per slot, inputs before outputs; Ticks and Blocks have
// Fill write the inputs, run the slot and copy output 1 before the next step. A null module leaves
// the harness empty, so a test checks it before calling anything else.
ModuleHarness::ModuleHarness(t_module* module) : m(module)
{
    if (!m)
        return;
    const int slots = m->n_inputs + m->n_outputs;
    // The slot table and the record point into these vectors, so neither may be resized
    // afterwards.
    buffers.assign(slots, std::vector<float>(kCapacity, 0.0f));
    table.resize(slots);
    for (int k = 0; k < slots; ++k)
        table[k] = t_slot_buffer{buffers[k].data(), 0};
    m->buffers = table.data();
}

ModuleHarness::~ModuleHarness()
{
    if (!m)
        return;
    // Detached before the release, since the vector frees the table itself.
    m->buffers = nullptr;   // the harness's own vectors
    module_free_tree(m);
}

void ModuleHarness::Fill(int first, int count, const InputFn& inputs, bool tick)
{
    // Inputs get the overall sample number: with n = 10 and block = 4, the last block asks for
    // samples 8 and 9 and stores them at elements 0 and 1.
    for (int k = 1; k <= m->n_inputs; ++k)
        for (int j = 0; j < count; ++j)
            input(k)[tick ? 0 : j] = inputs ? inputs(first + j, k) : 0.0f;
}

std::vector<float> ModuleHarness::Ticks(int n, const InputFn& inputs)
{
    std::vector<float> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        Fill(i, 1, inputs, true);
        m->slots.tick(m);
        out.push_back(output(1)[0]);
    }
    return out;
}

std::vector<float> ModuleHarness::Blocks(int n, int block, const InputFn& inputs)
{
    std::vector<float> out;
    out.reserve(n);
    for (int first = 0; first < n; first += block) {
        // The block must be positive for the loop to advance, and at most kCapacity.
        const int count = std::min(block, n - first);
        Fill(first, count, inputs, false);
        m->slots.process(m, count);
        out.insert(out.end(), output(1), output(1) + count);
    }
    return out;
}

int ModuleHarness::Send(int index, int position)
{
    t_message msg{};
    msg.kind = message_int;
    msg.index = index;
    msg.value.i = position;
    return m->slots.handle_message(m, &msg);
}

int ModuleHarness::SendFloat(int index, float position)
{
    t_message msg{};
    msg.kind = message_float;
    msg.index = index;
    msg.value.f = position;
    return m->slots.handle_message(m, &msg);
}

int ModuleHarness::Position(int index)
{
    t_message out{};
    if (m->slots.get_parameter_message(m, index, &out) != 0)
        return -1000;
    return out.value.i;
}

bool RecordingWriter::Push(const t_message& message)
{
    if (message.kind == message_text_copy)
        free(message.value.text);
    // The recorded copy keeps its kind and index, but its text pointer is no longer valid.
    messages.push_back(message);
    return true;
}

std::vector<std::pair<int, int>> RecordingWriter::Ints() const
{
    std::vector<std::pair<int, int>> out;
    for (const t_message& msg : messages)
        if (msg.kind == message_int)
            out.emplace_back(msg.index, msg.value.i);
    return out;
}

std::string WriteState(t_module* m)
{
    std::ostringstream out;
    m->slots.write_state(m, out, "  ");
    return out.str();
}

std::string ReadState(t_module* m, const std::string& text)
{
    std::istringstream in(text);
    m->slots.read_state(m, in);
    // Reads the buffer directly, so leftover whitespace is kept.
    return std::string(std::istreambuf_iterator<char>(in), {});
}
