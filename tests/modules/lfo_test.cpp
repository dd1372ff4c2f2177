// The "lfo", "noise" and "constant" modules: golden samples and LED reports
// against module_reference.py, tempo sync against a port with a set transport,
// messages, reports, state text, the constant's fill shortcut and an
// allocation-free audio path.
#include "modular/audio_rand.h"
#include "modules/analog/constant.h"
#include "modules/analog/lfo.h"
#include "modules/analog/noise.h"

#include "modular/module_state.h"
#include "modular/module_tree.h"
#include "modules/analog/vco.h"
#include "port_manager/sync_input_port.h"
#include "modules/tempo_sync.h"
#include "tests/support/module_kit.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

#include "tests/modules/module_reference.inc"

t_lfo* lfo(ModuleKit& h)
{
    return static_cast<t_lfo*>(h.m);
}

// A sync port whose transport the test sets; external (can sync) unless told otherwise.
class SetPort : public CSyncInputPort {
public:
    explicit SetPort(bool external = true) : external(external) {}
    bool IsExternal() const override { return external; }
    // Replaces the whole transport block and notifies nobody, so a module sees the new values only
    // when it next processes a block.
    void Set(bool playing, float tempo, double position)
    {
        m_block = t_sync_state{playing, tempo, position};
    }

private:
    bool external;
};

struct LfoCase {
    const char* name;
    std::vector<std::pair<int, int>> messages;
    // 200 values, entry k being sample k * 100 of a run of 20000 samples.
    const float* every100th;
    // Flat triples of sample number, post index and value; ledCount counts the ints, so two
    // reports make 6.
    const int* leds;
    int ledCount;
};

// An array cannot have zero length, so a table without reports holds a leading -1, which no real
// sample number can be.
template <size_t N>
int count_of(const int (&leds)[N])
{
    return leds[0] == -1 ? 0 : int(N);
}

// Index 2 picks the wave and index 1 the frequency. "New" sends nothing, so its table pins down
// the state the creator leaves.
std::vector<LfoCase> lfo_cases()
{
    return {
        {"New", {}, kLfoNew, kLfoNewLeds, count_of(kLfoNewLeds)},
        {"Triangle", {{2, 0}, {1, 90}}, kLfoTriangle, kLfoTriangleLeds, count_of(kLfoTriangleLeds)},
        {"Square", {{2, 1}, {1, 90}}, kLfoSquare, kLfoSquareLeds, count_of(kLfoSquareLeds)},
        {"Sine", {{2, 2}, {1, 90}}, kLfoSine, kLfoSineLeds, count_of(kLfoSineLeds)},
    };
}

// Allows no tolerance: one ULP of difference already fails. The size is asserted first because the
// loop reads up to sample 19900; a failed assert leaves only this helper, and the calling test
// goes on.
void expect_every_100th(const std::vector<float>& got, const float* expected)
{
    ASSERT_EQ(got.size(), 20000u);
    int failures = 0;
    for (int k = 0; k < 200 && failures < 5; ++k)
        if (UlpDistance(got[size_t(k) * 100], expected[k]) > 0) {
            ADD_FAILURE() << "sample " << k * 100 << ": " << got[size_t(k) * 100] << " expected " << expected[k];
            ++failures;
        }
}

}  // namespace

// Renders each case from a fresh module in both forms against the same tables. Only the per-sample
// run can tell at which sample an LED post comes; the block run checks order and values.
TEST(Lfo, GoldenWavesAndLedsInBothForms)
{
    for (const LfoCase& c : lfo_cases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::tuple<int, int, int>> expectedLeds;
        for (int k = 0; k < c.ledCount; k += 3)
            expectedLeds.emplace_back(c.leds[k], c.leds[k + 1], c.leds[k + 2]);

        ModuleKit t(create_lfo("44100 512 wobble"));
        t.posts.Clear();   // LEDs are posted whether or not the module is committed
        for (const auto& [index, position] : c.messages)
            t.Position(index, position);
        std::vector<float> ticks;
        std::vector<std::tuple<int, int, int>> tickLeds;
        for (int i = 0; i < 20000; ++i) {
            const size_t before = t.posts.posts.size();
            ticks.push_back(t.Ticks(1)[0][0]);
            for (size_t k = before; k < t.posts.posts.size(); ++k)
                tickLeds.emplace_back(i, t.posts.posts[k].index, t.posts.posts[k].value.i);
        }
        expect_every_100th(ticks, c.every100th);
        EXPECT_EQ(tickLeds, expectedLeds);

        ModuleKit b(create_lfo("44100 512 wobble"));
        // Cleared before the messages, so the log compared below covers them too: a message that
        // posted anything would add an extra entry at the front.
        b.posts.Clear();
        for (const auto& [index, position] : c.messages)
            b.Position(index, position);
        expect_every_100th(b.Blocks(20000, 512)[0], c.every100th);
        std::vector<std::pair<int, int>> ledValues;
        for (const auto& [i, index, value] : expectedLeds)
            ledValues.emplace_back(index, value);
        EXPECT_EQ(b.posts.Ints(), ledValues);
    }
}

