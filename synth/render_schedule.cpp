// Building the render order: which voice clones may run stage by stage, and
// which stages a group pass takes.
#include "synth/render_schedule.h"

#include "modular/module.h"
#include "modular/module_tree.h"
#include "modular/type_record.h"
#include "modular/wires.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace {

// The shared sequences a leaf's processing uses, from its type record; false
// for a module without a record or a record that does not declare them.
bool known_type(const t_module* m, unsigned* uses)
{
    if (!m->type || m->type->shared == shared_undeclared)
        return false;
    *uses = m->type->shared & ~static_cast<unsigned>(shared_none);
    return true;
}

// The group pass of a stage, when its modules still run their record's
// process slot.
t_group_process group_pass(const t_module* m)
{
    const t_type_record* r = m->type;
    if (!r || !r->group || !m->slots.process)
        return nullptr;
    if (!r->group_any_process && m->slots.process != r->slots.process)
        return nullptr;
    return r->group;
}

void collect_leaves(const t_module* m, std::vector<t_module*>& out)
{
    for (t_module* c = m->first_child; c; c = c->next_sibling) {
        if (c->first_child)
            collect_leaves(c, out);
        else
            out.push_back(c);
    }
}

struct t_voice {
    int first;   // position of its first leaf in the list's leaf order
    std::vector<t_module*> leaves;
};

// The buffers a leaf writes, less the bin that absorbs free outputs (never read).
void add_outputs(const t_module* m, const t_wires* wires, std::unordered_set<const float*>& out)
{
    if (!m->buffers)
        return;
    for (int k = 0; k < m->n_outputs; ++k) {
        const float* b = m->buffers[m->n_inputs + k].samples;
        if (b && b != wires->bin.samples)
            out.insert(b);
    }
}

// True when the voices can run stage by stage without changing any sample.
bool voices_independent(const std::vector<t_voice>& voices, const t_wires* wires)
{
    const size_t stages = voices.front().leaves.size();
    unsigned seen = 0;
    for (size_t j = 0; j < stages; ++j) {
        const t_module* model = voices.front().leaves[j];
        unsigned uses = 0;
        if (!known_type(model, &uses) || (uses & seen))
            return false;
        seen |= uses;
        for (const t_voice& v : voices)
            if (!v.leaves[j]->type_name || strcmp(v.leaves[j]->type_name, model->type_name) != 0 ||
                !v.leaves[j]->buffers)
                return false;
    }
    std::vector<std::unordered_set<const float*>> writes(voices.size());
    std::unordered_map<const float*, size_t> writer;
    for (size_t k = 0; k < voices.size(); ++k) {
        for (const t_module* m : voices[k].leaves)
            add_outputs(m, wires, writes[k]);
        for (const float* b : writes[k])
            if (!writer.emplace(b, k).second)
                return false;   // two voices write one buffer
    }
    for (size_t k = 0; k < voices.size(); ++k)
        for (const t_module* m : voices[k].leaves)
            for (int i = 0; i < m->n_inputs; ++i) {
                const auto w = writer.find(m->buffers[i].samples);
                if (w != writer.end() && w->second != k)
                    return false;   // a voice reads another's buffer
            }
    return true;
}

// Modules run one at a time from `first`: joined to the run before when
// that one also has no group pass, so the render loop walks them in one go.
void add_single_run(t_render_schedule& s, int first, int count)
{
    if (!s.runs.empty() && !s.runs.back().group && s.runs.back().first + s.runs.back().count == first)
        s.runs.back().count += count;
    else
        s.runs.push_back({first, count, nullptr, nullptr});
}

// A module's table entry: m->buffers[entry].
struct t_entry {
    t_module* m;
    int entry;
};

int inputs_of(const t_module* m) { return m->inputs ? m->n_inputs : 0; }
int outputs_of(const t_module* m) { return m->outputs ? m->n_outputs : 0; }

// The table entries that read and that write each buffer, over every module
// of the list (a container's own table counts as a use like any other).
struct t_buffer_uses {
    std::unordered_map<const float*, std::vector<t_entry>> readers, writers;
};

t_buffer_uses buffer_uses(const std::vector<t_module*>& list)
{
    t_buffer_uses uses;
    for (t_module* m : list) {
        if (!m->buffers)
            continue;
        const int in = inputs_of(m);
        for (int k = 0; k < in; ++k)
            uses.readers[m->buffers[k].samples].push_back({m, k});
        for (int k = 0; k < outputs_of(m); ++k)
            uses.writers[m->buffers[in + k].samples].push_back({m, in + k});
    }
    return uses;
}

// The run-or-skip unit of the render loop's idle skipping is the voice: all
// of a voice's leaves must share one (its leaves run or rest together).
bool one_voice(const t_voice& v)
{
    for (const t_module* m : v.leaves)
        if (m->voice != v.leaves.front()->voice)
            return false;
    return true;
}

