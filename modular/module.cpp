// Module record: initialisation, slots, parameter list, and the default
// message handler, parameter report and state writer and reader.
#include "modular/module.h"

#include "framework/kyt_report.h"
#include "modular/module_int.h"
#include "modular/module_state.h"
#include "modular/parameter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

void* (*module_calloc)(size_t count, size_t size) = calloc;

void module_default_destroy(t_module*) {}
int module_default_write_extra(t_module*, std::ostream&, const char*, int) { return 0; }
int module_default_read_extra(t_module*, std::istream&, int) { return 0; }
int module_default_attach(t_module*, int, void*, intptr_t, intptr_t) { return 0; }
int module_default_wants(t_module*, int) { return 0; }
void module_default_reserved(t_module*) {}
void module_default_set_sample_rate(t_module*, int) {}
void module_default_reset(t_module*) {}
int module_default_set_midi_channel(t_module*, int) { return 1; }
int module_default_get_midi_channel(t_module*) { return 0; }
void module_default_parameter_changed(t_module*, int, int) {}

// What the interface-queue writer needs of a module record.
int kyt_module_index(const t_module* module)
{
    return module ? module->index : 0;
}

int kyt_module_get_parameter_message(t_module* module, int index, t_message* out)
{
    if (!module || !module->slots.get_parameter_message)
        return 1;
    return module->slots.get_parameter_message(module, index, out);
}

// A slot and its own group node share one allocation: a node always names
// the slot it came with, so it lives exactly as long as that slot, and a
// wide instrument's build made two allocations per slot before.
struct t_slot_with_node {
    t_slot slot;
    t_slot_node node;
};

static t_slot* slot_init(t_slot_with_node* both, t_module* m, int number, int kind)
{
    t_slot* slot = &both->slot;
    t_slot_node* node = &both->node;
    slot->owner = m;
    slot->kind = kind;
    slot->number = number;
    slot->binding = nullptr;
    slot->needs_events = 0;
    node->slot = slot;
    node->next = nullptr;
    slot->group = node;
    return slot;
}

static t_slot* slot_new(t_module* m, int number, int kind, const char* failure)
{
    auto* both = static_cast<t_slot_with_node*>(module_calloc(1, sizeof(t_slot_with_node)));
    if (!both) {
        KytReportError(nullptr, __FILE__, __LINE__, "%s", failure);
        return nullptr;
    }
    return slot_init(both, m, number, kind);
}

t_slot* slot_new_input(t_module* m, int number)
{
    return slot_new(m, number, slot_free_input, "can't allocate memory for null slot \n");
}

t_slot* slot_new_output(t_module* m, int number)
{
    return slot_new(m, number, slot_free_output, "can't allocate memory for bin slot \n");
}

// One direction's slot array. A missing array leaves the count 0, so nothing
// later indexes it.
static void make_slots(t_module* m, int count, bool inputs, int* n_out, t_slot*** array_out)
{
    *n_out = 0;
    *array_out = nullptr;
    if (count <= 0)
        return;
    auto** array = static_cast<t_slot**>(module_calloc(static_cast<size_t>(count), sizeof(t_slot*)));
    if (!array) {
        // The instance name is not set yet at this point.
        KytReportError(nullptr, __FILE__, __LINE__,
                       inputs ? "can't allocate memory for the module %s input slots\n"
                              : "can't allocate memory for the module %s output slots\n",
                       m->name ? m->name : "");
        return;
    }
    for (int k = 0; k < count; ++k)
        array[k] = inputs ? slot_new_input(m, k + 1) : slot_new_output(m, k + 1);
    *n_out = count;
    *array_out = array;
}

