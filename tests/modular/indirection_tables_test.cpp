// Module index and MIDI link tables: registration, dispatch over ranges,
// link editing, and the MIDI-link text.
#include "modular/indirection_tables.h"

#include "modular/midi_state.h"
#include "tests/modular/engine_test_modules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Tree : TestTree {
    std::string links()
    {
        std::ostringstream out;
        midi_links_write(tables, out);
        return out.str();
    }
    bool read(const std::string& text, int* mask)
    {
        std::istringstream in(text);
        return midi_links_read(tables, root, nullptr, in, mask);
    }
};

class RecordingWriter : public KytGuiQueueWriter {
public:
    bool Push(const t_message& m) override
    {
        if (m.kind == message_text_copy)
            free(m.value.text);
        messages.push_back(m);
        return true;
    }
    std::vector<t_message> messages;
};

}  // namespace

TEST(IndirectionTables, IndicesAboveTheTableAreNotRegistered)
{
    Tree tree;
    t_module* amp = tree.add(create_test_amp("44100 1024 amp"));
    EXPECT_EQ(indirection_tables_get_module(tree.tables, amp->index), amp);
    indirection_tables_register_module(tree.tables, amp, 4096);   // warns
    EXPECT_EQ(indirection_tables_get_module(tree.tables, 4096), nullptr);
    EXPECT_EQ(indirection_tables_get_module(tree.tables, -1), nullptr);
    t_message m{};
    m.kind = message_int;
    m.index = 1;
    m.module = 4096;
    indirection_tables_send_message(tree.tables, &m);
    EXPECT_EQ(as_test(amp)->messages, 0);
    const int next = indirection_tables_take_index(tree.tables);
    EXPECT_EQ(indirection_tables_take_index(tree.tables), next + 1);
}

// position = v * (max - min) + 127 * min; the controller pass of the synth
// (midi_link_position) takes 0.3 off an inverted range.
TEST(IndirectionTables, DispatchMapsValuesOverTheRange)
{
    struct Case {
        float minimum, maximum;
        int value;
        float position;
    } cases[] = {
        {0, 1, 0, 0},     {0, 1, 127, 127}, {1, 0, 0, 127},
        {1, 0, 127, 0},   {0.25f, 0.75f, 64, 63.75f},   // 64 * 0.5 + 31.75
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << c.value);
        Tree tree;
        RecordingWriter writer;
        t_module* amp = tree.add(create_test_amp("44100 1024 amp"));
        ASSERT_EQ(midi_link_add(tree.tables, amp, 1, 5, 74, c.minimum, c.maximum), 1);
        EXPECT_TRUE(midi_links_dispatch_controller(tree.tables, 5, 74, c.value, &writer));
        EXPECT_FLOAT_EQ(as_test(amp)->gain.GetPositionFloat(), c.position);
        ASSERT_EQ(writer.messages.size(), 1u);
        EXPECT_EQ(writer.messages[0].value.i, static_cast<int>(c.position));
        const float correction = c.minimum > c.maximum ? 0.3f : 0.0f;
        EXPECT_FLOAT_EQ(midi_link_position(midi_link_list_head(tree.tables, 5, 74), c.value),
                        c.position - correction);
    }
    EXPECT_EQ(midi_link_position(nullptr, 64), 0.0f);
}

TEST(IndirectionTables, AddRefusesWhatTheTableCannotHold)
{
    Tree tree;
    t_module* amp = tree.add(create_test_amp("44100 1024 amp"));
    EXPECT_EQ(midi_link_add(tree.tables, nullptr, 1, 1, 1, 0, 1), -1);
    for (int row : {0, 18, -1})
        EXPECT_EQ(midi_link_add(tree.tables, amp, 1, row, 1, 0, 1), -1);
    for (int column : {-1, 130})
        EXPECT_EQ(midi_link_add(tree.tables, amp, 1, 1, column, 0, 1), -1);
    EXPECT_FALSE(midi_link_exists(tree.tables, amp, 1));
    EXPECT_EQ(midi_link_list_head(tree.tables, 18, 0), nullptr);
}

