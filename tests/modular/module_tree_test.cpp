// Module tree: connections and slot kinds, containers, binding and buffer
// sharing, searches, clones and message order, enumeration, ticking.
#include "modular/module_tree.h"

#include "modular/midi_state.h"
#include "modular/wires.h"
#include "tests/modular/engine_test_modules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// A root container and the tables that index what tests add under it.
struct Tree : TestTree {
    t_wires* wires = nullptr;

    ~Tree() { wires_free(wires); }
    t_module* container(const char* spec, t_module* parent = nullptr, int commit = 1)
    {
        return add(container_create(spec), parent, commit);
    }
    void bind()
    {
        wires = wires_new(1024);
        module_build_slot_tables(wires, root);
    }
};

std::vector<const t_slot*> group_of(const t_slot* s)
{
    std::vector<const t_slot*> members;
    for (const t_slot_node* n = s->group; n; n = n->next)
        members.push_back(n->slot);
    return members;
}

void free_lone_slot(t_slot* s)
{
    free(s);   // its node is part of it
}

}  // namespace

TEST(ModuleTree, SlotJoinUpdatesKindsAsTheTableSays)
{
    struct Case {
        int s, t, rs, rt, result;
    } cases[] = {
        {3, 2, 1, 0, 1}, {3, 3, 1, 1, 1}, {2, 2, 2, 0, 1}, {2, 3, 0, 1, 1}, {1, 2, 1, 0, 1},
        {1, 3, 1, 1, 1}, {0, 2, 0, 0, 1},
        // Every other pair fails and changes nothing.
        {3, 0, 3, 0, -1}, {3, 1, 3, 1, -1}, {2, 0, 2, 0, -1}, {2, 1, 2, 1, -1}, {1, 0, 1, 0, -1},
        {1, 1, 1, 1, -1}, {0, 0, 0, 0, -1}, {0, 1, 0, 1, -1}, {0, 3, 0, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " with " << c.t);
        t_slot* s = slot_new_output(nullptr, 1);
        t_slot* t = slot_new_input(nullptr, 2);
        s->kind = c.s;
        t->kind = c.t;
        t_slot_node* t_node = t->group;
        EXPECT_EQ(slot_join(s, t), c.result);
        EXPECT_EQ(s->kind, c.rs);
        EXPECT_EQ(t->kind, c.rt);
        if (c.result == 1) {
            EXPECT_EQ(t->group, s->group);
            EXPECT_EQ(group_of(s), (std::vector<const t_slot*>{s, t}));
            EXPECT_EQ(s->group->next, t_node);   // t's own node, now second
            free(s);   // each node is part of its slot
            free(t);
        } else {
            EXPECT_EQ(group_of(s), std::vector<const t_slot*>{s});
            EXPECT_EQ(group_of(t), std::vector<const t_slot*>{t});
            free_lone_slot(s);
            free_lone_slot(t);
        }
    }
}

TEST(ModuleTree, ConnectingToAWiredInputFailsAndKeepsBothGroups)
{
    Tree tree;
    t_module* a = tree.add(create_test_source("44100 1024 a"));
    t_module* b = tree.add(create_test_source("44100 1024 b"));
    t_module* amp = tree.add(create_test_amp("44100 1024 amp"));
    ASSERT_EQ(module_connect(a, 1, amp, 1), 1);
    EXPECT_EQ(module_connect(b, 1, amp, 1), -1);
    EXPECT_EQ(group_of(a->outputs[0]), (std::vector<const t_slot*>{a->outputs[0], amp->inputs[0]}));
    EXPECT_EQ(group_of(b->outputs[0]), std::vector<const t_slot*>{b->outputs[0]});
    EXPECT_EQ(b->outputs[0]->kind, slot_free_output);
}

TEST(ModuleTree, ConnectRefusesNumbersOutsideTheSlots)
{
    Tree tree;
    t_module* a = tree.add(create_test_source("44100 1024 a"));
    t_module* amp = tree.add(create_test_amp("44100 1024 amp"));
    t_module* sub = tree.container("1 1 sub");
    for (int n : {0, -1, 2}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(module_connect(a, n, amp, 1), -1);
        EXPECT_EQ(module_connect(a, 1, amp, n), -1);
        EXPECT_EQ(module_connect_outlet(a, 1, sub, n), -1);
        EXPECT_EQ(module_connect_inlet(sub, n, amp, 1), -1);
    }
    EXPECT_EQ(module_connect(nullptr, 1, amp, 1), -1);
    EXPECT_EQ(a->outputs[0]->kind, slot_free_output);
    EXPECT_EQ(amp->inputs[0]->kind, slot_free_input);
    // Joining a slot's group to itself would close it into a ring.
    EXPECT_EQ(slot_join(a->outputs[0], a->outputs[0]), -1);
}

