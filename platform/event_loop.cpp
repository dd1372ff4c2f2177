// Main event loop stand-in: timers kept in microseconds on one clock, posted
// calls in a locked queue, the UI thread recorded at start-up.
#include "platform/event_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <list>
#include <mutex>
#include <thread>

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
    std::list<Timer> timers;  // UI thread only; removed entries purged when no firing runs
    int firing = 0;           // depth of timer callbacks running
    bool virtualClock = false;
    SInt64 virtualNow = 0;
    std::mutex postLock;      // guards posted, quit and mainThread
    std::condition_variable wake;
    std::deque<std::function<void()>> posted;
    bool quit = false;
    std::thread::id mainThread = std::this_thread::get_id();
};

Loop& TheLoop()
{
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

void RunPosted()
{
    Loop& l = TheLoop();
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> g(l.postLock);
            if (l.posted.empty())
                return;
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
        std::unique_lock<std::mutex> g(l.postLock);
        if (l.quit) {
            l.quit = false;
            return noErr;
        }
        const SInt64 now = Now();
        if (now >= end)
            return eventLoopTimedOutErr;
        if (!l.posted.empty())
            continue;
        const SInt64 until = std::min(end, EarliestFire());
        if (until > now) {
            if (until == kNever)
                l.wake.wait(g);
            else
                l.wake.wait_for(g, std::chrono::microseconds(until - now));
        }
    }
}

void MainLoopQuit()
{
    Loop& l = TheLoop();
    std::lock_guard<std::mutex> g(l.postLock);
    l.quit = true;
    l.wake.notify_all();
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
    l.wake.notify_all();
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
