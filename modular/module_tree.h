// The module tree: containers (sub-patches) whose inputs and outputs act as
// inlets and outlets for the modules inside them, searches by index, name and
// path, voice clones and message delivery to them, connections between slots,
// binding of the slots to the wire pool, and release of the tree.
//
// Building, binding and release run while the synth does not render (the
// owner stops the engine first); container_tick and module_send_message run
// on the audio thread.
#pragma once
#include "modular/module.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct t_wires;

// A container: a module record with two extra words (unused) and
// container_tick in its tick slot.
struct t_container : t_module {
    void* extra1;
    void* extra2;
};

// Walks the sibling list from first and every descendant in pre-order
// without recursion, as a tree's depth follows the text that built it.
// enter(m, parent) sees m before its children (parent: the module whose child
// list holds m, null at the top level); when it answers false, m's children
// and leave are skipped. leave(m) follows m's children and may free m: the
// walk has already read m's next sibling.
template <class Enter, class Leave>
void module_walk(t_module* first, Enter enter, Leave leave)
{
    // The modules whose child lists are being walked: the first levels in
    // place (instruments nest a few containers deep; a walk then allocates
    // nothing), any deeper in deeper.
    constexpr size_t kNear = 16;
    t_module* near[kNear];
    std::vector<t_module*> deeper;
    size_t depth = 0;
    const auto top = [&] { return depth <= kNear ? near[depth - 1] : deeper.back(); };
    t_module* m = first;
    for (;;) {
        if (m) {
            if (!enter(m, depth == 0 ? nullptr : top())) {
                m = m->next_sibling;
                continue;
            }
            if (m->first_child) {
                if (depth < kNear)
                    near[depth] = m;
                else
                    deeper.push_back(m);
                ++depth;
                m = m->first_child;
                continue;
            }
        } else {
            if (depth == 0)
                return;
            m = top();
            if (--depth >= kNear)
                deeper.pop_back();
        }
        t_module* next = m->next_sibling;
        leave(m);
        m = next;
    }
}

// Tree and containers.

// UI thread. Sets m's parent and appends m to the container's child list;
// a null m (or container) changes nothing.
void module_add_child(t_module* container, t_module* m);
// UI thread. Creation text: inputs, outputs, instance name. Null, with
// an error report, when the text does not hold them, when a count lies
// outside 0..kContainerPortsMax, or when memory runs out ("can't alloacate
// memory for module %s\n").
t_module* container_create(const char* specification);
// UI thread. The creator of sub-patch types. Creation text: rate and block
// size (not kept), inputs, outputs, type name, instance name);
// the container's type_name is the type name.
t_module* container_create_from_spec(const char* specification);
// Audio thread. For m and each next sibling: a module without children is
// ticked, a module with children is walked instead (depth first).
void container_tick(t_module* m);
// UI thread. Releases m, all its next siblings and all their descendants:
// buffer tables, slots and their wires' group lists, names, parameter lists,
// clone nodes (not the clones), then each destroy slot and the record.
void module_free_tree(t_module* m);
// The same, where the caller knows how many modules that is (a hint for the
// release order's room, not a bound).
void module_free_tree_of(t_module* m, size_t expected);

// Search.

// Depth first: m, m's descendants, m's next siblings and theirs.
t_module* module_find_by_index(int index, t_module* m);
// Instance names compared with or without a unique prefix ("_" and a
// 36-character identifier with "_" separators); both null compare equal.
bool module_compare_names(const char* a, const char* b);
// From m: a match is returned; otherwise the walk goes on at the next
// sibling, and only from the last sibling down to its first child. So it sees
// every sibling of a level but descends only from the last one; stored state
// text is delivered by this walk and depends on it.
t_module* module_find_by_name(t_module* m, const char* name);
// The same walk, comparing bare names (prefixes removed from both).
t_module* module_find_by_bare_name(t_module* m, const char* name);
// UI thread. The answers of module_find_by_name and module_find_by_bare_name
// from one start, from hash tables filled by one pass of the same walk: a
// reader that looks up each child of a wide container by name would walk the
// siblings at every look-up. Names are borrowed from the modules: the tree
// must not change (no module added, freed or renamed) while it is in use.
class ModuleNameIndex {
public:
    explicit ModuleNameIndex(t_module* start);
    t_module* FindByName(const char* name) const;
    t_module* FindByBareName(const char* name) const;

private:
    // Name -> the first position added under it: open addressing, sized
    // once for the level (a node per name was most of building the index).
    // A slot holds a position and part of its key's hash, not the key: the
    // key is read back from the module at that position (its bare name, its
    // whole name or its prefix, as the table's kind says), which keeps a wide
    // level's tables a fifth of the size and in cache while they are filled.
    enum class KeyKind : uint8_t { bare, whole, prefix };
    class FirstPositions {
    public:
        static constexpr size_t kNone = static_cast<size_t>(-1);
        explicit FirstPositions(KeyKind kind) : kind_(kind) {}
        void Reserve(size_t names, const std::vector<t_module*>& order);
        // An earlier position stays.
        void AddFirst(std::string_view key, size_t position, const std::vector<t_module*>& order);
        size_t Find(std::string_view key, const std::vector<t_module*>& order) const;   // kNone when none

