// Module tree: containers, searches, voice clones, connections, slot binding
// and release.
#include "modular/module_tree.h"

#include "framework/kyt_report.h"
#include "modular/creation_args.h"
#include "modular/engine_limits.h"
#include "modular/wires.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Tree and containers

namespace {

// A container's creation text: its inlets and outlets, then its name.
constexpr t_type_argument kContainerFields[] = {int_argument("Inputs", 0, 0, kContainerPortsMax, false),
                                                int_argument("Outputs", 0, 0, kContainerPortsMax, false)};

}  // namespace

void module_add_child(t_module* container, t_module* m)
{
    if (!container || !m)
        return;
    m->parent = container;
    m->next_sibling = nullptr;
    if (!container->first_child) {
        container->first_child = container->last_child = m;
        return;
    }
    // The remembered end, unless the list was linked by other hands since:
    // then the walk finds it, as a wide container would otherwise pay at
    // every append.
    t_module* last = container->last_child;
    if (!last || last->parent != container || last->next_sibling) {
        last = container->first_child;
        while (last->next_sibling)
            last = last->next_sibling;
    }
    last->next_sibling = m;
    container->last_child = m;
}

t_module* container_create(const char* specification)
{
    const t_creation_fields args = creation_read_fields(kContainerFields, 1, specification);
    const int inputs = args.whole(0), outputs = args.whole(1);
    const char* const name = args.name;
    if (!args.complete()) {
        KytReportError(nullptr, __FILE__, __LINE__, "can't read the container specification \"%s\"\n",
                       specification ? specification : "");
        return nullptr;
    }
    if (inputs < 0 || outputs < 0 || inputs > kContainerPortsMax || outputs > kContainerPortsMax) {
        KytReportError(nullptr, __FILE__, __LINE__, "container %s: %d inlets and %d outlets are out of range 0..%d\n",
                       name, inputs, outputs, kContainerPortsMax);
        return nullptr;
    }
    auto* c = module_alloc<t_container>();
    char* copy = c ? strdup(name) : nullptr;
    if (!copy) {
        free(c);
        KytReportError(nullptr, __FILE__, __LINE__, "can't alloacate memory for module %s\n", specification);
        return nullptr;
    }
    module_init(c, inputs, outputs);
    c->name = copy;
    c->extra1 = nullptr;
    c->extra2 = nullptr;
    c->slots.tick = container_tick;
    return c;
}

t_module* container_create_from_spec(const char* specification)
{
    // The rate and the block size are read and not kept.
    static constexpr t_type_argument kFields[] = {kCreationRateArgument, kBlockSizeArgument, kContainerFields[0],
                                                  kContainerFields[1]};
    const t_creation_fields args = creation_read_fields(kFields, 2, specification);
    const int inputs = args.whole(2), outputs = args.whole(3);
    const char* const type = args.type_name;
    const char* const name = args.name;
    if (!args.complete()) {
        KytReportError(nullptr, __FILE__, __LINE__, "can't read the container specification \"%s\"\n",
                       specification ? specification : "");
        return nullptr;
    }
    char inner[2 * 12 + kInstanceNameMax + 4];
    snprintf(inner, sizeof inner, "%d %d %s", inputs, outputs, name);
    t_module* c = container_create(inner);
    if (!c)
        return nullptr;
    c->type_name = strdup(type);
    return c;
}

void container_tick(t_module* m)
{
    for (t_module* cur = m; cur; cur = cur->next_sibling) {
        if (cur->first_child)
            container_tick(cur->first_child);
        else if (cur->slots.tick && cur->slots.tick != container_tick)
            cur->slots.tick(cur);   // a container without children does nothing
    }
}

// Takes the slot's node out of its wire's group list before the slot goes:
// the node is part of the slot's allocation (slot_new), and the group's other
// members must not keep pointing at it. A pooled module's slot goes back
// with its run, not by itself.
static void slot_release(t_slot* slot, bool own_block)
{
    if (!slot)
        return;
    t_slot_node* head = slot->group;
    if (head && head->slot == slot) {
        t_slot_node* rest = head->next;
        for (t_slot_node* n = rest; n; n = n->next)
            n->slot->group = rest;
    } else if (head) {
        for (t_slot_node* n = head; n->next; n = n->next) {
            if (n->next->slot == slot) {
                n->next = n->next->next;
                break;
            }
        }
    }
    if (own_block)
        free(slot);
}

