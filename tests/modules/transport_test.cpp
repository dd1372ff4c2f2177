// The transport: clock, gate and restart pulse, tempo messages, tap tempo on
// a virtual clock, and following a sync input port; and its slave.
#include "tests/support/module_kit.h"

#include "modules/analog/transport.h"
#include "port_manager/sync_input_port.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A sync port whose state the test sets; able to sync when external.
class FakeSyncPort : public CSyncInputPort {
public:
    // In the initializer the first `external` is the member and the one in brackets is the
    // parameter, so the shared name still sets the field.
    explicit FakeSyncPort(bool external) : external(external) {}
    bool IsExternal() const override { return external; }
    // Writes the inherited block directly. The transport picks the values up in its next Process,
    // so each Set below is followed by a block before anything is checked.
    void Set(bool playing, float tempo)
    {
        m_block.playing = playing;
        m_block.tempo = tempo;
    }
    bool external;
};

// Time in microseconds that moves only when a test assigns `micros`. Now is static and takes the
// clock as a void pointer, so function and object can be handed over together in a
// t_transport_clock.
struct VirtualClock {
    UInt64 micros = 1000000;
    static UInt64 Now(void* self) { return static_cast<VirtualClock*>(self)->micros; }
};

// Each test gets a new transport at 48 kHz. The virtual clock is not connected by the fixture: a
// test that taps must call transport_set_clock first, or its tap times have no effect.
class TransportTest : public testing::Test {
protected:
    TransportTest() : t(create_transport, "48000 1024 master") {}
    t_transport* rec() { return static_cast<t_transport*>(t.m); }
    float tempo() { return rec()->tempo; }
    // Press and release fall on the same microsecond, so the key counts as held for no time. Only
    // the distance between calls matters.
    void tap_at(double seconds)
    {
        clock.micros = static_cast<UInt64>(seconds * 1e6);
        t.Position(7, 1);
        t.Position(7, 0);
    }
    ModuleKit t;
    VirtualClock clock;
};

TEST_F(TransportTest, HalfPeriodFiftySamplesAt48kAnd120Bpm)
{
    // 30 * 48000 / (240 * 120) = 50 samples; doubling the sample rate below doubles it to 100.
    EXPECT_FLOAT_EQ(rec()->half_period, 50.0f);
    t.Process(1024);
    int toggles = 0;
    // Each sample is compared with the one before it, hence the start at 1. The changes fall at
    // 50, 100, ... 1000, which makes 20.
    for (int i = 1; i < 1024; ++i)
        toggles += t.out(1)[i] != t.out(1)[i - 1];
    EXPECT_EQ(t.out(1)[49], 0.0f);
    EXPECT_EQ(t.out(1)[50], 1.0f);   // the 51st sample
    EXPECT_EQ(toggles, 20);          // then one every 50
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(t.out(2)[i] + t.out(3)[i], 0.0f);   // stopped, no pulse
    t.m->slots.set_sample_rate(t.m, 96000);
    EXPECT_FLOAT_EQ(rec()->half_period, 100.0f);
}

