// Thread primitives over POSIX threads: a recursive mutex with a time-out, a
// thread object that runs one function, a millisecond sleep. The atomics and
// the atomic gate live in kyt_atomic.h (included here).
#pragma once
#include "framework/kyt_atomic.h"

#include <atomic>
#include <ctime>
#include <pthread.h>
#include <sys/time.h>

// Deadline ms milliseconds after now, carried into whole seconds. ms >= 0.
timespec KytSleepDeadline(const timeval& now, int ms);
// The same from the present moment on the clock that KytMutex and KytSleep
// wait on (monotonic, so a change of the wall clock neither stretches nor cuts a wait).
timespec KytSleepDeadline(int ms);

// Blocks the calling thread for ms milliseconds; 0 or less returns at once.
// False only when the sleep's own lock cannot be taken. Any thread but the audio thread.
bool KytSleep(int ms);

// A recursive lock with a time-out. Owners call Init before use and Destroy
// when done (the destructor does not). Any thread may lock; only the owner unlocks.
class KytMutex {
public:
    KytMutex() = default;
    KytMutex(const KytMutex&) = delete;
    KytMutex& operator=(const KytMutex&) = delete;
    virtual ~KytMutex() = default;

    // Creates the OS objects; false, with nothing left half made, when one fails.
    bool Init();
    // Releases the OS objects when initialised; otherwise nothing.
    virtual void Destroy();

    // Any thread. The owner locks again at once (whatever the time-out) and
    // must unlock as often. timeoutMs < 0 waits without limit; 0 tries once:
    // false when the lock (or, briefly, its guard) is held by another thread;
    // > 0 waits until the deadline. False means the caller does not hold the lock.
    bool Lock(int timeoutMs);
    // Owner's thread. False, changing nothing, for a thread that is not the
    // owner or a lock that is not held. The last unlock wakes one waiter.
    bool Unlock();

private:
    // The owning thread, 0 when free (glibc never gives a thread the id 0).
    // Written under the guard; read without it only by the owner test, where
    // a thread only ever compares it with itself.
    std::atomic<pthread_t> owner{0};
    int count = 0;               // recursion depth of the owner, 0 when free
    pthread_mutex_t guard;       // protects owner changes
    pthread_cond_t released;     // signalled when the lock becomes free
    bool initialised = false;    // between a successful Init and Destroy

    bool IsOwner() const;
    void TakeOwnership();
};

// A KytMutex that initialises itself: a static instance is usable from program
// start to program end (process-wide locks).
class KytAutoInitMutex : public KytMutex {
public:
    KytAutoInitMutex() { Init(); }
    ~KytAutoInitMutex() override { Destroy(); }
};

// A thread object: runs one function on one POSIX thread and records its result.
// One controlling thread creates, starts, joins, stops and destroys it; each
// object starts at most one thread in its life. To finish: make the function
// return by the owner's own means (a flag it polls), then Join (or poll
// IsRunning), then Stop.
class KytThread {
public:
    typedef int (*Function)(KytThread* self, void* userData);

    // attach: the object stands for the thread that calls Start(nullptr,
    // nullptr) (usually the caller's own) instead of starting one.
    explicit KytThread(bool attach = false);
    KytThread(const KytThread&) = delete;
    KytThread& operator=(const KytThread&) = delete;
    virtual ~KytThread();

    // Controlling thread. Starts function(self, userData) on a new thread;
    // false when this object has already started one, when function is null
    // or when the thread cannot be created. In attach mode with no function,
    // binds the calling thread to this object instead (see Current).
    bool Start(Function function, void* userData);
    // Controlling thread. Waits until the function has returned (at once when it has).
    void Join();
    // Any thread. True until the started function has returned (also before Start).
    bool IsRunning() const;
    // Controlling thread, after the function has returned. Clears function,
    // user data, result and the finished mark (IsRunning reads true again);
    // does not end a running thread, and the object cannot be started again.
    virtual bool Stop();

    // The function's result once IsRunning is false; 0 when it ended with an exception.
    int Result() const;

    // Any thread. The object bound to the calling thread (a thread started by
    // a KytThread, or one bound in attach mode), or null.
    static KytThread* Current();
    // The application's own use of the thread key at program start and end.
    static bool InitializeThreadKey();
    static bool TerminateThreadKey();

private:
    Function function = nullptr;
    void* userData = nullptr;
    int result = 0;                      // written by the thread before finished
    std::atomic<bool> finished{false};   // the function has returned
    KytMutex lock;                       // serialises Start and Stop
    bool attach;
    bool started = false;                // handle holds a started thread
    bool joined = false;                 // handle has been joined (or detached)
    pthread_t handle{};

    static void* ThreadMain(void* self);
};