TEST(Lfo, GoldenRandomInBothForms)
{
    ModuleKit h(create_lfo("44100 512 wobble"));
    h.Position(2, 3);
    h.Position(1, 127);
    // The seed belongs to no module, so it is set again right before each render; a draw in
    // between would shift the sequence.
    audio_srand(11);
    expect_every_100th(h.Blocks(20000, 333)[0], kLfoRandom);

    ModuleKit t(create_lfo("44100 512 wobble"));
    t.Position(2, 3);
    t.Position(1, 127);
    audio_srand(11);
    expect_every_100th(t.Ticks(20000)[0], kLfoRandom);
}

TEST(Lfo, NewLfoReportsSineButRunsTheTriangle)
{
    // Reports follow the stored wave type, not the wave that runs. The first sample also fixes the
    // start: phase 0, advanced by 1/44100 before the wave is read.
    ModuleKit h(create_lfo("44100 512 wobble"));
    EXPECT_EQ(h.Report(2), 2);
    EXPECT_EQ(lfo(h)->wave_type, lfo_sine);
    // The triangle falls from 1 by 4/fs per sample: 1 - 4 * 1/44100 after one sample.
    EXPECT_FLOAT_EQ(h.Ticks(1)[0][0], 1.0f - 4.0f / 44100.0f);
    // Selecting the wave already reported still switches the output to it, and the phase runs on:
    // the next sample is about 0.000471, where a restart would give half of that.
    h.Position(2, 2);
    EXPECT_NE(h.m->slots.process, nullptr);
    // The sine cubic of the phase 2/44100: about 10.39 * p.
    EXPECT_NEAR(h.Ticks(1)[0][0], 10.392633 * 2.0 / 44100.0, 1e-6);
}

TEST(Lfo, BlockSizeDoesNotChangeOutput)
{
    for (int wave = 0; wave <= 2; ++wave) {
        SCOPED_TRACE(wave);
        ModuleKit r(create_lfo("44100 512 wobble"));
        r.Position(2, wave);
        r.Position(1, 100);
        // The reference runs in four blocks of 1500. Blocks of 13 leave 7 samples over and blocks
        // of 256 leave 112, so the phase has to carry across uneven block ends exactly.
        const auto reference = r.Blocks(6000, 6000 / 4)[0];
        for (int block : {1, 13, 256}) {
            ModuleKit h(create_lfo("44100 512 wobble"));
            h.Position(2, wave);
            h.Position(1, 100);
            EXPECT_EQ(h.Blocks(6000, block)[0], reference) << block;
        }
    }
}

TEST(Lfo, WaveTypeMessageSelectsOrFallsBackToTriangle)
{
    ModuleKit h(create_lfo("44100 512 wobble"));
    const std::pair<int, int> cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 0}, {4, 0}, {-1, 0}, {127, 0}};
    for (const auto& [position, wave] : cases) {
        h.Position(2, position);
        EXPECT_EQ(h.Report(2), wave) << position;
    }
}

// The frequency is 0.15 e^(0.03819241 * position): 0.15 at position 0 and about 19.17 at 127,
// within the 0.05 allowed around 19.2.
TEST(Lfo, FrequencyLawAndReports)
{
    ModuleKit h(create_lfo("44100 512 wobble"));
    h.Position(1, 0);
    EXPECT_FLOAT_EQ(lfo(h)->frequency, 0.15f);
    EXPECT_FLOAT_EQ(lfo(h)->increment, 0.15f / 44100.0f);
    h.Position(1, 127);
    EXPECT_NEAR(lfo(h)->frequency, 19.2, 0.05);
    for (int position = 0; position <= 127; ++position) {
        h.Position(1, position);
        ASSERT_EQ(h.Report(1), kLfoFrequencyPosition[position]) << position;
        ASSERT_EQ(h.Report(5), kLfoFrequencyDigits[position]) << position;
    }
    EXPECT_EQ(h.Report(3), -1);   // LEDs are not reported on request
}