// Releases one module record; its children are released before it.
// The slot table the binding made: a run of a slab, or its own block.
static void release_slot_table(t_module* m)
{
    if (m->pooled & module_pooled_table)
        module_give_back_run(m->buffers);
    else
        free(m->buffers);
    m->buffers = nullptr;
    m->pooled &= ~module_pooled_table;
}

static void module_free_one(t_module* m)
{
    release_slot_table(m);
    const bool pooled = m->pooled & module_pooled_slots;
    void* const run = !pooled ? nullptr
                      : m->parameters ? static_cast<void*>(m->parameters)
                      : m->inputs     ? static_cast<void*>(m->inputs)
                                      : static_cast<void*>(m->outputs);
    if (m->inputs)
        for (int k = 0; k < m->n_inputs; ++k)
            slot_release(m->inputs[k], !pooled);
    if (m->outputs)
        for (int k = 0; k < m->n_outputs; ++k)
            slot_release(m->outputs[k], !pooled);
    if (!pooled) {
        free(m->inputs);
        free(m->outputs);
    }
    module_free_names(m);
    module_free_parameter_list(m);
    module_give_back_run(run);
    for (t_module_clone* node = m->clones; node;) {
        t_module_clone* next = node->next;
        free(node);
        node = next;
    }
    if (m->slots.destroy)
        m->slots.destroy(m);
    free(m);
}

void module_free_tree(t_module* m)
{
    module_free_tree_of(m, 0);
}

void module_free_tree_of(t_module* m, size_t expected)
{
    // The release order is m's next siblings (the last first), then m's
    // children, then m, at every level: the reverse of the pre-order.
    std::vector<t_module*> order;
    order.reserve(expected);
    module_walk(
        m, [&](t_module* cur, t_module*) { order.push_back(cur); return true; }, [](t_module*) {});
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        module_free_one(*it);
}

// Search

t_module* module_find_by_index(int index, t_module* m)
{
    t_module* found = nullptr;
    module_walk(
        m,
        [&](t_module* cur, t_module*) {
            if (!found && cur->index == index)
                found = cur;
            return !found;
        },
        [](t_module*) {});
    return found;
}

constexpr size_t kPrefixLength = 37;

// The length is measured only for a name that starts as a prefix does: most
// names do not, and a full strlen of each was a call per name in every walk.
static bool has_prefix(const char* name)
{
    return name[0] == '_' && strnlen(name, kPrefixLength + 1) > kPrefixLength && name[9] == '_' && name[14] == '_' &&
           name[19] == '_' && name[24] == '_';
}

static const char* bare(const char* name)
{
    return has_prefix(name) ? name + kPrefixLength : name;
}

bool module_compare_names(const char* a, const char* b)
{
    if (!a || !b)
        return !a && !b;
    const bool pa = has_prefix(a), pb = has_prefix(b);
    if (pa && pb)
        return strncmp(a, b, kPrefixLength) == 0;
    if (pa)
        return strcmp(a + kPrefixLength, b) == 0;
    if (pb)
        return strcmp(a, b + kPrefixLength) == 0;
    return strcmp(a, b) == 0;
}

static bool bare_names_equal(const char* a, const char* b)
{
    if (!a || !b)
        return !a && !b;
    return strcmp(bare(a), bare(b)) == 0;
}

template <class Compare>
static t_module* find_walk(t_module* m, const char* name, Compare equal)
{
    t_module* cur = m;
    while (cur) {
        if (equal(cur->name, name))
            return cur;
        cur = cur->next_sibling ? cur->next_sibling : cur->first_child;
    }
    return nullptr;
}

t_module* module_find_by_name(t_module* m, const char* name)
{
    return find_walk(m, name, module_compare_names);
}

t_module* module_find_by_bare_name(t_module* m, const char* name)
{
    return find_walk(m, name, bare_names_equal);
}

