// Periodic work on the user-interface thread: one main-loop timer calls every
// registered client at each firing, in registration order. A timer without
// clients is parked a day ahead, so an idle application does not wake up.
// So is a timer whose clients all say they are idle, for kIdleTicks ticks in
// a row: clients that only pass on what other threads report (queues, flags)
// stay registered and are idle between reports; the reporting thread calls
// KytTimerWake, which makes such a timer tick at once.
#pragma once
#include "framework/kyt_array.h"
#include "platform/event_loop.h"

class KytTimerClient {
public:
    virtual ~KytTimerClient() = default;
    // UI thread. One tick; may add or remove clients, itself included. An
    // exception it throws is swallowed and the tick goes on. Nothing by default.
    virtual void OnTimer() {}
    // UI thread, after each tick. True when the client needs no further tick
    // until KytTimerWake is called or it is added again (its work comes from
    // another thread, which wakes the timer). False by default: a client that
    // is registered wants every tick (an animation, a glide).
    virtual bool IsIdle() const { return false; }
    // UI thread: the timer has just parked because every client was idle; a
    // last look at what is read rather than reported. Nothing by default.
    virtual void OnParked() {}
};

// Any thread, the audio thread included: no lock, no allocation, no wait; a
// single non-blocking system call when a timer sleeps for idleness, else a
// load. Work for the interface's timers waits (a queued record, a raised
// flag): timers parked because their clients were idle tick at once. Call it
// after the work is published.
void KytTimerWake();

class KytTimerCallback {
public:
    static constexpr EventTimerInterval kParkingDelay = 86400.0;  // seconds: one day
    // Ticks in a row with every client idle before the timer parks: the tick
    // that took the reported work and one that found nothing more, so work
    // that keeps coming is taken at the timer's period.
    static constexpr int kIdleTicks = 2;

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
    // True while the timer is parked because all its clients were idle.
    bool IsSleeping() const { return sleeping; }
    // UI thread. A timer parked for idleness ticks at once; otherwise nothing.
    void WakeFromIdle();

private:
    static void TimerProc(EventLoopTimerRef timer, void* userData);

    // After a tick: counts idle ticks and parks the timer after kIdleTicks.
    void CountIdle(bool allIdle);

    int interval = 0;                 // milliseconds, 0 until installed
    int idleTicks = 0;                // ticks in a row with every live client idle
    bool sleeping = false;            // parked for idleness, listed for KytTimerWake
    EventTime lastTick = -1.0e9;      // the last tick's start on the loop's clock
    KytArray<client*> clients{10, 10};  // registration order
    EventLoopTimerUPP timerProc;
    EventLoopTimerRef timer = nullptr;  // null when not installed
};
