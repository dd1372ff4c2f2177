// "delay" and "static_delay": echo times in samples against the Python
// reference, tempo sync at a host tempo, the glide and the state forms.
#include "tests/modules/delays/delays_test_util.h"

#include "modules/effects/delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace delaytest;

namespace {

// The cast is unchecked, so it is valid only for a kit built from create_delay. It opens fields
// such as sync_beats that no message reports directly.
t_delay* as_delay(const ModuleKit& h) { return static_cast<t_delay*>(h.m); }

// The first sample after `from` whose magnitude exceeds a tenth, or -1.
int FirstEcho(const std::vector<float>& out, int from)
{
    // Callers whose module also passes the dry impulse start at 1; otherwise the impulse at sample
    // 0 would count as the echo.
    for (int i = from; i < static_cast<int>(out.size()); ++i)
        if (std::fabs(out[i]) > 0.1f)
            return i;
    // No expected position is negative, so a silent output fails the caller's comparison.
    return -1;
}

// With the impulse at sample 0, the index of an echo in the result is the delay in samples. The
// module keeps its state between calls, so echoes of an earlier run can still show up in a later
// one.
std::vector<float> Impulse(ModuleKit& h, int n, int block = 1024)
{
    return h.Blocks(n, block, [](int i, int) { return i == 0 ? 1.0f : 0.0f; })[0];
}

TEST(Delay, FreshDelayPassesItsInputAndFillsItsLineWithZeros)
{
    ModuleKit h(create_delay("48000 1024 0.01 0.5 d"));
    ASSERT_TRUE(h);
    const std::vector<float> out = h.Blocks(2000, 256, [](int i, int) { return test_signal(i); })[0];
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(out[i], test_signal(i)) << i;
    // Index 3 is the on/off switch. The next run is given no input signal, so any sound in it
    // could only come from samples stored while the delay was off.
    h.Position(3, 1);
    const std::vector<float> after = h.Blocks(4000, 512)[0];
    for (float y : after)
        ASSERT_EQ(y, 0.0f);   // what passed while off left nothing in the line
}

TEST(Delay, FreeTimeEchoesAsTheReferenceSays)
{
    // A row holds the sample rate, the position of the time knob and the sample at which the echo
    // must appear.
    for (const auto& c : kDelayEchoes) {
        SCOPED_TRACE(testing::Message() << "rate " << c[0] << " position " << c[1]);
        ModuleKit h(create_delay((std::to_string(c[0]) + " 1024 0.5 0 d").c_str()));
        ASSERT_TRUE(h);
        h.Position(1, c[1]);
        h.Position(2, 64);   // feedback 0.5
        h.Position(3, 1);
        const std::vector<float> out = Impulse(h, c[2] + 2);
        EXPECT_EQ(out[0], 1.0f);
        EXPECT_EQ(FirstEcho(out, 1), c[2]);
        // Exact equality holds because position 64 gives 64/128 = 0.5, which a float stores
        // without rounding.
        EXPECT_EQ(out[c[2]], 0.5f);
    }
}

TEST(Delay, At192kHzTheLongestFreeTimeFitsItsLine)
{
    // (127/128)^2 s = 189011.7 samples: the line of a second at 192 kHz keeps
    // it whole (a 131072-sample line wrapped it to about 57940).
    EXPECT_EQ(delay_line_length(44100.0f), 131072);
    // A second at 96 kHz is 96000 samples and fits in 131072; a second at 192 kHz does not, so the
    // line doubles to 262144.
    EXPECT_EQ(delay_line_length(96000.0f), 131072);
    EXPECT_EQ(delay_line_length(192000.0f), 262144);
    ModuleKit h(create_delay("192000 1024 0.5 0 d"));
    ASSERT_TRUE(h);
    h.Position(1, 127);
    h.Position(2, 64);
    h.Position(3, 1);
    EXPECT_EQ(FirstEcho(Impulse(h, 189020), 1), 189013);
}

TEST(Delay, ZeroTimeEchoesOneSampleLaterAndRecirculates)
{
    ModuleKit h(create_delay("44100 1024 0.3 0 d"));
    ASSERT_TRUE(h);
    h.Position(1, 0);
    h.Position(2, 64);
    h.Position(3, 1);
    // Blocks of one sample make every echo cross a block boundary. Each pass multiplies by the
    // feedback of 0.5, hence 1, 0.5, 0.25, 0.125.
    const std::vector<float> out = Impulse(h, 4, 1);
    EXPECT_EQ(out, (std::vector<float>{1.0f, 0.5f, 0.25f, 0.125f}));
}

TEST(Delay, SyncedLengthFollowsTheHostTempo)
{
    // The port is declared before the kit, so it is destroyed after the module it was attached to.
    HostPort port(120.0f);
    ModuleKit h(create_delay("48000 1024 0.3 0.5 d"));
    ASSERT_TRUE(h);
    ASSERT_EQ(h.m->slots.wants(h.m, attach_sync_input), 1);
    ASSERT_EQ(h.m->slots.attach(h.m, attach_sync_input, &port, 0, 0), 1);
    // Sync goes on before the time knob moves, because index 1 picks a note length only while sync
    // is on; otherwise it sets the free time.
    h.Position(4, 1);
    h.Position(1, 53);   // note index trunc(53 x 24 / 127) = 10: one beat
    h.Position(3, 1);
    EXPECT_EQ(as_delay(h)->sync_beats, 1.0f);
    // One beat at 120 BPM is 60 / 120 x 48000 = 24000 samples. At 240 BPM, further down, it is
    // 12000.
    EXPECT_EQ(FirstEcho(Impulse(h, 24010), 1), 24000);

    // A new tempo is taken at the next block. (Off for a line's length first,
    // so the recirculating echo is gone.)
    h.Position(3, 0);
    h.Blocks(131072, 1024);
    h.Position(3, 1);
    port.SetTempo(240.0f);
    const std::vector<float> out = h.Blocks(12010, 1024, [](int i, int) { return i == 0 ? 1.0f : 0.0f; })[0];
    EXPECT_EQ(FirstEcho(out, 1), 12000);
}

// A beat at 20 BPM is 144000 samples, so even one beat is longer than the line of 131072. Eight
// beats go 1152000, 576000, 288000, 144000, 72000, and the beat count follows from 8 down to 0.5.
TEST(Delay, SlowTempoHalvesTheLengthUntilItFitsAndReportsIt)
{
    // 20 BPM, 8 beats: 1152000 samples, halved four times to 72000.
    HostPort port(20.0f);
    ModuleKit h(create_delay("48000 1024 0.3 0.5 d"));
    ASSERT_TRUE(h);
    h.m->slots.attach(h.m, attach_sync_input, &port, 0, 0);
    h.m->commit = 1;
    h.Position(4, 1);
    h.Position(1, 101);   // note index 19: eight beats
    h.Position(3, 1);
    // The message stores the full eight beats; the halving shows only after rendering.
    EXPECT_EQ(as_delay(h)->sync_beats, 8.0f);
    // Posts caused by the setup messages are discarded, so the list compared at the end holds only
    // what rendering reported.
    h.posts.Clear();
    const std::vector<float> out = Impulse(h, 72010);
    EXPECT_EQ(FirstEcho(out, 1), 72000);
    EXPECT_EQ(as_delay(h)->sync_beats, 0.5f);
    EXPECT_EQ(h.posts.Ints(), (std::vector<std::pair<int, int>>{{5, 7}}));   // half a beat is note 7
}

TEST(Delay, TempoThatIsNotAboveZeroOrNotFiniteIsIgnored)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each bad tempo gets a fresh instance, so a value that slipped through could not disturb the
    // next case.
    for (float tempo : {0.0f, -30.0f, nan, inf}) {
        SCOPED_TRACE(tempo);
        HostPort port(120.0f);
        ModuleKit h(create_delay("48000 1024 0.3 0.5 d"));
        ASSERT_TRUE(h);
        h.m->slots.attach(h.m, attach_sync_input, &port, 0, 0);
        h.Position(4, 1);
        h.Position(3, 1);
        // Rendering one sample makes the module take the good tempo before the bad one replaces
        // it. No note was chosen, so the 24000 samples also show that a fresh instance syncs to
        // one beat.
        h.Blocks(1, 1);   // 24000 samples at 120 BPM
        port.SetTempo(tempo);
        const std::vector<float> out = Impulse(h, 24010);
        EXPECT_EQ(FirstEcho(out, 1), 24000);
    }
}

