// The module test kit.
#include "tests/support/module_kit.h"

#include "modular/module_tree.h"
#include "modules/module_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

// Drives a single module without a running engine and records what it sends back. The ModuleKit
// constructor points the module at the kit's own buffers and post log. Process, Tick, Blocks and
// Ticks then write inputs into those buffers, call the module's slots and read the outputs, while
// messages and state text go through the slots directly. The destructor detaches the buffers
// before releasing the module. GuardTable separately swaps the shared denormal guard table for the
// length of a scope.
bool PostLog::Push(const t_message& message)
{
    ++count;
    Post p{message.kind, message.index, message.module, message.value, {}};
    // The receiver owns a text copy: its characters move into a std::string, the C block is freed,
    // and the pointer is cleared so that the stored post never holds a dangling one.
    if (message.kind == message_text_copy) {
        p.text = message.value.text ? message.value.text : "";
        free(message.value.text);
        p.value.p = nullptr;
    }
    // The list never grows past its capacity. Later posts are dropped but still counted and
    // answered true, so Ints, Indices and LastInt see only the earliest ones.
    if (posts.size() < posts.capacity())
        posts.push_back(std::move(p));
    return true;
}

bool NullPosts::Push(const t_message& message)
{
    if (message.kind == message_text_copy)
        free(message.value.text);
    return true;
}

std::vector<std::pair<int, int>> PostLog::Ints() const
{
    std::vector<std::pair<int, int>> ints;
    for (const Post& p : posts)
        if (p.kind == message_int)
            ints.emplace_back(p.index, p.value.i);
    return ints;
}

std::vector<int> PostLog::Indices() const
{
    std::vector<int> indices;
    for (const Post& p : posts)
        indices.push_back(p.index);
    return indices;
}

int PostLog::LastInt(int index) const
{
    int v = -1;
    for (const Post& p : posts)
        if (p.kind == message_int && p.index == index)
            v = p.value.i;
    return v;
}

ModuleKit::ModuleKit(t_module* module, int index, int commit) : m(module)
{
    if (!m) {
        ADD_FAILURE() << "no module";
        return;
    }
    // Inputs come first, then outputs: with 2 inputs and 1 output, out(1) is buffers[2]. The
    // module keeps raw pointers into buffers and table, so neither may be resized afterwards.
    const int slots = m->n_inputs + m->n_outputs;
    buffers.assign(static_cast<size_t>(slots), std::vector<float>(kCapacity, 0.0f));
    table.resize(static_cast<size_t>(slots));
    for (int k = 0; k < slots; ++k)
        table[static_cast<size_t>(k)] = t_slot_buffer{buffers[static_cast<size_t>(k)].data(), 0};
    m->buffers = slots ? table.data() : nullptr;
    m->index = index;
    m->commit = commit;
    m->gui = &posts;
}

ModuleKit::ModuleKit(const t_type_record& record, int rate, int index, int commit)
    : ModuleKit(record.create(type_default_text(record, rate, 1024, "kit").c_str()), index, commit)
{
}

ModuleKit::ModuleKit(t_module* (*create)(const char*), const std::string& text, int index, int commit)
    : ModuleKit(create(text.c_str()), index, commit)
{
}

ModuleKit::~ModuleKit()
{
    if (!m)
        return;
    m->buffers = nullptr;   // the kit's vectors, not the tree's
    module_free_tree(m);
}

void ModuleKit::Process(int n)
{
    // ASSERT_TRUE returns from this function only, so the calling test runs on after a failure. n
    // must not exceed kCapacity, the length of each slot buffer.
    ASSERT_TRUE(m && m->slots.process);
    m->slots.process(m, n);
}

void ModuleKit::Tick()
{
    ASSERT_TRUE(m && m->slots.tick);
    m->slots.tick(m);
}

std::vector<std::vector<float>> ModuleKit::Blocks(int total, int block, const InputFn& inputs)
{
    std::vector<std::vector<float>> outputs(static_cast<size_t>(m ? m->n_outputs : 0));
    if (!m || !m->slots.process)
        return outputs;
    for (auto& o : outputs)
        o.reserve(static_cast<size_t>(std::max(total, 0)));
    // A total of 1000 with block 512 runs as 512 and then 488 samples. block must be at least 1,
    // or first never advances, and at most kCapacity.
    for (int first = 0; first < total; first += block) {
        const int count = std::min(block, total - first);
        for (int k = 1; k <= m->n_inputs; ++k) {
            float* to = in(k);
            // The input function gets the position in the whole run, not in the block, so a signal
            // continues unbroken across block borders.
            for (int j = 0; j < count; ++j)
                to[j] = inputs ? inputs(first + j, k) : 0.0f;
        }
        m->slots.process(m, count);
        for (int k = 1; k <= m->n_outputs; ++k)
            outputs[static_cast<size_t>(k - 1)].insert(outputs[static_cast<size_t>(k - 1)].end(), out(k),
                                                       out(k) + count);
    }
    return outputs;
}

