// Recursive timed mutex, thread object, sleep and the atomic words.
#include "framework/kyt_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// duration_cast drops the fraction, so 29.9 ms reads as 29. The lower bounds below therefore pass
// only once that many whole milliseconds have gone by.
long ElapsedMs(Clock::time_point since)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Each test gets its own initialised mutex, and a failed Init in SetUp skips the test body.
// TearDown destroys the mutex, so a test joins its threads and gives up its locks before it ends.
struct MutexTest : ::testing::Test {
    KytMutex mutex;
    void SetUp() override { ASSERT_TRUE(mutex.Init()); }
    void TearDown() override { mutex.Destroy(); }
};
}  // namespace

TEST(KytSleepDeadline, CarriesMicrosecondsIntoSeconds)
{
    struct Case {
        timeval now;
        int ms;
        time_t seconds;
        long nanos;
    };
    const Case cases[] = {
        {{100, 999500}, 1, 101, 500000},       // crosses a second: .9995 + .001 = 1.0005
        {{100, 0}, 2500, 102, 500000000},      // whole seconds from ms / 1000
        {{7, 999999}, 0, 7, 999999000},        // no carry at exactly 999999
        {{7, 400000}, 1600, 9, 0},             // .4 + 1.6 = 2.0: carried, no remainder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        const timespec d = KytSleepDeadline(c.now, c.ms);
        EXPECT_EQ(d.tv_sec, c.seconds);
        EXPECT_EQ(d.tv_nsec, c.nanos);
    }
}

TEST(KytSleep, ZeroReturnsAtOnceAndPositiveWaits)
{
    auto start = Clock::now();
    EXPECT_TRUE(KytSleep(0));
    EXPECT_TRUE(KytSleep(-5));
    EXPECT_LT(ElapsedMs(start), 500);  // generous: the machine may be busy
    start = Clock::now();
    EXPECT_TRUE(KytSleep(30));
    EXPECT_GE(ElapsedMs(start), 30);
}

TEST_F(MutexTest, OwnerLocksRecursivelyAndWaiterGetsItAfterTheLastUnlock)
{
    // All three locks are taken before the waiter thread exists, so it cannot get in first.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(mutex.Lock(-1));
    std::atomic<int> unlocks{0};
    std::atomic<int> unlocksSeenByWaiter{-1};
    std::thread waiter([&] {
        ASSERT_TRUE(mutex.Lock(-1));
        unlocksSeenByWaiter = unlocks.load();
        EXPECT_TRUE(mutex.Unlock());
    });
    for (int i = 0; i < 3; ++i) {
        // Leaves time for the waiter to block, and to slip in with a count of 1 or 2 if an unlock
        // released the mutex too early.
        KytSleep(20);
        // Counted before the unlock: the waiter may run as soon as the third unlock returns the
        // mutex, and in the other order it could still read 2.
        ++unlocks;
        EXPECT_TRUE(mutex.Unlock());
    }
    waiter.join();
    EXPECT_EQ(unlocksSeenByWaiter, 3);
    EXPECT_FALSE(mutex.Unlock());  // the fourth unlock: not held any more
}

TEST_F(MutexTest, UnlockByAnotherThreadFailsAndChangesNothing)
{
    ASSERT_TRUE(mutex.Lock(-1));
    std::thread other([&] {
        EXPECT_FALSE(mutex.Unlock());
        // Fails because the refused unlock left the mutex with its owner.
        EXPECT_FALSE(mutex.Lock(0));
    });
    other.join();
    // One success and then one refusal show that the owner's count was still exactly 1.
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_FALSE(mutex.Unlock());
}

