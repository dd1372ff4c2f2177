// The MIDI input port manager's event queue and block drain: event times,
// realtime kinds, clock aggregation, the channel state, two producers, and the
// channel and omni settings.
#include "port_manager/midi/midi_input_port_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "modular/midi_state.h"
#include "tests/support/alloc_guard.h"

namespace {

using Record = std::array<int, 4>;

// Queues MIDI events in the manager, drains them with ProcessEvents and checks where each one ends
// up. Channel events go to the block_events list of the MIDI state, which BeginBlock empties,
// while transport, clock and program changes go as four ints to the callback given to Init. That
// callback is this function, which copies the ints into the fixture's records. ProcessEvents
// returns how many events went into the list, so what the callback takes is not counted.
int RecordRealtime(const int record[4], void* userData)
{
    static_cast<std::vector<Record>*>(userData)->push_back(Record{record[0], record[1], record[2], record[3]});
    return 0;
}

// The time takes part in the comparison, so the tests also see that a listed event keeps its
// queued time: 120 stays 120 in a block that starts at 100.
struct Seen {
    uint32_t time;
    int status, data1, data2;
    bool operator==(const Seen&) const = default;
};

class MidiManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(manager.Init(nullptr, RecordRealtime, &records)); }

    // Each row is time, status, data 1, data 2. A refused event ends this helper but not the
    // calling test.
    void Queue(std::initializer_list<std::array<int, 4>> events)
    {
        for (const auto& e : events)
            ASSERT_TRUE(manager.QueueEvent(midi_event_make(UInt32(e[0]), UInt8(e[1]), UInt8(e[2]), UInt8(e[3]))));
    }

    // The channel events of the block so far.
    std::vector<Seen> BlockEvents() const
    {
        std::vector<Seen> out;
        const t_event_list& list = manager.GetMidiState()->block_events;
        for (uint32_t i = 0; i < list.count; ++i)
            out.push_back(Seen{list.events[i].time, list.events[i].status, list.events[i].data1, list.events[i].data2});
        return out;
    }

    // Declared before the manager and so destroyed after it, which keeps the pointer given to Init
    // valid for the manager's whole life.
    std::vector<Record> records;
    CMidiInputPortManager manager;
};

TEST_F(MidiManagerTest, ClockBytesAreCountedUntilATransportMessage)
{
    Queue({{0, 0xF8, 0, 0}, {0, 0xF8, 0, 0}, {0, 0xFA, 0, 0}, {0, 0xF8, 0, 0}});
    EXPECT_EQ(manager.ProcessEvents(0, 256), 0);
    // Two clocks add up to {7, 2}, which has to come out before the start {4}. The clock after the
    // start opens a new count, and the end of the drain delivers it as {7, 1}.
    const std::vector<Record> expected = {{7, 2, 0, 0}, {4, 0, 0, 0}, {7, 1, 0, 0}};
    EXPECT_EQ(records, expected);
    EXPECT_TRUE(BlockEvents().empty());
}

TEST_F(MidiManagerTest, TransportKindsAndSongPosition)
{
    // The single clock stands between continue and stop, so its record must appear between theirs
    // and not at the end of the drain.
    Queue({{0, 0xF2, 0x10, 0x20}, {0, 0xFB, 0, 0}, {0, 0xF8, 0, 0}, {0, 0xFC, 0, 0}, {0, 0xFF, 0, 0},
           {0, 0xF1, 0x20, 0}, {0, 0xF6, 0, 0}, {0, 0xFE, 0, 0}});
    EXPECT_EQ(manager.ProcessEvents(0, 64), 0);
    // 0x20 * 128 + 0x10 = 4112; F1, F6 and FE are dropped.
    const std::vector<Record> expected = {{3, 4112, 0, 0}, {6, 0, 0, 0}, {7, 1, 0, 0}, {5, 0, 0, 0}, {9, 0, 0, 0}};
    EXPECT_EQ(records, expected);
    EXPECT_TRUE(BlockEvents().empty());
}

TEST_F(MidiManagerTest, ProgramChangeGoesToTheCallbackOrElseToTheChannelState)
{
    Queue({{0, 0xC3, 0x05, 0}});
    EXPECT_EQ(manager.ProcessEvents(0, 64), 0);
    // Kind 2 carries the channel from the low half of 0xC3, which is 3, and then the program
    // number 5.
    EXPECT_EQ(records, (std::vector<Record>{{2, 3, 5, 0}}));
    EXPECT_TRUE(BlockEvents().empty());

    // With no callback, both the program change and the start stay in the block list, and both
    // count in the return value.
    CMidiInputPortManager silent;
    ASSERT_TRUE(silent.Init(nullptr, nullptr, nullptr));
    silent.QueueEvent(midi_event_make(0, 0xC3, 0x05, 0));
    silent.QueueEvent(midi_event_make(0, 0xFA, 0, 0));
    EXPECT_EQ(silent.ProcessEvents(0, 64), 2);
    EXPECT_EQ(silent.GetMidiState()->block_events.count, 2u);
}