TEST(Delay, AnyLengthFromStateIsHalvedIntoTheLine)
{
    // 3e38 beats overflow the float product: the halving still ends, inside the line.
    HostPort port(1.0f);
    ModuleKit h(create_delay("48000 1024 0.3 0.5 d"));
    ASSERT_TRUE(h);
    h.m->slots.attach(h.m, attach_sync_input, &port, 0, 0);
    h.Position(3, 1);
    EXPECT_EQ(h.ReadState("sync_on_off 1 sync_value 3e38 }"), "");
    const int echo = FirstEcho(Impulse(h, 131072), 1);
    // Halving stops at the first length that fits, and its double did not fit, so the result must
    // lie in the upper half of the 131072-sample line.
    EXPECT_GT(echo, 65535);
    EXPECT_LE(echo, 131071);
    // A beat at 1 BPM is 2880000 samples, so the count ends between about 0.02 and 0.05 beats:
    // small, but not rounded away to zero.
    EXPECT_GT(as_delay(h)->sync_beats, 0.0f);
}

TEST(Delay, SyncSwitchFallsBackToOffWithoutAPortThatProvidesTempo)
{
    HostPort host(120.0f);
    // This port has the same class as `host` and differs only in what IsHostSync answers, so the
    // case shows that the answer decides and not the class.
    HostPort clock_port(120.0f, false);   // the standalone program's MIDI clock
    CMidiSyncInputPort midi_clock;
    for (CSyncInputPort* port : {static_cast<CSyncInputPort*>(nullptr), static_cast<CSyncInputPort*>(&clock_port),
                                 static_cast<CSyncInputPort*>(&midi_clock), static_cast<CSyncInputPort*>(&host)}) {
        ModuleKit h(create_delay("44100 1024 0.1 0.2 d"));
        ASSERT_TRUE(h);
        if (port)
            h.m->slots.attach(h.m, attach_sync_input, port, 0, 0);
        h.Position(4, 1);
        const bool synced = port == &host;
        EXPECT_EQ(h.Report(4), synced ? 1 : 0);
        // Without a tempo the panel switch is told to fall back (index 4).
        using Reports = std::vector<std::pair<int, int>>;
        const Reports expected = synced ? Reports() : Reports{{4, 0}};
        EXPECT_EQ(h.posts.Ints(), expected);
        // A saved state asking for sync must meet the same condition as the switch, or loading an
        // instrument could turn on sync with no tempo behind it.
        EXPECT_EQ(h.ReadState("sync_on_off 1\n}"), "");
        EXPECT_EQ(as_delay(h)->sync, synced ? 1 : 0);
    }
}

