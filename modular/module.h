// The module record: every sound-producing or control object of an instrument
// is a plain heap record whose head is a table of 19 operation slots followed
// by the engine's common fields. A module type extends the record with its own
// fields (struct t_vco : t_module { ... }), fills the slots it needs after
// module_init has installed the defaults, and registers its parameters.
//
// Messages (t_message, framework/kyt_queue.h) reach modules with these kinds:
//   1 value.i  position as an integer (0..127)
//   2 value.f  position as a float
//   7 value.f  value in the parameter's units
//   4 value.p  a text object (std::string*); extra.i low byte non-zero: the
//              receiver deletes the text object after use
// get_parameter_message answers with kind 1 (a position clamped to 0..127) or
// kind 4 (the parameter's own text object; ownership 0).
#pragma once
#include "framework/kyt_queue.h"
#include "modular/build_budget.h"

#include <cstdint>
#include <cstdlib>
#include <iosfwd>
#include <memory>
#include <new>

class Parameter;
struct t_module;
struct t_slot;
struct t_event_list;
struct t_voice_activity;
struct t_type_record;

// The module's operations (its "slots": the functions the engine calls; not
// its input and output slots, t_slot), in slot order. Slots 0 to 3, 9, 10 and 18 run on the
// audio thread while the synth renders; the others while it does not (reset
// wherever the owner resets the synth).
struct t_module_slots {
    // 0: one sample. Default none (null).
    void (*tick)(t_module* m) = nullptr;
    // 1: n samples of the current block. Default none.
    void (*process)(t_module* m, int n) = nullptr;
    // 2: cheap replacement of process for a module of an inactive voice. Default none.
    void (*process_idle)(t_module* m, int n) = nullptr;
    // 3: a module message; default module_default_handle_message.
    int (*handle_message)(t_module* m, t_message* message) = nullptr;
    // 4: releases the type's own resources just before the record is freed.
    void (*destroy)(t_module* m) = nullptr;
    // 5: the module's state lines; indent is the block's indent plus two
    // blanks. Default module_default_write_state.
    int (*write_state)(t_module* m, std::ostream& out, const char* indent) = nullptr;
    // 6: reads the module's state block up to and including its "}".
    int (*read_state)(t_module* m, std::istream& in) = nullptr;
    // 7, 8: extra text; defaults write and read nothing and return 0.
    int (*write_extra)(t_module* m, std::ostream& out, const char* indent, int flag) = nullptr;
    int (*read_extra)(t_module* m, std::istream& in, int flag) = nullptr;
    // 9: fills out for the parameter index; 0 = filled, 1 = nothing to report.
    int (*get_parameter_message)(t_module* m, int index, t_message* out) = nullptr;
    // 10: the owner hands the module a resource of a kind (see t_attach_kind);
    // 1 when the module handled the kind. Default returns 0.
    int (*attach)(t_module* m, int kind, void* value, intptr_t a, intptr_t b) = nullptr;
    // 11: non-zero when the module wants the resource of that kind. Default 0.
    int (*wants)(t_module* m, int kind) = nullptr;
    // 12, 13: reserved; the defaults do nothing.
    void (*reserved_12)(t_module* m) = nullptr;
    void (*reserved_13)(t_module* m) = nullptr;
    // 14: the sample rate in samples per second.
    void (*set_sample_rate)(t_module* m, int rate) = nullptr;
    // 15: back to the silent start state.
    void (*reset)(t_module* m) = nullptr;
    // 16: channel 1..17 (17 = the shared omni slot); default returns 1.
    int (*set_midi_channel)(t_module* m, int channel) = nullptr;
    // 17: channel 1..17, 0 = none; default returns 0.
    int (*get_midi_channel)(t_module* m) = nullptr;
    // 18: cause 0 = registered, 1 = read from state text, 2 = changed by a message.
    void (*parameter_changed)(t_module* m, int index, int cause) = nullptr;
};

// Resource kinds of the wants and attach slots.
enum t_attach_kind : int {
    attach_midi_state = 0,       // wants: the MIDI channel + 1 (0 = none); attach(m, 0, t_midi_state*, 0)
    attach_audio_input = 2,      // attach(m, 2, AudioInSource*) before every block that has one
    attach_host_data = 3,        // attach(m, 3, host data) before every block
    attach_send_pair = 4,        // the output bus's pair of send buffers
    attach_send_third = 5,       // the output bus's third send buffer
    attach_sync_input = 8,       // attach(m, 8, CSyncInputPort*) once after building
    attach_transport = 9,        // attach(m, 9, buffers, a, b): the master transport's buffers
};

// Causes passed to parameter_changed.
enum t_parameter_cause : int {
    parameter_registered = 0,
    parameter_from_state = 1,
    parameter_from_message = 2,
};

