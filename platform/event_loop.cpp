// Main event loop stand-in: timers kept in microseconds on one clock, posted
// calls in a locked queue, the UI thread recorded at start-up.
#include "platform/event_loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <list>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr SInt64 kNever = std::numeric_limits<SInt64>::max();

struct Timer {
    SInt64 fireAt;    // microseconds on the loop clock; kNever once a one-shot has fired
    SInt64 interval;  // microseconds, 0 for one shot
    EventLoopTimerUPP proc;
    void* userData;
    bool removed;
};

struct Loop {
    // The wake-up descriptor exists from the start, so that a nudge from any
    // thread can end the loop's sleep without taking its lock.
    Loop() : wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) { nudgeFd.store(wakeFd); }

    std::list<Timer> timers;  // UI thread only; removed entries purged when no firing runs
    int firing = 0;           // depth of timer callbacks running
    bool virtualClock = false;
    SInt64 virtualNow = 0;
    std::mutex postLock;      // guards posted, quit and mainThread
    std::condition_variable wake;
    std::deque<std::function<void()>> posted;
    bool quit = false;
    bool woken = false;       // MainLoopWake since the last sleep
    bool sleeping = false;    // the UI thread sleeps in poll: a wake writes to wakeFd
    int wakeFd = -1;          // eventfd the sleeping loop polls beside the wait source
    std::thread::id mainThread = std::this_thread::get_id();
    // The wait source (UI thread only).
    int sourceFd = -1;
    std::function<bool()> prepare;
    std::function<void()> ready;
    // The turn lock: held by RunCurrentEventLoop while it runs work, let go
    // while it sleeps (a plug-in's UI lock, which host entries take too).
    void (*turnLock)(void*) = nullptr;
    bool (*turnUnlock)(void*) = nullptr;
    void* turnContext = nullptr;
    // Nudges (any thread, the audio thread included): a flag and a write to
    // wakeFd, no lock. The procedure runs on the UI thread.
    std::atomic<bool> nudged{false};
    std::atomic<int> nudgeFd{-1};
    void (*nudgeProc)(void*) = nullptr;
    void* nudgeContext = nullptr;
};

Loop& TheLoop()
{
    // The wake-up descriptor exists from the start, so that a nudge from any
    // thread can end the loop's sleep without taking its lock.
    static Loop loop;
    return loop;
}

// Records the thread that runs static initialisation as the UI thread.
[[maybe_unused]] const bool gMainThreadRecorded = (TheLoop(), true);

SInt64 ToMicros(double seconds)
{
    if (!std::isfinite(seconds) || seconds > 1e12)
        return kNever / 2;
    return SInt64(std::llround(seconds * 1e6));
}

SInt64 Now()
{
    Loop& l = TheLoop();
    if (l.virtualClock)
        return l.virtualNow;
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

Timer* Find(EventLoopTimerRef ref)
{
    for (Timer& t : TheLoop().timers)
        if (reinterpret_cast<EventLoopTimerRef>(&t) == ref && !t.removed)
            return &t;
    return nullptr;
}

void Purge()
{
    Loop& l = TheLoop();
    if (l.firing == 0)
        l.timers.remove_if([](const Timer& t) { return t.removed; });
}

// With postLock held: a sleeping loop wakes up.
void WakeLocked(Loop& l)
{
    l.woken = true;
    if (l.sleeping && l.wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(l.wakeFd, &one, sizeof one);
    }
    l.wake.notify_all();
}

// The nudge procedure, when a nudge came since the last turn.
bool RunNudge()
{
    Loop& l = TheLoop();
    if (!l.nudged.load(std::memory_order_relaxed) || !l.nudged.exchange(false, std::memory_order_acq_rel))
        return false;
    if (l.nudgeProc) {
        try {
            l.nudgeProc(l.nudgeContext);
        } catch (...) {
        }
    }
    return true;
}

bool RunPosted()
{
    Loop& l = TheLoop();
    for (bool ran = RunNudge();; ran = true) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> g(l.postLock);
            if (l.posted.empty())
                return ran;
            call = std::move(l.posted.front());
            l.posted.pop_front();
        }
        try {
            call();
        } catch (...) {
        }
    }
}

// The live timer that fires first at or before limit, or null.
Timer* NextDue(SInt64 limit)
{
    Timer* best = nullptr;
    for (Timer& t : TheLoop().timers)
        if (!t.removed && t.fireAt <= limit && (!best || t.fireAt < best->fireAt))
            best = &t;
    return best;
}

