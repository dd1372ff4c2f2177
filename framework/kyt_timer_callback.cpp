// Timer callback over the main event loop's timers.
#include "framework/kyt_timer_callback.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// Timers parked for idleness (UI thread), and whether any is: the flag other
// threads read. It is raised before the clients' last look, so a report
// published after that look finds it raised and wakes them.
std::vector<KytTimerCallback*>& Sleepers()
{
    static std::vector<KytTimerCallback*> sleepers;
    return sleepers;
}
std::atomic<bool> gSleeping{false};

// A full fence between a side's store and its look at the other side's.
// The thread sanitizer has no model of fences (g++ refuses them under it):
// there both sides order through one read-modify-write of a shared word,
// which it does follow.
#if defined(__SANITIZE_THREAD__)
#define CORV_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORV_TSAN_BUILD 1
#endif
#endif
inline void FullFence()
{
#ifdef CORV_TSAN_BUILD
    static std::atomic<int> word{0};
    word.fetch_add(0, std::memory_order_seq_cst);
#else
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

void WakeSleepers(void*)
{
    const std::vector<KytTimerCallback*> sleepers = Sleepers();
    for (KytTimerCallback* timer : sleepers)
        timer->WakeFromIdle();
}

}  // namespace

void KytTimerWake()
{
    // Orders the caller's published work before the flag's load, as the
    // parking tick orders the flag's raising before its clients' look.
    FullFence();
    if (gSleeping.load(std::memory_order_relaxed) && gSleeping.exchange(false, std::memory_order_acq_rel)) {
        MainLoopNudge();
    }
}

KytTimerCallback::KytTimerCallback() : timerProc(NewEventLoopTimerUPP(&KytTimerCallback::TimerProc)) {}

KytTimerCallback::~KytTimerCallback()
{
    Uninstall();
    DisposeEventLoopTimerUPP(timerProc);
}

bool KytTimerCallback::Install(int intervalMs)
{
    interval = intervalMs;
    if (timer)
        return true;
    const OSStatus status = InstallEventLoopTimer(GetMainEventLoop(), kParkingDelay, intervalMs * 0.001, timerProc,
                                                  this, &timer);
    if (status != noErr)
        timer = nullptr;
    return status == noErr;
}

void KytTimerCallback::Uninstall()
{
    if (sleeping) {
        auto& sleepers = Sleepers();
        sleepers.erase(std::remove(sleepers.begin(), sleepers.end(), this), sleepers.end());
        sleeping = false;
    }
    idleTicks = 0;
    if (timer) {
        RemoveEventLoopTimer(timer);
        timer = nullptr;
    }
    interval = 0;
    for (int i = 0; i < clients.Count(); ++i)
        delete clients.Get(i);
    clients.Clear();
}

void KytTimerCallback::AddClient(KytTimerClient* c)
{
    // A client that asks for ticks wakes a timer that sleeps for idleness.
    WakeFromIdle();
    for (int i = 0; i < clients.Count(); ++i) {
        const client* e = clients.Get(i);
        if (e->client == c && !e->removed)
            return;
    }
    const bool wasEmpty = clients.Count() == 0;
    client* entry = new client{c, false};
    try {
        clients.Add(entry);
    } catch (...) {
        delete entry;
        throw;
    }
    if (wasEmpty && timer)
        SetEventLoopTimerNextFireTime(timer, interval * 0.001);
}

void KytTimerCallback::RemoveClient(KytTimerClient* c)
{
    for (int i = 0; i < clients.Count(); ++i) {
        client* e = clients.Get(i);
        if (e->client == c && !e->removed) {
            e->removed = true;
            return;
        }
    }
}

void KytTimerCallback::Tick()
{
    // The count is read afresh at every step: a client added during the tick
    // is called in it, one removed by an earlier client is not.
    if (sleeping) {
        // A parked timer's day has passed: it ticks as a woken one.
        WakeFromIdle();
        SetEventLoopTimerNextFireTime(timer, interval * 0.001);
    }
    lastTick = GetCurrentEventTime();
    if (idleTicks + 1 >= kIdleTicks) {
        gSleeping.store(true, std::memory_order_seq_cst);
        FullFence();
    }
    bool allIdle = true;
    int i = 0;
    for (;;) {
        if (i >= clients.Count()) {
            if (clients.Count() == 0) {
                idleTicks = 0;
                if (timer)
                    SetEventLoopTimerNextFireTime(timer, kParkingDelay);
            } else {
                CountIdle(allIdle);
            }
            return;
        }
        client* e = clients.Get(i);
        if (e->removed) {
            clients.RemoveAt(i);
            delete e;
            continue;
        }
        try {
            e->client->OnTimer();
            allIdle = allIdle && e->client->IsIdle();
        } catch (...) {
            // One failing client must not starve the others.
            allIdle = false;
        }
        ++i;
    }
}

void KytTimerCallback::CountIdle(bool allIdle)
{
    if (!allIdle || !timer) {
        idleTicks = 0;
        gSleeping.store(!Sleepers().empty(), std::memory_order_relaxed);
        return;
    }
    if (++idleTicks < kIdleTicks || sleeping)
        return;
    auto& sleepers = Sleepers();
    try {
        sleepers.push_back(this);
    } catch (...) {
        idleTicks = 0;  // no room to be woken: keep ticking
        return;
    }
    sleeping = true;
    MainLoopSetNudgeProc(&WakeSleepers, nullptr);
    SetEventLoopTimerNextFireTime(timer, kParkingDelay);
    for (int i = 0; i < clients.Count(); ++i) {
        client* e = clients.Get(i);
        if (!e->removed) {
            try {
                e->client->OnParked();
            } catch (...) {
            }
        }
    }
}

void KytTimerCallback::WakeFromIdle()
{
    if (!sleeping)
        return;
    auto& sleepers = Sleepers();
    sleepers.erase(std::remove(sleepers.begin(), sleepers.end(), this), sleepers.end());
    sleeping = false;
    idleTicks = 0;
    if (sleepers.empty())
        gSleeping.store(false, std::memory_order_relaxed);
    // At once, but never sooner than a period after the last tick: reports
    // that keep coming are taken at the timer's pace, not at theirs.
    const EventTime since = GetCurrentEventTime() - lastTick;
    if (timer)
        SetEventLoopTimerNextFireTime(timer, std::max(0.0, interval * 0.001 - since));
}

void KytTimerCallback::TimerProc(EventLoopTimerRef, void* userData)
{
    try {
        static_cast<KytTimerCallback*>(userData)->Tick();
    } catch (...) {
    }
}