TEST_F(MutexTest, TimeoutsOnALockHeldByAnotherThread)
{
    // held tells the test that the lock is taken, and release tells the holder to give it up.
    // Without the wait on held, Lock(0) below could win the free mutex.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        ASSERT_TRUE(mutex.Lock(-1));
        held = true;
        while (!release)
            KytSleep(1);
        EXPECT_TRUE(mutex.Unlock());
    });
    while (!held)
        KytSleep(1);

    auto start = Clock::now();
    EXPECT_FALSE(mutex.Lock(0));
    EXPECT_LT(ElapsedMs(start), 500);

    start = Clock::now();
    EXPECT_FALSE(mutex.Lock(50));
    EXPECT_GE(ElapsedMs(start), 50);

    // The holder lets go within the time-out: the waiter gets the lock.
    std::thread releaser([&] {
        KytSleep(20);
        release = true;
    });
    start = Clock::now();
    EXPECT_TRUE(mutex.Lock(2000));
    // Release comes after about 20 ms, so staying under 1500 shows that the waiter woke for it and
    // did not sleep out its 2000 ms.
    EXPECT_LT(ElapsedMs(start), 1500);
    EXPECT_TRUE(mutex.Unlock());
    releaser.join();
    holder.join();
}

TEST_F(MutexTest, FreeLockIsTakenAtOnceWhateverTheTimeout)
{
    for (int timeout : {-1, 0, 50}) {
        SCOPED_TRACE(timeout);
        const auto start = Clock::now();
        EXPECT_TRUE(mutex.Lock(timeout));
        EXPECT_LT(ElapsedMs(start), 500);
        EXPECT_TRUE(mutex.Unlock());
    }
}

TEST(KytMutex, UninitialisedOrDestroyedLockRefuses)
{
    KytMutex mutex;
    EXPECT_FALSE(mutex.Lock(-1));
    EXPECT_FALSE(mutex.Unlock());
    ASSERT_TRUE(mutex.Init());
    mutex.Destroy();
    mutex.Destroy();  // a second Destroy does nothing
    EXPECT_FALSE(mutex.Lock(0));
}

TEST(KytMutex, CountsStayExactUnderContention)
{
    // No Init call here: this type must be lockable as soon as it is constructed.
    KytAutoInitMutex mutex;
    int counter = 0;  // plain int: only the lock protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                ASSERT_TRUE(mutex.Lock(-1));
                ASSERT_TRUE(mutex.Lock(0));  // recursive entry by the owner
                ++counter;
                ASSERT_TRUE(mutex.Unlock());
                ASSERT_TRUE(mutex.Unlock());
            }
        });
    for (auto& t : threads)
        t.join();
    // 4 threads times 2000 rounds. An update lost to two threads inside the lock at once would
    // leave the sum short.
    EXPECT_EQ(counter, 8000);
}

namespace {
// data is the address of a KytThread pointer, which receives the running thread's own object. The
// caller reads it only after Join.
int ReturnSeven(KytThread* self, void* data)
{
    *static_cast<KytThread**>(data) = KytThread::Current();
    EXPECT_NE(self, nullptr);
    return 7;
}

int Throw(KytThread*, void*) { throw std::runtime_error("escapes the thread function"); }

// data must point to an atomic flag that outlives the thread, since the loop reads it until it
// turns true.
int WaitForFlag(KytThread*, void* data)
{
    auto* flag = static_cast<std::atomic<bool>*>(data);
    while (!*flag)
        KytSleep(1);
    return 3;
}
}  // namespace

TEST(KytThread, RunsOnceRecordsItsResultAndCannotRestart)
{
    KytThread thread;
    EXPECT_TRUE(thread.IsRunning());  // never started counts as running
    KytThread* seen = nullptr;
    ASSERT_TRUE(thread.Start(ReturnSeven, &seen));
    thread.Join();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.Result(), 7);
    EXPECT_EQ(seen, &thread);  // the thread knows its object
    EXPECT_FALSE(thread.Start(ReturnSeven, &seen));
    // Stop succeeds on a finished thread but does not make it startable again.
    EXPECT_TRUE(thread.Stop());
    EXPECT_FALSE(thread.Start(ReturnSeven, &seen));
    thread.Join();  // already joined: nothing to wait for
}

