// Drives a sequencer module by hand: one buffer per slot, inputs from level
// changes, the panel's posts recorded, state and extra text in and out.
#pragma once
#include "framework/kyt_queue.h"
#include "modules/sequencers/step_sequencer.h"
#include "modular/module_tree.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// A level change of an input or output at a sample.
struct SeqChange {
    int sample;
    float value;
};
// Changes on consecutive samples folded into one run (a glide is one run).
struct SeqRun {
    int first, last;
    float first_value, last_value;
    bool operator==(const SeqRun&) const = default;
};
struct SeqFire {
    int sample, pattern, position;
};

// Keeps what the module posts (allocates: not under AllocGuard).
class SeqPosts : public KytGuiQueueWriter {
public:
    bool Push(const t_message& message) override
    {
        if (message.kind == message_text_copy)
            free(message.value.text);
        messages.push_back(message);
        return true;
    }
    // (code, value) of every kind 1 record.
    std::vector<std::pair<int, int>> ints() const
    {
        std::vector<std::pair<int, int>> out;
        for (const t_message& m : messages)
            if (m.kind == message_int)
                out.emplace_back(m.index, m.value.i);
        return out;
    }
    std::vector<int> codes() const
    {
        std::vector<int> out;
        for (const t_message& m : messages)
            out.push_back(m.index);
        return out;
    }
    std::vector<t_message> messages;
};

// The codes of the song editor's refresh, in their order.
inline std::vector<int> seq_song_refresh_codes()
{
    std::vector<int> codes = {1000, 1001, 1002, 1003, 1004, 1005};
    for (int base : {304, 320, 336, 352, 384, 416})
        for (int r = 0; r < 9; ++r)
            codes.push_back(base + r);
    return codes;
}

// Takes every post and keeps nothing (for the allocation test and benches).
class SeqNullWriter : public KytGuiQueueWriter {
public:
    bool Push(const t_message&) override { return true; }
};

class SeqRig {
public:
    static constexpr int kCapacity = 4096;

    explicit SeqRig(t_module* (*create)(const char*), const char* spec = "44100 1024 seq") : m(create(spec))
    {
        if (!m)
            return;
        s = static_cast<t_step_sequencer*>(m);
        buffers.assign(static_cast<size_t>(m->n_inputs + m->n_outputs), std::vector<float>(kCapacity, 0.0f));
        for (auto& b : buffers)
            table.push_back(t_slot_buffer{b.data(), 0});
        m->buffers = table.data();
        m->index = 7;
        m->gui = &posts;
    }
    ~SeqRig()
    {
        if (m) {
            m->buffers = nullptr;
            module_free_tree(m);
        }
    }
    SeqRig(const SeqRig&) = delete;
    SeqRig& operator=(const SeqRig&) = delete;

    float* in(int k) { return buffers[static_cast<size_t>(k - 1)].data(); }
    float* out(int k) { return buffers[static_cast<size_t>(m->n_inputs + k - 1)].data(); }

    int send(int code, float v, int kind = message_float)
    {
        t_message msg{};
        msg.kind = kind;
        msg.index = code;
        if (kind == message_int)
            msg.value.i = static_cast<int>(v);
        else
            msg.value.f = v;
        return m->slots.handle_message(m, &msg);
    }
    // The answer for code, or -1000 when there is none.
    int answer(int code)
    {
        t_message msg{};
        return m->slots.get_parameter_message(m, code, &msg) == 0 ? msg.value.i : -1000;
    }
    std::string write_state()
    {
        std::ostringstream out;
        m->slots.write_state(m, out, "  ");
        return out.str();
    }
    // Reads a state block (its lines and "}"); returns what was left unread.
    std::string read_state(const std::string& text)
    {
        std::istringstream in(text);
        m->slots.read_state(m, in);
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return rest;
    }
    // One sample through the tick slot with the given input levels.
    void tick(float in1, float in2, float in3)
    {
        in(1)[0] = in1;
        in(2)[0] = in2;
        in(3)[0] = in3;
        m->slots.tick(m);
    }
    float out_now(int k) { return out(k)[0]; }

    t_module* m = nullptr;
    t_step_sequencer* s = nullptr;
    SeqPosts posts;
    std::vector<std::vector<float>> buffers;
    std::vector<t_slot_buffer> table;
};
