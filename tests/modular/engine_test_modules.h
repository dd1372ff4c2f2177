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

// Rate, block size and name: no inputs, one output carrying 0, 1, 2, ... across blocks.
t_module* create_test_source(const char* spec);
// Rate, block size and name: out = gain * in.
t_module* create_test_amp(const char* spec);
// Rate, block size, input count and name: that many inputs (0..64), out = gain * their sum.
t_module* create_test_mixer(const char* spec);
// Rate, block size and name: one input whose samples are recorded in order.
t_module* create_test_probe(const char* spec);

// What the MOM machine does after a creator returns: the next module index,
// registration, commit, and the container's child list (when given).
void test_adopt(t_indirection_tables* tables, t_module* m, int commit, t_module* container,
                KytGuiQueueWriter* gui = nullptr);

// A patch container "root" with its index and link tables, registered as
// the MOM machine leaves a build; freed with the tree.
struct TestTree {
    t_indirection_tables* tables = indirection_tables_new();
    t_module* root = nullptr;

    TestTree()
    {
        root = container_create_from_spec("44100 1024 0 0 patch root");
        test_adopt(tables, root, 1, nullptr);
    }
    ~TestTree()
    {
        module_free_tree(root);
        indirection_tables_free(tables);
    }
    TestTree(const TestTree&) = delete;
    TestTree& operator=(const TestTree&) = delete;
    // Adds m, committed or not, to container (the root when null).
    t_module* add(t_module* m, t_module* container = nullptr, int commit = 1)
    {
        test_adopt(tables, m, commit, container ? container : root);
        return m;
    }
};
