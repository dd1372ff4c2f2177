// The plug-in builds' host numbering of a document's parameters: each
// parameter marked for the host takes the next host number (0, 1, 2...) in
// the order it is defined, with the build's own record of it (Host). The
// host's threads read the index while the UI thread adds to it: each state is
// an immutable HostSnapshot, so a reader never sees it grow.
//
// Threads: Count, ReadAt, ReadKey and Find from any thread, never locking,
// waiting or allocating (read is called inside the snapshot, so it must not
// either); Has, Next and Add from the UI thread.
#pragma once
#include "plugins/common/host_snapshot.h"
#include "app/plx_parameter_set.h"

#include <cstddef>
#include <map>
#include <vector>

template <class Host>
class HostParameterIndex {
public:
    struct Table {
        std::vector<ParameterKey> keys;   // host number n: keys[n]
        std::map<ParameterKey, Host> map;
    };

    // UI thread: whether key has a number; the number Add gives next; key
    // takes that number with its record.
    bool Has(const ParameterKey& key) const { return snapshot.Current()->map.count(key) != 0; }
    size_t Next() const { return snapshot.Current()->keys.size(); }
    void Add(const ParameterKey& key, const Host& host)
    {
        auto* next = new Table(*snapshot.Current());
        next->keys.push_back(key);
        next->map.emplace(key, host);
        snapshot.Publish(next);
    }

    size_t Count()
    {
        const Reader table(snapshot);
        return table->keys.size();
    }
    // read(key, host) for number n; false (read not called) outside the list.
    template <class Read>
    bool ReadAt(size_t n, Read&& read)
    {
        const Reader table(snapshot);
        if (n >= table->keys.size())
            return false;
        const ParameterKey& key = table->keys[n];
        read(key, table->map.at(key));
        return true;
    }
    // read(host) for key; false (read not called) when key has no number.
    template <class Read>
    bool ReadKey(const ParameterKey& key, Read&& read)
    {
        const Reader table(snapshot);
        const auto at = table->map.find(key);
        if (at == table->map.end())
            return false;
        read(at->second);
        return true;
    }
    // key's record, copied; false when key has no number.
    bool Find(const ParameterKey& key, Host& out)
    {
        return ReadKey(key, [&](const Host& host) { out = host; });
    }

private:
    // One snapshot held from construction to destruction.
    class Reader {
    public:
        explicit Reader(HostSnapshot<Table>& s) : snapshot(s), table(s.Acquire()) {}
        ~Reader() { snapshot.Release(); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        const Table* operator->() const { return table; }

    private:
        HostSnapshot<Table>& snapshot;
        const Table* table;
    };

    HostSnapshot<Table> snapshot;
};