    private:
        static constexpr uint32_t kEmpty = UINT32_MAX;
        struct Slot {
            uint32_t hash = 0;   // the key's hash, low half
            uint32_t position = kEmpty;
        };
        std::string_view KeyAt(const std::vector<t_module*>& order, uint32_t position) const;
        void Grow(const std::vector<t_module*>& order);
        std::vector<Slot> slots_;
        size_t used_ = 0;
        KeyKind kind_;
    };

    t_module* First(const FirstPositions& table, std::string_view key) const;

    std::vector<t_module*> order;   // the walk's order
    FirstPositions byBare{KeyKind::bare};       // bare name -> first position, every module
    // name -> first position, unprefixed modules; left empty when no module
    // has a prefix, as it would then hold what byBare holds.
    FirstPositions byPlain{KeyKind::whole};
    FirstPositions byPrefix{KeyKind::prefix};   // prefix -> first position, prefixed modules
    bool anyPrefixed = false;
};
// The leaf (or the root alone) named by a path of instance names from root;
// a first name that is not root's name starts the search below root. Null
// when a name does not resolve or the last match has children.
t_module* module_find_by_path(const std::vector<std::string>& path, t_module* root);
// Fills out with the instance names from the top of the tree down to m (m's
// last). root is accepted for the callers' sake; the walk goes to the top.
void module_get_path(t_module* m, t_module* root, std::vector<std::string>& out);

// What the enumeration callback receives; shared and overwritten per call.
struct t_module_info {
    int zero;                  // 0
    int unused;
    int parent_index;          // 0 for the top module
    const char* parent_name;   // "root" for the top module
    int index;
    const char* name;          // "" for the top module
    const char* type_name;
    int commit;
    int has_clones;            // 1 when the clone list is not empty
};
typedef void (*t_module_callback)(t_module_info* info, void* user_data);

// UI thread. Describes every committed module of the sibling list from first
// and below; a module under an uncommitted parent gets commit 0 instead.
// Called with a null parent and the top module.
void module_for_each_committed(t_module* parent, t_module* first, t_module_callback callback, void* user_data);

// Clones and messages.

// UI thread. Makes clone a voice clone of master (newest first), then pairs
// their children in sibling order, recursively; a shorter child list ends the
// pairing at that level. Null arguments do nothing.
void module_link_clone(t_module* master, t_module* clone);
// Audio thread. Every clone first (each its own clones first), then m itself;
// all receive the same message record.
void module_send_message(t_module* m, t_message* message);
// Sets state_guard to 1 / 0 on m and on each of its clones (one level).
void module_set_state_guard(t_module* m);
void module_clear_state_guard(t_module* m);

// Connections: 1-based numbers; 1 on success, -1 (reported) on failure.

int module_connect(t_module* a, int output, t_module* b, int input);
// Inside a container: a's output to the container's outlet.
int module_connect_outlet(t_module* a, int output, t_module* container, int outlet);
// Inside a container: the container's inlet to b's input.
int module_connect_inlet(t_module* container, int inlet, t_module* b, int input);
// Joins t's group to s's group and updates both kinds; -1 for a pair that
// cannot be joined (t already connected, or a free slot s with a connected t).
int slot_join(t_slot* s, t_slot* t);

// Binding.

// UI thread. For every module of the sibling list from first, children
// first: a table of n_inputs + n_outputs buffers, inputs then outputs bound
// in number order. The first connected slot of a wire to be bound creates
// its x buffer, which every other slot of the wire then shares.
void module_build_slot_tables(t_wires* w, t_module* first);
// UI thread. As module_build_slot_tables, and appends every module of the
// sibling list from first to pre_order, each before its children (the
// synth's module list), in the same walk: a wide tree's records are read
// once, not once to bind and again to list. The list is made with a null w
// too. May throw std::bad_alloc from the list.
void module_build_slot_tables(t_wires* w, t_module* first, std::vector<t_module*>& pre_order);
// UI thread, the engine stopped. m's table back to its slots' own wire
// buffers (the zero buffer for a free input, the bin for a free output),
// undoing any buffer sharing a render schedule set up.
void module_reset_slot_buffers(const t_wires* w, t_module* m);
