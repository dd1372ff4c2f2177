/*
 * Checks the main event loop's timers, cross-thread calls and nudges. The timer case replaces real
 * time with a virtual clock, so firings happen inside MainLoopAdvance and can be compared as an
 * exact list. The other two cases run the real loop on the test's own thread while a worker thread
 * posts or nudges, and the callback that runs there quits the loop. Timers and the nudge procedure
 * hold pointers to a test's locals, so each test detaches them before it returns.
 */
#include "platform/event_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {
// Timer callbacks are plain functions without captures, so the journal is reached through this
// pointer, which the test sets before it installs a timer.
std::vector<std::string>* gJournal;
void Record(EventLoopTimerRef, void* name) { gJournal->push_back(static_cast<const char*>(name)); }
}  // namespace

TEST(EventLoop, VirtualClockFiresTimersInTimeOrder)
{
    std::vector<std::string> journal;
    gJournal = &journal;
    MainLoopUseVirtualClock(true);
    EventLoopTimerRef fast = nullptr, slow = nullptr;
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.3, 0.3, Record, const_cast<char*>("fast"), &fast), noErr);
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.5, 0.0, Record, const_cast<char*>("once"), &slow), noErr);
    MainLoopAdvance(1.0);  // fast at 0.3, 0.6, 0.9; the one-shot at 0.5
    EXPECT_EQ(journal, (std::vector<std::string>{"fast", "once", "fast", "fast"}));
    // A one-shot that has fired reports a negative next time, yet its reference stays valid until
    // it is removed below.
    EXPECT_LT(MainLoopNextFireTime(slow), 0.0);
    // The delay counts from the present: after 1.9 s nothing has fired, and the further 0.1 s
    // reaches 2.0 and fires once.
    EXPECT_EQ(SetEventLoopTimerNextFireTime(fast, 2.0), noErr);
    journal.clear();
    MainLoopAdvance(1.9);
    EXPECT_TRUE(journal.empty());
    MainLoopAdvance(0.1);
    EXPECT_EQ(journal.size(), 1u);
    EXPECT_EQ(RemoveEventLoopTimer(fast), noErr);
    EXPECT_EQ(RemoveEventLoopTimer(slow), noErr);
    EXPECT_EQ(RemoveEventLoopTimer(fast), paramErr);
    MainLoopUseVirtualClock(false);
}

TEST(EventLoop, CallsPostedFromAnotherThreadRunOnTheUserInterfaceThread)
{
    EXPECT_TRUE(MainLoopIsMainThread());
    // Starts as true so that the false expected below must have been written by the worker.
    bool workerIsMain = true;
    std::thread::id ranOn;
    std::thread worker([&] {
        workerIsMain = MainLoopIsMainThread();
        MainLoopPost([&] {
            ranOn = std::this_thread::get_id();
            MainLoopQuit();
        });
    });
    // Waits without a time-out: only the posted call can end it.
    EXPECT_EQ(RunCurrentEventLoop(kEventDurationForever), noErr);
    worker.join();
    EXPECT_FALSE(workerIsMain);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // The earlier quit ended just its own run: a new run lasts until its time-out.
    EXPECT_EQ(RunCurrentEventLoop(0.01), eventLoopTimedOutErr);
}

TEST(EventLoop, ANudgeFromAnotherThreadEndsTheSleepAndRunsItsProcedureOnTheUserInterfaceThread)
{
    struct Seen {
        int runs = 0;
        std::thread::id on;
    } seen;
    MainLoopSetNudgeProc(
        [](void* context) {
            auto* s = static_cast<Seen*>(context);
            ++s->runs;
            s->on = std::this_thread::get_id();
            MainLoopQuit();
        },
        &seen);
    // Two nudges before the loop turns run the procedure once.
    std::thread worker([] {
        // Gives this thread time to fall asleep in the loop, so that the nudges have to wake it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        MainLoopNudge();
        MainLoopNudge();
    });
    EXPECT_EQ(RunCurrentEventLoop(kEventDurationForever), noErr);  // only the nudge can end it
    worker.join();
    MainLoopSetNudgeProc(nullptr, nullptr);
    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.on, std::this_thread::get_id());
    EXPECT_EQ(RunCurrentEventLoop(0.01), eventLoopTimedOutErr);
}