TEST(ModuleTree, ContainerCreatorsRefuseBadSpecifications)
{
    for (const char* spec : {"-1 2 sub", "2 -1 sub", "1025 0 sub", "x y sub", "3", ""}) {
        SCOPED_TRACE(spec);
        EXPECT_EQ(container_create(spec), nullptr);
    }
    EXPECT_EQ(container_create_from_spec("44100 1024 -3 1 voice v1"), nullptr);

    t_module* c = container_create_from_spec("44100 1024 2 1 voice v1");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->type_name, "voice");
    EXPECT_STREQ(c->name, "v1");
    EXPECT_EQ(c->n_inputs, 2);
    EXPECT_EQ(c->n_outputs, 1);
    EXPECT_EQ(c->slots.tick, container_tick);
    module_free_tree(c);
    t_module* plain = container_create("0 0 plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->type_name, nullptr);
    module_free_tree(plain);
}

// One output feeding three inputs: one x buffer for all four slots. A
// container inlet joined only inside shares its partner's buffer; free
// inputs read the zero buffer and free outputs write the bin.
TEST(ModuleTree, BindingSharesOneBufferPerWire)
{
    Tree tree;
    t_module* src = tree.add(create_test_source("44100 1024 src"));
    t_module* sub = tree.container("1 1 sub");
    t_module* inner = tree.add(create_test_amp("44100 1024 inner"), sub);
    t_module* a = tree.add(create_test_amp("44100 1024 a"));
    t_module* b = tree.add(create_test_amp("44100 1024 b"));
    t_module* mix = tree.add(create_test_mixer("44100 1024 3 mix"));
    t_module* lonely = tree.add(create_test_amp("44100 1024 lonely"));
    ASSERT_EQ(module_connect(src, 1, a, 1), 1);
    ASSERT_EQ(module_connect(src, 1, b, 1), 1);
    ASSERT_EQ(module_connect(src, 1, mix, 1), 1);
    ASSERT_EQ(module_connect_inlet(sub, 1, inner, 1), 1);
    ASSERT_EQ(module_connect_outlet(inner, 1, sub, 1), 1);
    ASSERT_EQ(module_connect(sub, 1, mix, 2), 1);
    tree.bind();

    const float* x = src->buffers[0].samples;
    EXPECT_EQ(a->buffers[0].samples, x);
    EXPECT_EQ(b->buffers[0].samples, x);
    EXPECT_EQ(mix->buffers[0].samples, x);
    EXPECT_NE(x, tree.wires->zero.samples);
    // Inner amp's output, the outlet and mix input 2 are one wire.
    EXPECT_EQ(sub->buffers[1].samples, inner->buffers[1].samples);
    EXPECT_EQ(mix->buffers[1].samples, inner->buffers[1].samples);
    // The inlet has no outside source but shares the inner wire's buffer.
    EXPECT_EQ(sub->buffers[0].samples, inner->buffers[0].samples);
    EXPECT_NE(inner->buffers[0].samples, tree.wires->zero.samples);
    EXPECT_EQ(mix->buffers[2].samples, tree.wires->zero.samples);
    EXPECT_EQ(lonely->buffers[0].samples, tree.wires->zero.samples);
    EXPECT_EQ(lonely->buffers[1].samples, tree.wires->bin.samples);
    EXPECT_EQ(tree.wires->x_count, 3);
}

// A binding's slot tables are runs of shared blocks: each module's table
// holds its slots' buffers, a binding again replaces every table with the
// same entries (giving the old runs back), and the tree's release gives
// the rest back (the heap checks every block it is handed).
TEST(ModuleTree, SlotTablesAreRunsOfSharedBlocksAndABindingAgainReplacesThem)
{
    Tree tree;
    std::vector<t_module*> chain;
    chain.push_back(tree.add(create_test_source("44100 1024 src")));
    for (int k = 0; k < 300; ++k) {
        chain.push_back(tree.add(create_test_amp(("44100 1024 a" + std::to_string(k)).c_str())));
        ASSERT_EQ(module_connect(chain[chain.size() - 2], 1, chain.back(), 1), 1);
    }
    t_module* empty = tree.container("0 0 empty");
    tree.bind();
    const auto check = [&] {
        EXPECT_EQ(empty->buffers, nullptr);
        EXPECT_EQ(empty->pooled & module_pooled_table, 0);
        for (size_t k = 0; k < chain.size(); ++k) {
            const t_module* m = chain[k];
            SCOPED_TRACE(k);
            ASSERT_NE(m->buffers, nullptr);
            EXPECT_NE(m->pooled & module_pooled_table, 0);
            for (int i = 0; i < m->n_inputs; ++i) {
                EXPECT_EQ(m->buffers[i].samples, m->inputs[i]->binding->samples);
                EXPECT_EQ(m->buffers[i].reserved, 0);
            }
            for (int o = 0; o < m->n_outputs; ++o)
                EXPECT_EQ(m->buffers[m->n_inputs + o].samples, m->outputs[o]->binding->samples);
            if (k > 0) {
                EXPECT_EQ(m->buffers[0].samples, chain[k - 1]->buffers[chain[k - 1]->n_inputs].samples);
            }
        }
    };
    check();
    const float* first = chain[1]->buffers[0].samples;
    module_build_slot_tables(tree.wires, tree.root);
    check();
    EXPECT_EQ(chain[1]->buffers[0].samples, first);
}

