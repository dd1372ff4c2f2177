// Audio input and send modules over a hand-made input source and bus buffers.
#include "tests/support/module_kit.h"
#include "tests/modules/fake_audio_input.h"

#include "modules/analog/audio_in.h"
#include "modules/analog/audio_send.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(AudioIn, WithoutASourceOutputsExactZerosOfTheFullBlock)
{
    ModuleKit a(create_audio_in, "44100 1024 in");
    // A nonzero fill, so that a sample the module leaves alone cannot pass for silence.
    std::fill_n(a.out(1), 1024, 7.0f);
    a.Process(1024);
    // The bits are compared because -0.0f == 0.0f is true: a negative zero has its sign bit set
    // and would fail here, though a float comparison would accept it.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(a.out(1)[i]), 0u) << i;
    a.out(1)[0] = 7.0f;
    a.Tick();
    EXPECT_EQ(a.out(1)[0], 0.0f);
}

TEST(AudioIn, ReadsTheSourceFromTheStartOfEachAttachedBlock)
{
    // 64 samples are exactly what the two sub-blocks of 32 below use up.
    FakeInputSource source(64);
    ModuleKit a(create_audio_in, "44100 1024 in");
    ModuleKit s(create_stereo_audio_in, "44100 1024 in2");
    for (ModuleKit* h : {&a, &s}) {
        EXPECT_TRUE(h->m->slots.wants(h->m, attach_audio_input));
        EXPECT_FALSE(h->m->slots.wants(h->m, attach_send_pair));
        // Host data goes first and the source second. The other way round the source would be
        // dropped, as the next test expects of host data with no source after it.
        h->m->slots.attach(h->m, attach_host_data, nullptr, 0, 0);
        EXPECT_EQ(h->m->slots.attach(h->m, attach_audio_input, &source, 0, 0), 1);
        h->Process(32);
        h->Process(32);   // a second sub-block goes on where the first stopped
    }
    // Each sub-block is written from the start of the output buffer, so only the second remains:
    // output 0 is source sample 32 and output 31 is source sample 63.
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(a.out(1)[i], source.left[32 + i]);
        EXPECT_EQ(s.out(1)[i], source.left[32 + i]);
        EXPECT_EQ(s.out(2)[i], source.right[32 + i]);
    }
    // The cursor stands at 64, the end of the data. Attaching the same source again must take it
    // back to 0, so the single tick reads sample 0.
    a.m->slots.attach(a.m, attach_audio_input, &source, 0, 0);
    a.Tick();
    EXPECT_EQ(a.out(1)[0], source.left[0]);
}

// After a block without a source the module still held the previous block's
// source and a cursor at the end of its data.
TEST(AudioIn, BlockWithoutASourceGivesZerosNotTheStaleSource)
{
    FakeInputSource source(64);
    ModuleKit a(create_audio_in, "44100 1024 in");
    ModuleKit s(create_stereo_audio_in, "44100 1024 in2");
    for (ModuleKit* h : {&a, &s}) {
        h->m->slots.attach(h->m, attach_host_data, nullptr, 0, 0);
        h->m->slots.attach(h->m, attach_audio_input, &source, 0, 0);
        h->Process(64);
        h->m->slots.attach(h->m, attach_host_data, nullptr, 0, 0);   // the next block: no source
        // The outputs are overwritten with 5.0 after the first block, so the zeros checked below
        // must have been written by the second one.
        for (int k = 1; k <= h->m->n_outputs; ++k)
            std::fill_n(h->out(k), 64, 5.0f);
        h->Process(64);
        for (int k = 1; k <= h->m->n_outputs; ++k)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(h->out(k)[i], 0.0f) << k << " " << i;
    }
}

// Gives each test a fresh stereo bus filled with -9.0, a value no test sends, so a sample still at
// -9.0 was never written. The buffers belong to the fixture and outlive the modules declared in
// the test body.
class AudioSendTest : public testing::Test {
protected:
    AudioSendTest() : left(1024, -9.0f), right(1024, -9.0f) {}
    void attach(ModuleKit& h)
    {
        // The array of pointers lives only until this function returns, so the module has to take
        // both pointers out during the attach call; the buffers behind them stay valid.
        float* pair[2] = {left.data(), right.data()};
        EXPECT_TRUE(h.m->slots.wants(h.m, attach_send_pair));
        EXPECT_FALSE(h.m->slots.wants(h.m, attach_audio_input));
        EXPECT_EQ(h.m->slots.attach(h.m, attach_send_pair, pair, 0, 0), 1);
    }
    std::vector<float> left, right;
};