// The line of a module two containers deep, written by hand: "{ " and the
// name for each enclosing container below the top, the link's numbers, the
// range, and "} " per container.
TEST(IndirectionTables, LinkTextOfANestedModuleRoundTrips)
{
    Tree tree;
    t_module* outer = tree.add(container_create("0 0 outer"));
    t_module* inner = tree.add(container_create("0 0 inner"), outer);
    t_module* amp = tree.add(create_test_amp("44100 1024 amp"), inner);
    t_module* top_amp = tree.add(create_test_amp("44100 1024 amp2"));
    ASSERT_EQ(midi_link_add(tree.tables, top_amp, 1, 17, 129, 0.25f, 0.75f), 1);
    ASSERT_EQ(midi_link_add(tree.tables, amp, 1, 2, 7, 0, 1), 1);
    const std::string golden =
        "{ outer { inner amp 1 2 7 0 1 } } \n"
        "amp2 1 17 129 0.25 0.75 \n";
    EXPECT_EQ(tree.links(), golden);

    int mask = -1;
    ASSERT_TRUE(tree.read(golden, &mask));
    EXPECT_EQ(mask, (1 << 1) | (1 << 16));
    EXPECT_EQ(tree.links(), golden);
    EXPECT_EQ(midi_link_module(midi_link_list_head(tree.tables, 2, 7)), amp);

    std::vector<std::string> types;
    std::vector<std::vector<std::string>> paths;
    std::vector<int> parameters, columns, rows;
    std::vector<float> minima, maxima;
    midi_links_list(tree.tables, types, paths, parameters, columns, rows, minima, maxima);
    EXPECT_EQ(types, (std::vector<std::string>{"amp", "amp"}));
    EXPECT_EQ(paths[0], (std::vector<std::string>{"root", "outer", "inner", "amp"}));
    EXPECT_EQ(rows, (std::vector<int>{2, 17}));
    EXPECT_EQ(columns, (std::vector<int>{7, 129}));
    EXPECT_EQ(minima, (std::vector<float>{0, 0.25f}));
    EXPECT_EQ(maxima, (std::vector<float>{1, 0.75f}));
}

// Whatever range a text gives, what is read writes back as a text that reads
// and writes the same again; a range outside 0..1 is bounded to it as the
// range edits bound it (the first case once wrote 250191 0.078125, which
// read back as 0.0625).
TEST(IndirectionTables, LinkTextReadWritesBackWhatReadsTheSame)
{
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"amp 6 1 2 250191..1", "amp 6 1 2 1 0.1 \n"},
        {"amp 6 1 2 -3 7", "amp 6 1 2 0 1 \n"},
        {"amp 6 1 2 1e30 -1e30", "amp 6 1 2 1 0 \n"},
        {"amp 6 1 2 0.9 0.25", "amp 6 1 2 0.9 0.25 \n"},
        {"amp 6 1 2 0.333333 0.666667", "amp 6 1 2 0.333333 0.666667 \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Tree tree;
        tree.add(create_test_amp("44100 1024 amp"));
        ASSERT_TRUE(tree.read(c.text, nullptr));
        const std::string first = tree.links();
        EXPECT_EQ(first, c.written);
        ASSERT_TRUE(tree.read(first, nullptr));
        EXPECT_EQ(tree.links(), first);
    }
}

TEST(IndirectionTables, ReaderSkipsLostLinksAndMasksOnlyAddedOnes)
{
    Tree tree;
    t_module* amp = tree.add(create_test_amp("44100 1024 amp"));
    int mask = -1;
    // Free-form white space; a path that no longer resolves; rows the table
    // does not have (refused, so no mask bit and no shift by them).
    EXPECT_TRUE(tree.read("gone 1 4 7 0 1\n{ nowhere amp 1 5 7 0 1 }\n"
                          "amp 1 40 7 0 1 amp 1 -3 7 0 1 amp 1 0 7 0 1\n"
                          "amp\t1\n3 9 0 1",
                          &mask));
    EXPECT_EQ(mask, 1 << 2);
    EXPECT_EQ(midi_link_module(midi_link_list_head(tree.tables, 3, 9)), amp);
    EXPECT_EQ(midi_link_list_head(tree.tables, 4, 7), nullptr);
}