TEST_F(MidiManagerTest, EventTimesDecideTheBlock)
{
    // Block [100, 164): time 50 has passed (dropped), 0 and 120 are now,
    // 200 waits and stays ahead of what is queued after it.
    Queue({{50, 0x90, 1, 1}, {0, 0x90, 2, 2}, {120, 0x90, 3, 3}, {200, 0x90, 4, 4}, {0, 0x90, 5, 5}});
    // The drain stops at the event for 200, so the last event waits behind it although its time 0
    // means now.
    EXPECT_EQ(manager.ProcessEvents(100, 64), 2);
    EXPECT_EQ(BlockEvents(), (std::vector<Seen>{{0, 0x90, 2, 2}, {120, 0x90, 3, 3}}));
    manager.BeginBlock();
    EXPECT_TRUE(BlockEvents().empty());
    EXPECT_EQ(manager.ProcessEvents(200, 64), 2);
    // The list is in time order, not queue order: the event with time 0 was queued after the one
    // for 200 but comes first.
    EXPECT_EQ(BlockEvents(), (std::vector<Seen>{{0, 0x90, 5, 5}, {200, 0x90, 4, 4}}));
}

TEST_F(MidiManagerTest, AnEventAtTheBlockEndWaitsForTheNextBlock)
{
    Queue({{64, 0xB0, 7, 100}});
    // The block end is exclusive: [0, 64) leaves time 64 in the queue and [0, 65) takes it.
    EXPECT_EQ(manager.ProcessEvents(0, 64), 0);
    EXPECT_EQ(manager.ProcessEvents(0, 65), 1);
}

TEST_F(MidiManagerTest, TheQueueHolds1024EventsAndDropsTheRest)
{
    // The mask keeps data 1 within seven bits while i runs past 127.
    for (int i = 0; i < kMidiEventQueueNodes; ++i)
        ASSERT_TRUE(manager.QueueEvent(midi_event_make(0, 0x90, UInt8(i & 0x7F), 1)));
    EXPECT_FALSE(manager.QueueEvent(midi_event_make(0, 0x80, 0, 0)));
    EXPECT_EQ(manager.ProcessEvents(0, 64), kMidiEventQueueNodes);
    EXPECT_TRUE(manager.QueueEvent(midi_event_make(0, 0x80, 0, 0)));
}

TEST_F(MidiManagerTest, TheDrainNeitherAllocatesNorFrees)
{
    Queue({{0, 0x90, 60, 100}, {0, 0xF8, 0, 0}, {0, 0xB0, 1, 64}, {0, 0xFA, 0, 0}});
    // The callback appends to this vector during the drain, so it needs its room beforehand;
    // growing it under the guard would count as an allocation.
    records.reserve(8);
    AllocGuard guard;
    EXPECT_EQ(manager.ProcessEvents(0, 64), 2);
    manager.BeginBlock();
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_EQ(guard.deallocations(), 0);
}

TEST_F(MidiManagerTest, TwoProducersKeepTheirOwnOrder)
{
    // Each producer numbers its notes (data 1 = thread, data 2 and the
    // controller stream below = sequence); the drain must see each thread's
    // numbers rising, with none lost.
    constexpr int kPerThread = 3000;
    std::atomic<bool> done{false};
    auto produce = [this](int thread) {
        for (int i = 0; i < kPerThread;) {
            // The thread is in the channel bits of the status, and the sequence number is split
            // over two seven-bit data bytes: 2999 becomes 23 and 55, which the drain joins again
            // as 23 * 128 + 55. The number moves on only once the event is accepted.
            if (manager.QueueEvent(midi_event_make(UInt32(0), UInt8(0xB0 + thread), UInt8(i >> 7), UInt8(i & 0x7F))))
                ++i;
            else
                std::this_thread::yield();
        }
    };
    int next[2] = {0, 0};
    bool ordered = true;
    std::thread a(produce, 0), b(produce, 1);
    // Joining the producers on a thread of their own leaves this one free to drain. Joining them
    // here first would hang, as they wait for room that only the drain makes.
    std::thread stopper([&] {
        a.join();
        b.join();
        done = true;
    });
    auto drain = [&] {
        manager.ProcessEvents(0, 64);
        const t_event_list& list = manager.GetMidiState()->block_events;
        for (uint32_t i = 0; i < list.count; ++i) {
            const t_timed_event& e = list.events[i];
            const int thread = e.status & 0x0F;
            const int value = e.data1 * 128 + e.data2;
            ordered = ordered && value == next[thread];
            // Going on from the value just seen means one gap does not make every later event a
            // mismatch, while ordered still stays false.
            next[thread] = value + 1;
        }
        manager.BeginBlock();
    };
    while (!done)
        drain();
    // Events queued after the last pass but before done was set are still waiting, so one more
    // drain is needed.
    drain();
    stopper.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(next[0], kPerThread);
    EXPECT_EQ(next[1], kPerThread);
}

TEST_F(MidiManagerTest, ChannelAndOmniSettings)
{
    // Channels are clamped to 1..16 and kept from 0 in the state: 99 gives channel 16 and state
    // value 15.
    const std::pair<int, int> cases[] = {{0, 1}, {-3, 1}, {1, 1}, {5, 5}, {16, 16}, {17, 16}, {99, 16}};
    for (const auto& [set, got] : cases) {
        SCOPED_TRACE(set);
        manager.SetChannel(set);
        EXPECT_EQ(manager.GetChannel(), got);
        EXPECT_EQ(midi_state_current_channel(manager.GetMidiState()), got - 1);
    }
    manager.SetOmni(true);
    EXPECT_TRUE(manager.IsOmni());
    manager.SetOmni(false);
    EXPECT_FALSE(manager.IsOmni());

    CMidiInputPortManager bare;   // no state before Init
    EXPECT_EQ(bare.GetChannel(), 1);
    EXPECT_FALSE(bare.IsOmni());
    bare.SetChannel(5);
    EXPECT_EQ(bare.ProcessEvents(0, 64), 0);
}

}  // namespace