namespace {

uint64_t name_hash(std::string_view name)
{
    uint64_t h = 1469598103934665603ull;   // FNV-1a: names are short
    for (const char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

std::string_view ModuleNameIndex::FirstPositions::KeyAt(const std::vector<t_module*>& order, uint32_t position) const
{
    const char* name = order[position]->name;   // never null: unnamed modules are not added
    switch (kind_) {
    case KeyKind::bare: return bare(name);
    case KeyKind::whole: return name;
    case KeyKind::prefix: return std::string_view(name, kPrefixLength);
    }
    return name;
}

void ModuleNameIndex::FirstPositions::Reserve(size_t names, const std::vector<t_module*>& order)
{
    size_t size = 16;
    while (size < names * 2)
        size *= 2;
    if (size > slots_.size()) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(size, Slot{});
        used_ = 0;
        for (const Slot& s : old)
            if (s.position != kEmpty)
                AddFirst(KeyAt(order, s.position), s.position, order);
    }
}

void ModuleNameIndex::FirstPositions::Grow(const std::vector<t_module*>& order)
{
    Reserve(slots_.empty() ? 8 : slots_.size(), order);
}

void ModuleNameIndex::FirstPositions::AddFirst(std::string_view key, size_t position,
                                               const std::vector<t_module*>& order)
{
    if ((used_ + 1) * 2 > slots_.size())
        Grow(order);
    const uint64_t hash = name_hash(key);
    const auto low = static_cast<uint32_t>(hash);
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.position == kEmpty) {
            s = {low, static_cast<uint32_t>(position)};
            ++used_;
            return;
        }
        if (s.hash == low && KeyAt(order, s.position) == key)
            return;
    }
}

size_t ModuleNameIndex::FirstPositions::Find(std::string_view key, const std::vector<t_module*>& order) const
{
    if (slots_.empty())
        return kNone;
    const uint64_t hash = name_hash(key);
    const auto low = static_cast<uint32_t>(hash);
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.position == kEmpty)
            return kNone;
        if (s.hash == low && KeyAt(order, s.position) == key)
            return s.position;
    }
}

ModuleNameIndex::ModuleNameIndex(t_module* start)
{
    size_t count = 0;   // counted first: the list is made once
    for (t_module* cur = start; cur; cur = cur->next_sibling ? cur->next_sibling : cur->first_child)
        ++count;
    order.reserve(count);
    for (t_module* cur = start; cur; cur = cur->next_sibling ? cur->next_sibling : cur->first_child)
        order.push_back(cur);
    // Positions are kept in 32 bits: four billion modules would take far
    // more memory than their records could ever be given.
    // Room for every name up front: growing rehashes each table as it goes.
    byBare.Reserve(order.size(), order);
    for (size_t i = 0; i < order.size(); ++i) {
        const char* name = order[i]->name;
        if (!name)
            continue;   // a null name matches no name looked up
        // The first position is kept: the walk returns the first match.
        if (has_prefix(name)) {
            byBare.AddFirst(std::string_view(name + kPrefixLength), i, order);
            byPrefix.AddFirst(std::string_view(name, kPrefixLength), i, order);
            anyPrefixed = true;
        } else {
            byBare.AddFirst(name, i, order);
        }
    }
    // With a prefixed module among them, the unprefixed ones' whole names
    // differ from what byBare keeps first.
    if (anyPrefixed) {
        byPlain.Reserve(order.size(), order);
        for (size_t i = 0; i < order.size(); ++i)
            if (const char* name = order[i]->name; name && !has_prefix(name))
                byPlain.AddFirst(name, i, order);
    }
}

t_module* ModuleNameIndex::First(const FirstPositions& table, std::string_view key) const
{
    const size_t at = table.Find(key, order);
    return at == FirstPositions::kNone ? nullptr : order[at];
}

t_module* ModuleNameIndex::FindByName(const char* name) const
{
    if (!name)
        return nullptr;
    // As module_compare_names: an unprefixed name equals a module's bare
    // name; a prefixed one equals a prefixed module's prefix or an
    // unprefixed module's whole name, whichever comes first in the walk.
    if (!has_prefix(name))
        return First(byBare, name);
    const size_t prefix = byPrefix.Find(std::string_view(name, kPrefixLength), order);
    // Without prefixed modules every name is whole, and byBare holds them.
    const size_t plain = (anyPrefixed ? byPlain : byBare).Find(name + kPrefixLength, order);
    if (prefix == FirstPositions::kNone)
        return plain == FirstPositions::kNone ? nullptr : order[plain];
    if (plain == FirstPositions::kNone)
        return order[prefix];
    return order[std::min(prefix, plain)];
}

