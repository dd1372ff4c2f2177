// The lock-free queue between the audio thread and the others: fixed-size
// records over a node pool allocated once, any number of producers, one consumer.
//
// Producers take a node from the free list (or, while the pool lasts, one
// never used), copy the record in and push the
// node onto the pending stack (newest first). The consumer takes the whole
// pending stack in one exchange, reverses it onto its private FIFO list and
// pops oldest first; only when that list is empty does it take the stack
// again, so records of one producer leave in the order they came in, and
// records of several producers in the order their pushes landed.
//
// The free list is popped by several producers at once: its head is a tagged
// word (node index in the low half, a change counter in the high half), so a
// pop whose node was taken and returned by other threads between its read and
// its swap fails its swap instead of linking a stale next node (ABA).
#pragma once
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

template <class T>
class KytInterruptSafeQueue {
    static_assert(std::is_trivially_copyable_v<T>, "records travel as plain copies and are dropped without destruction");

public:
    // UI thread (construction). The pool is the queue's only allocation.
    // With touchPool, making it writes every node (each one's link), so no
    // page of it is first touched on the audio thread; without (a process
    // with no audio thread, such as an offline render), each node is made
    // when it is first handed out and untouched pages cost nothing. Nodes
    // never used yet are handed out in index order once the free list is
    // empty, rather than all chained onto it here: a synth's queue holds
    // 10,000 nodes and a plug-in makes one per document. nodeCount <= 0
    // gives a queue that drops every record.
    //
    // A pool of the same size that a destroyed queue left is taken instead
    // (a few are kept per record type): a plug-in closes a document and opens
    // the next for every state a host hands it, and a fresh 10,000-node pool
    // cost its allocation, its first touch of every page and, at the close,
    // its return to the system. A pool that was touched had all its pages
    // written, and no node's link is read before a push or a return to the
    // free list writes it, so a taken touched pool needs no writing.
    explicit KytInterruptSafeQueue(int nodeCount, bool touchPool = true)
        : nodeCount(nodeCount > 0 ? nodeCount : 0)
    {
        bool written = false;
        storage = TakePool(this->nodeCount, written);
        pool = reinterpret_cast<Node*>(storage.get());
        touched = touchPool || written;
        if (touchPool && !written)
            for (int n = 0; n < this->nodeCount; ++n)
                new (&pool[n]) Node;
    }
    KytInterruptSafeQueue(const KytInterruptSafeQueue&) = delete;
    KytInterruptSafeQueue& operator=(const KytInterruptSafeQueue&) = delete;
    // UI thread. Records still queued are dropped as they are; owners that
    // queue resources drain the queue first. The pool is kept for the next
    // queue of its size when fewer than a few are kept.
    virtual ~KytInterruptSafeQueue() { KeepPool(std::move(storage), nodeCount, touched); }