// One sample buffer per slot in the module's table: inputs first, then outputs.
struct t_slot_buffer {
    float* samples;
    int reserved;   // 0
};

// A wire's buffer pair, shared by every slot of the wire once bound.
struct t_wire_buffer {
    float* samples;        // block-size floats
    t_event_list* events;  // null unless the wire carries timed events
};

struct t_slot_node {
    t_slot* slot;
    t_slot_node* next;
};

enum t_slot_kind : int {
    slot_connected_input = 0,
    slot_connected_output = 1,
    slot_free_input = 2,    // "null slot": reads the zero buffer
    slot_free_output = 3,   // "bin slot": writes into the bin buffer
};

// One input or one output of a module (a "slot"; not an operation slot of
// t_module_slots): where the module reads or writes one signal. Joined to a
// wire, it shares the wire's buffer with every other slot of that wire.
struct t_slot {
    t_module* owner;
    int kind;                 // t_slot_kind
    int number;               // 1-based input or output number
    t_wire_buffer* binding;   // set when the tree is bound, null before
    uint8_t needs_events;     // set by a type whose signal on this slot carries timed events
    t_slot_node* group;       // all slots of the same wire; every member points to the same first node
};

struct t_module_clone {
    t_module* module;
    t_module_clone* next;
};

// Parameter list entry flags.
enum t_param_flags : int {
    param_no_read = 0x01,      // never read from state text by the default reader
    param_no_write = 0x04,     // never written by the default writer
    param_no_report = 0x08,    // ignored by the default get_parameter_message
    param_no_message = 0x10,   // ignored by the default message handler
    param_guarded = 0x20,      // skipped by the default reader while state_guard > 0
    param_report_text = 0x40,  // reported after state reading as display text
};

struct t_param_entry {
    t_param_entry* previous;
    t_param_entry* next;
    Parameter* parameter;   // owned by the module record, not by the list
    int flags;              // t_param_flags
};

struct t_param_list {
    t_param_entry* first;
    t_param_entry* last;
    int count;
};

// The common part of every module record. Everything module_init allocates
// (the slot arrays, slot records, group nodes, the parameter list and its
// entries) comes from malloc and is released with free.
struct t_module {
    t_module_slots slots;
    int index;                   // unique within one synth (1..4095); 0 until registered
    int n_inputs;
    t_slot** inputs;             // input k at k-1; null when n_inputs is 0
    int n_outputs;
    t_slot** outputs;
    t_slot_buffer* buffers;      // n_inputs + n_outputs entries; null until the wires are bound
    int version;                 // state version this type writes; 1
    int loaded_version;          // version of the state text last read; 1
    int commit;                  // non-zero: has a front panel; state written, read and reported
    int commit_copy;             // set with commit at creation; unused by the engine
    int reserved1;
    int state_guard;             // 1; while > 0 the default reader skips param_guarded entries
    int pooled;                  // module_pooled_*: what of it is runs of a slab (ModuleSlabScope)
    char* type_name;             // owned (malloc); null until the creator sets it
    char* name;                  // owned; instance name, at most 63 characters
    t_module* first_child;       // containers only
    t_module* next_sibling;
    t_module* last_child;        // containers only: the end of first_child's list, where appends go
    t_module* parent;
    t_module_clone* clones;      // voice clones of this module
    t_module* master;            // the module this one is a clone of
    t_param_list* parameters;
    KytGuiQueueWriter* gui;      // null until the engine sets it
    t_voice_activity* voice;     // decides between process and process_idle; null
    const t_type_record* type;   // the type record the module was made from (modular/type_record.h); null
};

// UI thread. Fills the slot table with the defaults and the fields with
// theirs, creates n_inputs input slots (free inputs) and n_outputs output
// slots (free outputs) and an empty parameter list. When an array cannot be
// allocated the error is reported and that direction has no slots (its count
// becomes 0); a slot that cannot be allocated stays null in its array.
// Under a ModuleSlabScope the slots, their arrays and the list are one run
// of the scope's block instead (pooled set), when a block can be had.
void module_init(t_module* m, int n_inputs, int n_outputs);

// UI thread. While one is alive on a thread, module_init takes a module's
// slots, their arrays and its parameter list as one run of a 16 KiB block,
// cut one after another, instead of an allocation each: a wide instrument
// makes thousands of modules, and each slot, array and list was a heap
// allocation to make and to free, apart from the rest of its module.
// The module's release gives its run back (module_free_tree); a block is
// freed once every run of it is back and no scope cuts from it any more,
// whenever and in whatever order its modules go. Scopes nest.
class ModuleSlabScope {
public:
    ModuleSlabScope();
    ~ModuleSlabScope();
    ModuleSlabScope(const ModuleSlabScope&) = delete;
    ModuleSlabScope& operator=(const ModuleSlabScope&) = delete;

