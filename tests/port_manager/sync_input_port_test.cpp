// Sync input ports: free running, and following a simulated MIDI clock.
#include "port_manager/sync_input_port.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

// Drives a MIDI-sync port as the application does: each block first Advance,
// then the realtime records queued for that block. Clock ticks come at a
// steady rate from frame 0 on.
struct ClockDriver {
    CMidiSyncInputPort port;
    double framesPerTick = 0;   // 0: no clock
    long block = 0;             // blocks advanced so far
    long nextTick = 0;          // index of the next tick to send
    bool startPending = false;  // a start message queued for the next block

    void SetBpm(double bpm, long firstTickBlock)
    {
        framesPerTick = bpm > 0 ? kRate * 60.0 / (bpm * 24.0) : 0;
        nextTick = bpm > 0 ? long(std::ceil(double(firstTickBlock) * kBlock / framesPerTick)) : 0;
    }

    void RunBlock()
    {
        port.Advance(kBlock, kRate);
        if (startPending)
            port.Start();
        startPending = false;
        const double end = double(block + 1) * kBlock;   // ticks inside this block's time
        int ticks = 0;
        while (framesPerTick > 0 && double(nextTick) * framesPerTick < end) {
            ++ticks;
            ++nextTick;
        }
        if (ticks)
            port.Clocks(ticks);
        ++block;
    }
};

}  // namespace

TEST(SyncInputPort, Queries)
{
    CSyncInputPort plain;
    CMidiSyncInputPort midi;
    EXPECT_FALSE(plain.IsExternal());
    EXPECT_FALSE(plain.IsHostSync());
    EXPECT_TRUE(midi.IsExternal());
    EXPECT_FALSE(midi.IsHostSync());
    // A host's port provides its tempo, from the block it is set in on.
    CHostSyncInputPort host(90.0f);
    EXPECT_TRUE(host.IsExternal());
    EXPECT_TRUE(host.IsHostSync());
    EXPECT_EQ(host.GetState()->tempo, 90.0f);
    host.Advance(kBlock, kRate);
    host.SetTempo(150.0f);
    EXPECT_EQ(host.GetState()->tempo, 150.0f);
    host.Advance(kBlock, kRate);
    EXPECT_EQ(host.GetState()->tempo, 150.0f);
    EXPECT_NEAR(host.GetState()->position, kBlock * 1.5 / kRate, 1e-12);
}

TEST(SyncInputPort, FreeRunningPositionMovesAt120Bpm)
{
    CSyncInputPort plain;
    CMidiSyncInputPort midi;
    for (CSyncInputPort* port : {&plain, static_cast<CSyncInputPort*>(&midi)}) {
        for (int k = 1; k <= 10; ++k) {
            port->Advance(kBlock, kRate);
            // The block state is the state prepared one block earlier: 2 beats a second.
            EXPECT_FALSE(port->GetState()->playing);
            EXPECT_EQ(port->GetState()->tempo, 120.0f);
            EXPECT_NEAR(port->GetState()->position, (k - 1) * kBlock * 2.0 / kRate, 1e-12);
        }
    }
}

TEST(SyncInputPort, PositionInsideBlock)
{
    const t_sync_state state = {true, 90.0f, 3.0};
    // 3 + 441 x 90 / (60 x 44100) = 3.015
    EXPECT_NEAR(sync_position_at(&state, 441, kRate), 3.015, 1e-12);
}

TEST(MidiSyncInputPort, FirstTempoMeasurementAfterOneBeatOfBlocks)
{
    ClockDriver d;
    d.startPending = true;   // queued with block 0, together with its ticks
    d.SetBpm(120.0, 0);
    d.RunBlock();     // block 0: Advance (stopped), then start + tick 0
    // Blocks 1..44 count 44 x 512 = 22528 frames; 43 x 512 = 22016 is not yet
    // more than the 22050 frames of a beat at 120 BPM.
    for (int i = 1; i <= 44; ++i) {
        d.RunBlock();
        EXPECT_TRUE(d.port.GetState()->playing);
        EXPECT_EQ(d.port.GetState()->tempo, 120.0f) << "block " << i;
    }
    d.RunBlock();   // block 45 measures
    // Ticks n with 512 <= 918.75 n < 23040 arrived in blocks 1..44: n = 1..25.
    // 25 x 60 x 44100 / (22528 x 24) = 122.3477450284091
    EXPECT_NEAR(d.port.GetState()->tempo, 122.3477450284091, 1e-4);
    EXPECT_EQ(d.port.GetNextState()->tempo, d.port.GetState()->tempo);

    // Later windows stay near the clock's tempo (a window holds about 24
    // ticks, so one tick more or less is 4 %).
    for (int i = 0; i < 400; ++i)
        d.RunBlock();
    EXPECT_NEAR(d.port.GetState()->tempo, 120.0, 6.0);
}