// Slabs: runs are cut one after another from the slab's start, after its
// header; all of a run lies in one slab, so any byte of it finds the slab
// by rounding down to the slab size.
//
// 16 KiB: the instruments of the fuzzers' grown set fill 2.4 KiB of a scope
// at most (a wide one fills many slabs of any size), and a slab is aligned
// to its size, which an allocator pays for with as much again: a 64 KiB
// slab took 128 KiB, past what AddressSanitizer's allocator reuses (and at
// the C library's mapping threshold), so builds mapped their slabs afresh
// and faulted them in page by page; a 16 KiB one is the heap's reused
// memory.
namespace {

constexpr size_t kSlabBytes = size_t{16} << 10;
constexpr size_t kSlabAlign = 16;
constexpr size_t kSlabRunMax = kSlabBytes / 2;   // a larger module allocates its slots one by one

struct alignas(kSlabAlign) t_slab {
    size_t used;     // bytes cut, the header's included
    size_t live;     // runs cut and not given back
    bool retired;    // no scope cuts from it any more
};

thread_local ModuleSlabScope* t_slab_scope = nullptr;

constexpr size_t run_bytes(size_t bytes)
{
    return (bytes + kSlabAlign - 1) / kSlabAlign * kSlabAlign;
}

void retire_block(t_slab* block)
{
    if (!block)
        return;
    block->retired = true;
    if (block->live == 0)
        free(block);
}

// A cleared run of bytes from the scope's slab (a new slab when it is
// full); null when no slab can be had.
void* cut_run(ModuleSlabScope& scope, size_t bytes)
{
    auto* block = static_cast<t_slab*>(scope.block);
    if (!block || block->used + bytes > kSlabBytes) {
        auto* fresh = static_cast<t_slab*>(aligned_alloc(kSlabBytes, kSlabBytes));
        if (!fresh)
            return nullptr;
        fresh->used = run_bytes(sizeof(t_slab));
        fresh->live = 0;
        fresh->retired = false;
        retire_block(block);
        scope.block = block = fresh;
    }
    unsigned char* run = reinterpret_cast<unsigned char*>(block) + block->used;
    block->used += bytes;
    block->live++;
    memset(run, 0, bytes);
    return run;
}

// The module's list, its input and output arrays and its slots as one run
// of the scope's slab; false (nothing made) without a scope, for a module
// too large for a run, or when no slab can be had.
bool init_from_slab(t_module* m, int n_inputs, int n_outputs)
{
    ModuleSlabScope* scope = t_slab_scope;
    if (!scope)
        return false;
    const size_t ins = n_inputs > 0 ? static_cast<size_t>(n_inputs) : 0;
    const size_t outs = n_outputs > 0 ? static_cast<size_t>(n_outputs) : 0;
    if (ins + outs > kSlabRunMax / sizeof(t_slot_with_node))
        return false;
    const size_t list_bytes = run_bytes(sizeof(t_param_list));
    const size_t inputs_bytes = run_bytes(ins * sizeof(t_slot*));
    const size_t outputs_bytes = run_bytes(outs * sizeof(t_slot*));
    const size_t slot_bytes = run_bytes(sizeof(t_slot_with_node));
    const size_t bytes = list_bytes + inputs_bytes + outputs_bytes + (ins + outs) * slot_bytes;
    auto* run = static_cast<unsigned char*>(cut_run(*scope, bytes));
    if (!run)
        return false;
    m->parameters = reinterpret_cast<t_param_list*>(run);
    auto** inputs = ins ? reinterpret_cast<t_slot**>(run + list_bytes) : nullptr;
    auto** outputs = outs ? reinterpret_cast<t_slot**>(run + list_bytes + inputs_bytes) : nullptr;
    unsigned char* slots = run + list_bytes + inputs_bytes + outputs_bytes;
    for (size_t k = 0; k < ins; ++k, slots += slot_bytes)
        inputs[k] = slot_init(reinterpret_cast<t_slot_with_node*>(slots), m, static_cast<int>(k + 1), slot_free_input);
    for (size_t k = 0; k < outs; ++k, slots += slot_bytes)
        outputs[k] =
            slot_init(reinterpret_cast<t_slot_with_node*>(slots), m, static_cast<int>(k + 1), slot_free_output);
    m->n_inputs = static_cast<int>(ins);
    m->inputs = inputs;
    m->n_outputs = static_cast<int>(outs);
    m->outputs = outputs;
    m->pooled = module_pooled_slots;
    return true;
}

}  // namespace

void* module_cut_run(size_t bytes)
{
    ModuleSlabScope* scope = t_slab_scope;
    if (!scope || bytes > kSlabRunMax)
        return nullptr;
    return cut_run(*scope, run_bytes(bytes));
}

ModuleSlabScope::ModuleSlabScope() : outer(t_slab_scope)
{
    t_slab_scope = this;
}

ModuleSlabScope::~ModuleSlabScope()
{
    t_slab_scope = outer;
    retire_block(static_cast<t_slab*>(block));
}

void module_give_back_run(void* run)
{
    if (!run)
        return;
    auto* block = reinterpret_cast<t_slab*>(reinterpret_cast<uintptr_t>(run) & ~(kSlabBytes - 1));
    if (--block->live == 0 && block->retired)
        free(block);
}