    // Any producer thread; never waits, never allocates. Queues a copy of
    // record; false, with the record dropped and counted, when the pool is empty.
    bool Push(const T& record)
    {
        const uint32_t n = TakeFreeNode();
        if (n == kNil) {
            dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        pool[n].record = record;
        uint32_t top = pendingHead.load(std::memory_order_relaxed);
        do
            pool[n].next.store(top, std::memory_order_relaxed);
        while (!pendingHead.compare_exchange_weak(top, n, std::memory_order_release, std::memory_order_relaxed));
        return true;
    }

    // The one consumer thread; never waits, never allocates. Copies the oldest
    // record into out and returns true; false, out unchanged, when none is queued.
    bool Pop(T& out)
    {
        if (fifoHead == kNil) {
            // A plain load first: the exchange, a locked instruction that
            // takes the line from the producers' cores, only when a record
            // waits (an idle queue is polled at every audio block).
            if (pendingHead.load(std::memory_order_relaxed) == kNil)
                return false;
            uint32_t chain = pendingHead.exchange(kNil, std::memory_order_acquire);
            while (chain != kNil) {  // newest first: reverse into oldest first
                const uint32_t next = pool[chain].next.load(std::memory_order_relaxed);
                pool[chain].next.store(fifoHead, std::memory_order_relaxed);
                fifoHead = chain;
                chain = next;
            }
            if (fifoHead == kNil)
                return false;
        }
        const uint32_t n = fifoHead;
        fifoHead = pool[n].next.load(std::memory_order_relaxed);
        out = pool[n].record;
        ReturnFreeNode(n);
        return true;
    }

    int NodeCount() const { return nodeCount; }
    // Any thread. Records dropped because the pool was empty, since construction.
    uint32_t DroppedCount() const { return dropped.load(std::memory_order_relaxed); }

private:
    static constexpr uint32_t kNil = 0xFFFFFFFFu;
    static constexpr uint64_t kTagStep = uint64_t(1) << 32;
    static_assert(std::atomic<uint64_t>::is_always_lock_free, "the tagged head must be one lock-free word");

    struct Node {
        std::atomic<uint32_t> next{kNil};  // index of the next node in whichever list holds this one
        T record;
    };
    // Nodes are made in place over raw storage and never destroyed.
    static_assert(std::is_trivially_destructible_v<Node>);
    static_assert(alignof(Node) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    // The pools destroyed queues left, a few at most: a plug-in holds its
    // blank document beside the one it restores, so two queues of a size
    // come and go together. Made once and never destroyed: a queue of static
    // lifetime may return its pool after every other static is gone.
    static constexpr int kSparePools = 4;
    struct SparePools {
        std::mutex lock;
        std::unique_ptr<std::byte[]> bytes[kSparePools];
        int count[kSparePools] = {};
        bool written[kSparePools] = {};  // every node made (a touched pool)
    };
    static SparePools& Spares()
    {
        static SparePools* const spares = new SparePools;
        return *spares;
    }

    static std::unique_ptr<std::byte[]> TakePool(int nodeCount, bool& written)
    {
        written = false;
        if (nodeCount <= 0)
            return nullptr;
        {
            SparePools& spares = Spares();
            std::lock_guard<std::mutex> hold(spares.lock);
            for (int i = 0; i < kSparePools; ++i)
                if (spares.bytes[i] && spares.count[i] == nodeCount) {
                    spares.count[i] = 0;
                    written = spares.written[i];
                    return std::move(spares.bytes[i]);
                }
        }
        return std::unique_ptr<std::byte[]>(new std::byte[size_t(nodeCount) * sizeof(Node)]);
    }

    static void KeepPool(std::unique_ptr<std::byte[]> bytes, int nodeCount, bool written)
    {
        if (!bytes)
            return;
        SparePools& spares = Spares();
        std::lock_guard<std::mutex> hold(spares.lock);
        for (int i = 0; i < kSparePools; ++i)
            if (!spares.bytes[i]) {
                spares.bytes[i] = std::move(bytes);
                spares.count[i] = nodeCount;
                spares.written[i] = written;
                return;
            }
        // every place is taken: this one is freed on return
    }

    uint32_t TakeFreeNode()
    {
        uint64_t head = freeHead.load(std::memory_order_acquire);
        for (;;) {
            const uint32_t n = uint32_t(head);
            if (n == kNil)
                return TakeUnusedNode();
            // n may be taken by another thread meanwhile; then the tag has
            // moved on and the swap below fails, whatever next we read.
            const uint32_t next = pool[n].next.load(std::memory_order_relaxed);
            const uint64_t want = ((head & ~uint64_t(kNil)) + kTagStep) | next;
            if (freeHead.compare_exchange_weak(head, want, std::memory_order_acquire, std::memory_order_acquire))
                return n;
        }
    }

    // A node no record has held yet, or kNil when every node has been out.
    // Each is taken by one thread only: the counter moves past it first.
    uint32_t TakeUnusedNode()
    {
        uint32_t n = unused.load(std::memory_order_relaxed);
        while (n < uint32_t(nodeCount))
            if (unused.compare_exchange_weak(n, n + 1, std::memory_order_relaxed, std::memory_order_relaxed)) {
                new (&pool[n]) Node;  // made here when the pool was not touched; a plain store otherwise
                return n;
            }
        return kNil;
    }

    void ReturnFreeNode(uint32_t n)
    {
        uint64_t head = freeHead.load(std::memory_order_relaxed);
        uint64_t want;
        do {
            pool[n].next.store(uint32_t(head), std::memory_order_relaxed);
            want = ((head & ~uint64_t(kNil)) + kTagStep) | n;
        } while (!freeHead.compare_exchange_weak(head, want, std::memory_order_release, std::memory_order_relaxed));
    }

    alignas(64) std::atomic<uint64_t> freeHead{kNil};   // tagged: top free node, change counter
    std::atomic<uint32_t> unused{0};                    // nodes from here on were never taken
    alignas(64) std::atomic<uint32_t> pendingHead{kNil}; // producers' stack, newest first
    alignas(64) uint32_t fifoHead = kNil;                // consumer's own list, oldest first
    std::atomic<uint32_t> dropped{0};
    int nodeCount;
    std::unique_ptr<std::byte[]> storage;  // the pool's bytes
    Node* pool = nullptr;
    bool touched = false;  // every node made, so no page is first written later
};
