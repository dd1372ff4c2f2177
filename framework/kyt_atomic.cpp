// Atomic words over the platform's multiprocessing atomics, and the atomic gate.
#include "framework/kyt_atomic.h"

#include "framework/kyt_thread.h"
#include "platform/mp_atomic.h"

bool KytCompareAndSwap(int32_t oldValue, int32_t newValue, int32_t* address)
{
    return CompareAndSwap(UInt32(oldValue), UInt32(newValue), reinterpret_cast<UInt32*>(address));
}

bool KytCompareAndSwapPtr(void* oldValue, void* newValue, void** address)
{
    return CompareAndSwapPtr(oldValue, newValue, address);
}

int32_t KytAtomicAdd(int32_t* address, int32_t amount) { return AddAtomic(amount, address); }
int32_t KytAtomicIncrement(int32_t* address) { return IncrementAtomic(address); }
int32_t KytAtomicDecrement(int32_t* address) { return DecrementAtomic(address); }

int32_t KytAtomicRead(const int32_t* address)
{
    return std::atomic_ref<int32_t>(*const_cast<int32_t*>(address)).load(std::memory_order_seq_cst);
}

// Both sides raise their own counter before they read the other one, all in
// one sequentially consistent order: either the shared user sees the closer,
// or the closer sees the shared user, never neither.
bool KytAtomicGate::Enter(bool shared)
{
    if (shared) {
        users.fetch_add(1, std::memory_order_seq_cst);
        return closing.load(std::memory_order_seq_cst) == 0;
    }
    closing.fetch_add(1, std::memory_order_seq_cst);
    while (users.load(std::memory_order_seq_cst) != 0)
        KytSleep(100);
    return true;
}

void KytAtomicGate::Leave(bool shared)
{
    if (shared)
        users.fetch_sub(1, std::memory_order_seq_cst);
    else
        closing.fetch_sub(1, std::memory_order_seq_cst);
}