t_module* ModuleNameIndex::FindByBareName(const char* name) const
{
    return name ? First(byBare, bare(name)) : nullptr;
}

t_module* module_find_by_path(const std::vector<std::string>& path, t_module* root)
{
    if (!root || path.empty())
        return nullptr;
    size_t i = 0;
    t_module* result = nullptr;
    t_module* list = root->first_child;
    if (module_compare_names(path[0].c_str(), root->name)) {
        result = root;
        i = 1;
        if (path.size() == 1)
            return root;
    }
    for (; i < path.size(); ++i) {
        t_module* match = list;
        while (match && !module_compare_names(match->name, path[i].c_str()))
            match = match->next_sibling;
        if (!match)
            return nullptr;
        result = match;
        list = match->first_child;
    }
    return result && !result->first_child ? result : nullptr;
}

void module_get_path(t_module* m, t_module*, std::vector<std::string>& out)
{
    out.clear();
    for (t_module* cur = m; cur; cur = cur->parent)
        out.insert(out.begin(), cur->name ? cur->name : "");
}

void module_for_each_committed(t_module* parent, t_module* first, t_module_callback callback, void* user_data)
{
    static t_module_info info;   // shared and overwritten for each call, as callers expect
    module_walk(
        first,
        [&](t_module* m, t_module* above) {
            t_module* p = above ? above : parent;
            if (!p || p->commit) {
                if (m->commit && callback) {
                    info.zero = 0;
                    info.parent_index = p ? p->index : 0;
                    info.parent_name = p ? (p->name ? p->name : "") : "root";
                    info.index = m->index;
                    info.name = p ? (m->name ? m->name : "") : "";
                    info.type_name = m->type_name;
                    info.commit = m->commit;
                    info.has_clones = m->clones ? 1 : 0;
                    callback(&info, user_data);
                }
            } else {
                m->commit = 0;
            }
            return true;
        },
        [](t_module*) {});
}

// Clones and messages

void module_link_clone(t_module* master, t_module* clone)
{
    // The pairs still to link, children paired in sibling order; a stack
    // instead of recursion, as the depth follows the text.
    std::vector<std::pair<t_module*, t_module*>> pairs;
    if (master && clone)
        pairs.emplace_back(master, clone);
    while (!pairs.empty()) {
        auto [a, b] = pairs.back();
        pairs.pop_back();
        // A module that is its master's master (or the master itself) would
        // make message delivery go round for ever.
        bool cycle = false;
        for (const t_module* up = a; up && !cycle; up = up->master)
            cycle = up == b;
        if (cycle) {
            KytReportError(nullptr, __FILE__, __LINE__, "can't make %s a clone of %s: it would be its own clone\n",
                           b->name ? b->name : "", a->name ? a->name : "");
            continue;
        }
        auto* node = static_cast<t_module_clone*>(malloc(sizeof(t_module_clone)));
        if (!node) {
            KytReportError(nullptr, __FILE__, __LINE__, "can't allocate memory\n");
            continue;
        }
        node->module = b;
        node->next = a->clones;
        a->clones = node;
        b->master = a;
        for (a = a->first_child, b = b->first_child; a && b; a = a->next_sibling, b = b->next_sibling)
            pairs.emplace_back(a, b);
    }
}

void module_send_message(t_module* m, t_message* message)
{
    if (!m || !message)
        return;
    for (t_module_clone* node = m->clones; node; node = node->next)
        module_send_message(node->module, message);
    if (m->slots.handle_message)
        m->slots.handle_message(m, message);
}

static void set_guard(t_module* m, int value)
{
    if (!m)
        return;
    m->state_guard = value;
    for (t_module_clone* node = m->clones; node; node = node->next)
        node->module->state_guard = value;
}

void module_set_state_guard(t_module* m) { set_guard(m, 1); }
void module_clear_state_guard(t_module* m) { set_guard(m, 0); }

// Connections

// Wiring inconsistencies go to the debug hook only: the text is formatted
// for a debugger to show and nothing reaches the user.
static void wiring_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void wiring_debug(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    (void)text;
    KytDebugBreak();
}

static bool same_group(const t_slot* s, const t_slot* t)
{
    return s == t || (s->group && s->group == t->group);
}