TEST(Lfo, SyncedLfoRealignsWhenTheTransportStarts)
{
    ModuleKit h(create_lfo("44100 512 wobble"));
    SetPort port;
    EXPECT_EQ(h.m->slots.wants(h.m, attach_sync_input), 1);
    EXPECT_EQ(h.m->slots.wants(h.m, attach_midi_state), 0);
    // The port goes in before the switch, because message 7 is refused without a port that can
    // sync.
    EXPECT_EQ(h.m->slots.attach(h.m, attach_sync_input, &port, 0, 0), 1);
    h.Position(2, 0);
    h.Position(7, 1);
    ASSERT_EQ(lfo(h)->sync_on, 1);
    // With sync on, message 1 picks a note instead of a frequency. The report gives back 40, not
    // the 42 sent: (16 * 127 + 63.5) / 24 is 87.3, cut to 87, and 127 - 87 is 40.
    h.Position(1, 42);   // 127 - 42 = 85: note 16, four beats
    ASSERT_EQ(lfo(h)->sync_value, 4.0f);
    EXPECT_EQ(h.Report(8), 16);
    EXPECT_EQ(h.Report(1), 40);   // 127 - trunc((16 * 127 + 63.5) / 24)

    // The tempo is followed even while the transport is stopped. One beat at 120 BPM is 44100 * 60
    // / 120 = 22050 samples.
    port.Set(false, 120.0f, 0.0);
    h.Blocks(64, 64);
    // One period of four beats at 120 BPM: 4 * 22050 samples.
    EXPECT_FLOAT_EQ(lfo(h)->increment, 1.0f / 88200.0f);

    // Going from stopped to playing sets the phase from the song position: 6 beats over a period
    // of 4 leave 2, which is phase 0.5. The triangle is at its lowest there, and one step raises
    // it by 4/88200.
    port.Set(true, 120.0f, 6.0);   // six beats into the song: half way through the period
    const auto out = h.Blocks(2, 2)[0];
    EXPECT_EQ(lfo(h)->was_playing, 1);
    const float a = 1.0f / 88200.0f;
    EXPECT_FLOAT_EQ(out[0], -1.0f + 4.0f * a);   // the triangle continues upwards from -1

    port.Set(true, 90.0f, 6.1);   // a tempo change re-derives the increment
    h.Blocks(1, 1);
    EXPECT_FLOAT_EQ(lfo(h)->increment, 1.0f / (44100.0f / 90.0f * 60.0f * 4.0f));

    port.Set(false, 90.0f, 6.2);
    h.Blocks(1, 1);
    EXPECT_EQ(lfo(h)->was_playing, 0);
}

// The per-sample form does not act on the port: with sync on and the transport running, it keeps
// the 1 Hz increment of a new lfo.
TEST(Lfo, TickDoesNotFollowTheTransport)
{
    ModuleKit h(create_lfo("44100 512 wobble"));
    SetPort port;
    h.m->slots.attach(h.m, attach_sync_input, &port, 0, 0);
    h.Position(7, 1);
    port.Set(true, 120.0f, 6.0);
    h.Ticks(10);
    EXPECT_FLOAT_EQ(lfo(h)->increment, 1.0f / 44100.0f);
    EXPECT_EQ(lfo(h)->was_playing, 0);
}

TEST(Lfo, SyncNeedsAPortThatCanSync)
{
    // Two ways to have nothing to sync to: no port at all, and an attached port that is not
    // external.
    for (bool attached : {false, true}) {
        SCOPED_TRACE(attached);
        ModuleKit h(create_lfo("44100 512 wobble"));
        SetPort plain(false);
        if (attached)
            h.m->slots.attach(h.m, attach_sync_input, &plain, 0, 0);
        h.posts.Clear();
        h.Position(7, 1);
        EXPECT_EQ(lfo(h)->sync_on, 0);
        // The switch is sent back to off even for a module without a panel.
        EXPECT_EQ(h.posts.Ints(), (std::vector<std::pair<int, int>>{{7, 0}}));
    }
}

TEST(Lfo, SyncOffRestoresTheFreeIncrementAndReports)
{
    ModuleKit h(create_lfo("44100 512 wobble"));
    SetPort port;
    h.m->slots.attach(h.m, attach_sync_input, &port, 0, 0);
    // Sent before sync goes on, because afterwards the same message would choose a note and not a
    // frequency.
    h.Position(1, 64);
    const float free = lfo(h)->increment;
    h.Position(7, 1);
    port.Set(false, 140.0f, 0.0);
    h.Blocks(10, 10);
    EXPECT_NE(lfo(h)->increment, free);
    h.posts.Clear();
    // Set after the log is cleared, so the list holds just what switching sync off sends. Index 7
    // is not echoed, unlike after a refused switch-on.
    h.m->commit = 1;
    h.Position(7, 0);
    EXPECT_EQ(lfo(h)->increment, free);
    std::vector<int> reported;
    for (const PostLog::Post& m : h.posts.posts)
        reported.push_back(m.index);
    EXPECT_EQ(reported, (std::vector<int>{1, 5, 8}));
}