TEST_F(AudioSendTest, AudioOutCopiesItsInputToBothBusChannels)
{
    ModuleKit s(create_audio_out, "44100 1024 out");
    ASSERT_TRUE(s.m);
    EXPECT_STREQ(s.m->type_name, "audio_send");
    EXPECT_EQ(s.m->n_inputs, 1);
    EXPECT_EQ(s.m->n_outputs, 0);
    attach(s);
    // A ramp makes every sample different, so a copy shifted by even one position fails.
    for (int i = 0; i < 100; ++i)
        s.in(1)[i] = static_cast<float>(i);
    s.Process(100);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(left[i], static_cast<float>(i));
        ASSERT_EQ(right[i], static_cast<float>(i));
    }
    // The first sample past the 100 requested must be left alone.
    EXPECT_EQ(left[100], -9.0f);
}

TEST_F(AudioSendTest, StereoSendsOverwriteAndTheLastProcessedWins)
{
    ModuleKit a(create_stereo_audio_out, "44100 1024 a");
    ModuleKit b(create_stereo_audio_out, "44100 1024 b");
    attach(a);
    attach(b);
    std::fill_n(a.in(1), 16, 1.0f);
    std::fill_n(a.in(2), 16, 2.0f);
    std::fill_n(b.in(1), 16, 3.0f);
    std::fill_n(b.in(2), 16, 4.0f);
    a.Process(16);
    b.Process(16);
    // b ran last, so its 3.0 and 4.0 stand; a bus that summed would hold 4.0 and 6.0.
    EXPECT_EQ(left[15], 3.0f);
    EXPECT_EQ(right[15], 4.0f);
    // The tick writes sample 0 alone, this time from a, which is now the last to run.
    a.Tick();
    EXPECT_EQ(left[0], 1.0f);
    EXPECT_EQ(right[0], 2.0f);
}

TEST_F(AudioSendTest, SwitchedOffLeavesTheBusUntouchedUntilSwitchedOn)
{
    ModuleKit s(create_audio_out, "44100 1024 out");
    // Drops anything posted while the module was set up, so the count below covers the switch
    // alone.
    s.posts.Clear();
    s.m->commit = 1;
    attach(s);
    std::fill_n(s.in(1), 32, 0.5f);
    s.PositionFloat(1, 0.7f);   // truncated to 0: off
    EXPECT_EQ(s.Report(1), 0);
    EXPECT_EQ(s.Report(2), 0);
    // Both indices report the new value, but a change made through index 1 posts index 2 alone.
    ASSERT_EQ(s.posts.posts.size(), 1u);
    EXPECT_EQ(s.posts.posts[0].index, 2);
    EXPECT_EQ(s.posts.posts[0].value.i, 0);
    s.Process(32);
    s.Tick();
    EXPECT_EQ(left[0], -9.0f);
    EXPECT_EQ(right[31], -9.0f);
    s.Position(1, 1);
    s.Process(32);
    EXPECT_EQ(left[31], 0.5f);
    // Index 3 is beyond the two that report the switch, and -1 is the answer for it.
    EXPECT_EQ(s.Report(3), -1);
}

TEST_F(AudioSendTest, StateOnZeroSwitchesOffAndReportsBothIndices)
{
    ModuleKit s(create_audio_out, "44100 1024 out");
    s.posts.Clear();
    s.m->commit = 1;
    std::istringstream in("   on     0\n}\n");
    s.m->slots.read_state(s.m, in);
    EXPECT_EQ(s.Report(1), 0);
    // Reading state posts both indices, unlike the message to index 1 in the test above, which
    // posts only the other one.
    EXPECT_EQ(s.posts.Indices(), (std::vector<int>{1, 2}));
    std::ostringstream out;
    s.m->slots.write_state(s.m, out, "   ");
    // The writer puts one space of its own after the given prefix, so three spaces become four.
    // The text read above had three, so reading does not depend on the exact indentation.
    EXPECT_EQ(out.str(), "    on     0\n");
}

TEST(AudioSend, OnlyOneOrTwoChannels)
{
    // A count just below and just above the allowed range yields null rather than a module with a
    // different number of inputs.
    EXPECT_EQ(create_audio_send("44100 1024 s", 0), nullptr);
    EXPECT_EQ(create_audio_send("44100 1024 s", 3), nullptr);
    ModuleKit s(create_stereo_audio_out, "44100 1024 s");
    EXPECT_EQ(s.m->n_inputs, 2);
    // Nothing attached: writes nothing and does not fail.
    s.Process(16);
    s.Tick();
}

}  // namespace