int slot_join(t_slot* s, t_slot* t)
{
    if (!s || !t)
        return -1;
    int sk = s->kind, tk = t->kind;
    bool ok = true;
    switch (s->kind) {
    case slot_free_output:
        ok = tk == slot_free_input || tk == slot_free_output;
        sk = slot_connected_output;
        tk = tk == slot_free_input ? slot_connected_input : slot_connected_output;
        break;
    case slot_free_input:
        ok = tk == slot_free_input || tk == slot_free_output;
        sk = tk == slot_free_input ? slot_free_input : slot_connected_input;
        tk = tk == slot_free_input ? slot_connected_input : slot_connected_output;
        break;
    case slot_connected_output:
        ok = tk == slot_free_input || tk == slot_free_output;
        tk = tk == slot_free_input ? slot_connected_input : slot_connected_output;
        break;
    case slot_connected_input:
        ok = tk == slot_free_input;
        tk = slot_connected_input;
        break;
    default:
        return 1;   // a kind of no wire: nothing to join
    }
    // Joining a group to itself would close the list into a ring.
    if (ok && same_group(s, t))
        ok = false;
    if (!ok) {
        switch (s->kind) {
        case slot_free_output:
            wiring_debug("can't connect output %d to slot %d :\n slot %d already recive signal \n", s->number,
                         t->number, t->number);
            break;
        case slot_free_input:
            wiring_debug("can't connect input %d to output %d:\nslot %d already recives signal \n", s->number,
                         t->number, t->number);
            break;
        case slot_connected_output:
            wiring_debug("can't connect out %d to input %d:\nslot %d already recives signal \n", s->number,
                         t->number, t->number);
            break;
        default:
            wiring_debug("can't connect inlet %d to input %d:\nslot %d already recives signal \n", s->number,
                         t->number, t->number);
            break;
        }
        return -1;
    }
    t_slot_node* last = s->group;
    while (last->next)
        last = last->next;
    last->next = t->group;
    for (t_slot_node* n = t->group; n; n = n->next)
        n->slot->group = s->group;
    s->kind = sk;
    t->kind = tk;
    return 1;
}

static const char* name_of(const t_module* m)
{
    return m && m->name ? m->name : "";
}

// The slot of a number, or null when the number is out of range or the slot
// is missing (its allocation failed).
static t_slot* slot_at(t_slot** array, int count, int number)
{
    if (!array || number < 1 || number > count)
        return nullptr;
    return array[number - 1];
}

int module_connect(t_module* a, int output, t_module* b, int input)
{
    if (!a || !b) {
        wiring_debug("can't connect: module is NULL\n");
        return -1;
    }
    const char* form = "can't connect %s output %d to %s input %d\n%s has only %d %s\n";
    t_slot* s = slot_at(a->outputs, a->n_outputs, output);
    if (!s) {
        KytReportError(nullptr, __FILE__, __LINE__, form, name_of(a), output, name_of(b), input, name_of(a),
                       a->n_outputs, "output");
        return -1;
    }
    t_slot* t = slot_at(b->inputs, b->n_inputs, input);
    if (!t) {
        KytReportError(nullptr, __FILE__, __LINE__, form, name_of(a), output, name_of(b), input, name_of(b),
                       b->n_inputs, "input");
        return -1;
    }
    return slot_join(s, t);
}

int module_connect_outlet(t_module* a, int output, t_module* container, int outlet)
{
    if (!a || !container) {
        wiring_debug("can't connect: module is NULL\n");
        return -1;
    }
    const char* form = "can't connect %s output %d to %s outlet %d\n%s has only %d %s\n";
    t_slot* s = slot_at(a->outputs, a->n_outputs, output);
    if (!s) {
        KytReportError(nullptr, __FILE__, __LINE__, form, name_of(a), output, name_of(container), outlet,
                       name_of(a), a->n_outputs, "output");
        return -1;
    }
    t_slot* t = slot_at(container->outputs, container->n_outputs, outlet);
    if (!t) {
        KytReportError(nullptr, __FILE__, __LINE__, form, name_of(a), output, name_of(container), outlet,
                       name_of(container), container->n_outputs, "outlet");
        return -1;
    }
    return slot_join(s, t);
}