void module_init(t_module* m, int n_inputs, int n_outputs)
{
    m->slots = t_module_slots{
        nullptr,
        nullptr,
        nullptr,
        module_default_handle_message,
        module_default_destroy,
        module_default_write_state,
        module_default_read_state,
        module_default_write_extra,
        module_default_read_extra,
        module_default_get_parameter_message,
        module_default_attach,
        module_default_wants,
        module_default_reserved,
        module_default_reserved,
        module_default_set_sample_rate,
        module_default_reset,
        module_default_set_midi_channel,
        module_default_get_midi_channel,
        module_default_parameter_changed,
    };
    m->index = 0;
    m->buffers = nullptr;
    m->version = 1;
    m->loaded_version = 1;
    m->commit = 0;
    m->commit_copy = 0;
    m->reserved1 = 0;
    m->state_guard = 1;
    m->pooled = 0;
    m->type_name = nullptr;
    m->name = nullptr;
    m->first_child = nullptr;
    m->next_sibling = nullptr;
    m->last_child = nullptr;
    m->parent = nullptr;
    m->clones = nullptr;
    m->master = nullptr;
    m->gui = nullptr;
    m->voice = nullptr;
    m->type = nullptr;
    if (init_from_slab(m, n_inputs, n_outputs))
        return;
    make_slots(m, n_inputs, true, &m->n_inputs, &m->inputs);
    make_slots(m, n_outputs, false, &m->n_outputs, &m->outputs);
    m->parameters = static_cast<t_param_list*>(module_calloc(1, sizeof(t_param_list)));
}

static void notify_changed(t_module* m, int index, int cause)
{
    if (m->slots.parameter_changed)
        m->slots.parameter_changed(m, index, cause);
}

void module_add_parameter(t_module* m, Parameter* parameter, int flags)
{
    if (!m || !m->parameters || !parameter)
        return;
    const int index = parameter->GetIndex();
    if (t_param_entry* entry = module_find_parameter_entry(m, index)) {
        entry->parameter = parameter;
    } else {
        auto* e = static_cast<t_param_entry*>(module_calloc(1, sizeof(t_param_entry)));
        if (!e) {
            KytReportError(nullptr, __FILE__, __LINE__, "can't allocate memory\n");
            return;
        }
        t_param_list* list = m->parameters;
        e->parameter = parameter;
        e->flags = flags;
        e->previous = list->last;
        e->next = nullptr;
        if (list->last)
            list->last->next = e;
        else
            list->first = e;
        list->last = e;
        list->count++;
    }
    notify_changed(m, index, parameter_registered);
}

t_param_entry* module_find_parameter_entry(t_module* m, int index)
{
    if (!m || !m->parameters)
        return nullptr;
    for (t_param_entry* e = m->parameters->first; e; e = e->next)
        if (e->parameter->GetIndex() == index)
            return e;
    return nullptr;
}

void module_free_parameter_list(t_module* m)
{
    if (!m || !m->parameters)
        return;
    for (t_param_entry* e = m->parameters->first; e;) {
        t_param_entry* next = e->next;
        free(e);
        e = next;
    }
    if (!(m->pooled & module_pooled_slots))
        free(m->parameters);
    m->parameters = nullptr;
}

void module_free_names(t_module* m)
{
    char* const type = m->type_name;
    char* const name = m->name;
    // Two blocks of their own cannot lie that close: each has its heap header.
    const bool one_block = type && name && name == type + strlen(type) + 1;
    free(type);
    if (!one_block)
        free(name);
    m->type_name = nullptr;
    m->name = nullptr;
}

void module_set_commit(t_module* m, int value) { m->commit = value; }
void module_set_commit_copy(t_module* m, int value) { m->commit_copy = value; }

void module_set_version(t_module* m, int version)
{
    m->version = version;
    m->loaded_version = version;
}

int module_get_version(const t_module* m) { return m->version; }
int module_get_state_version(const t_module* m) { return m->loaded_version; }

bool module_input_is_connected(const t_module* m, int number)
{
    if (!m || number < 1 || number > m->n_inputs || !m->inputs)
        return false;
    const t_slot* slot = m->inputs[number - 1];
    return slot && (slot->kind == slot_connected_input || slot->kind == slot_connected_output);
}

static bool owns_text(const t_message* message)
{
    return (message->extra.i & 0xFF) != 0;
}