// The walk that binds also lists the tree, each module before its children
// and siblings in order (as the synth keeps its module list), with or
// without a pool to bind into.
TEST(ModuleTree, BindingListsTheTreeInPreOrder)
{
    Tree tree;
    t_module* a = tree.add(create_test_amp("44100 1024 a"));
    t_module* sub = tree.container("1 1 sub");
    t_module* inner = tree.add(create_test_amp("44100 1024 inner"), sub);
    t_module* deeper = tree.container("0 0 deeper", sub);
    t_module* deepest = tree.add(create_test_amp("44100 1024 deepest"), deeper);
    t_module* after = tree.add(create_test_amp("44100 1024 after"), sub);
    t_module* b = tree.add(create_test_amp("44100 1024 b"));
    const std::vector<t_module*> expected{tree.root, a, sub, inner, deeper, deepest, after, b};
    for (bool with_pool : {true, false}) {
        SCOPED_TRACE(with_pool ? "with a pool" : "without a pool");
        t_wires* wires = with_pool ? wires_new(64) : nullptr;
        std::vector<t_module*> listed;
        module_build_slot_tables(wires, tree.root, listed);
        EXPECT_EQ(listed, expected);
        if (with_pool) {
            for (t_module* m : {a, inner, deepest, after, b})
                EXPECT_NE(m->buffers, nullptr);
            EXPECT_EQ(a->buffers[0].samples, wires->zero.samples);
        }
        wires_free(wires);
    }
}

// A walk keeps the containers it is inside; a tree nested deeper than a
// walk keeps in place is still walked whole: each module entered once with
// its parent, children before their parent is left, siblings in order, as
// plain recursion over the tree visits them.
TEST(ModuleTree, AWalkGoesThroughATreeNestedDeeperThanItsFirstLevels)
{
    for (int levels : {3, 15, 16, 17, 40}) {
        SCOPED_TRACE("levels " + std::to_string(levels));
        Tree tree;
        // Each container holds a leaf, the next container and a leaf after it.
        t_module* parent = tree.root;
        for (int k = 0; k < levels; ++k) {
            const std::string n = std::to_string(k);
            tree.add(create_test_amp(("44100 1024 leaf" + n).c_str()), parent);
            t_module* next = tree.container(("0 0 box" + n).c_str(), parent);
            tree.add(create_test_amp(("44100 1024 after" + n).c_str()), parent);
            parent = next;
        }
        std::vector<t_module*> enters, parents, leaves;
        const std::function<void(t_module*, t_module*)> recurse = [&](t_module* m, t_module* above) {
            for (; m; m = m->next_sibling) {
                enters.push_back(m);
                parents.push_back(above);
                recurse(m->first_child, m);
                leaves.push_back(m);
            }
        };
        recurse(tree.root, nullptr);
        ASSERT_EQ(enters.size(), size_t(3 * levels + 1));

        std::vector<t_module*> walkedEnters, walkedParents, walkedLeaves;
        module_walk(
            tree.root,
            [&](t_module* m, t_module* above) {
                walkedEnters.push_back(m);
                walkedParents.push_back(above);
                return true;
            },
            [&](t_module* m) { walkedLeaves.push_back(m); });
        EXPECT_EQ(walkedEnters, enters);
        EXPECT_EQ(walkedParents, parents);
        EXPECT_EQ(walkedLeaves, leaves);

        std::vector<t_module*> listed;
        module_build_slot_tables(nullptr, tree.root, listed);
        EXPECT_EQ(listed, enters);
    }
}