int module_connect_inlet(t_module* container, int inlet, t_module* b, int input)
{
    if (!container || !b) {
        wiring_debug("can't connect: module is NULL\n");
        return -1;
    }
    const char* form = "can't connect %s inlet %d to %s input %d\n%s has only %d %s\n";
    t_slot* s = slot_at(container->inputs, container->n_inputs, inlet);
    if (!s) {
        KytReportError(nullptr, __FILE__, __LINE__, form, name_of(container), inlet, name_of(b), input,
                       name_of(container), container->n_inputs, "inlet");
        return -1;
    }
    t_slot* t = slot_at(b->inputs, b->n_inputs, input);
    if (!t) {
        KytReportError(nullptr, __FILE__, __LINE__, form, name_of(container), inlet, name_of(b), input, name_of(b),
                       b->n_inputs, "input");
        return -1;
    }
    return slot_join(s, t);
}

// Binding

void module_reset_slot_buffers(const t_wires* w, t_module* m)
{
    if (!w || !m->buffers)
        return;
    const int n_in = m->inputs ? m->n_inputs : 0;
    const int n_out = m->outputs ? m->n_outputs : 0;
    // A slot that could not be allocated reads zeros or writes into the bin.
    for (int k = 0; k < n_in; ++k) {
        const t_slot* s = m->inputs[k];
        m->buffers[k].samples = s && s->binding ? s->binding->samples : w->zero.samples;
    }
    for (int k = 0; k < n_out; ++k) {
        const t_slot* s = m->outputs[k];
        m->buffers[n_in + k].samples = s && s->binding ? s->binding->samples : w->bin.samples;
    }
}

// One module's table; its children have theirs already.
static void build_slot_table(t_wires* w, t_module* m)
{
    release_slot_table(m);
    const int n_in = m->inputs ? m->n_inputs : 0;
    const int n_out = m->outputs ? m->n_outputs : 0;
    if (n_in + n_out == 0)
        return;
    // A run of the binding's slab, else a block of its own.
    const size_t entries = static_cast<size_t>(n_in + n_out);
    auto* table = static_cast<t_slot_buffer*>(module_cut_run(entries * sizeof(t_slot_buffer)));
    if (table)
        m->pooled |= module_pooled_table;
    else
        table = static_cast<t_slot_buffer*>(calloc(entries, sizeof(t_slot_buffer)));
    if (!table) {
        KytReportError(nullptr, __FILE__, __LINE__, "can't allocate memory\n");
        return;
    }
    // Each entry is filled as its slot is bound, while the slot is at hand:
    // what module_reset_slot_buffers would write (a slot that could not be
    // allocated reads zeros or writes into the bin).
    for (int k = 0; k < n_in; ++k) {
        t_slot* s = m->inputs[k];
        wires_bind_slot(w, s);
        table[k].samples = s && s->binding ? s->binding->samples : w->zero.samples;
    }
    for (int k = 0; k < n_out; ++k) {
        t_slot* s = m->outputs[k];
        wires_bind_slot(w, s);
        table[n_in + k].samples = s && s->binding ? s->binding->samples : w->bin.samples;
    }
    m->buffers = table;
}

void module_build_slot_tables(t_wires* w, t_module* first)
{
    if (!w)
        return;
    ModuleSlabScope tables;   // the modules' slot tables are runs of shared blocks
    // Children before their parent, siblings in order.
    module_walk(
        first, [](t_module*, t_module*) { return true; }, [w](t_module* m) { build_slot_table(w, m); });
}

void module_build_slot_tables(t_wires* w, t_module* first, std::vector<t_module*>& pre_order)
{
    // The list sized once: a walk that only counts allocates nothing.
    size_t count = 0;
    module_walk(first, [&](t_module*, t_module*) { ++count; return true; }, [](t_module*) {});
    pre_order.reserve(pre_order.size() + count);
    if (!w) {
        module_walk(
            first, [&](t_module* m, t_module*) { pre_order.push_back(m); return true; }, [](t_module*) {});
        return;
    }
    ModuleSlabScope tables;   // the modules' slot tables are runs of shared blocks
    module_walk(
        first, [&](t_module* m, t_module*) { pre_order.push_back(m); return true; },
        [w](t_module* m) { build_slot_table(w, m); });
}
