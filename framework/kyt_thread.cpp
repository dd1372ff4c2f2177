// Recursive timed mutex, thread object and sleep over POSIX threads.
#include "framework/kyt_thread.h"

#include <cerrno>
#include <mutex>

timespec KytSleepDeadline(const timeval& now, int ms)
{
    time_t seconds = now.tv_sec + ms / 1000;
    long micros = long(now.tv_usec) + long(ms % 1000) * 1000;
    if (micros > 999999) {
        seconds += 1;
        micros -= 1000000;
    }
    timespec deadline;
    deadline.tv_sec = seconds;
    deadline.tv_nsec = micros * 1000;
    return deadline;
}

timespec KytSleepDeadline(int ms)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    timeval tv;
    tv.tv_sec = now.tv_sec;
    tv.tv_usec = suseconds_t(now.tv_nsec / 1000);
    return KytSleepDeadline(tv, ms);
}

// A condition variable that waits on the monotonic clock.
static int InitMonotonicCondition(pthread_cond_t* condition)
{
    pthread_condattr_t attributes;
    int rc = pthread_condattr_init(&attributes);
    if (rc != 0)
        return rc;
    rc = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    if (rc == 0)
        rc = pthread_cond_init(condition, &attributes);
    pthread_condattr_destroy(&attributes);
    return rc;
}

namespace {
// The sleep's lock and condition: shared by every sleeper, never signalled.
struct SleepWait {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t condition;
    SleepWait()
    {
        if (InitMonotonicCondition(&condition) != 0)
            pthread_cond_init(&condition, nullptr);  // wall clock: still a sleep
    }
};
}  // namespace

bool KytSleep(int ms)
{
    if (ms <= 0)
        return true;
    static SleepWait wait;
    const timespec deadline = KytSleepDeadline(ms);
    if (pthread_mutex_lock(&wait.mutex) != 0)
        return false;
    // Nobody signals: only the deadline ends the wait; early wake-ups wait again.
    while (pthread_cond_timedwait(&wait.condition, &wait.mutex, &deadline) == 0) {
    }
    pthread_mutex_unlock(&wait.mutex);
    return true;
}

// ---- KytMutex

static void ReleaseGuard(void* guard) { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(guard)); }

bool KytMutex::Init()
{
    if (initialised)
        return true;
    owner.store(0, std::memory_order_relaxed);
    count = 0;
    if (pthread_mutex_init(&guard, nullptr) != 0)
        return false;
    if (InitMonotonicCondition(&released) != 0) {
        pthread_mutex_destroy(&guard);
        return false;
    }
    initialised = true;
    return true;
}

void KytMutex::Destroy()
{
    if (!initialised)
        return;
    pthread_cond_destroy(&released);
    pthread_mutex_destroy(&guard);
    initialised = false;
}

bool KytMutex::IsOwner() const
{
    const pthread_t o = owner.load(std::memory_order_relaxed);
    return o != 0 && pthread_equal(o, pthread_self());
}

void KytMutex::TakeOwnership()
{
    owner.store(pthread_self(), std::memory_order_relaxed);
    count = 1;
}

bool KytMutex::Lock(int timeoutMs)
{
    if (!initialised)
        return false;
    if (IsOwner()) {
        ++count;
        return true;
    }

    if (timeoutMs == 0) {
        // One look under the guard: a guard busy with another thread's lock
        // or unlock counts as taken too.
        if (pthread_mutex_trylock(&guard) != 0)
            return false;
        const bool free = owner.load(std::memory_order_relaxed) == 0;
        if (free)
            TakeOwnership();
        pthread_mutex_unlock(&guard);
        return free;
    }

    timespec deadline{};
    if (timeoutMs > 0)
        deadline = KytSleepDeadline(timeoutMs);
    if (pthread_mutex_lock(&guard) != 0)
        return false;
    bool ok = false;
    // A thread cancelled while it waits leaves the guard released.
    pthread_cleanup_push(ReleaseGuard, &guard);
    bool failed = false;
    while (owner.load(std::memory_order_relaxed) != 0) {
        const int rc = timeoutMs < 0 ? pthread_cond_wait(&released, &guard)
                                     : pthread_cond_timedwait(&released, &guard, &deadline);
        if (rc == ETIMEDOUT)
            break;
        if (rc != 0) {
            failed = true;
            break;
        }
    }
    if (!failed && owner.load(std::memory_order_relaxed) == 0) {
        TakeOwnership();
        ok = true;
    }
    pthread_cleanup_pop(1);
    return ok;
}