// Buffer sharing in an accepted clone set of more than one chunk: an output
// of a voice past the first chunk whose type fills it every block, written
// by that output alone and read only by later stages of its own voice, is
// only alive between its stage and the last of those within one chunk's
// pass. It can take the buffer of the same output of its twin in the first
// chunk (the voice at the same place in its chunk), whose uses are the same,
// as the twin's chunk has finished with it when the voice's chunk starts. So
// the chunks' passes reuse the first chunk's buffers (which stay in the
// cache) instead of each bringing its own. Adds the table entries to
// re-point and their buffer to `plan`; returns the outputs shared.
int plan_sharing(const std::vector<t_voice>& voices, const t_wires* wires, const t_buffer_uses& uses,
                 std::vector<std::pair<float**, float*>>& plan)
{
    if (voices.size() <= kLockstepChunk)
        return 0;
    int shared_outputs = 0;
    std::unordered_map<const t_module*, std::pair<size_t, size_t>> where;   // voice, stage
    for (size_t v = 0; v < voices.size(); ++v)
        for (size_t j = 0; j < voices[v].leaves.size(); ++j)
            where[voices[v].leaves[j]] = {v, j};
    // The uses of b as (stage, entry) when it is written by `writer` alone
    // and read, at least once, only by stages of voice v after `stage`.
    const auto uses_within = [&](const float* b, const t_entry& writer, size_t v, size_t stage,
                                 std::vector<std::pair<size_t, int>>& out) {
        out.clear();
        const auto w = uses.writers.find(b);
        if (w == uses.writers.end() || w->second.size() != 1 || w->second[0].m != writer.m ||
            w->second[0].entry != writer.entry)
            return false;
        const auto r = uses.readers.find(b);
        if (r == uses.readers.end())
            return false;
        for (const t_entry& e : r->second) {
            const auto at = where.find(e.m);
            if (at == where.end() || at->second.first != v || at->second.second <= stage)
                return false;
            out.emplace_back(at->second.second, e.entry);
        }
        std::sort(out.begin(), out.end());
        return true;
    };
    std::vector<std::pair<size_t, int>> mine, theirs;
    for (size_t v = kLockstepChunk; v < voices.size(); ++v) {
        const size_t t = v % kLockstepChunk;
        if (!one_voice(voices[v]) || !one_voice(voices[t]))
            continue;
        for (size_t j = 0; j < voices[v].leaves.size(); ++j) {
            t_module* m = voices[v].leaves[j];
            t_module* twin = voices[t].leaves[j];
            if (!m->type || !m->type->fills_outputs || twin->type != m->type || !m->buffers || !twin->buffers ||
                inputs_of(m) != inputs_of(twin) || outputs_of(m) != outputs_of(twin))
                continue;
            const int in = inputs_of(m);
            for (int k = in; k < in + outputs_of(m); ++k) {
                const float* b = m->buffers[k].samples;
                float* shared = twin->buffers[k].samples;
                if (!b || !shared || b == shared || b == wires->bin.samples || shared == wires->bin.samples)
                    continue;
                if (!uses_within(b, {m, k}, v, j, mine) || !uses_within(shared, {twin, k}, t, j, theirs) ||
                    mine != theirs)
                    continue;
                plan.emplace_back(&m->buffers[k].samples, shared);
                for (const t_entry& e : uses.readers.find(b)->second)
                    plan.emplace_back(&e.m->buffers[e.entry].samples, shared);
                ++shared_outputs;
            }
        }
    }
    return shared_outputs;
}

}  // namespace

void t_render_state_free::operator()(void* p) const { std::free(p); }

void render_schedule_release(t_render_schedule& s)
{
    for (const t_render_run& run : s.runs)
        if (run.state && run.release)
            run.release(s.order.data() + run.first, run.count, run.state);
}