TEST(ModuleTree, WiresCarryEventsOnlyWhereASlotNeedsThem)
{
    Tree tree;
    t_module* a = tree.add(create_test_source("44100 1024 a"));
    t_module* b = tree.add(create_test_amp("44100 1024 b"));
    t_module* c = tree.add(create_test_source("44100 1024 c"));
    t_module* d = tree.add(create_test_amp("44100 1024 d"));
    module_connect(a, 1, b, 1);
    module_connect(c, 1, d, 1);
    a->outputs[0]->needs_events = 1;
    tree.bind();
    t_event_list* events = a->outputs[0]->binding->events;
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(c->outputs[0]->binding->events, nullptr);
    EXPECT_EQ(tree.wires->event_count, 2);   // the bin's and this wire's

    event_list_push(events, 10, 0x90, 60, 100, 0, 0);
    event_list_push(events, 600, 0x80, 60, 0, 0, 0);
    wires_advance_events(tree.wires, 512);
    ASSERT_EQ(events->count, 1u);
    EXPECT_EQ(events->events[0].time, 88u);
    a->buffers[0].samples[5] = 1.0f;
    wires_clear(tree.wires);
    EXPECT_EQ(events->count, 0u);
    EXPECT_EQ(a->buffers[0].samples[5], 0.0f);
}

TEST(ModuleTree, CompareNamesWithAndWithoutUniquePrefix)
{
    const std::string id = "_0123ABCD_4567_89AB_CDEF_0123456789AB";
    const std::string other = "_FFFFFFFF_4567_89AB_CDEF_0123456789AB";
    ASSERT_EQ(id.size(), 37u);
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {id + "osc", "osc", true},
        {"osc", id + "osc", true},
        {id + "osc", id + "lfo", true},        // the same prefix decides
        {id + "osc", other + "osc", false},
        {id, "", false},                       // 37 characters: no name after the prefix, no prefix
        {"osc", "osc", true},
        {"osc", "Osc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(module_compare_names(c.a.c_str(), c.b.c_str()), c.equal);
    }
    EXPECT_TRUE(module_compare_names(nullptr, nullptr));
    EXPECT_FALSE(module_compare_names("osc", nullptr));
    EXPECT_FALSE(module_compare_names(nullptr, "osc"));
}

// The walk sees every sibling of a level and descends only from the last.
TEST(ModuleTree, FindByNameDescendsOnlyFromTheLastSibling)
{
    Tree tree;
    t_module* first = tree.container("0 0 first");
    t_module* hidden = tree.add(create_test_amp("44100 1024 hidden"), first);
    t_module* last = tree.container("0 0 last");
    t_module* deep = tree.add(create_test_amp("44100 1024 deep"), last);
    const std::string prefixed = "_0123ABCD_4567_89AB_CDEF_0123456789ABdeep";
    EXPECT_EQ(module_find_by_name(tree.root, "first"), first);   // root has no sibling: it descends
    EXPECT_EQ(module_find_by_name(tree.root, "hidden"), nullptr);
    EXPECT_EQ(module_find_by_name(first, "last"), last);
    EXPECT_EQ(module_find_by_name(first, "deep"), deep);
    EXPECT_EQ(module_find_by_name(first, "hidden"), nullptr);
    EXPECT_EQ(module_find_by_name(first, prefixed.c_str()), deep);
    EXPECT_EQ(module_find_by_bare_name(first, prefixed.c_str()), deep);
    EXPECT_EQ(module_find_by_index(hidden->index, tree.root), hidden);
    EXPECT_EQ(module_find_by_index(999, tree.root), nullptr);
}

// The index answers as the walk does, first match included, where names
// repeat, carry prefixes or lie out of the walk's reach.
TEST(ModuleTree, NameIndexAnswersAsTheWalk)
{
    const std::string id = "_0123ABCD_4567_89AB_CDEF_0123456789AB";
    const std::string other = "_FFFFFFFF_4567_89AB_CDEF_0123456789AB";
    Tree tree;
    t_module* first = tree.container("0 0 first");
    tree.add(create_test_amp("44100 1024 hidden"), first);
    tree.add(create_test_amp("44100 1024 osc"));
    tree.add(create_test_amp(("44100 1024 " + id + "osc").c_str()));
    tree.add(create_test_amp(("44100 1024 " + other + "lfo").c_str()));
    tree.add(create_test_amp("44100 1024 osc"));
    t_module* last = tree.container("0 0 last");
    tree.add(create_test_amp(("44100 1024 " + id + "deep").c_str()), last);
    tree.add(create_test_amp("44100 1024 lfo"), last);
    const std::string queries[] = {"first", "hidden", "osc", "lfo", "deep", "last", "none", "",
                                   id + "osc", id + "lfo", id + "none", other + "osc", other + "lfo",
                                   "_FFFFFFFF_0000_0000_0000_000000000000lfo", id};
    const ModuleNameIndex index(first);
    for (const std::string& q : queries) {
        SCOPED_TRACE(q);
        EXPECT_EQ(index.FindByName(q.c_str()), module_find_by_name(first, q.c_str()));
        EXPECT_EQ(index.FindByBareName(q.c_str()), module_find_by_bare_name(first, q.c_str()));
    }
    EXPECT_NE(index.FindByName("deep"), nullptr);
    EXPECT_EQ(index.FindByName("hidden"), nullptr);
}

