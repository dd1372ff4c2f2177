// The logic gates, the toggle and the start/stop sender.
#include "tests/support/module_kit.h"

#include "modules/analog/logic.h"
#include "modules/analog/start_stop_send.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Rows: input 1, columns: input 2, each over {-1, 0, 0.1f, 0.2f, 1};
// '1' where the output is 1.0. Worked out by hand from the gates' rules.
TEST(LogicGates, TruthTables)
{
    // 0.1 and 0.2 lie on either side of the threshold: "and", "or" and "not" take 0.1 as low and
    // 0.2 as high. "less" compares the plain values, and "xor" gives 1 wherever either input is
    // 0.1.
    const float values[] = {-1.0f, 0.0f, 0.1f, 0.2f, 1.0f};
    // The table has five groups, one for each value of input 1; a gate with one input repeats its
    // result across the group.
    struct Case {
        t_module* (*create)(const char*);
        const char* type_name;
        const char* table;
    } cases[] = {
        {create_logical_and, "logical_and", "00000 00000 00000 00011 00011"},
        {create_logical_or, "logical_or", "00011 00011 00011 11111 11111"},
        {create_logical_nand, "logical_nand", "11111 11111 11111 11100 11100"},
        {create_logical_nor, "logical_nor", "11100 11100 11100 00000 00000"},
        {create_logical_xor, "logical_xor", "00111 00111 11111 11100 11100"},
        {create_logical_not, "logical_not", "11111 11111 11111 00000 00000"},
        {create_logical_less, "logical_less", "01111 00111 00011 00001 00000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type_name);
        ModuleKit process(c.create, "44100 1024 g");
        ModuleKit tick(c.create, "44100 1024 g");
        ASSERT_NE(process.m, nullptr);
        EXPECT_STREQ(process.m->type_name, c.type_name);
        const bool two = process.m->n_inputs == 2;
        int i = 0;
        for (float a : values)
            for (float b : values) {
                // The sample number is 5 * row + column, so the inputs 0.2 and 1.0 go to sample
                // 19, the last character of the fourth group.
                process.in(1)[i] = a;
                if (two)
                    process.in(2)[i] = b;
                ++i;
            }
        process.Process(25);
        // An output that is neither 1 nor 0 becomes '?', which no table contains, so it cannot
        // pass as low.
        std::string got;
        for (i = 0; i < 25; ++i) {
            got += process.out(1)[i] == 1.0f ? '1' : process.out(1)[i] == 0.0f ? '0' : '?';
            if (i % 5 == 4 && i < 24)
                got += ' ';
            tick.in(1)[0] = process.in(1)[i];
            if (two)
                tick.in(2)[0] = process.in(2)[i];
            tick.Tick();
            EXPECT_EQ(tick.out(1)[0], process.out(1)[i]) << i;
        }
        EXPECT_EQ(got, c.table);
    }
}

TEST(Toggle, EdgesResetFirstAndMessagesIgnored)
{
    // State carries over from row to row, so an expected output depends on the rows before it; the
    // output starts at 0. At {1, 1, 1} the old output is 0: the reset keeps it at 0 and the toggle
    // flips it to 1, where the opposite order would end at 0.
    struct Step {
        float t, r, out;
    } steps[] = {
        {1, 0, 1},   {1, 0, 1},   {1, 0, 1},     // held high: one flip
        {0.1f, 0, 1}, {1, 0, 1},                 // 0.1 does not re-arm
        {0, 0, 1},   {1, 0, 0},   {0, 0, 0},     // re-armed: flips back
        {1, 1, 1},                               // reset, then toggle, on one sample
        {0, 1, 1},   {1, 1, 0},                  // reset held: toggles still count
        {0, 0.1f, 0}, {1, 1, 1},                 // 0.1 does not re-arm the reset
        {0, 0, 1},   {0, 1, 0},                  // a new reset edge
    };
    ModuleKit process(create_toggle, "44100 1024 t");
    ModuleKit tick(create_toggle, "44100 1024 t");
    ASSERT_NE(process.m, nullptr);
    process.Position(1, 64);
    tick.Position(1, 64);
    const int n = static_cast<int>(std::size(steps));
    for (int i = 0; i < n; ++i) {
        process.in(1)[i] = steps[i].t;
        process.in(2)[i] = steps[i].r;
    }
    process.Process(n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(process.out(1)[i], steps[i].out) << i;
        tick.in(1)[0] = steps[i].t;
        tick.in(2)[0] = steps[i].r;
        tick.Tick();
        EXPECT_EQ(tick.out(1)[0], steps[i].out) << i;
    }
}

// The input rises 16 times in 64 samples. The first toggle flips on each rise and so rises 8 times
// itself; the second flips on those 8 and rises 4 times.
TEST(Toggle, ChainedTogglesHalveTheRate)
{
    ModuleKit a(create_toggle, "44100 1024 a");
    ModuleKit b(create_toggle, "44100 1024 b");
    for (int i = 0; i < 64; ++i)
        a.in(1)[i] = (i / 2) % 2 ? 1.0f : 0.0f;   // a rising edge every 4 samples
    a.Process(64);
    // Has to come between the two Process calls: b reads its own input buffer, not the output of
    // a.
    std::copy(a.out(1), a.out(1) + 64, b.in(1));
    b.Process(64);
    int edges_a = 0, edges_b = 0;
    for (int i = 1; i < 64; ++i) {
        edges_a += a.out(1)[i] > a.out(1)[i - 1];
        edges_b += b.out(1)[i] > b.out(1)[i - 1];
    }
    EXPECT_EQ(edges_a, 8);
    EXPECT_EQ(edges_b, 4);
}

TEST(StartStopSend, CopiesItsInputIntoTheAttachedBufferOnly)
{
    ModuleKit s(create_start_stop_send, "44100 1024 trig");
    ASSERT_NE(s.m, nullptr);
    EXPECT_STREQ(s.m->type_name, "start_stop_send");
    EXPECT_EQ(s.m->n_outputs, 0);
    EXPECT_EQ(s.m->slots.wants(s.m, attach_send_third), 1);
    EXPECT_EQ(s.m->slots.wants(s.m, attach_send_pair), 0);
    for (int i = 0; i < 100; ++i)
        s.in(1)[i] = i >= 10 && i < 40 ? 1.0f : 0.0f;

    std::vector<float> canary(1024, 7.0f);
    s.Process(100);   // nothing attached
    s.Tick();
    EXPECT_EQ(canary, std::vector<float>(1024, 7.0f));

    // The pulse holds only 0 and 1, so a sample still at 7.0 is one the module did not write.
    std::vector<float> buffer(1024, 7.0f);
    // The kind decides, not the pointer: the same buffer offered under a kind the module does not
    // want is refused with 0.
    EXPECT_EQ(s.m->slots.attach(s.m, attach_send_pair, buffer.data(), 0, 0), 0);
    EXPECT_EQ(s.m->slots.attach(s.m, attach_send_third, buffer.data(), 0, 0), 1);
    s.Process(100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(buffer[static_cast<size_t>(i)], s.in(1)[i]) << i;
    EXPECT_EQ(buffer[100], 7.0f);

    // A second sender processed later in the block decides.
    ModuleKit t(create_start_stop_send, "44100 1024 trig2");
    // A sender overwrites the buffer and does not add to it: sample 20 held 1.0 from the first
    // sender, and the second one's silent input turns it into 0.
    t.m->slots.attach(t.m, attach_send_third, buffer.data(), 0, 0);
    t.Process(100);
    EXPECT_EQ(buffer[20], 0.0f);
    EXPECT_EQ(s.Report(1), -1);
}

}  // namespace
