// Many producers and one consumer on the interrupt-safe queue at full speed:
// nothing lost, duplicated, torn or reordered within a producer. Run under the
// thread sanitizer too (suite name Queue...).
#include "framework/kyt_interrupt_safe_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {
struct Record {
    uint32_t producer;
    uint32_t sequence;
    uint64_t check;  // a function of the two, so a torn copy shows
};

uint64_t Check(uint32_t producer, uint32_t sequence)
{
    return (uint64_t(sequence) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(producer) << 56);
}

struct Tally {
    uint64_t popped[8] = {};
    uint64_t dropped[8] = {};
    bool orderKept = true;
    bool recordsIntact = true;
};

// producers x perProducer records through a queue of nodeCount nodes, while
// the consumer pops concurrently in random-sized bursts.
Tally RunStress(int producers, uint32_t perProducer, int nodeCount, bool touchPool)
{
    KytInterruptSafeQueue<Record> queue(nodeCount, touchPool);
    Tally tally;
    std::atomic<int> running{producers};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            std::minstd_rand random(p + 1);
            uint64_t dropped = 0;
            uint32_t s = 0;
            while (s < perProducer) {
                const uint32_t burst = 1 + random() % 64;  // random-sized chunks
                for (uint32_t i = 0; i < burst && s < perProducer; ++i, ++s)
                    if (!queue.Push(Record{uint32_t(p), s, Check(p, s)}))
                        ++dropped;
                std::this_thread::yield();
            }
            tally.dropped[p] = dropped;
            running.fetch_sub(1, std::memory_order_release);
        });

    int64_t last[8];
    for (auto& l : last)
        l = -1;
    std::minstd_rand random(99);
    auto consume = [&](const Record& r) {
        if (r.producer >= uint32_t(producers) || r.check != Check(r.producer, r.sequence)) {
            tally.recordsIntact = false;
            return;
        }
        if (int64_t(r.sequence) <= last[r.producer])
            tally.orderKept = false;
        last[r.producer] = r.sequence;
        ++tally.popped[r.producer];
    };
    Record r;
    for (;;) {
        const bool producersDone = running.load(std::memory_order_acquire) == 0;
        const uint32_t burst = 1 + random() % 256;
        uint32_t got = 0;
        while (got < burst && queue.Pop(r)) {
            consume(r);
            ++got;
        }
        if (producersDone && got == 0)
            break;  // every push happened before the last empty pop
        if (got < burst)
            std::this_thread::yield();
    }
    for (auto& t : threads)
        t.join();

    uint64_t droppedTotal = 0;
    for (int p = 0; p < producers; ++p)
        droppedTotal += tally.dropped[p];
    EXPECT_EQ(droppedTotal, queue.DroppedCount());
    return tally;
}
}  // namespace

// A corrupted list (a node linked twice, as an unprotected free-list pop does
// under contention) makes the consumer or a producer loop for ever; turn that
// into a failure. A sound run takes a few seconds, also under the sanitizer.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread([this, limit] {
              std::unique_lock<std::mutex> hold(lock);
              if (!done.wait_for(hold, limit, [this] { return finished; })) {
                  std::fprintf(stderr, "queue stress: no progress within %lld s, the queue's lists are corrupt\n",
                               static_cast<long long>(limit.count()));
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            finished = true;
        }
        done.notify_one();
        thread.join();
    }

private:
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;  // last: starts after the members it uses
};

TEST(QueueStress, FourProducersOneConsumerLoseNothingAndKeepOrder)
{
    Watchdog watchdog(std::chrono::seconds(90));
    // The GUI queue's pool size (drops are rare) and the MIDI queue's
    // (common); and the offline render's GUI queue, whose nodes the producers
    // make as they first take them.
    const struct {
        int nodeCount;
        bool touchPool;
    } cases[] = {{10000, true}, {1024, true}, {10000, false}};
    for (const auto& [nodeCount, touchPool] : cases) {
        SCOPED_TRACE(testing::Message() << nodeCount << (touchPool ? " touched" : " untouched"));
        constexpr int kProducers = 4;
        constexpr uint32_t kPerProducer = 1000000;
        const Tally tally = RunStress(kProducers, kPerProducer, nodeCount, touchPool);
        EXPECT_TRUE(tally.recordsIntact);
        EXPECT_TRUE(tally.orderKept);
        uint64_t popped = 0;
        for (int p = 0; p < kProducers; ++p) {
            EXPECT_EQ(tally.popped[p] + tally.dropped[p], kPerProducer) << "producer " << p;
            popped += tally.popped[p];
        }
        EXPECT_GT(popped, 0u);
    }
}
