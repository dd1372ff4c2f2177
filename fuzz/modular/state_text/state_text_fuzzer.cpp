// Feeds arbitrary text to the module state text reader and the MIDI-link
// text reader over a small tree (containers, an uncommitted container, voice
// clones). Both must end; values stay finite and in range; whatever links
// were read write out as text that reads back to the same links; state text
// written after the read reads back to the same text.
#include "modular/indirection_tables.h"
#include "modular/module_state.h"
#include "modular/module_tree.h"
#include "modular/parameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct t_fuzz_module : t_module {
    LinearFloatParameter gain;   // index 1
    LinearIntParameter mode;     // index 2
};

void check(bool ok)
{
    if (!ok)
        abort();
}

void destroy(t_module* m)
{
    module_destroy_members<t_fuzz_module>(m);
}

t_module* leaf(t_indirection_tables* tables, t_module* parent, const char* type, const char* name, int commit)
{
    auto* m = module_alloc<t_fuzz_module>();
    module_init(m, 1, 1);
    m->slots.destroy = destroy;
    m->type_name = strdup(type);
    m->name = strdup(name);
    m->gain.Init(1, 0, 1, 0.5f, "gain", kDisplayPercent);
    m->mode.Init(2, 0, 3, 1, "mode", kDisplayPosition);
    module_add_parameter(m, &m->gain, 0);
    module_add_parameter(m, &m->mode, 0);
    m->index = indirection_tables_take_index(tables);
    indirection_tables_register_module(tables, m, m->index);
    module_set_commit(m, commit);
    module_add_child(parent, m);
    return m;
}

t_module* container(t_indirection_tables* tables, t_module* parent, const char* spec, int commit)
{
    t_module* c = container_create_from_spec(spec);
    check(c != nullptr);
    c->index = indirection_tables_take_index(tables);
    indirection_tables_register_module(tables, c, c->index);
    module_set_commit(c, commit);
    module_add_child(parent, c);
    return c;
}

void check_values(t_module* first)
{
    for (t_module* m = first; m; m = m->next_sibling) {
        if (m->first_child) {
            check_values(m->first_child);
            continue;
        }
        auto* f = static_cast<t_fuzz_module*>(m);
        const float g = f->gain.GetValue();
        check(std::isfinite(g) && g >= 0 && g <= 1);
        check(f->mode.GetValue() >= 0 && f->mode.GetValue() <= 3);
    }
}

std::string state_of(t_module* root)
{
    std::ostringstream out;
    module_write_state_tree(root, out);
    return out.str();
}

// The link lines in sorted order: reading puts each link at the head of its
// list, so links sharing a list come back in reverse order.
std::vector<std::string> links_of(t_indirection_tables* tables)
{
    std::ostringstream out;
    midi_links_write(tables, out);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_indirection_tables* tables = indirection_tables_new();
    t_module* root = container(tables, nullptr, "44100 1024 0 0 patch root", 1);
    leaf(tables, root, "mixer", "mix1", 1);
    t_module* outer = container(tables, root, "44100 1024 1 1 group outer", 1);
    t_module* voice = container(tables, outer, "44100 1024 1 1 voice voice", 1);
    leaf(tables, voice, "amp", "amp", 1);
    t_module* voice2 = container(tables, outer, "44100 1024 1 1 voice voice2", 1);
    leaf(tables, voice2, "amp", "amp", 1);
    module_link_clone(voice, voice2);
    t_module* hidden = container(tables, root, "44100 1024 0 0 group hidden", 0);
    leaf(tables, hidden, "amp", "_0123ABCD_4567_89AB_CDEF_0123456789ABsecret", 1);

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream state_in(text);
    module_read_state_tree(root, state_in);
    check_values(root);

    const std::string state = state_of(root);
    std::istringstream state_again(state);
    module_read_state_tree(root, state_again);
    check(state_of(root) == state);

    std::istringstream links_in(text);
    int mask = 0;
    midi_links_read(tables, root, nullptr, links_in, &mask);
    check((mask & ~((1 << 17) - 1)) == 0);
    const std::vector<std::string> links = links_of(tables);
    std::istringstream links_again(joined(links));
    int mask_again = 0;
    check(midi_links_read(tables, root, nullptr, links_again, &mask_again));
    check(mask_again == mask);
    check(links_of(tables) == links);

    module_free_tree(root);
    indirection_tables_free(tables);
    return 0;
}
