// The plug-in process runtime every plug-in build shares, in place of the
// host's own event loop: one private UI thread per loaded shared object, and
// one process-wide UI lock that the thread and the host's entries take turns
// at.
//
// Threads. The UI thread runs the event loop (core timers, the X11
// presenter's input) and holds the UI lock for each turn of work, never while
// it sleeps. Every host entry that touches documents, the library or windows
// holds the lock too (PluginUiLockScope). The audio thread never takes it.
// Instances share nothing mutable except under it or MomBuildLock.
#pragma once
#include "framework/kyt_thread.h"

// The process-wide UI lock (recursive). Any thread but the audio thread.
KytMutex& PluginUiLock();

// Holds the UI lock for a scope. Any thread but the audio thread.
class PluginUiLockScope {
public:
    PluginUiLockScope() { PluginUiLock().Lock(-1); }
    ~PluginUiLockScope() { PluginUiLock().Unlock(); }
    PluginUiLockScope(const PluginUiLockScope&) = delete;
    PluginUiLockScope& operator=(const PluginUiLockScope&) = delete;
};

// The shared object's UI thread, counted by its instances. Host threads, not
// holding the UI lock (the last Release joins the thread, which may be
// waiting for it).
class PluginRuntime {
public:
    // Once per loaded object, before the first instance's thread starts
    // (the build's product registry); null: nothing.
    using OnceCall = void (*)();

    // One more instance; the first starts the UI thread. once runs under
    // std::call_once on the first Acquire that passes it. False, counting
    // nothing, when the thread cannot be started.
    static bool Acquire(OnceCall once = nullptr);
    // One instance fewer; the last stops the loop and joins the thread, so no
    // thread of ours is left and the object can be unloaded.
    static void Release();
    // Instances counted now.
    static int Users();
    // True on the runtime's UI thread.
    static bool IsUiThread();
};

// The window system's input (what the X11 presenter queued) dispatched on
// the runtime's loop, which does not pump the toolkit's input queue itself:
// while at least one editor holds it, a 10 ms timer drains the queue. Under
// the UI lock (any thread but the audio thread).
void PluginInputPumpAcquire();
void PluginInputPumpRelease();

// Holds the runtime for an instance's lifetime.
class PluginRuntimeUse {
public:
    explicit PluginRuntimeUse(PluginRuntime::OnceCall once = nullptr) : ok(PluginRuntime::Acquire(once)) {}
    ~PluginRuntimeUse()
    {
        if (ok)
            PluginRuntime::Release();
    }
    PluginRuntimeUse(const PluginRuntimeUse&) = delete;
    PluginRuntimeUse& operator=(const PluginRuntimeUse&) = delete;
    bool IsRunning() const { return ok; }

private:
    bool ok;
};
