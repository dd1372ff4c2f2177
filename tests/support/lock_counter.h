// Counts, per thread, the calls of the C library's mutex and spin-lock calls
// (they keep working: each wrapper hands on to the library's own), so a test
// can prove that code takes no lock. std::mutex goes through the same calls.
//
//     const int before = threadLocks;
//     queue.Push(m);
//     EXPECT_EQ(threadLocks - before, 0);
//
// The wrappers replace the calls for the whole program, so include this header
// from one source file of a program only (a second one is a duplicate-symbol
// link error). Not under the thread sanitizer, which owns these calls:
// CORVANE_COUNT_LOCKS is 0 there and the counter stays at zero.
#pragma once

#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_THREAD__)
#define CORVANE_COUNT_LOCKS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_COUNT_LOCKS 0
#endif
#endif
#ifndef CORVANE_COUNT_LOCKS
#define CORVANE_COUNT_LOCKS 1
#endif

namespace {
// Unread under the thread sanitizer, where the lock tests skip.
[[maybe_unused]] thread_local int threadLocks = 0;

template <class F>
F Next(F& cache, const char* name)
{
    if (cache == nullptr)
        cache = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return cache;
}
}  // namespace

#if CORVANE_COUNT_LOCKS
extern "C" {
int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
{
    static int (*next)(pthread_mutex_t*) = nullptr;
    ++threadLocks;
    return Next(next, "pthread_mutex_lock")(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept
{
    static int (*next)(pthread_mutex_t*) = nullptr;
    ++threadLocks;
    return Next(next, "pthread_mutex_trylock")(mutex);
}

int pthread_spin_lock(pthread_spinlock_t* lock) noexcept
{
    static int (*next)(pthread_spinlock_t*) = nullptr;
    ++threadLocks;
    return Next(next, "pthread_spin_lock")(lock);
}
}
#endif
