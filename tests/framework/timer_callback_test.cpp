#include "framework/kyt_timer_callback.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Client : KytTimerClient {
    Client(std::string n, std::vector<std::string>* j) : name(std::move(n)), journal(j) {}
    void OnTimer() override
    {
        journal->push_back(name);
        if (action)
            action();
    }
    std::string name;
    std::vector<std::string>* journal;
    std::function<void()> action;
};

// Every test runs on the virtual clock, with a 100 ms timer installed.
class TimerCallback : public testing::Test {
protected:
    void SetUp() override
    {
        MainLoopUseVirtualClock(true);
        ASSERT_TRUE(callback.Install(100));
    }
    void TearDown() override
    {
        callback.Uninstall();
        MainLoopUseVirtualClock(false);
    }
    // Seconds until the timer's next firing.
    double NextFireIn() const { return MainLoopNextFireTime(callback.GetTimer()) - GetCurrentEventTime(); }
    void Ticks(int n) { MainLoopAdvance(0.1 * n); }

    KytTimerCallback callback;
    std::vector<std::string> journal;
};

}  // namespace

TEST_F(TimerCallback, InstalledTimerIsParkedUntilTheFirstClient)
{
    EXPECT_DOUBLE_EQ(NextFireIn(), 86400.0);
    Client a("a", &journal);
    callback.AddClient(&a);
    EXPECT_NEAR(NextFireIn(), 0.1, 1e-6);
    callback.AddClient(&a);  // already registered: one entry, one call per tick
    Ticks(3);
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "a", "a"}));
}

TEST_F(TimerCallback, RemoveAndAddAgainWithinOneTickGivesOneCall)
{
    Client a("a", &journal), b("b", &journal);
    callback.AddClient(&a);
    callback.AddClient(&b);
    callback.RemoveClient(&a);
    callback.AddClient(&a);
    Ticks(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(callback.GetEntryCount(), 2);  // the removed entry was purged
}

TEST_F(TimerCallback, LastRemovalParksTheTimerWithoutACall)
{
    Client a("a", &journal);
    callback.AddClient(&a);
    Ticks(1);
    callback.RemoveClient(&a);
    Ticks(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"a"}));
    EXPECT_EQ(callback.GetEntryCount(), 0);
    EXPECT_DOUBLE_EQ(NextFireIn(), 86400.0);
    MainLoopAdvance(3600.0);  // an idle hour: no firing at all
    EXPECT_EQ(journal.size(), 1u);
    callback.AddClient(&a);  // wakes the parked timer one interval ahead
    EXPECT_NEAR(NextFireIn(), 0.1, 1e-6);
    Ticks(1);
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(TimerCallback, ThrowingClientDoesNotStopTheOthers)
{
    Client a("a", &journal), b("b", &journal);
    a.action = [] { throw std::runtime_error("broken client"); };
    callback.AddClient(&a);
    callback.AddClient(&b);
    Ticks(2);
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "a", "b"}));
}

TEST_F(TimerCallback, ChangesDuringATickFollowTheWalk)
{
    Client a("a", &journal), b("b", &journal), c("c", &journal), late("late", &journal);
    callback.AddClient(&a);
    callback.AddClient(&b);
    callback.AddClient(&c);
    // a removes b (not yet reached) and itself, and adds a newcomer, called in this same tick.
    a.action = [&] {
        callback.RemoveClient(&b);
        callback.RemoveClient(&a);
        callback.AddClient(&late);
    };
    Ticks(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "c", "late"}));
    journal.clear();
    Ticks(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"c", "late"}));
}