void Fire(Timer* t, SInt64 now)
{
    Loop& l = TheLoop();
    // The next firing is set before the call, so a SetEventLoopTimerNextFireTime
    // made by the procedure wins.
    if (t->interval > 0) {
        t->fireAt += t->interval;
        if (t->fireAt <= now && !l.virtualClock)
            t->fireAt = now + t->interval;  // a late real loop skips missed firings instead of bursting
    } else
        t->fireAt = kNever;
    ++l.firing;
    struct Done {
        Loop& l;
        ~Done() { --l.firing; Purge(); }
    } done{l};
    t->proc(reinterpret_cast<EventLoopTimerRef>(t), t->userData);
}

SInt64 EarliestFire()
{
    SInt64 e = kNever;
    for (const Timer& t : TheLoop().timers)
        if (!t.removed)
            e = std::min(e, t.fireAt);
    return e;
}

void TurnEnter(Loop& l)
{
    if (l.turnLock)
        l.turnLock(l.turnContext);
}

// False when the caller held no turn (nothing to take back then).
bool TurnLeave(Loop& l)
{
    return l.turnUnlock && l.turnUnlock(l.turnContext);
}

// Sleeps until end or the next timer, a posted call, a wake-up or input on
// the wait source (whose ready procedure then runs). Before sleeping the wait
// source prepares (reads what its connection buffered, presents); when it
// answers that input waits and stopForInput is set, no sleep.
void Sleep(SInt64 end, bool stopForInput)
{
    Loop& l = TheLoop();
    if (l.prepare && l.prepare() && stopForInput)
        return;
    std::unique_lock<std::mutex> g(l.postLock);
    if (l.quit || !l.posted.empty() || l.nudged.load(std::memory_order_acquire) || (stopForInput && l.woken)) {
        l.woken = false;
        return;
    }
    l.woken = false;
    const SInt64 now = Now();
    const SInt64 until = std::min(end, EarliestFire());
    if (until <= now)
        return;
    // The turn lock goes while the loop waits; it is taken back before
    // postLock, the order in which other threads take the two.
    if (l.sourceFd < 0 && l.wakeFd < 0) {
        const bool left = TurnLeave(l);
        if (until == kNever)
            l.wake.wait(g);
        else
            l.wake.wait_for(g, std::chrono::microseconds(until - now));
        g.unlock();
        if (left)
            TurnEnter(l);
        return;
    }
    l.sleeping = true;
    g.unlock();
    const bool left = TurnLeave(l);
    pollfd fds[2] = {{l.wakeFd, POLLIN, 0}, {l.sourceFd, POLLIN, 0}};
    const SInt64 ms = until == kNever ? -1 : (until - now + 999) / 1000;
    const int n = poll(fds, l.sourceFd >= 0 ? 2 : 1, ms > 0x7fffffff ? 0x7fffffff : int(ms));
    if (left)
        TurnEnter(l);
    g.lock();
    l.sleeping = false;
    if (n > 0 && (fds[0].revents & POLLIN)) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t r = read(l.wakeFd, &count, sizeof count);
    }
    l.woken = false;
    g.unlock();
    if (n > 0 && l.sourceFd >= 0 && fds[1].revents && l.ready)
        l.ready();
}

}  // namespace

EventLoopRef GetMainEventLoop()
{
    return reinterpret_cast<EventLoopRef>(&TheLoop());
}

EventTime GetCurrentEventTime() { return double(Now()) * 1e-6; }

OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval fireDelay, EventTimerInterval interval,
                               EventLoopTimerUPP proc, void* userData, EventLoopTimerRef* outTimer)
{
    if (!loop || !proc || !outTimer || loop != GetMainEventLoop())
        return paramErr;
    Loop& l = TheLoop();
    l.timers.push_back(Timer{Now() + std::max<SInt64>(0, ToMicros(fireDelay)), std::max<SInt64>(0, ToMicros(interval)),
                             proc, userData, false});
    *outTimer = reinterpret_cast<EventLoopTimerRef>(&l.timers.back());
    if (!MainLoopIsMainThread())
        MainLoopWake();  // the loop, asleep on its own thread, recomputes its deadline
    return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer)
{
    Timer* t = Find(timer);
    if (!t)
        return paramErr;
    t->removed = true;
    Purge();
    return noErr;
}

OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, EventTimerInterval nextFire)
{
    Timer* t = Find(timer);
    if (!t)
        return paramErr;
    t->fireAt = Now() + std::max<SInt64>(0, ToMicros(nextFire));
    if (!MainLoopIsMainThread())
        MainLoopWake();
    return noErr;
}

