// A module made by its creator and driven by hand, for the routing, MIDI,
// audio and transport tests: one buffer per slot (inputs first), block-sized,
// and the record released at the end.
#pragma once
#include "modular/module.h"
#include "modules/module_support.h"
#include "port_manager/audio_port_manager/audio_in_source.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class ModuleRig {
public:
    static constexpr int kBlock = 1024;

    ModuleRig(t_module* (*creator)(const char*), const std::string& text) : m(creator(text.c_str()))
    {
        if (!m)
            return;
        const int slots = m->n_inputs + m->n_outputs;
        buffers.assign(static_cast<size_t>(slots), std::vector<float>(kBlock, 0.0f));
        m->buffers = static_cast<t_slot_buffer*>(calloc(static_cast<size_t>(slots > 0 ? slots : 1), sizeof(t_slot_buffer)));
        for (int k = 0; k < slots; ++k)
            m->buffers[k].samples = buffers[static_cast<size_t>(k)].data();
    }
    ~ModuleRig() { module_free_tree(m); }
    ModuleRig(const ModuleRig&) = delete;
    ModuleRig& operator=(const ModuleRig&) = delete;

    float* in(int number) { return buffers[static_cast<size_t>(number - 1)].data(); }
    float* out(int number) { return buffers[static_cast<size_t>(m->n_inputs + number - 1)].data(); }

    void process(int n) { m->slots.process(m, n); }
    void tick() { m->slots.tick(m); }

    // Kind 1 (integer position) or kind 2 (float position) to a parameter index.
    void send(int index, int position)
    {
        t_message msg{};
        msg.kind = message_int;
        msg.index = index;
        msg.value.i = position;
        m->slots.handle_message(m, &msg);
    }
    void send_float(int index, float position)
    {
        t_message msg{};
        msg.kind = message_float;
        msg.index = index;
        msg.value.f = position;
        m->slots.handle_message(m, &msg);
    }
    // The reported position, or -1 when the index is not reported.
    int report(int index)
    {
        t_message msg{};
        if (m->slots.get_parameter_message(m, index, &msg) != 0)
            return -1;
        return msg.value.i;
    }

    t_module* m;
    std::vector<std::vector<float>> buffers;
};

inline uint32_t float_bits(float v)
{
    uint32_t b;
    memcpy(&b, &v, sizeof b);
    return b;
}

// A GUI writer that keeps what it is given.
#include "framework/kyt_queue.h"
class ReportLog : public KytGuiQueueWriter {
public:
    bool Push(const t_message& message) override
    {
        if (message.kind == message_text_copy)
            free(message.value.text);
        pushed.push_back(message);
        return true;
    }
    std::vector<int> indices() const
    {
        std::vector<int> v;
        for (const t_message& m : pushed)
            v.push_back(m.index);
        return v;
    }
    std::vector<t_message> pushed;
};

// Captured stereo input of one block: left and right arrays of `frames`; the
// cursor points into the left array, the right sample sits at the same offset.
class FakeInputSource : public AudioInSource {
public:
    explicit FakeInputSource(int frames) : left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames))
    {
        for (int i = 0; i < frames; ++i) {
            left[i] = 0.001f * static_cast<float>(i + 1);
            right[i] = -0.001f * static_cast<float>(i + 1);
        }
    }
    void Start(const float*& cursor) override { cursor = left.data(); }
    void ReadStereoBlock(const float*& cursor, float* l, float* r, int n) override
    {
        for (int i = 0; i < n; ++i)
            ReadStereoSample(cursor, l + i, r + i);
    }
    void ReadMonoBlock(const float*& cursor, float* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            ReadMonoSample(cursor, out + i);
    }
    void ReadStereoSample(const float*& cursor, float* l, float* r) override
    {
        const long at = cursor ? cursor - left.data() : -1;
        const bool has = at >= 0 && at < static_cast<long>(left.size());
        *l = has ? left[at] : 0.0f;
        *r = has ? right[at] : 0.0f;
        if (cursor)
            ++cursor;
    }
    void ReadMonoSample(const float*& cursor, float* out) override
    {
        float unused;
        ReadStereoSample(cursor, out, &unused);
    }

    std::vector<float> left, right;
};