int module_default_handle_message(t_module* m, t_message* message)
{
    t_param_entry* target = nullptr;
    if (m && m->parameters) {
        for (t_param_entry* e = m->parameters->first; e; e = e->next) {
            if (e->parameter->GetIndex() == message->index && !(e->flags & param_no_message)) {
                target = e;
                break;
            }
        }
    }

    if (message->kind == message_text) {
        auto* text = static_cast<std::string*>(message->value.p);
        auto* sp = target ? dynamic_cast<StringParameter*>(target->parameter) : nullptr;
        if (sp && text) {
            if (sp->GetText() != *text) {
                sp->SetText(*text);
                notify_changed(m, message->index, parameter_from_message);
            }
        }
        // An owned text is the receiver's to delete, whether or not a
        // parameter took it; otherwise it would leak.
        if (text && owns_text(message)) {
            delete text;
            message->value.p = nullptr;
        }
        if (sp)
            return 0;
    }
    if (!target)
        return 0;

    Parameter* p = target->parameter;
    const float value = p->GetValue();
    const float targetValue = p->GetTargetValue();
    switch (message->kind) {
    case message_int: p->SetPosition(message->value.i); break;
    case message_float: p->SetPositionFloat(message->value.f); break;
    case message_value: p->SetValue(message->value.f); break;
    default: break;
    }
    if (p->GetValue() != value || p->GetTargetValue() != targetValue)
        notify_changed(m, message->index, parameter_from_message);
    return 0;
}

int module_default_get_parameter_message(t_module* m, int index, t_message* out)
{
    if (!m || !m->parameters)
        return 1;
    for (t_param_entry* e = m->parameters->first; e; e = e->next) {
        if (e->parameter->GetIndex() != index || (e->flags & param_no_report))
            continue;
        out->index = index;
        out->module = m->index;
        if (auto* sp = dynamic_cast<StringParameter*>(e->parameter)) {
            out->kind = message_text;
            out->value.p = &sp->GetText();
            out->extra.i = 0;   // the receiver must not delete it
        } else {
            const int position = e->parameter->GetPosition();
            out->kind = message_int;
            out->value.i = position < 0 ? 0 : position > 127 ? 127 : position;
        }
        return 0;
    }
    return 1;
}

float module_parameter_value(t_module* m, int parameter)
{
    if (!m || !m->slots.get_parameter_message)
        return 0.0f;
    t_message out{};
    if (m->slots.get_parameter_message(m, parameter, &out) != 0)
        return 0.0f;
    if (out.kind == message_float)
        return out.value.f;
    if (out.kind == message_int)
        return static_cast<float>(out.value.i);
    return 0.0f;
}

int module_default_write_state(t_module* m, std::ostream& out, const char* indent)
{
    if (!m || !m->parameters)
        return 0;
    for (t_param_entry* e = m->parameters->first; e; e = e->next) {
        const char* name = e->parameter->GetName();
        if (!name || !*name || (e->flags & param_no_write))
            continue;
        out << (indent ? indent : "") << ' ' << name << ' ' << e->parameter->GetValueText() << '\n';
    }
    return 0;
}

int module_default_read_state(t_module* m, std::istream& in)
{
    if (m && m->first_child)
        return container_read_state(m, in);   // a container reads its children's blocks
    if (!m || !m->parameters)
        return 0;
    std::string name, value;
    for (;;) {
        in >> std::ws;
        if (in.peek() == '}') {
            in.get();
            break;
        }
        name.clear();
        value.clear();
        in >> name >> value;
        if (name.empty())
            break;   // end of the text
        if (value.empty() || value == "}")
            break;   // a name without a value (the text or the block ends): nothing to set
        t_param_entry* e = m->parameters->first;
        while (e && name != e->parameter->GetName())
            e = e->next;
        if (!e || (e->flags & param_no_read) || ((e->flags & param_guarded) && m->state_guard > 0))
            continue;
        e->parameter->SetValueText(value);
        notify_changed(m, e->parameter->GetIndex(), parameter_from_state);
    }
    if (m->commit && m->gui) {
        for (t_param_entry* e = m->parameters->first; e; e = e->next) {
            const int index = e->parameter->GetIndex();
            if (e->flags & param_report_text)
                m->gui->PushText(m, index, e->parameter->GetDisplayText().c_str());
            else
                m->gui->PushParameter(m, index);
        }
    }
    return 0;
}
