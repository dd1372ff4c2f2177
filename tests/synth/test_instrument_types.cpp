// Module types for test instruments built from MOM text.
#include "tests/synth/test_instrument_types.h"

#include "modular/creation_args.h"
#include "modular/midi_state.h"
#include "modular/module_tree.h"
#include "synth/kyt_type_repository.h"
#include "tests/modular/engine_test_modules.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds a module of type T, which must derive from t_module. The spec is parsed before anything
// is allocated, so an incomplete spec returns nullptr with nothing to free. The process, wants and
// attach slots are left for the caller to fill in.
template <class T>
T* make(const char* spec, const char* type, int inputs, int outputs)
{
    const t_creation_fields args = creation_read_fields(kRateBlockFields, 1, spec);
    if (!args.complete())
        return nullptr;
    const char* const name = args.name;
    T* m = module_alloc<T>();
    if (!m)
        return nullptr;
    module_init(m, inputs, outputs);
    // args goes out of scope on return, so the module gets its own copy of the name.
    m->name = strdup(name);
    m->type_name = strdup(type);
    return m;
}

// Writes only to the targets that are attached. An input of 0.25 gives 0.25 and -0.25 in the pair
// and 0.5 in the third send. Samples are assigned, not added, so two sends on the same buffers
// overwrite each other.
void send_process(t_module* m, int n)
{
    auto* s = static_cast<t_test_send*>(m);
    const float* in = m->buffers[0].samples;
    for (int i = 0; i < n; ++i) {
        if (s->pair) {
            s->pair[0][i] = in[i];
            s->pair[1][i] = -in[i];
        }
        if (s->third)
            s->third[i] = 2.0f * in[i];
    }
}

// Must name the same kinds that send_attach accepts.
int send_wants(t_module*, int kind)
{
    return kind == attach_send_pair || kind == attach_send_third || kind == attach_transport;
}

int send_attach(t_module* m, int kind, void* value, intptr_t a, intptr_t b)
{
    auto* s = static_cast<t_test_send*>(m);
    switch (kind) {
    case attach_send_pair: s->pair = static_cast<float**>(value); return 1;
    case attach_send_third: s->third = static_cast<float*>(value); return 1;
    case attach_transport:
        s->transport = value;
        s->transport_a = a;
        s->transport_b = b;
        // Counts every transport attach, even one that passes the same value again.
        s->transport_attaches++;
        return 1;
    default: return 0;
    }
}

// held, level and note last across blocks, but next restarts at 0 on each call, so the slot must
// hold only the current block's events, with times counted from the block's start.
void gate_process(t_module* m, int n)
{
    auto* g = static_cast<t_test_gate*>(m);
    float* out = m->buffers[0].samples;
    float* note = m->buffers[1].samples;
    const t_midi_channel* slot = g->midi ? g->midi->slots[0] : nullptr;
    int next = 0;
    for (int i = 0; i < n; ++i) {
        // Applies events due at or before sample i before that sample is written, so a note at
        // time 5 sounds from sample 5. The scan stops at the first later event, so the notes must
        // be in time order.
        while (slot && next < slot->note_count && slot->notes[next].time <= static_cast<uint32_t>(i)) {
            const t_note_event& e = slot->notes[next++];
            if (e.velocity > 0) {
                g->held++;
                g->level = static_cast<float>(e.velocity) / 127.0f;
                g->note = static_cast<float>(e.note);
            } else if (g->held > 0) {
                // Releasing one of two held notes leaves held at 1 and the gate open at the last
                // velocity. The check above keeps a stray note off from making the count negative.
                g->held--;
            }
        }
        out[i] = g->held > 0 ? g->level : 0.0f;
        note[i] = g->note;
    }
}

int gate_wants(t_module*, int kind)
{
    return kind == attach_midi_state ? 1 : 0;   // channel 0 + 1
}

int gate_attach(t_module* m, int kind, void* value, intptr_t, intptr_t)
{
    if (kind != attach_midi_state)
        return 0;
    static_cast<t_test_gate*>(m)->midi = static_cast<t_midi_state*>(value);
    return 1;
}

void add_type(KYTCategoryFill* category, const char* name, int inputs, int outputs, t_module_creator create,
              bool input_count = false)
{
    KYTModuleTypeFill* type = category->CreateModuleType(name);
    if (!type)
        return;
    // These two come first because the specs start with them, as in "44100 1024 name".
    type->AddIntArgument("Sampling Rate", 44100, 4000, 44100, false);
    type->AddIntArgument("Buffer Size", 1024, 256, 4096, false);
    if (input_count)
        type->AddIntArgument("Inputs", 2, 0, 64, true);
    for (int i = 0; i < inputs; ++i)
        type->AddInlet("in");
    for (int i = 0; i < outputs; ++i)
        type->AddOutlet("out");
    type->SetCreator(create);
}

}  // namespace

t_module* create_test_send(const char* spec)
{
    auto* s = make<t_test_send>(spec, "test_send", 1, 0);
    if (s) {
        s->slots.process = send_process;
        s->slots.wants = send_wants;
        s->slots.attach = send_attach;
    }
    return s;
}

t_module* create_test_gate(const char* spec)
{
    auto* g = make<t_test_gate>(spec, "test_gate", 0, 2);
    if (g) {
        g->slots.process = gate_process;
        g->slots.wants = gate_wants;
        g->slots.attach = gate_attach;
    }
    return g;
}

void register_test_instrument_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* test = repository.GetCategory("Test");
    add_type(test, "test_source", 0, 1, create_test_source);
    add_type(test, "test_amp", 1, 1, create_test_amp);
    // Registered with no fixed inlets, because the "Inputs" argument gives the number.
    add_type(test, "test_mixer", 0, 1, create_test_mixer, true);
    add_type(test, "test_probe", 1, 0, create_test_probe);
    add_type(test, "test_send", 1, 0, create_test_send);
    add_type(test, "test_gate", 0, 2, create_test_gate);
}