TEST_F(TransportTest, StopClearsTheGateAndPulsesOnceAtTheNextBlock)
{
    t.Position(5, 1);
    t.Process(64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(t.out(2)[i], 1.0f);
    // Drops what the start posted, so that the list below holds the stop's posts alone.
    t.posts.Clear();
    t.Position(6, 1);
    EXPECT_EQ(t.posts.Indices(), (std::vector<int>{5}));   // 6 has no report
    t.Process(64);
    EXPECT_EQ(t.out(3)[0], 1.0f);
    for (int i = 1; i < 64; ++i)
        ASSERT_EQ(t.out(3)[i], 0.0f);
    EXPECT_EQ(t.out(2)[0], 0.0f);
    t.Process(64);
    EXPECT_EQ(t.out(3)[0], 0.0f);
}

// Index 2 carries the whole BPM less one and keeps the tenths; index 3 replaces the tenths. The
// old tempo is rounded to a tenth first: 120.96 counts as 121.0, so tenths 3 gives 121.3, reported
// as 120 and 3. In the same way 99.97 counts as 100.0 and leaves no tenths behind when the whole
// part becomes 90.
TEST_F(TransportTest, TempoMessagesSetWholeAndTenths)
{
    struct Case {
        float before;
        int index, position;
        float after;
        int whole_report, tenths_report;
    } cases[] = {
        {120.5f, 2, 119, 120.5f, 119, 5},
        {120.96f, 3, 3, 121.3f, 120, 3},
        {120.0f, 2, 0, 1.0f, 0, 0},
        {99.97f, 2, 89, 90.0f, 89, 0},
    };
    for (const Case& c : cases) {
        // Written straight into the record, so no case depends on the result of the one before.
        rec()->tempo = c.before;
        t.Position(c.index, c.position);
        EXPECT_NEAR(tempo(), c.after, 1e-4f) << c.before;
        EXPECT_EQ(t.Report(2), c.whole_report) << c.before;
        EXPECT_EQ(t.Report(3), c.tenths_report) << c.before;
    }
    EXPECT_EQ(t.Report(9), -1);
}

TEST_F(TransportTest, TapTempoMeansTheLastThreeIntervals)
{
    transport_set_clock(t.m, t_transport_clock{VirtualClock::Now, &clock});
    tap_at(1.0);
    EXPECT_EQ(tempo(), 120.0f);   // one tap: no tempo yet
    // Moves the tempo off its default of 120, so that the 120 expected next can only come from the
    // taps.
    rec()->tempo = 100.0f;
    tap_at(1.5);
    EXPECT_FLOAT_EQ(tempo(), 120.0f);
    tap_at(2.0);
    tap_at(2.5);
    EXPECT_FLOAT_EQ(tempo(), 120.0f);
    // The mean is taken over the tempos, not the times: (120 + 120 + 240) / 3 = 160, whereas the
    // mean interval of 0.4167 s would give 144.
    tap_at(2.75);   // intervals 120, 120, 240: the oldest 120 dropped
    EXPECT_FLOAT_EQ(tempo(), 160.0f);
    tap_at(5.75);   // after 3 s: starts over, tempo unchanged
    EXPECT_FLOAT_EQ(tempo(), 160.0f);
    EXPECT_EQ(rec()->tap_count, 1);
    // 0.6 s after the restarting tap, which therefore counts as the first of the new measurement.
    tap_at(6.35);   // 100 BPM
    EXPECT_FLOAT_EQ(tempo(), 100.0f);
}

TEST_F(TransportTest, TapKeyHeldLongerThanASecondStartsOver)
{
    transport_set_clock(t.m, t_transport_clock{VirtualClock::Now, &clock});
    tap_at(1.0);
    tap_at(1.5);
    EXPECT_FLOAT_EQ(tempo(), 120.0f);
    // The clock is set by hand here because tap_at cannot put time between press and release.
    clock.micros = 2000000;
    t.Position(7, 1);
    t.Position(7, 1);   // still down: ignored
    clock.micros = 3200000;
    t.Position(7, 0);   // held 1.2 s
    t.PositionFloat(7, -1.0f);   // negative: ignored
    tap_at(3.5);    // a new measurement: one tap
    EXPECT_EQ(rec()->tap_count, 1);
    tap_at(4.0);
    EXPECT_FLOAT_EQ(tempo(), 120.0f);
}

TEST_F(TransportTest, ClockSourceOnThenOffWithoutAnAblePortReportsZero)
{
    FakeSyncPort plain(false);
    t.m->slots.attach(t.m, attach_sync_input, &plain, 0, 0);
    t.Position(4, 1);
    EXPECT_EQ(rec()->synced, 0);
    // The request is kept apart from `synced`, and the report answers the request: 1 here although
    // nothing is being followed.
    EXPECT_EQ(rec()->sync_requested, 1);
    EXPECT_EQ(t.Report(4), 1);
    t.Position(4, 0);
    EXPECT_EQ(rec()->sync_requested, 0);
    EXPECT_EQ(t.Report(4), 0);
}

TEST_F(TransportTest, FollowsAnAblePortStartAndStop)
{
    EXPECT_TRUE(t.m->slots.wants(t.m, attach_sync_input));
    FakeSyncPort port(true);
    t.Position(4, 1);   // requested before any port
    EXPECT_EQ(rec()->sync_requested, 1);
    // Attaching acts on the request already stored, so message and port may come in either order.
    t.m->slots.attach(t.m, attach_sync_input, &port, 0, 0);
    EXPECT_EQ(rec()->synced, 1);

    port.Set(false, 90.0f);
    t.Process(64);
    EXPECT_FLOAT_EQ(tempo(), 90.0f);
    EXPECT_EQ(t.out(2)[0] + t.out(3)[0], 0.0f);

    port.Set(true, 90.0f);   // starts: one pulse, gate on
    t.Process(64);
    EXPECT_EQ(t.out(3)[0], 1.0f);
    EXPECT_EQ(t.out(2)[63], 1.0f);
    t.Process(64);
    EXPECT_EQ(t.out(3)[0], 0.0f);
    EXPECT_EQ(t.out(2)[0], 1.0f);

    // Unlike a stop by message 6, which pulses at the next block, a stop that comes from the port
    // only drops the gate.
    port.Set(false, 90.0f);   // stops: gate off, no pulse
    t.Process(64);
    EXPECT_EQ(t.out(3)[0], 0.0f);
    EXPECT_EQ(t.out(2)[0], 0.0f);
}

TEST_F(TransportTest, StateTextRoundTripsAndReportsWhenCommitted)
{
    rec()->tempo = 133.5f;
    t.Position(4, 1);
    std::ostringstream out;
    t.m->slots.write_state(t.m, out, "   ");
    EXPECT_EQ(out.str(), "    tempo       133.5\n    sync_on_off 1\n");

    ModuleKit other(create_transport, "48000 1024 master2");
    other.posts.Clear();
    // Set before the read, which then posts 4, 2, 3 and 5, including the run state that the text
    // does not hold.
    other.m->commit = 1;
    // write_state leaves out the closing brace that ends the block for the reader, so it is added
    // here.
    std::istringstream in(out.str() + "}\n");
    other.m->slots.read_state(other.m, in);
    auto* o = static_cast<t_transport*>(other.m);
    EXPECT_EQ(o->tempo, 133.5f);
    EXPECT_FLOAT_EQ(o->half_period, 30.0f * 48000.0f / (240.0f * 133.5f));
    EXPECT_EQ(o->sync_requested, 1);
    EXPECT_EQ(other.posts.Indices(), (std::vector<int>{4, 2, 3, 5}));

    std::istringstream bad("   tempo       nan\n   tempo       0\n}\n");
    other.m->slots.read_state(other.m, bad);
    EXPECT_EQ(o->tempo, 1.0f);   // kept finite and positive
}

TEST(TransportSlave, CopiesTheMastersBuffersOrZeros)
{
    ModuleKit s(create_transport_slave, "44100 1024 slave");
    ASSERT_TRUE(s.m);
    EXPECT_TRUE(s.m->slots.wants(s.m, attach_transport));
    // Filled beyond the 64 frames processed: the first 64 must be overwritten with zeros while no
    // master is attached, and sample 64 must still be 3 at the end.
    for (int k = 1; k <= 3; ++k)
        std::fill_n(s.out(k), 128, 3.0f);
    s.Process(64);
    for (int k = 1; k <= 3; ++k)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(s.out(k)[i], 0.0f);

    // As the output bus publishes them: the three buffer pointers, their count and length.
    std::vector<float> clock(1024, 1.0f), running(1024, 0.5f), restart(1024, 0.25f);
    // Pointers into the three vectors, which must stay alive while the slave is attached. Each
    // holds a different value, so swapped buffers would show.
    float* buffers[3] = {clock.data(), running.data(), restart.data()};
    EXPECT_EQ(s.m->slots.attach(s.m, attach_transport, buffers, 3, 1024), 1);
    s.Process(64);
    EXPECT_EQ(s.out(1)[63], 1.0f);
    EXPECT_EQ(s.out(2)[63], 0.5f);
    EXPECT_EQ(s.out(3)[63], 0.25f);
    EXPECT_EQ(s.out(1)[64], 3.0f);

    // A bus without its transport attaches nothing: zeros again.
    s.m->slots.attach(s.m, attach_transport, nullptr, 0, 0);
    s.Process(64);
    EXPECT_EQ(s.out(1)[0], 0.0f);
}

}  // namespace
