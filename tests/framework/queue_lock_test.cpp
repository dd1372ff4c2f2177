// The queues never take a lock: this program puts itself in front of the
// C library's mutex and spin-lock calls (they stay fully working) and counts,
// per thread, how often the queue operations reach them. std::mutex goes
// through the same calls, so a queue guarded by one is caught here while it
// would pass every functional and sanitizer test.
//
// Its own program, because the counting wrappers replace the calls for the
// whole program. Not under the thread sanitizer, which owns these calls.
#include "framework/kyt_queue.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/lock_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

// What the GUI writer needs of a module record.
struct t_module {
    int32_t index;
};
int kyt_module_index(const t_module* module) { return module->index; }
int kyt_module_get_parameter_message(t_module* module, int index, t_message* out)
{
    out->kind = message_int;
    out->index = index;
    out->module = module->index;
    return 0;
}

TEST(LockFreeQueue, PushAndPopTakeNoLock)
{
#if !CORVANE_COUNT_LOCKS
    GTEST_SKIP() << "the thread sanitizer owns the lock calls";
#else
    std::mutex probe;  // the counting itself works: a std::mutex is seen
    int before = threadLocks;
    probe.lock();
    probe.unlock();
    ASSERT_EQ(threadLocks - before, 1);

    KytInterruptSafeQueue<t_message> queue(4);
    KytSimpleGuiQueueWriter writer;
    KytSimpleGuiQueueReader reader(&writer);
    KytSimpleSynthQueue synth;
    t_module module{7};
    t_message m{};
    m.kind = message_int;

    // Every path: a free node, a full pool (drop), pops from the producers'
    // stack and from the consumer's own list, an empty pop.
    before = threadLocks;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 6; ++i) {
            queue.Push(m);
            synth.Push(m);
            writer.Push(m);
            writer.PushInt(&module, 1, i);
            writer.PushFloat(&module, 2, float(i));
            writer.PushParameter(&module, 3);
        }
        while (queue.Pop(m)) {
        }
        while (synth.Pop(m)) {
        }
        while (reader.Pop(m)) {
        }
    }
    EXPECT_EQ(threadLocks - before, 0);

    // And on a producer thread while the consumer pops concurrently.
    std::atomic<bool> done{false};
    int producerLocks = -1;
    std::thread producer([&] {
        const int start = threadLocks;
        for (int i = 0; i < 20000; ++i)
            queue.Push(m);
        producerLocks = threadLocks - start;
        done.store(true);
    });
    before = threadLocks;
    for (;;) {
        const bool finished = done.load();
        bool any = false;
        while (queue.Pop(m))
            any = true;
        if (finished && !any)
            break;
    }
    const int consumerLocks = threadLocks - before;
    producer.join();
    EXPECT_EQ(producerLocks, 0);
    EXPECT_EQ(consumerLocks, 0);
#endif
}

#if CORVANE_COUNT_LOCKS
namespace {
// The writer as first sketched: notify the subject's observers. Notify copies
// the observer list, so it allocates on the audio thread.
class NotifyingWriter : public KytGuiQueueWriter, public KytSubject {
public:
    bool Push(const t_message& message) override
    {
        KytSplitGuiQueueWriter::GuiMsg msg(&message);
        Notify(&msg);
        return true;
    }
};
class CountingObserver : public KytObserver {
public:
    void Update(KytMsg*) override { ++seen; }
    int seen = 0;
};
}  // namespace
#endif

TEST(LockFreeQueue, SplitPushWithTwoReadersNeitherAllocatesNorLocks)
{
#if !CORVANE_COUNT_LOCKS
    GTEST_SKIP() << "the thread sanitizer owns the lock calls";
#else
    KytSplitGuiQueueWriter writer;
    KytSplitGuiQueueReader a(&writer);
    KytSplitGuiQueueReader b(&writer);
    t_module module{3};
    t_message m{};
    m.kind = message_int;
    int before = threadLocks;
    {
        AllocGuard guard;
        for (int i = 0; i < 100; ++i) {
            m.value.i = i;
            writer.Push(m);
            writer.PushFloat(&module, 1, float(i));
            writer.PushText(&module, 2, "a text");
        }
        EXPECT_EQ(guard.allocations() + guard.c_allocations(), 0);
        EXPECT_EQ(guard.deallocations() + guard.c_deallocations(), 0);
    }
    EXPECT_EQ(threadLocks - before, 0);
    EXPECT_EQ(a.DroppedCount() + b.DroppedCount(), 0u);

    // The guard does catch the writer that notifies through the subject.
    NotifyingWriter notifying;
    CountingObserver one, two;
    notifying.Attach(&one);
    notifying.Attach(&two);
    AllocGuard guard;
    notifying.Push(m);
    EXPECT_EQ(one.seen + two.seen, 2);
    EXPECT_GT(guard.allocations(), 0);
#endif
}