TEST(Delay, AnswersInvertTheMessageLaws)
{
    HostPort port(120.0f);
    ModuleKit h(create_delay("44100 1024 0.1 0.2 d"));
    ASSERT_TRUE(h);
    h.m->slots.attach(h.m, attach_sync_input, &port, 0, 0);
    // Sync is still off here, so index 1 is tested under its free-time law; the note law follows
    // below.
    for (int v : {0, 1, 50, 100, 127}) {
        h.Position(1, v);
        h.Position(2, v);
        EXPECT_EQ(h.Report(1), v);
        EXPECT_EQ(h.Report(2), v);
    }
    h.Position(3, 5);
    // The switch reports 1 for a nonzero position such as 5, not the position itself.
    EXPECT_EQ(h.Report(3), 1);
    h.Position(4, 1);
    h.Position(1, 101);
    EXPECT_EQ(h.Report(5), 19);
    // trunc(p x 24 / 127) is 19 for positions 101 to 105, so the answer is 103 although 101 was
    // sent.
    EXPECT_EQ(h.Report(1), 103);   // the centre of note 19's positions
    t_message out{};
    // An index with no parameter behind it is still answered, with the value 0.
    EXPECT_EQ(h.m->slots.get_parameter_message(h.m, 6, &out), 1);
    EXPECT_EQ(out.value.i, 0);
}

TEST(Delay, StateTextRoundTrips)
{
    HostPort port(120.0f);
    ModuleKit a(create_delay("44100 1024 0.1 0.2 d"));
    ASSERT_TRUE(a);
    a.m->slots.attach(a.m, attach_sync_input, &port, 0, 0);
    a.Position(1, 77);
    a.Position(2, 30);
    a.Position(3, 1);
    a.Position(4, 1);
    // With sync on, this picks note trunc(40 x 24 / 127) = 7, half a beat, and leaves the free
    // time of position 77 alone. The text therefore holds both: (77/128)^2 = 0.361877 and 0.5.
    a.Position(1, 40);
    const std::string text = a.WriteState();
    EXPECT_EQ(text,
              "  delay        0.361877\n  feedback     0.234375\n  on           1\n"
              "  sync_on_off  1\n  sync_value   0.5\n");
    // The second instance starts from other values, so equal text can only come from the state it
    // reads. Its port is attached first because sync would otherwise fall back to off.
    ModuleKit b(create_delay("44100 1024 0.5 0.5 e"));
    ASSERT_TRUE(b);
    b.m->slots.attach(b.m, attach_sync_input, &port, 0, 0);
    // WriteState leaves out the closing brace that ends a module's state, so it is added before
    // reading.
    EXPECT_EQ(b.ReadState(text + "}"), "");
    EXPECT_EQ(b.WriteState(), text);
}