TEST_F(TimerCallback, SecondInstallKeepsThePeriodButStoresTheInterval)
{
    EXPECT_TRUE(callback.Install(250));
    EXPECT_EQ(callback.GetInterval(), 250);
    Client a("a", &journal);
    callback.AddClient(&a);
    EXPECT_NEAR(NextFireIn(), 0.25, 1e-6);  // the wake-up uses the stored interval
    MainLoopAdvance(0.25);
    EXPECT_EQ(journal.size(), 1u);
    MainLoopAdvance(0.1);  // the running timer keeps its 100 ms period
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(TimerCallback, UninstallForgetsEveryEntry)
{
    Client a("a", &journal);
    callback.AddClient(&a);
    const int before = MainLoopTimerCount();
    callback.Uninstall();
    EXPECT_FALSE(callback.IsInstalled());
    EXPECT_EQ(callback.GetInterval(), 0);
    EXPECT_EQ(callback.GetEntryCount(), 0);
    EXPECT_EQ(MainLoopTimerCount(), before - 1);
    Ticks(5);
    EXPECT_TRUE(journal.empty());
}

TEST(TimerCallbackRealClock, FiresOnTheMonotonicClock)
{
    std::vector<std::string> journal;
    KytTimerCallback callback;
    ASSERT_TRUE(callback.Install(5));
    Client a("a", &journal);
    a.action = [] { MainLoopQuit(); };
    callback.AddClient(&a);
    EXPECT_EQ(RunCurrentEventLoop(5.0), noErr);  // quit by the first tick, long before the time-out
    EXPECT_EQ(journal.size(), 1u);
    callback.Uninstall();
}

TEST(TimerCallbackLifecycle, ClientsAddedBeforeInstallWaitParked)
{
    MainLoopUseVirtualClock(true);
    std::vector<std::string> journal;
    Client a("a", &journal), b("b", &journal);
    {
        KytTimerCallback callback;
        callback.AddClient(&a);  // no timer yet: nothing to wake
        ASSERT_TRUE(callback.Install(100));
        const auto nextFireIn = [&] { return MainLoopNextFireTime(callback.GetTimer()) - GetCurrentEventTime(); };
        EXPECT_DOUBLE_EQ(nextFireIn(), 86400.0);
        callback.AddClient(&b);  // the array was not empty: still parked
        EXPECT_DOUBLE_EQ(nextFireIn(), 86400.0);
        MainLoopAdvance(10.0);
        EXPECT_TRUE(journal.empty());
        MainLoopAdvance(86390.0);  // the parked firing comes a day after installation
        EXPECT_EQ(journal, (std::vector<std::string>{"a", "b"}));
        callback.Uninstall();
    }
    MainLoopUseVirtualClock(false);
}

namespace {

// A client whose work comes from another thread: idle after every tick.
struct IdleClient : Client {
    using Client::Client;
    bool IsIdle() const override { return true; }
    void OnParked() override { ++parked; }
    int parked = 0;
};

}  // namespace

TEST_F(TimerCallback, IdleClientsParkTheTimerUntilAnotherThreadWakesIt)
{
    IdleClient a("a", &journal);
    callback.AddClient(&a);
    Ticks(5);
    // The tick that took the work and one that found none; then parked.
    EXPECT_EQ(journal.size(), 2u);
    EXPECT_TRUE(callback.IsSleeping());
    EXPECT_EQ(a.parked, 1);
    EXPECT_GT(NextFireIn(), 86000.0);
    MainLoopAdvance(3600.0);
    EXPECT_EQ(journal.size(), 2u);

    std::thread reporter([] { KytTimerWake(); });  // as the audio thread does after queueing a record
    reporter.join();
    MainLoopAdvance(0.0);  // the loop's next turn: long after the last tick, so at once
    EXPECT_EQ(journal.size(), 3u);
    EXPECT_FALSE(callback.IsSleeping());
    Ticks(5);
    EXPECT_EQ(journal.size(), 4u);  // and parked again
    EXPECT_EQ(a.parked, 2);
}

TEST_F(TimerCallback, WakeJustAfterATickKeepsTheTimersPace)
{
    IdleClient a("a", &journal);
    callback.AddClient(&a);
    Ticks(2);
    ASSERT_TRUE(callback.IsSleeping());
    KytTimerWake();
    MainLoopAdvance(0.0);
    EXPECT_NEAR(NextFireIn(), 0.1, 1e-6);  // one period after the tick that parked it
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(TimerCallback, ABusyClientKeepsTheTimerAwakeAndAddingOneWakesIt)
{
    IdleClient idle("idle", &journal);
    Client busy("busy", &journal);
    callback.AddClient(&idle);
    callback.AddClient(&busy);
    Ticks(4);
    EXPECT_EQ(journal.size(), 8u);
    EXPECT_FALSE(callback.IsSleeping());
    callback.RemoveClient(&busy);
    Ticks(4);
    ASSERT_TRUE(callback.IsSleeping());
    journal.clear();
    callback.AddClient(&busy);  // an animation starts: ticks again, at once, without any report
    EXPECT_NEAR(NextFireIn(), 0.0, 1e-6);
    Ticks(2);
    EXPECT_EQ(journal, (std::vector<std::string>{"idle", "busy", "idle", "busy", "idle", "busy"}));
}

TEST_F(TimerCallback, WakeWithNothingParkedDoesNothing)
{
    Client busy("busy", &journal);
    callback.AddClient(&busy);
    KytTimerWake();
    MainLoopAdvance(0.0);
    EXPECT_NEAR(NextFireIn(), 0.1, 1e-6);
    EXPECT_TRUE(journal.empty());
}