TEST(KytThread, PollingIsRunningSeesTheFunctionReturn)
{
    // The silent output port's way: a flag ends the function, then poll and stop.
    std::atomic<bool> quit{false};
    auto thread = std::make_unique<KytThread>();
    ASSERT_TRUE(thread->Start(WaitForFlag, &quit));
    KytSleep(5);
    // Holds even if the new thread has not been scheduled yet, because an unstarted thread also
    // counts as running.
    EXPECT_TRUE(thread->IsRunning());
    quit = true;
    while (thread->IsRunning())
        KytSleep(1);
    // Read without a Join: once IsRunning turns false the result must already be stored.
    EXPECT_EQ(thread->Result(), 3);
    EXPECT_TRUE(thread->Stop());
    thread.reset();  // joins the finished thread rather than leaking it
}

TEST(KytThread, ExceptionEndsTheThreadWithResultZero)
{
    KytThread thread;
    ASSERT_TRUE(thread.Start(Throw, nullptr));
    // An exception leaving a thread's outermost function would end the process, so getting past
    // this Join shows that it was caught inside.
    thread.Join();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.Result(), 0);
}

TEST(KytThread, NullFunctionIsRefusedAndAttachBindsTheCaller)
{
    KytThread plain;
    EXPECT_FALSE(plain.Start(nullptr, nullptr));

    // Runs on a separate thread so that the test's main thread never gets bound.
    std::thread other([] {
        KytThread self(true);
        EXPECT_EQ(KytThread::Current(), nullptr);
        // Built with true, the object binds the calling thread instead of creating one, so a null
        // function is accepted. Construction alone bound nothing.
        EXPECT_TRUE(self.Start(nullptr, nullptr));
        EXPECT_EQ(KytThread::Current(), &self);
    });
    other.join();
    EXPECT_EQ(KytThread::Current(), nullptr);  // the binding belongs to the other thread
}

TEST(KytThread, ThreadKeyOutlivesTheApplicationsOwnUse)
{
    EXPECT_TRUE(KytThread::InitializeThreadKey());
    EXPECT_TRUE(KytThread::InitializeThreadKey());  // already there
    // Two initialisations need just one termination: the calls are not counted.
    EXPECT_TRUE(KytThread::TerminateThreadKey());
    EXPECT_FALSE(KytThread::TerminateThreadKey());
    // A thread object made after the key was deleted still binds its thread.
    KytThread thread;
    KytThread* seen = nullptr;
    ASSERT_TRUE(thread.Start(ReturnSeven, &seen));
    thread.Join();
    EXPECT_EQ(seen, &thread);
}

TEST(KytAtomic, OperationsReturnThePreviousValue)
{
    // The value goes 5, 8, 9, 8, while each call returns what was there before its change.
    int32_t v = 5;
    EXPECT_EQ(KytAtomicAdd(&v, 3), 5);
    EXPECT_EQ(KytAtomicIncrement(&v), 8);
    EXPECT_EQ(KytAtomicDecrement(&v), 9);
    EXPECT_EQ(KytAtomicRead(&v), 8);
    // The arguments are expected value, new value, address. 7 does not match the stored 8, so
    // nothing is written and the next swap still finds 8.
    EXPECT_FALSE(KytCompareAndSwap(7, 1, &v));
    EXPECT_TRUE(KytCompareAndSwap(8, -1, &v));
    EXPECT_EQ(v, -1);

    int a = 0, b = 0;
    int* p = &a;
    // p holds &a, not the expected &b, so the swap is refused and p stays as it was for the next
    // line.
    EXPECT_FALSE(KytCompareAndSwapPtr(&b, &b, &p));
    EXPECT_TRUE(KytCompareAndSwapPtr(&a, &b, &p));
    EXPECT_EQ(p, &b);
}