std::vector<std::vector<float>> ModuleKit::Ticks(int total, const InputFn& inputs)
{
    std::vector<std::vector<float>> outputs(static_cast<size_t>(m ? m->n_outputs : 0));
    if (!m || !m->slots.tick)
        return outputs;
    // The slots' buffers and the outputs' samples through pointers: an
    // unoptimised build calls a function for every vector access.
    const int n_in = m->n_inputs, n_out = m->n_outputs;
    std::vector<float*> from(static_cast<size_t>(n_in)), to(static_cast<size_t>(n_out));
    for (int k = 1; k <= n_in; ++k)
        from[static_cast<size_t>(k - 1)] = in(k);
    for (int k = 1; k <= n_out; ++k) {
        to[static_cast<size_t>(k - 1)] = out(k);
        // Sized in full before the sample pointers are taken below, since a later reallocation
        // would invalidate them.
        outputs[static_cast<size_t>(k - 1)].resize(static_cast<size_t>(std::max(total, 0)));
    }
    std::vector<float*> samples(static_cast<size_t>(n_out));
    for (int k = 0; k < n_out; ++k)
        samples[static_cast<size_t>(k)] = outputs[static_cast<size_t>(k)].data();
    float* const* in_at = from.data();
    float* const* out_at = to.data();
    float* const* sample_at = samples.data();
    for (int i = 0; i < total; ++i) {
        for (int k = 0; k < n_in; ++k)
            in_at[k][0] = inputs ? inputs(i, k + 1) : 0.0f;
        m->slots.tick(m);
        for (int k = 0; k < n_out; ++k)
            sample_at[k][i] = out_at[k][0];
    }
    return outputs;
}

int ModuleKit::Send(int kind, int index, float value)
{
    t_message msg{};
    msg.kind = kind;
    msg.index = index;
    msg.module = m ? m->index : 0;
    // The value travels as a float, so integer positions are exact up to 16777216, and a fraction
    // is cut toward zero: 2.9 becomes 2.
    if (kind == message_int)
        msg.value.i = static_cast<int32_t>(value);
    else
        msg.value.f = value;
    return m ? m->slots.handle_message(m, &msg) : 1;
}

int ModuleKit::Report(int index)
{
    t_message out{};
    if (!m || m->slots.get_parameter_message(m, index, &out) != 0)
        return -1;
    EXPECT_EQ(out.kind, message_int) << "the report of " << index << " is not a position";
    // EXPECT_EQ does not return on failure, so this check keeps a float's bits from being read as
    // an integer.
    if (out.kind != message_int)
        return -1;
    EXPECT_EQ(out.index, index);
    EXPECT_EQ(out.module, m->index);
    return out.value.i;
}

std::string ModuleKit::WriteState(const char* indent)
{
    std::ostringstream text;
    if (m)
        m->slots.write_state(m, text, indent);
    return text.str();
}

std::string ModuleKit::ReadState(const std::string& block)
{
    std::istringstream text(block);
    if (m)
        m->slots.read_state(m, text);
    std::string rest;
    // Reading up to a NUL takes the whole remainder. The result is also empty when read_state left
    // the stream in a failed state.
    std::getline(text, rest, '\0');
    return rest;
}

std::vector<float> ModuleKit::Blocks(const std::vector<float>& input, int block)
{
    auto outputs = Blocks(static_cast<int>(input.size()), block, Signal(input));
    return outputs.empty() ? std::vector<float>() : outputs[0];
}

std::vector<float> ModuleKit::Ticks(const std::vector<float>& input)
{
    auto outputs = Ticks(static_cast<int>(input.size()), Signal(input));
    return outputs.empty() ? std::vector<float>() : outputs[0];
}

InputFn Signal(std::vector<float> samples)
{
    return [samples = std::move(samples)](int i, int k) {
        return k == 1 && i >= 0 && static_cast<size_t>(i) < samples.size() ? samples[static_cast<size_t>(i)] : 0.0f;
    };
}

InputFn Columns(std::vector<const float*> columns)
{
    // Only the pointers are captured, so the arrays must outlive the function, and i is not
    // checked against their length.
    return [columns = std::move(columns)](int i, int k) {
        return static_cast<size_t>(k - 1) < columns.size() ? columns[static_cast<size_t>(k - 1)][i] : 0.0f;
    };
}

void ExpectSamples(const std::vector<float>& actual, const float* expected, size_t count)
{
    ASSERT_EQ(actual.size(), count);
    // This compares with ==, so 0.0 matches -0.0 and a NaN fails even against itself.
    for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(actual[i], expected[i]) << "first difference at sample " << i;
}

// Delegating first saves the current table and index; without that the destructor would have
// nothing valid to put back. table must hold kDenormalGuardSize values.
GuardTable::GuardTable(const float* table, int start) : GuardTable()
{
    for (int k = 0; k < kDenormalGuardSize; ++k)
        denormal_guard_table[k].store(table[k]);
    denormal_guard_table_changed();
    denormal_guard_index.store(start);
}

GuardTable::GuardTable()
{
    for (int k = 0; k < kDenormalGuardSize; ++k)
        saved[k] = denormal_guard_table[k].exchange(0.0f);
    denormal_guard_table_changed();
    savedIndex = denormal_guard_index.load();
}

// Nested guards must end in reverse order of their making, as scopes do, because each restores
// what it found.
GuardTable::~GuardTable()
{
    for (int k = 0; k < kDenormalGuardSize; ++k)
        denormal_guard_table[k].store(saved[k]);
    denormal_guard_table_changed();
    denormal_guard_index.store(savedIndex);
}

int64_t UlpDistance(float a, float b)
{
    int32_t x, y;
    memcpy(&x, &a, sizeof x);
    memcpy(&y, &b, sizeof y);
    // Negative floats order backwards as integers, so they are mirrored below zero: -0.0 becomes 0
    // and the smallest negative denormal -1, which puts it 2 units from its positive twin.
    if (x < 0)
        x = INT32_MIN - x;
    if (y < 0)
        y = INT32_MIN - y;
    // The subtraction is done in 64 bits because values of opposite sign can lie further apart
    // than an int32_t holds.
    return std::abs(static_cast<int64_t>(x) - static_cast<int64_t>(y));
}
