// Atomic words and the atomic gate: how the audio thread and the other
// threads share counters and hand each other resources without locks.
#pragma once
#include <atomic>
#include <cstdint>

// Full-barrier operations on aligned words. Any thread.
// True when *address held oldValue and now holds newValue.
bool KytCompareAndSwap(int32_t oldValue, int32_t newValue, int32_t* address);
bool KytCompareAndSwapPtr(void* oldValue, void* newValue, void** address);
template <class T>
bool KytCompareAndSwapPtr(T* oldValue, T* newValue, T** address)
{
    return KytCompareAndSwapPtr(static_cast<void*>(oldValue), static_cast<void*>(newValue),
                                reinterpret_cast<void**>(address));
}
// Each returns the value before the change.
int32_t KytAtomicAdd(int32_t* address, int32_t amount);
int32_t KytAtomicIncrement(int32_t* address);
int32_t KytAtomicDecrement(int32_t* address);
// An atomic read of a word that other threads change with the calls above.
int32_t KytAtomicRead(const int32_t* address);

// A gate between many short shared users that never wait (the audio thread,
// once per render call) and exclusive holders that need them out of the way
// (a user-interface operation swapping what the audio side reads).
//
// Shared user:  ok = Enter(true); if (ok) work; Leave(true);   -- Leave also when ok is false
// Closer:       Enter(false);     exclusive work;  Leave(false);
//
// While any closer holds the gate every shared Enter answers false, so the
// audio side skips its work; a closer's Enter returns only when no shared user
// is inside. Several closers may hold the gate at once; it opens when the last
// one leaves. Nothing to release at destruction: the owner makes sure no one
// is inside.
class KytAtomicGate {
public:
    KytAtomicGate() = default;
    KytAtomicGate(const KytAtomicGate&) = delete;
    KytAtomicGate& operator=(const KytAtomicGate&) = delete;

    // Any thread. shared: never waits; true when no closer holds the gate.
    // Exclusive: waits in 100 ms steps until no shared user is inside; true.
    bool Enter(bool shared);
    // Any thread. Ends an Enter of the same kind, whatever it answered.
    void Leave(bool shared);

private:
    std::atomic<int32_t> users{0};    // shared users inside or trying to get in
    std::atomic<int32_t> closing{0};  // closers that have raised the gate
};