// Where no module of the walk has a prefix, a prefixed name still finds the
// first module whose whole name is its bare part.
TEST(ModuleTree, NameIndexAnswersAsTheWalkWithoutPrefixedModules)
{
    const std::string id = "_0123ABCD_4567_89AB_CDEF_0123456789AB";
    Tree tree;
    t_module* first = tree.add(create_test_amp("44100 1024 first"));
    t_module* osc = tree.add(create_test_amp("44100 1024 osc"));
    tree.add(create_test_amp("44100 1024 osc"));
    t_module* last = tree.container("0 0 last");
    t_module* lfo = tree.add(create_test_amp("44100 1024 lfo"), last);
    const ModuleNameIndex index(first);
    const struct {
        std::string query;
        t_module* by_name;
        t_module* by_bare_name;
    } cases[] = {
        {"osc", osc, osc}, {id + "osc", osc, osc}, {"lfo", lfo, lfo}, {id + "lfo", lfo, lfo},
        {id, nullptr, nullptr}, {id + "none", nullptr, nullptr}, {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(index.FindByName(c.query.c_str()), c.by_name);
        EXPECT_EQ(index.FindByBareName(c.query.c_str()), c.by_bare_name);
        EXPECT_EQ(module_find_by_name(first, c.query.c_str()), c.by_name);
    }
}

TEST(ModuleTree, FindByPathNamesLeavesOrTheRoot)
{
    Tree tree;
    t_module* outer = tree.container("0 0 outer");
    t_module* inner = tree.container("0 0 inner", outer);
    t_module* amp = tree.add(create_test_amp("44100 1024 amp"), inner);
    using Path = std::vector<std::string>;
    EXPECT_EQ(module_find_by_path(Path{"root", "outer", "inner", "amp"}, tree.root), amp);
    EXPECT_EQ(module_find_by_path(Path{"outer", "inner", "amp"}, tree.root), amp);
    EXPECT_EQ(module_find_by_path(Path{"root"}, tree.root), tree.root);
    EXPECT_EQ(module_find_by_path(Path{"outer", "inner"}, tree.root), nullptr);   // a container
    EXPECT_EQ(module_find_by_path(Path{"outer", "amp"}, tree.root), nullptr);
    EXPECT_EQ(module_find_by_path(Path{}, tree.root), nullptr);
    Path path;
    module_get_path(amp, tree.root, path);
    EXPECT_EQ(path, (Path{"root", "outer", "inner", "amp"}));
}

TEST(ModuleTree, MessagesReachClonesBeforeTheirMaster)
{
    Tree tree;
    t_module* voice = tree.container("0 0 voice");
    t_module* amp = tree.add(create_test_amp("44100 1024 amp"), voice);
    t_module* voice2 = tree.container("0 0 voice2");
    t_module* amp2 = tree.add(create_test_amp("44100 1024 amp"), voice2);
    t_module* voice3 = tree.container("0 0 voice3");
    t_module* amp3 = tree.add(create_test_amp("44100 1024 amp"), voice3);
    t_module* extra = tree.add(create_test_amp("44100 1024 extra"), voice3);   // beyond the master's children
    module_link_clone(voice, voice2);
    module_link_clone(voice, voice3);
    EXPECT_EQ(amp2->master, amp);
    EXPECT_EQ(amp3->master, amp);
    EXPECT_EQ(extra->master, nullptr);
    ASSERT_NE(amp->clones, nullptr);
    EXPECT_EQ(amp->clones->module, amp3);   // newest first

    t_message m{};
    m.kind = message_int;
    m.index = 1;
    m.module = amp->index;
    m.value.i = 127;
    indirection_tables_send_message(tree.tables, &m);
    EXPECT_LT(as_test(amp3)->last_message_stamp, as_test(amp2)->last_message_stamp);
    EXPECT_LT(as_test(amp2)->last_message_stamp, as_test(amp)->last_message_stamp);
    for (t_module* x : {amp, amp2, amp3})
        EXPECT_FLOAT_EQ(as_test(x)->gain.GetValue(), 1.0f);
    EXPECT_EQ(as_test(extra)->messages, 0);

    module_clear_state_guard(amp);
    EXPECT_EQ(amp->state_guard, 0);
    EXPECT_EQ(amp2->state_guard, 0);
    module_set_state_guard(amp);
    EXPECT_EQ(amp3->state_guard, 1);
}

TEST(ModuleTree, EnumerationHidesWhatAnUncommittedContainerHolds)
{
    Tree tree;
    tree.add(create_test_amp("44100 1024 shown"));
    t_module* hidden = tree.container("0 0 hidden", nullptr, 0);
    t_module* inside = tree.add(create_test_amp("44100 1024 inside"), hidden);
    struct Seen {
        std::vector<std::string> names, parents;
    } seen;
    module_for_each_committed(nullptr, tree.root, [](t_module_info* info, void* user) {
        auto* s = static_cast<Seen*>(user);
        s->names.emplace_back(info->name);
        s->parents.emplace_back(info->parent_name);
    }, &seen);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"", "shown"}));
    EXPECT_EQ(seen.parents, (std::vector<std::string>{"root", "root"}));
    EXPECT_EQ(inside->commit, 0);
}