TEST(IndirectionTables, MalformedLinkTextFails)
{
    const std::string cases[] = {
        "} amp 1 2 7 0 1",
        "{",
        "amp 1 2",
        "amp x 2 7 0 1",
        "amp 1 2 7 0 nan",
        "amp 1 2 7 0 1e99",
        "amp 99999999999 2 7 0 1",
        [] {
            std::string deep;   // more enclosing containers than a link may have
            for (int k = 0; k < 100; ++k)
                deep += "{ a ";
            return deep + "amp 1 2 7 0 1 " + std::string(200, '}');
        }(),
        "{ " + std::string(20000, 'x') + " amp 1 2 7 0 1 }",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        Tree tree;
        tree.add(create_test_amp("44100 1024 amp"));
        int mask = -1;
        EXPECT_FALSE(tree.read(text, &mask));
        EXPECT_EQ(mask, 0);
    }
}

// Links before the malformed token stay.
TEST(IndirectionTables, LinksReadBeforeAnErrorStay)
{
    Tree tree;
    t_module* amp = tree.add(create_test_amp("44100 1024 amp"));
    int mask = 0;
    EXPECT_FALSE(tree.read("amp 1 2 7 0 1 amp 1 3", &mask));
    EXPECT_EQ(midi_link_module(midi_link_list_head(tree.tables, 2, 7)), amp);
    EXPECT_EQ(mask, 1 << 1);
}

// set_minimum biases both ends by 0.4 position: the minimum becomes
// x + 0.4 / 127 and the position at 127 stays 127 * maximum + 0.4.
TEST(IndirectionTables, RangeEditsKeepTheOtherEnd)
{
    Tree tree;
    t_module* amp = tree.add(create_test_amp("44100 1024 amp"));
    ASSERT_EQ(midi_link_add(tree.tables, amp, 1, 1, 7, 0, 1), 1);
    midi_link_set_minimum(tree.tables, amp, 1, 0.25f);
    const t_midi_link* link = midi_link_list_head(tree.tables, 1, 7);
    EXPECT_FLOAT_EQ(link->offset / 127.0f, 0.25f + 0.4f / 127.0f);
    EXPECT_FLOAT_EQ(midi_link_position(link, 127), 127.0f + 0.4f);
    EXPECT_EQ(tree.links(), "amp 1 1 7 0.25315 1.00315 \n");   // 0.25 + 0.4/127 = 0.2531496...
    midi_link_set_maximum(tree.tables, amp, 1, 0.5f);
    EXPECT_FLOAT_EQ(midi_link_position(link, 127), 127.0f * 0.505f + 0.4f);
    EXPECT_FLOAT_EQ(midi_link_position(link, 0), 0.25f * 127.0f + 0.4f);
    midi_link_set_minimum(tree.tables, amp, 1, 7.0f);   // clamped to 1
    EXPECT_FLOAT_EQ(link->offset, 127.4f);
}

TEST(IndirectionTables, RemovingAParametersLinksGivesBackChannelReferences)
{
    Tree tree;
    t_midi_state* state = midi_state_new();
    t_module* amp = tree.add(create_test_amp("44100 1024 amp"));
    t_module* other = tree.add(create_test_amp("44100 1024 other"));
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(midi_link_add(tree.tables, amp, 1, 4, 10 + k, 0, 1), 1);
        midi_state_acquire_channel(state, 3);
    }
    ASSERT_EQ(midi_link_add(tree.tables, other, 1, 4, 10, 0, 1), 1);
    EXPECT_EQ(midi_links_remove_parameter(state, tree.tables, amp, 1), 2);
    EXPECT_EQ(state->refs[3], 0);
    EXPECT_EQ(state->slots[3], nullptr);
    EXPECT_FALSE(midi_link_exists(tree.tables, amp, 1));
    EXPECT_TRUE(midi_link_exists(tree.tables, other, 1));
    EXPECT_EQ(midi_link_remove(tree.tables, other, 1, 4, 10), 1);
    EXPECT_EQ(midi_link_remove(tree.tables, other, 1, 4, 10), 0);

    midi_link_add(tree.tables, amp, 1, 1, 1, 0, 1);
    midi_link_replace(tree.tables, amp, 1, 1, 1, 1, 20, 9, 0, 1);
    EXPECT_EQ(midi_link_list_head(tree.tables, 1, 1), nullptr);
    EXPECT_EQ(midi_link_module(midi_link_list_head(tree.tables, 9, 20)), amp);
    // Clearing frees the records it drops (the leak checker of the sanitizer
    // build sees any that stay).
    midi_links_clear(tree.tables);
    EXPECT_FALSE(midi_link_exists(tree.tables, amp, 1));
    midi_state_free(state);
}