TEST(Delay, OnlyPositionMessagesChangeIt)
{
    ModuleKit h(create_delay("44100 1024 0.1 0.2 d"));
    ASSERT_TRUE(h);
    t_message msg{};
    // Index and value would switch the delay on if this were a position message; only the kind
    // differs.
    msg.kind = message_value;
    msg.index = 3;
    msg.value.f = 1.0f;
    h.m->slots.handle_message(h.m, &msg);
    EXPECT_EQ(h.Report(3), 0);
}

TEST(Delay, CreationRefusesBadText)
{
    EXPECT_EQ(create_delay("0 1024 0.1 0.2 d"), nullptr);
    EXPECT_EQ(create_delay("44100 1024 nan 0.2 d"), nullptr);
    EXPECT_EQ(create_delay(nullptr), nullptr);
}

// ------------------------------------------------------------ static_delay ----

t_static_delay* as_static(const ModuleKit& h) { return static_cast<t_static_delay*>(h.m); }

TEST(StaticDelay, GlideFromZeroTo127At48kHzTakesOneSecond)
{
    ModuleKit h(create_static_delay("48000 1024 s"));
    ASSERT_TRUE(h);
    h.Position(1, 127);
    EXPECT_TRUE(SameFloat(kStaticGlideTarget, as_static(h)->line.glide.target));
    EXPECT_EQ(as_static(h)->line.glide.target, 240000.0f);
    EXPECT_EQ(as_static(h)->line.glide.ramp_left, 48000);
    // One sample short of the full glide, then a single sample, pins the end of the ramp to the
    // exact sample across block boundaries.
    h.Blocks(47999, 1024);
    EXPECT_EQ(as_static(h)->line.glide.ramp_left, 1);
    h.Blocks(1, 1);
    EXPECT_EQ(as_static(h)->line.glide.ramp_left, 0);
    // Settled at trunc of the last glided length, not at the target.
    const std::vector<float> out = Impulse(h, kStaticSettledDelay + 10);
    // The search starts at 0 because this module outputs only the delayed signal, and at full
    // level.
    EXPECT_EQ(FirstEcho(out, 0), kStaticSettledDelay);
    EXPECT_EQ(out[kStaticSettledDelay], 1.0f);
}

TEST(StaticDelay, GlidesMatchTheReference)
{
    ModuleKit h(create_static_delay("8000 1024 s"));
    ASSERT_TRUE(h);
    h.Position(1, 40);
    // 10000 is not a multiple of 333, so the run ends in a partial block. The second run continues
    // the signal at i + 10000, leaving the knob change as the only break.
    std::vector<float> out = h.Blocks(10000, 333, [](int i, int) { return test_signal(i); })[0];
    h.Position(1, 20);
    const std::vector<float> rest = h.Blocks(10000, 333, [](int i, int) { return test_signal(i + 10000); })[0];
    out.insert(out.end(), rest.begin(), rest.end());
    for (const auto& row : kStaticGlides)
        ASSERT_TRUE(SameFloat(row[1], out[static_cast<int>(row[0])])) << "sample " << row[0];
}

TEST(StaticDelay, TickMatchesBlocks)
{
    ModuleKit a(create_static_delay("8000 1024 a")), b(create_static_delay("8000 1024 b"));
    ASSERT_TRUE(a && b);
    a.Position(1, 30);
    b.Position(1, 30);
    const auto input = [](int i, int) { return test_signal(i); };
    // Both instances get the knob change before any sample, so the glide itself is compared, and
    // the samples must be equal to the last bit.
    EXPECT_EQ(a.Ticks(9000, input), b.Blocks(9000, 1000, input));
}

TEST(StaticDelay, StateTextInBothForms)
{
    ModuleKit h(create_static_delay("44100 1024 s"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h.ReadState("64\n}"), "");   // an older instrument's bare number
    EXPECT_EQ(h.Report(1), 64);
    EXPECT_EQ(h.ReadState("  time_param   12\n}"), "");
    EXPECT_EQ(h.WriteState(), "  time_param   12\n");
    EXPECT_EQ(h.ReadState("  time_param   300\n}"), "");
    EXPECT_EQ(h.Report(1), 127);   // answers clamp
}

TEST(StaticDelay, LineFollowsTheRateAndStopsAbove192kHz)
{
    // Position 127 asks for 240000 samples at 48 kHz, which is 5 s. Each length here is the
    // smallest power of two holding 5 s at its rate: 110250 samples in 131072, 960000 in 1048576.
    for (auto [rate, length] : {std::pair{"22050", 131072}, {"44100", 262144}, {"96000", 524288}, {"192000", 1048576}}) {
        ModuleKit h(create_static_delay((std::string(rate) + " 1024 s").c_str()));
        ASSERT_TRUE(h);
        EXPECT_EQ(as_static(h)->line.length, length);
    }
    EXPECT_EQ(create_static_delay("192001 1024 s"), nullptr);
}

}  // namespace
