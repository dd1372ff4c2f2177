// A table the host's threads read while the UI thread replaces it: each state
// is an immutable snapshot published through an atomic pointer. Readers hold
// one from Acquire to Release; a replaced snapshot is freed once no reader
// holds any, so a reader never sees it go.
//
// Threads: Acquire and Release from any thread, never locking, waiting or
// allocating; Current and Publish from the one thread that replaces it.
#pragma once
#include <atomic>
#include <vector>

template <class Table>
class HostSnapshot {
public:
    HostSnapshot() : table(new Table) {}
    ~HostSnapshot()
    {
        delete table.load();
        for (const Table* old : retired)
            delete old;
    }
    HostSnapshot(const HostSnapshot&) = delete;
    HostSnapshot& operator=(const HostSnapshot&) = delete;

    const Table* Acquire()
    {
        readers.fetch_add(1);
        return table.load();
    }
    void Release() { readers.fetch_sub(1); }

    // The snapshot now, for the replacing thread (it alone replaces it).
    const Table* Current() const { return table.load(); }
    // next (owned) becomes the snapshot; the one it replaces is freed now or
    // at a later Publish, when no reader holds a snapshot.
    void Publish(const Table* next)
    {
        retired.push_back(table.load());
        table.store(next);
        // A reader that comes in after this check loads the new table.
        if (readers.load() != 0)
            return;
        for (const Table* old : retired)
            delete old;
        retired.clear();
    }

private:
    std::atomic<const Table*> table;
    std::atomic<int> readers{0};
    std::vector<const Table*> retired;   // the replacing thread
};