// Links at the table's ends and on both sides of each 64-list boundary the
// walks step over, added out of order: every walk (the text, the look-up,
// the range edits, the removals) finds each of them, the text lists them
// row by row and column by column, and a list emptied and filled again is
// found again while a list that keeps a link after a removal stays found.
TEST(IndirectionTables, WalksFindEveryFilledListInTableOrder)
{
    struct Cell {
        int row;
        int column;
    };
    // Lists (row - 1) * 130 + column: 2209, 0, 64, 63, 128, 127, 130, 1175.
    const Cell cells[] = {{17, 129}, {1, 0}, {1, 64}, {1, 63}, {1, 128}, {1, 127}, {2, 0}, {10, 5}};
    Tree tree;
    t_module* amp = tree.add(create_test_amp("44100 1024 amp"));
    for (int k = 0; k < 8; ++k)
        ASSERT_EQ(midi_link_add(tree.tables, amp, k, cells[k].row, cells[k].column, 0, 1), 1);
    ASSERT_EQ(midi_link_add(tree.tables, amp, 8, 1, 63, 0, 1), 1);   // a second link in list 63
    EXPECT_EQ(tree.links(),
              "amp 1 1 0 0 1 \n"
              "amp 8 1 63 0 1 \n"
              "amp 3 1 63 0 1 \n"
              "amp 2 1 64 0 1 \n"
              "amp 5 1 127 0 1 \n"
              "amp 4 1 128 0 1 \n"
              "amp 6 2 0 0 1 \n"
              "amp 7 10 5 0 1 \n"
              "amp 0 17 129 0 1 \n");
    for (int k = 0; k <= 8; ++k)
        EXPECT_TRUE(midi_link_exists(tree.tables, amp, k)) << k;
    EXPECT_FALSE(midi_link_exists(tree.tables, amp, 9));

    midi_link_set_maximum(tree.tables, amp, 0, 0.5f);   // the last list's link
    EXPECT_FLOAT_EQ(midi_link_list_head(tree.tables, 17, 129)->scale, 0.505f + 0.4f / 127.0f);
    EXPECT_EQ(midi_link_remove(tree.tables, amp, 8, 1, 63), 1);   // list 63 keeps parameter 3
    EXPECT_EQ(midi_link_remove(tree.tables, amp, 2, 1, 64), 1);   // list 64 empties
    t_midi_link* retired = nullptr;
    EXPECT_EQ(midi_links_detach_parameter(nullptr, tree.tables, amp, 1, &retired), 1);   // list 0 empties
    ASSERT_NE(retired, nullptr);
    EXPECT_EQ(retired->next, nullptr);
    midi_links_free_chain(retired);
    EXPECT_EQ(midi_links_remove_parameter(nullptr, tree.tables, amp, 0), 1);   // list 2209 empties
    ASSERT_EQ(midi_link_add(tree.tables, amp, 9, 1, 64, 0, 1), 1);            // and 64 fills again
    EXPECT_EQ(tree.links(),
              "amp 3 1 63 0 1 \n"
              "amp 9 1 64 0 1 \n"
              "amp 5 1 127 0 1 \n"
              "amp 4 1 128 0 1 \n"
              "amp 6 2 0 0 1 \n"
              "amp 7 10 5 0 1 \n");
    EXPECT_TRUE(midi_link_exists(tree.tables, amp, 3));
    EXPECT_FALSE(midi_link_exists(tree.tables, amp, 0));
    EXPECT_FALSE(midi_link_exists(tree.tables, amp, 2));

    midi_links_clear(tree.tables);
    EXPECT_EQ(tree.links(), "");
    EXPECT_FALSE(midi_link_exists(tree.tables, amp, 9));
    ASSERT_EQ(midi_link_add(tree.tables, amp, 4, 17, 129, 0, 1), 1);
    EXPECT_EQ(tree.links(), "amp 4 17 129 0 1 \n");
}
