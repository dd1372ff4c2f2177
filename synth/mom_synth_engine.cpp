// The real engine behind the MOM machine: each call is one engine operation
// on the synth being built.
#include "synth/mom_synth_engine.h"

#include "modular/indirection_tables.h"
#include "modular/module_tree.h"
#include "synth/synth.h"

// Keeps only a reference, so the synth must outlive this engine.
MomSynthEngine::MomSynthEngine(Synth& synth) : synth_(synth) {}

int MomSynthEngine::SampleRate() { return synth_.SampleRate(); }

int MomSynthEngine::BlockSize() { return synth_.BlockSize(); }

t_module* MomSynthEngine::CreateContainer(const char* spec) { return container_create_from_spec(spec); }

// A null module or one without a name gives "", so the result is never null. Otherwise it is the
// module's own string, not a copy, and must not be used once that name is gone.
const char* MomSynthEngine::InstanceName(t_module* m) { return m && m->name ? m->name : ""; }

void MomSynthEngine::AddChild(t_module* container, t_module* m) { module_add_child(container, m); }

// Gives m its place in this synth; m must not be null, as its fields are written unchecked.
void MomSynthEngine::Adopt(t_module* m, int commit)
{
    t_indirection_tables* tables = synth_.Tables();
    m->gui = synth_.GetInterfaceWriter();
    // The index is taken before registering, so the module's own index and its table entry agree.
    m->index = indirection_tables_take_index(tables);
    indirection_tables_register_module(tables, m, m->index);
    // The commit value and its copy start out equal.
    module_set_commit(m, commit);
    module_set_commit_copy(m, commit);
}

void MomSynthEngine::FreeTree(t_module* root) { module_free_tree(root); }

int MomSynthEngine::Connect(t_module* a, int output, t_module* b, int input)
{
    return module_connect(a, output, b, input);
}

int MomSynthEngine::ConnectInlet(t_module* container, int inlet, t_module* b, int input)
{
    return module_connect_inlet(container, inlet, b, input);
}

int MomSynthEngine::ConnectOutlet(t_module* a, int output, t_module* container, int outlet)
{
    return module_connect_outlet(a, output, container, outlet);
}

void MomSynthEngine::LinkClone(t_module* master, t_module* clone) { module_link_clone(master, clone); }

void MomSynthEngine::AddMidiLink(t_module* m, int parameter, int row, int controller, float minimum, float maximum)
{
    // The link goes into the same tables in which Adopt registers modules.
    midi_link_add(synth_.Tables(), m, parameter, row, controller, minimum, maximum);
}