OSStatus RunCurrentEventLoop(EventTimeout timeout)
{
    Loop& l = TheLoop();
    if (l.virtualClock) {
        MainLoopAdvance(timeout < 0 ? 0 : timeout);
        return eventLoopTimedOutErr;
    }
    const SInt64 end = timeout < 0 ? kNever : Now() + ToMicros(timeout);
    TurnEnter(l);
    struct Leave {
        Loop& l;
        ~Leave() { TurnLeave(l); }
    } leave{l};
    for (;;) {
        RunPosted();
        // A handler that asks to quit ends the loop before any later firing,
        // even when a late wake-up finds several intervals due at once.
        while (Timer* t = NextDue(Now())) {
            Fire(t, Now());
            std::lock_guard<std::mutex> q(l.postLock);
            if (l.quit)
                break;
        }
        {
            std::lock_guard<std::mutex> g(l.postLock);
            if (l.quit) {
                l.quit = false;
                return noErr;
            }
            if (!l.posted.empty())
                continue;
        }
        if (Now() >= end)
            return eventLoopTimedOutErr;
        Sleep(end, false);
    }
}

OSStatus MainLoopRunUntilWork(EventTimeout timeout)
{
    Loop& l = TheLoop();
    if (l.virtualClock) {
        RunPosted();
        return noErr;
    }
    const auto runDue = [&l] {
        bool ran = RunPosted();
        while (Timer* t = NextDue(Now())) {
            Fire(t, Now());
            ran = true;
            std::lock_guard<std::mutex> q(l.postLock);
            if (l.quit)
                break;
        }
        return ran;
    };
    if (!runDue()) {
        Sleep(timeout < 0 ? kNever : Now() + ToMicros(timeout), true);
        runDue();
    }
    return noErr;
}

void MainLoopQuit()
{
    Loop& l = TheLoop();
    std::lock_guard<std::mutex> g(l.postLock);
    l.quit = true;
    WakeLocked(l);
}

bool MainLoopIsMainThread()
{
    Loop& l = TheLoop();
    std::lock_guard<std::mutex> g(l.postLock);
    return std::this_thread::get_id() == l.mainThread;
}

void MainLoopSetMainThread()
{
    Loop& l = TheLoop();
    std::lock_guard<std::mutex> g(l.postLock);
    l.mainThread = std::this_thread::get_id();
}

void MainLoopPost(std::function<void()> call)
{
    Loop& l = TheLoop();
    std::lock_guard<std::mutex> g(l.postLock);
    l.posted.push_back(std::move(call));
    WakeLocked(l);
}

void MainLoopUseVirtualClock(bool on)
{
    Loop& l = TheLoop();
    if (on == l.virtualClock)
        return;
    // Keep every pending firing at the same distance from now on the new clock.
    const SInt64 before = Now();
    l.virtualClock = on;
    l.virtualNow = 0;
    const SInt64 after = Now();
    for (Timer& t : l.timers)
        if (t.fireAt != kNever)
            t.fireAt = t.fireAt - before + after;
}

bool MainLoopUsesVirtualClock() { return TheLoop().virtualClock; }

void MainLoopAdvance(EventTimerInterval seconds)
{
    Loop& l = TheLoop();
    if (!l.virtualClock)
        return;
    const SInt64 end = l.virtualNow + std::max<SInt64>(0, ToMicros(seconds));
    RunPosted();
    while (Timer* t = NextDue(end)) {
        l.virtualNow = std::max(l.virtualNow, t->fireAt);
        Fire(t, l.virtualNow);
        RunPosted();
    }
    l.virtualNow = end;
}

void MainLoopRunPosted() { RunPosted(); }

EventTime MainLoopNextFireTime(EventLoopTimerRef timer)
{
    Timer* t = Find(timer);
    if (!t || t->fireAt == kNever)
        return -1.0;
    return double(t->fireAt) * 1e-6;
}

int MainLoopTimerCount()
{
    int n = 0;
    for (const Timer& t : TheLoop().timers)
        n += !t.removed;
    return n;
}

void MainLoopWake()
{
    Loop& l = TheLoop();
    std::lock_guard<std::mutex> g(l.postLock);
    WakeLocked(l);
}

void MainLoopSetTurnLock(void (*lock)(void*), bool (*unlock)(void*), void* context)
{
    Loop& l = TheLoop();
    l.turnLock = lock && unlock ? lock : nullptr;
    l.turnUnlock = lock && unlock ? unlock : nullptr;
    l.turnContext = context;
}

void MainLoopSetWaitSource(int fd, std::function<bool()> prepare, std::function<void()> ready)
{
    Loop& l = TheLoop();
    std::lock_guard<std::mutex> g(l.postLock);
    l.sourceFd = fd;
    l.prepare = fd >= 0 ? std::move(prepare) : nullptr;
    l.ready = fd >= 0 ? std::move(ready) : nullptr;
}

void MainLoopNudge()
{
    Loop& l = TheLoop();
    if (l.nudged.exchange(true, std::memory_order_acq_rel))
        return;  // one is pending: the loop has been told already
    const int fd = l.nudgeFd.load(std::memory_order_acquire);
    if (fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
    }
}

void MainLoopSetNudgeProc(void (*proc)(void*), void* context)
{
    Loop& l = TheLoop();
    l.nudgeProc = proc;
    l.nudgeContext = context;
}
