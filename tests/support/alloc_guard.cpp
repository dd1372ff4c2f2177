// Global operator new and delete over malloc and free, counted per thread.
// Under the address sanitizer malloc and free are the sanitizer's own, so its
// checks still see every block.
#include "tests/support/alloc_guard.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
// Initial-exec TLS: reading the counters never allocates, even from inside operator new.
__attribute__((tls_model("initial-exec"))) thread_local constinit int64_t threadAllocations = 0;
__attribute__((tls_model("initial-exec"))) thread_local constinit int64_t threadDeallocations = 0;

void* TryAllocate(std::size_t size, std::size_t alignment)
{
    if (size == 0)
        size = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

// The standard's loop: call the new-handler until memory comes or there is none.
void* Allocate(std::size_t size, std::size_t alignment)
{
    ++threadAllocations;
    for (;;) {
        if (void* p = TryAllocate(size, alignment))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* AllocateNoThrow(std::size_t size, std::size_t alignment) noexcept
{
    try {
        return Allocate(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void Release(void* p) noexcept
{
    if (p == nullptr)
        return;
    ++threadDeallocations;
    std::free(p);
}

constexpr std::size_t kDefault = 0;
}  // namespace

void* operator new(std::size_t size) { return Allocate(size, kDefault); }
void* operator new[](std::size_t size) { return Allocate(size, kDefault); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size, kDefault); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size, kDefault); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, std::size_t(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size, std::size_t(a));
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }

int64_t AllocGuardThreadAllocations() { return threadAllocations; }
int64_t AllocGuardThreadDeallocations() { return threadDeallocations; }

AllocGuard::AllocGuard()
    : allocationsAtStart(threadAllocations), deallocationsAtStart(threadDeallocations)
{
}

int64_t AllocGuard::allocations() const { return threadAllocations - allocationsAtStart; }
int64_t AllocGuard::deallocations() const { return threadDeallocations - deallocationsAtStart; }