t_render_schedule render_schedule_build(const std::vector<t_module*>& list, const t_wires* wires, bool lockstep)
{
    t_render_schedule s;
    // Every table as its wires bound it: what an earlier schedule shared is
    // undone before anything looks at the buffers.
    if (wires)
        for (t_module* m : list)
            module_reset_slot_buffers(wires, m);
    std::vector<t_module*> leaves;
    leaves.reserve(list.size());
    for (t_module* m : list)
        if (!m->first_child)
            leaves.push_back(m);

    // Accepted clone sets: leaf range [first, end) and the voices in it.
    struct t_group {
        int first, end;
        std::vector<t_voice> voices;
    };
    std::vector<t_group> groups;
    // The leaves' positions are looked up only for a container with clones:
    // a wide instrument without any makes no table of its thousands of leaves.
    const auto clone_set = [](const t_module* m) { return m->first_child && m->clones && !m->master; };
    if (lockstep && wires && std::any_of(list.begin(), list.end(), clone_set)) {
        std::unordered_map<const t_module*, int> position;
        position.reserve(leaves.size());
        for (size_t k = 0; k < leaves.size(); ++k)
            position[leaves[k]] = static_cast<int>(k);
        for (t_module* m : list) {
            if (!clone_set(m))
                continue;
            std::vector<t_voice> voices;
            std::vector<t_module*> members{m};
            for (t_module_clone* c = m->clones; c; c = c->next)
                members.push_back(c->module);
            bool usable = true;
            for (t_module* member : members) {
                t_voice v;
                if (!member || !member->first_child) {
                    usable = false;
                    break;
                }
                collect_leaves(member, v.leaves);
                if (v.leaves.empty()) {
                    usable = false;
                    break;
                }
                const auto at = position.find(v.leaves.front());
                if (at == position.end()) {
                    usable = false;   // a clone outside the module list
                    break;
                }
                v.first = at->second;
                voices.push_back(std::move(v));
            }
            if (!usable || voices.size() < 2)
                continue;
            std::sort(voices.begin(), voices.end(), [](const t_voice& a, const t_voice& b) { return a.first < b.first; });
            // The voices must fill one stretch of the leaf order, each its own
            // contiguous part, with the same number of leaves.
            const size_t stages = voices.front().leaves.size();
            int next = voices.front().first;
            for (const t_voice& v : voices) {
                if (v.first != next || v.leaves.size() != stages)
                    usable = false;
                for (size_t j = 0; usable && j < stages; ++j) {
                    const auto at = position.find(v.leaves[j]);
                    usable = at != position.end() && at->second == next + static_cast<int>(j);
                }
                next += static_cast<int>(stages);
            }
            const int first = voices.front().first;
            for (const t_group& g : groups)
                if (first < g.end && next > g.first)
                    usable = false;   // inside a set already taken
            if (usable && voices_independent(voices, wires))
                groups.push_back({first, next, std::move(voices)});
        }
        std::sort(groups.begin(), groups.end(), [](const t_group& a, const t_group& b) { return a.first < b.first; });
    }

    s.order.reserve(leaves.size());
    size_t g = 0;
    for (int k = 0; k < static_cast<int>(leaves.size());) {
        if (g < groups.size() && groups[g].first == k) {
            const t_group& group = groups[g];
            const size_t voices = group.voices.size();
            // Chunks of voices, stage by stage within each, in voice order: a
            // shared sequence is used by one stage only, so its draws keep the
            // voices' order, and a chunk's buffers stay in the first-level cache.
            for (size_t from = 0; from < voices; from += kLockstepChunk) {
                const size_t to = std::min(voices, from + kLockstepChunk);
                const int count = static_cast<int>(to - from);
                for (size_t j = 0; j < group.voices.front().leaves.size(); ++j) {
                    const int run_first = static_cast<int>(s.order.size());
                    for (size_t v = from; v < to; ++v)
                        s.order.push_back(group.voices[v].leaves[j]);
                    const t_module* model = group.voices.front().leaves[j];
                    const t_group_process pass = group_pass(model);
                    // Null: the pass takes whatever slots the modules run,
                    // or the type never changes them.
                    const bool any = model->type && (model->type->group_any_process || model->type->fixed_process);
                    const t_process_slot process = any ? nullptr : model->slots.process;
                    if (pass) {
                        s.runs.push_back({run_first, count, process, pass});
                        const t_type_record* r = model->type;
                        if (r->group_state_bytes > 0) {
                            // Cleared, whole cache lines.
                            const size_t bytes = (r->group_state_bytes + 63) / 64 * 64;
                            s.states.reserve(s.states.size() + 1);
                            void* block = std::aligned_alloc(64, bytes);
                            if (!block)
                                throw std::bad_alloc();
                            std::memset(block, 0, bytes);
                            s.states.emplace_back(block);
                            s.runs.back().state = block;
                            s.runs.back().release = r->group_release;
                        }
                    }
                    else
                        add_single_run(s, run_first, count);
                }
            }
            ++s.lockstep_groups;
            k = group.end;
            ++g;
            continue;
        }
        add_single_run(s, static_cast<int>(s.order.size()), 1);
        s.order.push_back(leaves[static_cast<size_t>(k)]);
        ++k;
    }
    // Planned whole first (it allocates), then applied (it cannot fail).
    std::vector<std::pair<float**, float*>> plan;
    if (std::any_of(groups.begin(), groups.end(), [](const t_group& g) { return g.voices.size() > kLockstepChunk; })) {
        const t_buffer_uses uses = buffer_uses(list);
        for (const t_group& group : groups)
            s.shared_buffers += plan_sharing(group.voices, wires, uses, plan);
    }
    for (const auto& [entry, buffer] : plan)
        *entry = buffer;
    return s;
}
