// Periodic work on the user-interface thread: one main-loop timer calls every
// registered client at each firing, in registration order. A timer without
// clients is parked a day ahead, so an idle application does not wake up.
#pragma once
#include "framework/kyt_array.h"
#include "platform/event_loop.h"

class KytTimerClient {
public:
    virtual ~KytTimerClient() = default;
    // UI thread. One tick; may add or remove clients, itself included. An
    // exception it throws is swallowed and the tick goes on. Nothing by default.
    virtual void OnTimer() {}
};

class KytTimerCallback {
public:
    static constexpr EventTimerInterval kParkingDelay = 86400.0;  // seconds: one day

    // One registration; the entry stays after RemoveClient until the next tick purges it.
    struct client {
        KytTimerClient* client;  // not owned
        bool removed;
    };

    // UI thread for every operation.
    KytTimerCallback();
    // Frees the entries; owners call Uninstall first (a timer left installed is removed here too).
    virtual ~KytTimerCallback();
    KytTimerCallback(const KytTimerCallback&) = delete;
    KytTimerCallback& operator=(const KytTimerCallback&) = delete;

    // Stores intervalMs; installs a parked timer with that period unless one is
    // installed already (which keeps its period). True when a timer is installed.
    bool Install(int intervalMs);
    // Removes the timer, sets the interval to 0 and deletes every entry.
    void Uninstall();
    // Registers c unless it has a live entry; the first client of an empty list
    // wakes the timer one interval ahead. Throws std::bad_alloc when memory runs out.
    void AddClient(KytTimerClient* c);
    // Marks c's live entry removed; it is not called again and is purged at the next tick.
    void RemoveClient(KytTimerClient* c);

    // One firing: calls the live clients and purges removed entries; parks the
    // timer when no entry is left. Public so the toolkit can drive it directly.
    void Tick();

    int GetInterval() const { return interval; }
    bool IsInstalled() const { return timer != nullptr; }
    EventLoopTimerRef GetTimer() const { return timer; }
    // Entries, removed ones included, until the next tick.
    int GetEntryCount() const { return clients.Count(); }

private:
    static void TimerProc(EventLoopTimerRef timer, void* userData);

    int interval = 0;                 // milliseconds, 0 until installed
    KytArray<client*> clients{10, 10};  // registration order
    EventLoopTimerUPP timerProc;
    EventLoopTimerRef timer = nullptr;  // null when not installed
};
