// Drives a sequencer module through the module test kit: inputs from level
// changes, the panel's posts recorded, state and extra text in and out.
#pragma once
#include "modules/sequencers/step_sequencer.h"
#include "tests/support/module_kit.h"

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

// The codes of the song editor's refresh, in their order.
inline std::vector<int> seq_song_refresh_codes()
{
    std::vector<int> codes = {1000, 1001, 1002, 1003, 1004, 1005};
    for (int base : {304, 320, 336, 352, 384, 416})
        for (int r = 0; r < 9; ++r)
            codes.push_back(base + r);
    return codes;
}

// The kit with the sequencer's own record at hand, messages as (code, value)
// with a float position unless told otherwise, and one sample of its three
// inputs at a time.
class SeqRig : public ModuleKit {
public:
    explicit SeqRig(t_module* (*create)(const char*), const char* spec = "44100 1024 seq")
        : ModuleKit(create, spec, 7), s(static_cast<t_step_sequencer*>(m))
    {
    }

    int send(int code, float v, int kind = message_float) { return Send(kind, code, v); }
    // The answer for code, or -1000 when there is none.
    int answer(int code)
    {
        t_message msg{};
        return m->slots.get_parameter_message(m, code, &msg) == 0 ? msg.value.i : -1000;
    }
    std::string write_state() { return WriteState("  "); }
    // Reads a state block (its lines and "}"); returns what was left unread.
    std::string read_state(const std::string& text) { return ReadState(text); }
    // One sample through the tick slot with the given input levels.
    void tick(float in1, float in2, float in3)
    {
        in(1)[0] = in1;
        in(2)[0] = in2;
        in(3)[0] = in3;
        m->slots.tick(m);
    }
    float out_now(int k) { return out(k)[0]; }

    t_step_sequencer* s;
};