TEST(Lfo, StateTextRoundTrips)
{
    ModuleKit h(create_lfo("44100 512 wobble"));
    SetPort port;
    h.m->slots.attach(h.m, attach_sync_input, &port, 0, 0);
    h.Position(1, 100);
    h.Position(2, 1);
    h.Position(7, 1);
    // Sent after sync goes on, so it sets the note and leaves the free frequency from position 100
    // alone; the text keeps both.
    h.Position(1, 42);
    const std::string text = h.WriteState();
    EXPECT_EQ(text,
              "   frequency   6.83544\n"   // 0.15 e^(100 x 0.03819241)
              "   wave_type   1\n"
              "   sync_on_off 1\n"
              "   sync_value  4\n");

    // Created at 48000 so that the srate line has something to change: 6.83544 / 44100 is
    // 0.000155, while 48000 would give 0.000142, far outside the tolerance.
    ModuleKit copy(create_lfo("48000 512 copy"));
    copy.m->slots.attach(copy.m, attach_sync_input, &port, 0, 0);
    copy.posts.Clear();
    copy.m->commit = 1;
    EXPECT_EQ(copy.ReadState("   srate 44100\n" + text + "  }\nrest"), "\nrest");
    EXPECT_EQ(lfo(copy)->sample_rate, 44100.0f);
    // Sync is on after the read, yet the increment is still the free one; the transport takes
    // effect only once a block is processed.
    EXPECT_NEAR(lfo(copy)->increment, 6.83544f / 44100.0f, 1e-9);
    EXPECT_EQ(lfo(copy)->sync_on, 1);
    EXPECT_EQ(lfo(copy)->sync_value, 4.0f);
    EXPECT_EQ(copy.Report(2), 1);
    std::vector<int> reported;
    for (const PostLog::Post& m : copy.posts.posts)
        reported.push_back(m.index);
    EXPECT_EQ(reported, (std::vector<int>{1, 2, 5, 7, 8}));

    ModuleKit unattached(create_lfo("44100 512 lone"));
    unattached.ReadState(text + "}");
    EXPECT_EQ(lfo(unattached)->sync_on, 0);   // nothing to sync to
}

TEST(Lfo, AudioPathAllocatesNothing)
{
    for (int wave = 0; wave <= 3; ++wave) {
        ModuleKit h(create_lfo("44100 512 wobble"));
        SetPort port;
        h.m->slots.attach(h.m, attach_sync_input, &port, 0, 0);
        KytSimpleGuiQueueWriter gui;
        h.m->gui = &gui;
        h.m->commit = 1;
        // Starts after the set-up, so messages, blocks and ticks are counted but creation is not.
        // The counts are read before the module is destroyed.
        AllocGuard guard;
        h.Position(2, wave);
        h.Position(1, 127);
        h.Position(7, 1);
        port.Set(true, 133.0f, 3.0);
        for (int block = 0; block < 40; ++block)
            h.m->slots.process(h.m, 512);
        for (int i = 0; i < 3000; ++i)
            h.m->slots.tick(h.m);
        EXPECT_EQ(guard.allocations(), 0) << wave;
        EXPECT_EQ(guard.deallocations(), 0) << wave;
    }
}

TEST(Noise, GoldenSamplesInBothForms)
{
    ModuleKit h(create_noise("44100 512 hiss"));
    // Seeded once for both halves: the blocks continue the sequence where the ticks stopped, so
    // both forms must use up the random stream alike.
    audio_srand(7);
    std::vector<float> out = h.Ticks(32)[0];
    const auto rest = h.Blocks(32, 7)[0];
    out.insert(out.end(), rest.begin(), rest.end());
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], kNoise[i]) << i;
    for (float v : out) {
        EXPECT_GE(v, -0.9f);
        EXPECT_LE(v, 0.9f);
    }
}