    // The block runs are cut from; null before the first.
    void* block = nullptr;

private:
    ModuleSlabScope* outer;
};

// t_module::pooled: module_init's slots, arrays and list are one run; the
// slot table the binding made (buffers) is another.
enum t_module_pooled : int {
    module_pooled_slots = 1,
    module_pooled_table = 2,
};

// UI thread. A cleared run of bytes cut from the current scope's block;
// null without a scope, for a run too large, or when no block can be had.
void* module_cut_run(size_t bytes);

// UI thread. Gives back a run, of which at is any byte (null: nothing to
// give back); the tree release calls it once per run of a module, after
// its slots are unlinked from their groups.
void module_give_back_run(void* at);
// UI thread. One slot record with a one-node group; kind 2 (input) or 3
// (output). Null, with an error report, when memory runs out. The node is
// part of the slot's allocation: free(slot) releases both, once no other
// slot's group reaches the node.
t_slot* slot_new_input(t_module* m, int number);
t_slot* slot_new_output(t_module* m, int number);

// UI thread. Registers a parameter (owned by the module record). An entry
// with the same parameter index gets the new parameter and keeps its flags
// and place. parameter_changed(m, index, 0) follows. Null arguments do nothing.
void module_add_parameter(t_module* m, Parameter* parameter, int flags);
// Any thread. The entry of the parameter index, or null.
t_param_entry* module_find_parameter_entry(t_module* m, int index);
// UI thread. Frees the list and its entries (not the parameters); for the
// tree release. A pooled module's list itself goes back with its run.
void module_free_parameter_list(t_module* m);

// UI thread. Frees the type and instance names and clears both: one block
// when the instance name starts right after the type name's end (as
// module_set_names makes them, one allocation a module instead of two),
// else one block each.
void module_free_names(t_module* m);

void module_set_commit(t_module* m, int value);
void module_set_commit_copy(t_module* m, int value);
// Sets both version and loaded_version.
void module_set_version(t_module* m, int version);
int module_get_version(const t_module* m);
// The version of the state text being read (for a type whose layout changed).
int module_get_state_version(const t_module* m);
// True when 1 <= number <= n_inputs and the input is wired (kind 0 or 1).
bool module_input_is_connected(const t_module* m, int number);

// Audio thread. Applies kinds 1, 2, 7 and 4 to the registered parameter of
// the message's index and calls parameter_changed(m, index, 2) when its value
// or target changed. An owned kind-4 text is deleted and value.p cleared,
// whether or not a parameter took it. Returns 0.
int module_default_handle_message(t_module* m, t_message* message);
// Audio thread. Kind 4 for a StringParameter, else kind 1 with the position
// clamped to 0..127. 0 when filled; 1 for an index that is not reported.
int module_default_get_parameter_message(t_module* m, int index, t_message* out);

// Any thread. The value m reports for parameter through its
// get_parameter_message slot: a kind 2 float, or a kind 1 integer as a
// float; 0 for a null module, a refused report or any other kind.
float module_parameter_value(t_module* m, int parameter);
// UI thread. One line per named parameter not flagged param_no_write:
// indent, blank, name, blank, value text, new line. Returns 0.
int module_default_write_state(t_module* m, std::ostream& out, const char* indent);
// UI thread. Reads "name value" pairs up to and including the block's "}"
// (or the end of the text); unknown names are skipped. A committed module
// then reports every parameter through its gui writer. Returns 0. A module
// with children reads its children's blocks instead (container_read_state).
int module_default_read_state(t_module* m, std::istream& in);

void module_default_destroy(t_module* m);
int module_default_write_extra(t_module* m, std::ostream& out, const char* indent, int flag);
int module_default_read_extra(t_module* m, std::istream& in, int flag);
int module_default_attach(t_module* m, int kind, void* value, intptr_t a, intptr_t b);
int module_default_wants(t_module* m, int kind);
void module_default_reserved(t_module* m);
void module_default_set_sample_rate(t_module* m, int rate);
void module_default_reset(t_module* m);
int module_default_set_midi_channel(t_module* m, int channel);
int module_default_get_midi_channel(t_module* m);
void module_default_parameter_changed(t_module* m, int index, int cause);

// Allocates a zero-filled record of a type derived from t_module with malloc
// and constructs its C++ members (embedded parameters); the caller then calls
// module_init. Null when memory runs out. The record is freed with free by the
// tree release; a type with C++ members destroys them in its destroy slot with
// module_destroy_members<T>. The record counts towards the build's memory.
template <class T>
T* module_alloc()
{
    build_charge_memory(sizeof(T));
    void* p = calloc(1, sizeof(T));
    return p ? new (p) T() : nullptr;
}

template <class T>
void module_destroy_members(t_module* m)
{
    std::destroy_at(static_cast<T*>(m));
}