bool KytMutex::Unlock()
{
    if (!initialised || !IsOwner() || count == 0)
        return false;
    if (--count > 0)
        return true;
    if (pthread_mutex_lock(&guard) != 0) {
        ++count;
        return false;
    }
    owner.store(0, std::memory_order_relaxed);
    pthread_cond_signal(&released);
    pthread_mutex_unlock(&guard);
    return true;
}

// ---- KytThread

namespace {
// The thread-specific key that maps a thread to its KytThread, and its users:
// every live KytThread and the application's own InitializeThreadKey.
std::mutex keyLock;
pthread_key_t key;
std::atomic<bool> keyExists{false};  // written under keyLock; read freely by Current
int keyUsers = 0;

void CreateKeyLocked()
{
    if (!keyExists.load(std::memory_order_relaxed) && pthread_key_create(&key, nullptr) == 0)
        keyExists.store(true, std::memory_order_release);
}

void DeleteKeyLocked()
{
    if (keyExists.load(std::memory_order_relaxed)) {
        pthread_key_delete(key);
        keyExists.store(false, std::memory_order_release);
    }
}

bool BindCurrentThread(KytThread* thread)
{
    return keyExists.load(std::memory_order_acquire) && pthread_setspecific(key, thread) == 0;
}
}  // namespace

KytThread::KytThread(bool attach) : attach(attach)
{
    {
        std::lock_guard<std::mutex> hold(keyLock);
        CreateKeyLocked();  // its failure only leaves Current without an answer
        ++keyUsers;
    }
    lock.Init();
}

KytThread::~KytThread()
{
    // A thread whose function has returned is joined, so its resources go
    // back to the system; one still running is let go (its owner should have
    // stopped it first).
    if (started && !joined) {
        if (finished.load(std::memory_order_acquire))
            pthread_join(handle, nullptr);
        else
            pthread_detach(handle);
        joined = true;
    }
    lock.Destroy();
    std::lock_guard<std::mutex> hold(keyLock);
    if (keyExists.load(std::memory_order_relaxed) && pthread_getspecific(key) == this)
        pthread_setspecific(key, nullptr);
    const int was = keyUsers;
    keyUsers = was > 0 ? was - 1 : 0;
    if (was == 1)
        DeleteKeyLocked();
}

bool KytThread::Start(Function fn, void* data)
{
    if (attach && fn == nullptr && data == nullptr && !started) {
        BindCurrentThread(this);  // answered true even without a key, as nothing else depends on it
        return true;
    }

    if (!lock.Lock(-1))
        return false;
    if (started || fn == nullptr) {
        lock.Unlock();
        return false;
    }
    function = fn;
    userData = data;
    started = pthread_create(&handle, nullptr, ThreadMain, this) == 0;
    const bool ok = started;
    lock.Unlock();
    return ok;
}

void* KytThread::ThreadMain(void* arg)
{
    KytThread* self = static_cast<KytThread*>(arg);
    if (self == nullptr)
        return nullptr;
    // Start holds the lock until the handle is stored; Stop may clear the function.
    Function fn = nullptr;
    void* data = nullptr;
    if (self->lock.Lock(-1)) {
        fn = self->function;
        data = self->userData;
        self->lock.Unlock();
    }
    int result = 0;
    if (fn != nullptr && BindCurrentThread(self)) {
        try {
            result = fn(self, data);
        } catch (...) {
            result = 0;
        }
    }
    // Always marked finished, so that IsRunning turns false and pollers stop waiting.
    self->result = result;
    self->finished.store(true, std::memory_order_release);
    return nullptr;
}

void KytThread::Join()
{
    if (started && !joined) {
        pthread_join(handle, nullptr);
        joined = true;
    }
}

bool KytThread::IsRunning() const { return !finished.load(std::memory_order_acquire); }

int KytThread::Result() const { return result; }

bool KytThread::Stop()
{
    if (!lock.Lock(-1))
        return false;
    function = nullptr;
    userData = nullptr;
    result = 0;
    finished.store(false, std::memory_order_relaxed);
    return lock.Unlock();
}

KytThread* KytThread::Current()
{
    if (!keyExists.load(std::memory_order_acquire))
        return nullptr;
    return static_cast<KytThread*>(pthread_getspecific(key));
}

bool KytThread::InitializeThreadKey()
{
    std::lock_guard<std::mutex> hold(keyLock);
    if (keyExists.load(std::memory_order_relaxed))
        return true;
    CreateKeyLocked();
    if (!keyExists.load(std::memory_order_relaxed))
        return false;
    ++keyUsers;
    return true;
}

bool KytThread::TerminateThreadKey()
{
    std::lock_guard<std::mutex> hold(keyLock);
    if (!keyExists.load(std::memory_order_relaxed))
        return false;
    DeleteKeyLocked();
    keyUsers = keyUsers > 0 ? keyUsers - 1 : 0;
    return true;
}
