// A state text read with the list of its headers (as a new instrument's
// start reads its structure text) against the same text read without it:
// the same reports in the same order, the same versions, and the stream
// left at the same place. The text has empty blocks of panel types in a
// row with blanks of varying length between them, headers left out of the
// list, and a voice whose clones read its block again from its start.
#include "framework/kyt_queue.h"
#include "modular/indirection_tables.h"
#include "modular/module_state.h"
#include "modular/module_tree.h"
#include "modules/analog/second_order_filter.h"
#include "modules/analog/vca.h"
#include "modules/analog/vco.h"
#include "tests/modular/engine_test_modules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Tree {
    KytSimpleGuiQueueWriter gui;
    t_indirection_tables* tables = indirection_tables_new();
    t_module* root = nullptr;

    Tree()
    {
        root = container_create_from_spec("48000 64 0 0 patch root");
        test_adopt(tables, root, 1, nullptr, &gui);
        for (int k = 0; k < 9; ++k) {
            const std::string n = std::to_string(k);
            t_module* m = k % 3 == 0   ? create_vco(("48000 64 o" + n).c_str())
                          : k % 3 == 1 ? create_vca(("48000 64 a" + n).c_str())
                                       : create_lowpass2(("48000 64 2000.0 2.0 f" + n).c_str());
            test_adopt(tables, m, 1, root, &gui);
        }
        t_module* voices[3] = {};
        for (int v = 0; v < 3; ++v) {
            voices[v] = container_create_from_spec(("48000 64 0 0 voice v" + std::to_string(v)).c_str());
            test_adopt(tables, voices[v], 1, root, &gui);
            test_adopt(tables, create_vco("48000 64 osc"), 1, voices[v], &gui);
            test_adopt(tables, create_vca("48000 64 amp"), 1, voices[v], &gui);
        }
        module_link_clone(voices[0], voices[1]);
        module_link_clone(voices[0], voices[2]);
        test_adopt(tables, create_vca("48000 64 last"), 1, root, &gui);
    }
    ~Tree()
    {
        module_free_tree(root);
        indirection_tables_free(tables);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    std::vector<std::tuple<int, int, int, int>> Reports()
    {
        std::vector<std::tuple<int, int, int, int>> out;
        t_message m;
        while (gui.Queue().Pop(m)) {
            if (m.kind == message_text_copy)
                free(m.value.text);
            out.emplace_back(m.kind, m.module, m.index, m.kind == message_text_copy ? 0 : m.value.i);
        }
        return out;
    }
};

// The text of empty blocks (a block of children for a container), each
// header listed but every fourth, with k % 3 extra blanks after block k.
void write_blocks(t_module* m, int depth, std::string& text, std::vector<t_state_header>& headers, int& count)
{
    const std::string indent(static_cast<size_t>(2 * depth), ' ');
    text += indent;
    const size_t at = text.size();
    text += std::string(m->type_name) + " " + m->name + " version " + std::to_string(m->version) + " {";
    const size_t listed = ++count % 4 == 0 ? SIZE_MAX : headers.size();
    if (listed != SIZE_MAX)
        headers.push_back({at, text.size(), 0, m->type_name, m->name, m->version});
    text += "\n";
    for (t_module* c = m->first_child; c; c = c->next_sibling)
        write_blocks(c, depth + 1, text, headers, count);
    text += indent + "}";
    if (!m->first_child && listed != SIZE_MAX)
        headers[listed].after_close = text.size();
    text += "\n" + std::string(static_cast<size_t>(count % 3), ' ');
}

}  // namespace

TEST(ListedHeaders, ReadAsTheSameTextWithoutTheList)
{
    Tree listed, parsed;
    std::string text;
    std::vector<t_state_header> headers;
    int count = 0;
    write_blocks(listed.root, 0, text, headers, count);
    text += "}\nafter";   // a brace the top level stops at
    ASSERT_GE(headers.size(), 12u);
    listed.Reports();
    parsed.Reports();
    std::istringstream with(text), without(text);
    EXPECT_EQ(module_read_state_tree_with_headers(listed.root, with, headers), 0);
    EXPECT_EQ(module_read_state_tree(parsed.root, without), 0);
    const auto reports = parsed.Reports();
    EXPECT_GT(reports.size(), 20u);
    EXPECT_EQ(listed.Reports(), reports);
    EXPECT_EQ(with.tellg(), without.tellg());
    std::vector<int> versions[2];
    for (int k = 0; k < 2; ++k)
        module_walk(
            (k ? parsed : listed).root,
            [&](t_module* m, t_module*) {
                versions[k].push_back(m->loaded_version);
                return true;
            },
            [](t_module*) {});
    EXPECT_EQ(versions[0], versions[1]);
}
