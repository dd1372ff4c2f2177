// The standalone application object on the factory library: its MIDI
// realtime table, clocks through the MIDI clock port, program changes queued
// by the audio side and handled in order at the next tick (the 1025th
// dropped), and a start-up that fails after the ports opened closing them.
#include "standalone/plx_parameter_set_standalone.h"
#include "standalone/plx_standalone.h"

#include "standalone/plx_window_standalone.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/sync_input_port.h"
#include "tests/app/plx_fixture.h"

#include <cstdlib>
#include <cstring>
#include <thread>
#include <typeinfo>

namespace {

using namespace plxtest;

// Supplies the MIDI kind of sync port, which is what GetClockPort hands to the clock test.
struct ClockFactory : TestFactory {
    CSyncInputPort* CreateSyncInputPort() override { return new CMidiSyncInputPort; }
};

// Replaces the parts start-up creates with test versions and logs program changes instead of
// applying them. The null main window is deliberate: Init still succeeds, while OnInit fails after
// the ports have opened.
class Standalone : public PlxStandalone {
public:
    explicit Standalone(Log& log) : log(log) {}
    CPortFactory* CreatePortFactory() override { return new ClockFactory; }
    SynthDocument* CreateDocument() override { return new RecordingDocument(log, ++made); }
    PlxParameterSet* CreateParameterSet() override { return new TestSet; }
    PlxWindowStandalone* CreateMainWindow() override { return nullptr; }
    void HandleProgramChange(int channel, int program) override
    {
        log.push_back("program " + std::to_string(channel) + " " + std::to_string(program));
    }
    using PlxStandalone::TakeClockPort;