// Regression: the noise's state reader returned without reading its block's
// closing brace, so the blocks after it were read as the end of the container.
TEST(Noise, StateBlockIsEmptyAndConsumedWhole)
{
    // The reader starts inside the block, drops any words up to the closing brace, takes the brace
    // and leaves the rest in the stream for the next reader.
    ModuleKit h(create_noise("44100 512 hiss"));
    EXPECT_EQ(h.WriteState(), "");
    EXPECT_EQ(h.ReadState("\n  }\n  vco osc version 1"), "\n  vco osc version 1");
    EXPECT_EQ(h.ReadState("stray words }\nnext"), "\nnext");
}

TEST(Noise, ModulesAfterANoiseInAContainerGetTheirState)
{
    // Two trees of the same instrument: a noise, then a vco, in a container.
    auto build = [](int coarse) {
        // The two trees differ only in the coarse message, so a vco that kept its own setting can
        // be told from one that took the saved text.
        t_module* root = container_create("0 0 root");
        t_module* noise = create_noise("44100 512 hiss");
        t_module* osc = create_vco("44100 512 osc");
        for (t_module* m : {root, noise, osc})
            module_set_commit(m, 1);
        module_add_child(root, noise);
        module_add_child(root, osc);
        t_message msg{};
        msg.kind = message_int;
        msg.index = 1;
        msg.value.i = coarse;
        osc->slots.handle_message(osc, &msg);
        return root;
    };
    t_module* saved = build(100);
    std::ostringstream text;
    module_write_state_tree(saved, text);
    t_module* loaded = build(10);
    std::istringstream in(text.str());
    module_read_state_tree(loaded, in);
    // The text keeps 6 significant digits.
    EXPECT_NEAR(static_cast<t_vco*>(module_find_by_name(loaded, "osc"))->coarse,
                static_cast<t_vco*>(module_find_by_name(saved, "osc"))->coarse, 1e-4)
        << text.str();
    module_free_tree(saved);
    module_free_tree(loaded);
}

TEST(Noise, IgnoresMessagesAndReportsNothing)
{
    ModuleKit h(create_noise("44100 512 hiss"));
    EXPECT_EQ(h.Position(1, 64), 0);
    EXPECT_EQ(h.Report(1), -1);
    // Ownership of the string passes with the message, so a module that has no use for the text
    // still has to delete it and clear the pointer.
    t_message text{};
    text.kind = message_text;
    text.value.p = new std::string("owned");
    text.extra.i = 1;
    EXPECT_EQ(h.m->slots.handle_message(h.m, &text), 0);
    EXPECT_EQ(text.value.p, nullptr);   // freed by the receiver
    h.m->slots.set_sample_rate(h.m, 48000);
    EXPECT_EQ(static_cast<t_noise*>(h.m)->sample_rate, 48000.0f);
}

TEST(Constant, FillsOnlyWhatChanged)
{
    ModuleKit h(create_constant("3 512 0.25 level"));
    ASSERT_TRUE(h);
    EXPECT_STREQ(h.m->type_name, "constant");
    EXPECT_EQ(h.m->n_inputs, 0);
    float* out = h.out(1);
    h.m->slots.process(h.m, 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(out[i], 0.25f);

    out[10] = 9.0f;   // the first sample still holds the value: nothing is rewritten
    h.m->slots.process(h.m, 64);
    EXPECT_EQ(out[10], 9.0f);

    // The module remembers how far it has filled: 64 samples are done, so a block of 128 writes 64
    // to 127 and leaves the 7.0 at sample 5.
    out[64] = 9.0f;   // a longer block fills only its new tail
    out[5] = 7.0f;
    h.m->slots.process(h.m, 128);
    EXPECT_EQ(out[5], 7.0f);
    for (int i = 64; i < 128; ++i)
        ASSERT_EQ(out[i], 0.25f);

    // Sample 0 is the one that gets compared, so this change also brings the 7.0 at sample 5 back
    // to 0.25.
    out[0] = -1.0f;   // someone else wrote the buffer: the whole block is refilled
    h.m->slots.process(h.m, 128);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(out[i], 0.25f);

    out[0] = 0.0f;
    h.m->slots.tick(h.m);
    EXPECT_EQ(out[0], 0.25f);
}

TEST(Constant, CreatorNeedsTheValue)
{
    // The field after 512 has to be a number; a name there gives no module. Exponents are
    // accepted: -1e5 becomes -100000.
    EXPECT_EQ(create_constant("1 512 name"), nullptr);
    ModuleKit h(create_constant("1 512 -1e5 floor"));
    ASSERT_TRUE(h);
    EXPECT_EQ(static_cast<t_constant*>(h.m)->value, -100000.0f);
    AllocGuard guard;
    h.m->slots.process(h.m, 4096);
    EXPECT_EQ(guard.allocations(), 0);
}
