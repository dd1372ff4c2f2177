// Timer callback over the main event loop's timers.
#include "framework/kyt_timer_callback.h"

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
    int i = 0;
    for (;;) {
        if (i >= clients.Count()) {
            if (clients.Count() == 0 && timer)
                SetEventLoopTimerNextFireTime(timer, kParkingDelay);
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
        } catch (...) {
            // One failing client must not starve the others.
        }
        ++i;
    }
}

void KytTimerCallback::TimerProc(EventLoopTimerRef, void* userData)
{
    try {
        static_cast<KytTimerCallback*>(userData)->Tick();
    } catch (...) {
    }
}