    // Only a reference: the log belongs to the caller and must outlive this object.
    Log& log;
    int made = 0;
};

// For a program change a is the channel and b the program, so (3, 10) is logged as "program 3 10".
MidiPortNotify Record(int kind, int a = 0, int b = 0) { return MidiPortNotify{kind, a, b, 0, 0}; }

class StandaloneTest : public Home {
protected:
    Standalone app{log};
};

TEST_F(StandaloneTest, RealtimeRecordsWithoutAClockPortChangeNothing)
{
    for (int kind : {3, 4, 5, 6, 7, 9, 8, 42}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(app.HandleMidiPortNotify(Record(kind, 4)));
    }
    // Program changes reach the log only at a tick, so the log is checked after one; checked
    // earlier, it would be empty whatever had been queued.
    app.OnTimer();
    EXPECT_EQ(log, Log{});
    EXPECT_TRUE(app.HandleMidiPortNotify(Record(kMidiRealtimeProgramChange, 3, 10)));
    app.OnTimer();
    EXPECT_EQ(log, (Log{"program 3 10"}));
}

TEST_F(StandaloneTest, ClocksAndTransportReachTheClockPort)
{
    ASSERT_TRUE(app.Init());
    // Called by hand after Init has made the ports; the realtime records below act on the port it
    // takes.
    app.TakeClockPort();
    CMidiSyncInputPort* clock = app.GetClockPort();
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(app.HandleMidiPortNotify(Record(kMidiRealtimeStart)));
    EXPECT_TRUE(clock->IsRunning());
    // The first clock after a start is position 0: 24 clocks end at 23.
    EXPECT_TRUE(app.HandleMidiPortNotify(Record(kMidiRealtimeClock, 24)));
    EXPECT_EQ(clock->GetSongPositionClocks(), 23);
    EXPECT_TRUE(app.HandleMidiPortNotify(Record(kMidiRealtimeStop)));
    EXPECT_FALSE(clock->IsRunning());
    // Four MIDI beats of six clocks each.
    EXPECT_TRUE(app.HandleMidiPortNotify(Record(kMidiRealtimeSongPosition, 4)));
    // The position is set, not added to: it stood at 23 and becomes 24, not 47.
    EXPECT_EQ(clock->GetSongPositionClocks(), 24);
    EXPECT_TRUE(app.HandleMidiPortNotify(Record(kMidiRealtimeContinue)));
    EXPECT_TRUE(clock->IsRunning());
    EXPECT_TRUE(app.HandleMidiPortNotify(Record(kMidiRealtimeReset)));
    EXPECT_FALSE(clock->IsRunning());
    // A reset goes back to -1, the place before the first clock, which is why the first clock
    // after a start lands on 0.
    EXPECT_EQ(clock->GetSongPositionClocks(), -1);
    app.Exit();
}

TEST_F(StandaloneTest, QueuedProgramChangesFromAnotherThreadRunInOrderAndTheQueueHasItsBound)
{
    std::thread audio([this] {
        for (int program : {10, 11, 12})
            app.HandleMidiPortNotify(Record(kMidiRealtimeProgramChange, 0, program));
    });
    // Joining first guarantees that all three changes are queued before the tick. The handler then
    // runs on this thread, so the log needs no lock.
    audio.join();
    app.OnTimer();
    EXPECT_EQ(log, (Log{"program 0 10", "program 0 11", "program 0 12"}));

    log.clear();
    // One more change than the queue holds, with no tick in between to empty it. The remainder
    // keeps the program within MIDI's 0..127.
    for (int n = 0; n < PlxStandalone::kQueueNodes + 1; ++n)
        app.HandleMidiPortNotify(Record(kMidiRealtimeProgramChange, 1, n % 128));
    EXPECT_EQ(app.GetDroppedProgramChanges(), 1);
    app.OnTimer();
    ASSERT_EQ(log.size(), size_t(PlxStandalone::kQueueNodes));
    // Shows that the newest change is the one dropped: with 1024 nodes the last kept is 1023 % 128
    // = 127, while the dropped one would have been 1024 % 128 = 0.
    EXPECT_EQ(log.back(), "program 1 " + std::to_string((PlxStandalone::kQueueNodes - 1) % 128));
}

TEST_F(StandaloneTest, AStartThatFailsAfterThePortsOpenedClosesThem)
{
    // Must exist before OnInit so that it catches the alert raised there.
    AlertRecorder shown;
    EXPECT_FALSE(app.OnInit());
    EXPECT_EQ(shown.alerts, (std::vector<std::string>{"Error: Memory allocation error.\n"}));
    // The port manager itself still answers after the failure; only its output port is gone.
    EXPECT_EQ(app.GetAudioPortManager()->GetOutputPort(), nullptr);
    EXPECT_EQ(app.GetLibrary(), nullptr);
    EXPECT_EQ(app.GetMainWindow(), nullptr);
}

// Records what the parameter-set interface hands over, freeing the text copies it owns then.
struct EngineLog : PlxEngineMessageTarget {
    void HandleEngineMessage(const t_message& m) override
    {
        if (m.kind == message_text_copy) {
            // The text is copied into the log before the block is freed on the next line.
            seen.push_back(std::string("text ") + m.value.text);
            std::free(m.value.text);
        } else {
            seen.push_back("int " + std::to_string(m.module) + " " + std::to_string(m.index) + " " +
                           std::to_string(m.value.i));
        }
    }
    std::vector<std::string> seen;
};

t_message Int(int module, int index, int value)
{
    t_message m{};
    m.kind = message_int;
    m.module = module;
    m.index = index;
    m.value.i = value;
    return m;
}

t_message Text(const char* text)
{
    // Value-initialised, so the fields not set here are zero.
    t_message m{};
    m.kind = message_text_copy;
    // The message carries a block from strdup, so whoever takes it off the queue has to release it
    // with free.
    m.value.text = strdup(text);
    return m;
}

TEST(StandaloneParameterSet, TheTimerHandsTheEngineMessagesToTheOwnerInOrder)
{
    PlxParameterSetStandalone set;
    KytTimerCallback timer;
    EngineLog owner;
    {
        // The inner scope ends the interface before the set, timer and owner it points to, and
        // lets the test look at the timer afterwards.
        PlxParameterSetUIStandalone ui(&set);
        ui.SetTimer(&timer);
        ui.SetOwner(&owner);
        set.GetGuiQueueWriter()->Push(Int(7, 3, 30));
        set.GetGuiQueueWriter()->Push(Text("Cutoff"));
        set.GetGuiQueueWriter()->Push(Int(7, 4, 1));
        timer.Tick();
        EXPECT_EQ(owner.seen, (std::vector<std::string>{"int 7 3 30", "text Cutoff", "int 7 4 1"}));
        // Without an owner a text copy is freed here (the leak checker sees it).
        ui.SetOwner(nullptr);
        set.GetGuiQueueWriter()->Push(Text("dropped"));
        timer.Tick();
    }
    // The interface left the timer: a tick calls nothing and purges its entry.
    timer.Tick();
    EXPECT_EQ(timer.GetEntryCount(), 0);
    // Still the three messages from before: "dropped" never reached the owner.
    EXPECT_EQ(owner.seen.size(), 3u);
}

TEST(StandaloneParameterSet, AnEngineRecordWakesTheParkedTimerAndReachesTheOwner)
{
    // Time now moves only through MainLoopAdvance, so the sleeping and waking below do not depend
    // on the machine's speed.
    MainLoopUseVirtualClock(true);
    PlxParameterSetStandalone set;
    KytTimerCallback timer;
    ASSERT_TRUE(timer.Install(50));
    EngineLog owner;
    {
        PlxParameterSetUIStandalone ui(&set);
        ui.SetTimer(&timer);
        ui.SetOwner(&owner);
        MainLoopAdvance(1.0);
        ASSERT_TRUE(timer.IsSleeping());  // nothing reported: the timer sleeps
        MainLoopAdvance(60.0);
        std::thread engine([&set] { set.GetGuiQueueWriter()->Push(Int(7, 3, 30)); });
        engine.join();
        // No time passes in this call, so the delivery must come from the push waking the timer,
        // not from an interval that ran out.
        MainLoopAdvance(0.0);  // the loop's next turn
        EXPECT_EQ(owner.seen, (std::vector<std::string>{"int 7 3 30"}));
        MainLoopAdvance(1.0);
        // With the queue empty again the timer goes back to sleep.
        EXPECT_TRUE(timer.IsSleeping());
    }
    // Taken off the loop before the real clock returns, in the reverse order of the set-up.
    timer.Uninstall();
    MainLoopUseVirtualClock(false);
}

TEST(StandaloneParameterSet, AnotherKindOfSetIsRefused)
{
    TestSet other;
    // The constructor needs a PlxParameterSetStandalone and throws on another kind instead of
    // keeping a set it cannot use.
    EXPECT_THROW(PlxParameterSetUIStandalone ui(&other), std::bad_cast);
}

}  // namespace