TEST(ModuleTree, ContainerTickVisitsLeavesDepthFirst)
{
    static std::vector<std::string> ticked;
    ticked.clear();
    Tree tree;
    t_module* a = tree.add(create_test_amp("44100 1024 a"));
    t_module* sub = tree.container("0 0 sub");
    t_module* b = tree.add(create_test_amp("44100 1024 b"), sub);
    tree.container("0 0 empty");
    t_module* c = tree.add(create_test_amp("44100 1024 c"));
    for (t_module* m : {a, b, c})
        m->slots.tick = [](t_module* m) { ticked.emplace_back(m->name); };
    container_tick(tree.root);
    EXPECT_EQ(ticked, (std::vector<std::string>{"a", "b", "c"}));
}

// The walks whose depth follows the tree keep their own stacks: a chain of
// containers far deeper than any build allows (and than the thread's stack
// would take in recursion) is bound, searched, enumerated, cloned and freed.
TEST(ModuleTree, WalksTakeAChainOfAHundredThousandContainers)
{
    constexpr int kDepth = 100000;
    const auto chain = [](int commit_top) {
        t_module* top = container_create("1 1 c");
        top->commit = commit_top;
        t_module* last = top;
        for (int k = 1; k < kDepth; ++k) {
            t_module* next = container_create("1 1 c");
            next->commit = 1;
            next->index = k + 1;
            module_add_child(last, next);
            last = next;
        }
        return std::make_pair(top, last);
    };
    auto [master, deepest] = chain(1);
    auto [copy, copy_deepest] = chain(0);
    t_wires* wires = wires_new(64);
    module_build_slot_tables(wires, master);
    EXPECT_NE(deepest->buffers, nullptr);
    EXPECT_EQ(module_find_by_index(kDepth, master), deepest);
    int seen = 0;
    module_for_each_committed(nullptr, copy, [](t_module_info*, void* n) { ++*static_cast<int*>(n); }, &seen);
    EXPECT_EQ(seen, 0);             // the uncommitted top hides the chain below it...
    EXPECT_EQ(copy_deepest->commit, 0);   // ...and uncommits it
    module_link_clone(master, copy);
    EXPECT_EQ(copy_deepest->master, deepest);
    module_free_tree(copy);
    module_free_tree(master);
    wires_free(wires);
}

// A clone link that would close a ring is refused: messages reach every
// clone once and end.
TEST(ModuleTree, CloneLinksThatWouldCloseARingAreRefused)
{
    Tree tree;
    t_module* a = tree.container("0 0 a");
    t_module* b = tree.container("0 0 b");
    module_link_clone(a, a);
    EXPECT_EQ(a->clones, nullptr);
    module_link_clone(a, b);
    module_link_clone(b, a);
    ASSERT_NE(a->clones, nullptr);
    EXPECT_EQ(a->clones->module, b);
    EXPECT_EQ(b->clones, nullptr);
    t_message message{};
    module_send_message(a, &message);
}

// Buffers cut from the pool's chunks: cleared, each its own block-size run
// of floats (a write fills one buffer and no other), across the chunks'
// boundaries, at a small block and at the engine's.
TEST(Wires, BuffersAreClearedAndApartAcrossChunks)
{
    for (int block : {1, 64, 1024}) {
        t_wires* wires = wires_new(block);
        ASSERT_NE(wires, nullptr);
        std::vector<float*> buffers;
        for (int k = 0; k < 2000; ++k) {
            t_wire_buffer* b = wires_add_buffer(wires);
            ASSERT_NE(b, nullptr);
            for (int i = 0; i < block; ++i)
                ASSERT_EQ(b->samples[i], 0.0f) << "block " << block << " buffer " << k;
            buffers.push_back(b->samples);
        }
        for (size_t k = 0; k < buffers.size(); ++k)
            std::fill(buffers[k], buffers[k] + block, static_cast<float>(k + 1));
        for (size_t k = 0; k < buffers.size(); ++k) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffers[k]) % 64, 0u);
            for (int i = 0; i < block; ++i)
                ASSERT_EQ(buffers[k][i], static_cast<float>(k + 1)) << "block " << block << " buffer " << k;
        }
        wires_free(wires);
    }
}

