// Small module types for engine tests.
#include "tests/modular/engine_test_modules.h"

#include "modular/creation_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Four kinds of test module share one struct, t_test_module, and differ in their buffers, gain
// parameter and process function. Each creator parses its spec and hands the result to make(),
// which allocates the module and fills its slots. test_adopt() then gives the module an index and
// registers, commits and links it. From there the slots count what the engine does to the module,
// for the tests to read. Input buffers come first in m->buffers and the output follows them. The
// message clock below is shared by all modules.
int test_message_clock = 0;

namespace {

void record_call(t_test_module* t, int n)
{
    // Calls past kTestMaxCalls are not logged, so n_calls stops at 64 however long a test runs.
    if (t->n_calls < kTestMaxCalls)
        t->calls[t->n_calls++] = n;
}

void source_process(t_module* m, int n)
{
    auto* t = as_test(m);
    record_call(t, n);
    // With no inputs, buffer 0 is the output.
    float* out = m->buffers[0].samples;
    for (int i = 0; i < n; ++i)
        out[i] = t->time + static_cast<float>(i);
    // Carries the ramp over to the next block: after a first block of 1024 samples the next one
    // starts at 1024.
    t->time += static_cast<float>(n);
}

void amp_process(t_module* m, int n)
{
    auto* t = as_test(m);
    record_call(t, n);
    const float* in = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    // Read once, so one gain holds for the whole block.
    const float g = t->gain.GetValue();
    for (int i = 0; i < n; ++i)
        out[i] = g * in[i];
}

void mixer_process(t_module* m, int n)
{
    auto* t = as_test(m);
    record_call(t, n);
    float* out = m->buffers[m->n_inputs].samples;
    const float g = t->gain.GetValue();
    for (int i = 0; i < n; ++i) {
        // With no inputs the sum stays 0 and the output is silence.
        float sum = 0;
        for (int k = 0; k < m->n_inputs; ++k)
            sum += m->buffers[k].samples[i];
        out[i] = g * sum;
    }
}

void probe_process(t_module* m, int n)
{
    auto* t = as_test(m);
    record_call(t, n);
    const float* in = m->buffers[0].samples;
    // Stops at the probe's capacity and keeps the earliest samples; 8192 holds eight blocks of
    // 1024.
    for (int i = 0; i < n && t->recorded < kTestProbeCapacity; ++i)
        t->record[t->recorded++] = in[i];
}

void test_idle(t_module* m, int)
{
    as_test(m)->idle_calls++;
}

int test_handle_message(t_module* m, t_message* message)
{
    auto* t = as_test(m);
    t->messages++;
    // The clock runs across all modules, so comparing two modules' stamps tells which got its last
    // message later.
    t->last_message_stamp = ++test_message_clock;
    return module_default_handle_message(m, message);
}

void test_reset(t_module* m)
{
    auto* t = as_test(m);
    t->resets++;
    // Restarts the source's ramp at 0; the call log and the probe's record are kept.
    t->time = 0;
}

int test_wants(t_module* m, int kind)
{
    auto* t = as_test(m);
    // The range check comes first, as it keeps the shift valid; kinds 0 to 9 match the ten entries
    // of attached.
    if (kind < 0 || kind > 9 || !(t->wants_kinds & (1 << kind)))
        return 0;
    // Adding 1 lets channel 0 answer non-zero.
    return kind == attach_midi_state ? t->midi_channel + 1 : 1;
}

int test_attach(t_module* m, int kind, void* value, intptr_t, intptr_t)
{
    if (kind < 0 || kind > 9)
        return 0;
    as_test(m)->attached[kind] = value;
    return 1;
}

void test_destroy(t_module* m)
{
    // Freed while the module's members are still intact.
    free(as_test(m)->record);
    module_destroy_members<t_test_module>(m);
}

t_test_module* make(const char* name, const char* type, int inputs, int outputs, void (*process)(t_module*, int),
                    bool with_gain)
{
    auto* t = module_alloc<t_test_module>();
    if (!t)
        return nullptr;
    module_init(t, inputs, outputs);
    t->slots.process = process;
    t->slots.process_idle = test_idle;
    t->slots.handle_message = test_handle_message;
    t->slots.reset = test_reset;
    t->slots.wants = test_wants;
    t->slots.attach = test_attach;
    t->slots.destroy = test_destroy;
    t->name = strdup(name);
    t->type_name = strdup(type);
    if (with_gain) {
        t->gain.Init(1, 0, 1, 0.5f, "gain", kDisplayPercent);
        module_add_parameter(t, &t->gain, 0);
    }
    return t;
}

}  // namespace

t_module* create_test_source(const char* spec)
{
    const t_creation_fields args = creation_read_fields(kRateBlockFields, 1, spec);
    if (!args.complete())
        return nullptr;
    return make(args.name, "source", 0, 1, source_process, false);
}

t_module* create_test_amp(const char* spec)
{
    const t_creation_fields args = creation_read_fields(kRateBlockFields, 1, spec);
    if (!args.complete())
        return nullptr;
    return make(args.name, "amp", 1, 1, amp_process, true);
}

t_module* create_test_mixer(const char* spec)
{
    static constexpr t_type_argument kFields[] = {kCreationRateArgument, kBlockSizeArgument,
                                                  int_argument("Inputs", 2, 0, 64, false)};
    const t_creation_fields args = creation_read_fields(kFields, 1, spec);
    // Field 2 follows the rate (0) and the block size (1).
    const int inputs = args.whole(2);
    if (!args.complete() || inputs < 0 || inputs > 64)
        return nullptr;
    return make(args.name, "mixer", inputs, 1, mixer_process, true);
}

t_module* create_test_probe(const char* spec)
{
    const t_creation_fields args = creation_read_fields(kRateBlockFields, 1, spec);
    if (!args.complete())
        return nullptr;
    t_test_module* t = make(args.name, "probe", 1, 0, probe_process, false);
    // Zeroed, so samples not yet recorded read as 0.
    if (t)
        t->record = static_cast<float*>(calloc(kTestProbeCapacity, sizeof(float)));
    return t;
}

void test_adopt(t_indirection_tables* tables, t_module* m, int commit, t_module* container, KytGuiQueueWriter* gui)
{
    m->gui = gui;
    // Registration needs the index, so it is taken first.
    m->index = indirection_tables_take_index(tables);
    indirection_tables_register_module(tables, m, m->index);
    module_set_commit(m, commit);
    module_set_commit_copy(m, commit);
    module_add_child(container, m);
}
