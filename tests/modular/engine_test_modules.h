// Small module types for engine tests, built the way real creators build
// theirs: a source that counts samples, an amplifier and a mixer with a gain
// parameter, and a probe that records what reaches it. Their process slots
// allocate nothing.
#pragma once
#include "modular/indirection_tables.h"
#include "modular/module.h"
#include "modular/module_tree.h"
#include "modular/parameter.h"

constexpr int kTestMaxCalls = 64;
constexpr int kTestProbeCapacity = 8192;

struct t_test_module : t_module {
    LinearFloatParameter gain;      // index 1 "gain", 0..1, 0.5 (amp and mixer only)
    float time;                     // source: samples written so far
    float* record;                  // probe: kTestProbeCapacity samples
    int recorded;
    int calls[kTestMaxCalls];       // the count of every process call
    int n_calls;
    int idle_calls;
    int resets;
    int last_message_stamp;         // test_message_clock when the last message arrived
    int messages;
    int wants_kinds;                // bit k: wants(k) answers non-zero
    int midi_channel;               // wants(0) answers this + 1
    void* attached[10];             // last value attached per kind
};

// Counts messages delivered to any test module, so tests see their order.
extern int test_message_clock;

inline t_test_module* as_test(t_module* m)
{
    return static_cast<t_test_module*>(m);
}

// "%f %d %63s": no inputs, one output carrying 0, 1, 2, ... across blocks.
t_module* create_test_source(const char* spec);
// "%f %d %63s": out = gain * in.
t_module* create_test_amp(const char* spec);
// "%f %d %d %63s": that many inputs (0..64), out = gain * their sum.
t_module* create_test_mixer(const char* spec);
// "%f %d %63s": one input whose samples are recorded in order.
t_module* create_test_probe(const char* spec);

// What the MOM machine does after a creator returns: the next module index,
// registration, commit, and the container's child list (when given).
void test_adopt(t_indirection_tables* tables, t_module* m, int commit, t_module* container,
                KytGuiQueueWriter* gui = nullptr);