// A pool built after another was freed hands out the same cleared memory
// a fresh one does, whatever the freed pool left in its buffers, its bin
// and the bin's events (grown past their first array): at a small block and
// at the engine's, with buffers enough to reach a 2 MiB chunk.
TEST(Wires, APoolAfterAFreedOneIsClearedAsAFreshOne)
{
    struct Case {
        int block;
        int buffers;
    };
    for (const Case c : {Case{64, 300}, Case{1024, 600}}) {
        for (int round = 0; round < 2; ++round) {
            t_wires* wires = wires_new(c.block);
            ASSERT_NE(wires, nullptr);
            for (t_wire_buffer* pair : {&wires->zero, &wires->bin})
                for (int i = 0; i < c.block; ++i)
                    ASSERT_EQ(pair->samples[i], 0.0f) << "block " << c.block << " round " << round;
            EXPECT_EQ(wires->bin.events->count, 0u);
            EXPECT_EQ(wires->bin.events->capacity, kEventListInline);  // the inline room: no array of its own
            EXPECT_EQ(wires->event_count, 1);
            EXPECT_EQ(wires->x_count, 0);
            for (int k = 0; k < c.buffers; ++k) {
                t_wire_buffer* b = wires_add_buffer(wires);
                ASSERT_NE(b, nullptr);
                for (int i = 0; i < c.block; ++i)
                    ASSERT_EQ(b->samples[i], 0.0f) << "block " << c.block << " round " << round << " buffer " << k;
                std::fill(b->samples, b->samples + c.block, -1.0f);
            }
            std::fill(wires->bin.samples, wires->bin.samples + c.block, -1.0f);
            for (int e = 0; e < 3000; ++e)
                ASSERT_TRUE(event_list_push(wires->bin.events, 0, 0x90, 60, 100, 0, 0));
            wires_free(wires);
        }
    }
}