// A measuring window without a single clock set the tempo to 0, after which
// no window ever ended and the tempo stayed frozen at 0.
TEST(MidiSyncInputPort, WindowWithoutClocksLeavesTempoRunning)
{
    ClockDriver d;
    d.startPending = true;
    d.RunBlock();
    for (int i = 0; i < 100; ++i)   // more than a beat of running without clock
        d.RunBlock();
    EXPECT_EQ(d.port.GetState()->tempo, 120.0f);
    EXPECT_TRUE(d.port.GetState()->playing);

    d.SetBpm(90.0, d.block);        // the clock comes (late) at 90 BPM
    for (int i = 0; i < 300; ++i)
        d.RunBlock();
    EXPECT_NEAR(d.port.GetState()->tempo, 90.0, 4.5);
}

TEST(MidiSyncInputPort, SongPositionAndTicks)
{
    CMidiSyncInputPort port;
    port.Start();
    port.SongPosition(16);   // MIDI beats are sixteenths
    port.Advance(kBlock, kRate);
    EXPECT_TRUE(port.GetState()->playing);
    EXPECT_EQ(port.GetState()->position, 4.0);

    port.Start();            // the song starts again at the next tick
    port.Advance(kBlock, kRate);
    EXPECT_EQ(port.GetState()->position, 0.0);
    for (int n = 1; n <= 30; ++n) {
        port.Clocks(1);
        port.Advance(kBlock, kRate);
        EXPECT_DOUBLE_EQ(port.GetState()->position, (n - 1) / 24.0) << n;
    }
    port.Clocks(3);
    port.Advance(kBlock, kRate);
    EXPECT_DOUBLE_EQ(port.GetState()->position, 32.0 / 24.0);
}

TEST(MidiSyncInputPort, StopClearsPlayingAndRestartsMeasurement)
{
    ClockDriver d;
    d.startPending = true;
    d.SetBpm(60.0, 0);
    for (int i = 0; i < 30; ++i)
        d.RunBlock();
    const double stoppedAt = d.port.GetState()->position;
    d.port.Stop();
    d.RunBlock();
    EXPECT_FALSE(d.port.GetState()->playing);
    EXPECT_FALSE(d.port.GetNextState()->playing);
    EXPECT_EQ(d.port.GetState()->position, stoppedAt);
    d.RunBlock();   // while stopped the position moves on at the tempo in force (120)
    EXPECT_NEAR(d.port.GetState()->position, stoppedAt + kBlock * 2.0 / kRate, 1e-12);

    // Continue: the measurement starts afresh, so the 60 BPM clock is measured
    // from new counters (not mixed with the clocks before the stop).
    d.port.Continue();
    for (int i = 0; i < 200; ++i)
        d.RunBlock();
    EXPECT_NEAR(d.port.GetState()->tempo, 60.0, 3.0);
}

TEST(MidiSyncInputPort, RealtimeRecords)
{
    CMidiSyncInputPort port;
    const int start[4] = {CMidiSyncInputPort::kStart, 0, 0, 0};
    const int clocks[4] = {CMidiSyncInputPort::kClocks, 5, 0, 0};
    const int position[4] = {CMidiSyncInputPort::kSongPosition, 4112, 0, 0};
    const int stop[4] = {CMidiSyncInputPort::kStop, 0, 0, 0};
    const int resume[4] = {CMidiSyncInputPort::kContinue, 0, 0, 0};
    const int reset[4] = {CMidiSyncInputPort::kReset, 0, 0, 0};
    const int program[4] = {2, 3, 5, 0};

    EXPECT_TRUE(port.HandleRealtimeRecord(start));
    EXPECT_TRUE(port.IsRunning());
    EXPECT_EQ(port.GetSongPositionClocks(), -1);
    EXPECT_TRUE(port.HandleRealtimeRecord(clocks));
    EXPECT_EQ(port.GetSongPositionClocks(), 4);
    EXPECT_TRUE(port.HandleRealtimeRecord(position));
    EXPECT_EQ(port.GetSongPositionClocks(), 4112 * 6);
    EXPECT_TRUE(port.HandleRealtimeRecord(stop));
    EXPECT_FALSE(port.IsRunning());
    EXPECT_TRUE(port.HandleRealtimeRecord(resume));
    EXPECT_TRUE(port.IsRunning());
    EXPECT_TRUE(port.HandleRealtimeRecord(reset));
    EXPECT_FALSE(port.IsRunning());
    EXPECT_EQ(port.GetSongPositionClocks(), -1);
    EXPECT_FALSE(port.HandleRealtimeRecord(program));
}
