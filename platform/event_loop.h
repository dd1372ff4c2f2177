// The main event loop and its timers, with the Carbon event-loop signatures,
// plus a way to post work to the user-interface thread. Backend: a monotonic
// clock (steady_clock) that RunCurrentEventLoop waits on; in tests a virtual
// clock that moves only when MainLoopAdvance is called.
#pragma once
#include "platform/mac_types.h"

#include <functional>

typedef double EventTimerInterval;  // seconds
typedef double EventTime;           // seconds on the loop's clock
typedef double EventTimeout;        // seconds
constexpr EventTimerInterval kEventDurationSecond = 1.0;
constexpr EventTimerInterval kEventDurationMillisecond = 0.001;
constexpr EventTimerInterval kEventDurationForever = -1.0;

struct OpaqueEventLoopRef;
typedef OpaqueEventLoopRef* EventLoopRef;
struct OpaqueEventLoopTimerRef;
typedef OpaqueEventLoopTimerRef* EventLoopTimerRef;
typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef timer, void* userData);
typedef EventLoopTimerProcPtr EventLoopTimerUPP;
inline EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc) { return proc; }
inline void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}

// UI thread, for every function down to RunCurrentEventLoop.
EventLoopRef GetMainEventLoop();
// Now on the loop's clock, in seconds.
EventTime GetCurrentEventTime();
// Installs a timer whose first firing is fireDelay seconds from now and which
// then fires every interval seconds (0: once). paramErr for a null loop,
// procedure or output.
OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval fireDelay, EventTimerInterval interval,
                               EventLoopTimerUPP proc, void* userData, EventLoopTimerRef* outTimer);
// Removes and frees the timer; it may be the one firing now. paramErr for an unknown timer.
OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer);
// The next firing becomes nextFire seconds from now; later firings follow every interval.
OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, EventTimerInterval nextFire);
// Runs posted calls and due timers until timeout seconds have passed
// (kEventDurationForever: until MainLoopQuit). Answers eventLoopTimedOutErr
// when the time ran out, noErr after MainLoopQuit. With the virtual clock it
// moves the clock by timeout (which must not be forever) as MainLoopAdvance does.
OSStatus RunCurrentEventLoop(EventTimeout timeout);

// Any thread. Makes a running RunCurrentEventLoop return.
void MainLoopQuit();
// UI thread. Runs posted calls and due timers; when there were none, sleeps
// (at most timeout; kEventDurationForever: no bound) until a call is posted,
// a timer falls due, MainLoopWake, MainLoopQuit or input on the wait source,
// then runs what became due. Loops that wait for input call it in place of
// polling, so an idle program never wakes. Virtual clock: runs posted calls only.
OSStatus MainLoopRunUntilWork(EventTimeout timeout);
// Any thread. Ends the sleep of MainLoopRunUntilWork (new input was queued).
void MainLoopWake();
// UI thread. A connection the loop sleeps on beside its timers (a window
// system's socket; -1: none): before every sleep prepare runs (it reads what
// the connection has buffered and presents) and answers whether input now
// waits, which ends MainLoopRunUntilWork without sleeping; when fd turns
// readable, ready runs.
void MainLoopSetWaitSource(int fd, std::function<bool()> prepare, std::function<void()> ready);
// Any thread. True on the user-interface thread: the thread that started the
// process (static initialisation) unless MainLoopSetMainThread named another.
bool MainLoopIsMainThread();
// The calling thread becomes the user-interface thread (a plug-in host's UI thread).
void MainLoopSetMainThread();
// UI thread, before the loop runs. RunCurrentEventLoop holds the turn lock
// (lock(context) ... unlock(context)) while it runs posted calls, timers and
// input, and lets go of it while it sleeps: a plug-in's UI thread and the
// host's entries then take turns at the windows. Null lock or unlock: none.
void MainLoopSetTurnLock(void (*lock)(void*), bool (*unlock)(void*), void* context);
// Any thread, the audio thread included: takes no lock, allocates nothing,
// waits for nothing; the first nudge after the loop took the last one writes
// once to the loop's eventfd (non-blocking). The loop runs the nudge
// procedure on the UI thread at its next turn, ending a sleep for it.
void MainLoopNudge();
// UI thread. The procedure a nudge runs (null: none; the nudge then only wakes the loop).
void MainLoopSetNudgeProc(void (*proc)(void*), void* context);
// Any thread. Queues call to run on the user-interface thread, in posting
// order, at the next turn of the loop. Exceptions it throws are swallowed.
void MainLoopPost(std::function<void()> call);

// Fake backend for tests. UI thread.
// Switches the loop to a virtual clock (starting at 0) or back to the real one.
void MainLoopUseVirtualClock(bool on);
// True while the loop runs on the virtual clock.
bool MainLoopUsesVirtualClock();
// Moves the virtual clock forward by seconds, running posted calls and every
// timer firing due on the way, in time order (a firing exactly at the end counts).
void MainLoopAdvance(EventTimerInterval seconds);
// Runs the posted calls only.
void MainLoopRunPosted();
// The absolute time of the timer's next firing on the loop's clock, or a
// negative value for a one-shot timer that has fired or an unknown timer.
EventTime MainLoopNextFireTime(EventLoopTimerRef timer);
// Number of timers installed.
int MainLoopTimerCount();