// A pool's buffers read zero whatever the pools before it wrote into the
// memory it takes over, though a kept chunk is cleared only as far as its last
// pool may have written: all of it where the pool's owner did not track its
// writers, else up to the highest mark the owner noted (or since its last
// wires_clear). Each case is a run of pools, one after another, each writing
// the first `writes` samples of every buffer; enough buffers to reach the
// 2 MiB chunks, and runs where a pool cuts fewer buffers than the one before
// (the rest of a chunk keeps its marks) or buffers of another stride.
TEST(Wires, APoolReadsZeroWhateverTheFreedPoolsBeforeItWrote)
{
    struct Pool {
        int block;
        int buffers;
        bool tracked;
        int writes;        // samples written into each buffer (and noted, when tracked)
        bool cleared_first = false;   // wires_clear, then 64 samples written and noted
    };
    struct Case {
        const char* name;
        std::vector<Pool> pools;
    };
    const std::vector<Case> cases = {
        {"1024 frames, then reused", {{1024, 600, true, 1024}, {1024, 600, true, 0}}},
        {"64, then 1024", {{1024, 600, true, 64}, {1024, 600, true, 1024}, {1024, 600, true, 0}}},
        {"1024, then 64", {{1024, 600, true, 1024}, {1024, 600, true, 64}, {1024, 600, true, 0}}},
        {"fewer buffers at 64 between", {{1024, 600, true, 1024}, {1024, 100, true, 64}, {1024, 600, true, 0}}},
        {"another stride between", {{1024, 600, true, 1024}, {64, 3000, true, 64}, {1024, 600, true, 0}}},
        {"another stride between, at 64", {{1024, 600, true, 64}, {64, 7000, true, 64}, {1024, 600, true, 0}}},
        {"an untracked writer", {{1024, 600, false, 1024}, {1024, 600, true, 0}}},
        {"a small block untracked", {{64, 300, false, 64}, {64, 300, true, 1}, {64, 300, true, 0}}},
        {"cleared, then 64", {{1024, 600, true, 1024, true}, {1024, 600, true, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const float*> before;   // the previous pool's buffers
        for (size_t p = 0; p < c.pools.size(); ++p) {
            const Pool& pool = c.pools[p];
            SCOPED_TRACE("pool " + std::to_string(p + 1));
            t_wires* wires = wires_new(pool.block);
            ASSERT_NE(wires, nullptr);
            if (pool.tracked)
                wires_track_writes(wires);
            std::vector<float*> buffers;
            for (int k = 0; k < pool.buffers; ++k) {
                t_wire_buffer* b = wires_add_buffer(wires);
                ASSERT_NE(b, nullptr);
                for (int i = 0; i < pool.block; ++i)
                    ASSERT_EQ(b->samples[i], 0.0f) << "buffer " << k << " sample " << i;
                buffers.push_back(b->samples);
            }
            // Beyond the block too: a buffer's padding up to the next one.
            if (pool.tracked) {
                EXPECT_TRUE(wires_zero_past_mark(wires));
            }
            // The memory the pool before left is what this one took over,
            // or the case shows nothing.
            if (!before.empty()) {
                EXPECT_TRUE(std::any_of(buffers.begin(), buffers.end(), [&](const float* b) {
                    return std::find(before.begin(), before.end(), b) != before.end();
                }));
            }
            const auto write = [&](int samples) {
                for (float* b : buffers)
                    std::fill(b, b + samples, -1.0f);
                wires_note_written(wires, samples);
            };
            write(pool.writes);
            if (pool.cleared_first) {
                wires_clear(wires);
                for (float* b : buffers)
                    ASSERT_TRUE(std::all_of(b, b + pool.block, [](float x) { return x == 0.0f; }));
                write(64);
            }
            EXPECT_TRUE(wires_zero_past_mark(wires));
            before.assign(buffers.begin(), buffers.end());
            wires_free(wires);
        }
    }
}

// A small instrument's buffers take one small chunk; chunks double up to
// 2 MiB as buffers are added (at 1024 floats a buffer takes 4,160 bytes).
TEST(Wires, ChunksGrowFromSixtyFourKibibytes)
{
    t_wires* wires = wires_new(1024);
    ASSERT_NE(wires, nullptr);
    std::vector<size_t> sizes;
    for (int k = 0; k < 1999; ++k) {
        ASSERT_NE(wires_add_buffer(wires), nullptr);
        if (sizes.empty() || wires->chunks->size != sizes.back() || wires->chunks->used == 4160)
            sizes.push_back(wires->chunks->size);
    }
    // 1,999 buffers of 4,160 bytes: 15 + 31 + 63 + 126 + 252 + 504 in the
    // chunks of 64 KiB to 2 MiB, the other 1,008 in two more of 2 MiB.
    const size_t kib = 1024;
    EXPECT_EQ(sizes, (std::vector<size_t>{64 * kib, 128 * kib, 256 * kib, 512 * kib, 1024 * kib, 2048 * kib,
                                          2048 * kib, 2048 * kib}));
    wires_free(wires);
}

// The check a tracked pool's free asserts: one stray byte anywhere from the
// written mark to the next buffer's start (its padding included) fails it,
// and one before the mark does not, at marks that leave the check's first
// byte off an eight-byte step, in the first and the last buffer.
TEST(Wires, TheZeroCheckFindsOneStrayBytePastTheMark)
{
    for (const int block : {7, 1024}) {
        for (const int mark : {0, 1, 3, 7, 64}) {
            if (mark > block)
                continue;
            t_wires* wires = wires_new(block);
            ASSERT_NE(wires, nullptr);
            wires_track_writes(wires);
            std::vector<unsigned char*> buffers;
            for (int k = 0; k < 3; ++k)
                buffers.push_back(reinterpret_cast<unsigned char*>(wires_add_buffer(wires)->samples));
            // The buffers are cut one after another: the distance between two
            // is a buffer with its padding.
            const ptrdiff_t stride = buffers[1] - buffers[0];
            ASSERT_EQ(buffers[2] - buffers[1], stride);
            ASSERT_GE(stride, block * 4);
            wires_note_written(wires, mark);
            const ptrdiff_t from = mark * 4;
            for (const ptrdiff_t at : {from - 1, from, from + 1, from + 7, from + 8, stride - 1}) {
                if (at < 0 || at >= stride)
                    continue;
                for (const size_t b : {size_t{0}, size_t{2}}) {
                    SCOPED_TRACE("block " + std::to_string(block) + ", mark " + std::to_string(mark) +
                                 ", byte " + std::to_string(at) + " of buffer " + std::to_string(b));
                    buffers[b][at] = 0x01;
                    EXPECT_EQ(wires_zero_past_mark(wires), at < from);
                    buffers[b][at] = 0x80;
                    EXPECT_EQ(wires_zero_past_mark(wires), at < from);
                    buffers[b][at] = 0;
                }
            }
            EXPECT_TRUE(wires_zero_past_mark(wires));
            wires_free(wires);
        }
    }
}
