// Global operator new and delete over malloc and free, counted per thread,
// and counting wrappers around the C heap calls (the link options in
// CMakeLists.txt route the program's own calls through them). Under the
// address sanitizer the real malloc and free are the sanitizer's own, so its
// checks still see every block.
#include "tests/support/alloc_guard.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// The C heap as the linker's --wrap names it: __real_x is the library's x.
extern "C" {
// C linkage keeps these names unmangled so that the linker can match them. A __real_ name resolves
// only when its --wrap option is given, so dropping one option while its function is still used
// here breaks the link.
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* p, std::size_t size);
int __real_posix_memalign(void** out, std::size_t alignment, std::size_t size);
void* __real_aligned_alloc(std::size_t alignment, std::size_t size);
char* __real_strdup(const char* text);
char* __real_strndup(const char* text, std::size_t size);
void __real_free(void* p);
}

namespace {
// Initial-exec TLS: reading the counters never allocates, even from inside operator new.
__attribute__((tls_model("initial-exec"))) thread_local constinit int64_t threadAllocations = 0;
// constinit rules out initialisation at run time, so the counters are valid from a thread's first
// allocation. Being per thread they need no atomics, but a block freed on another thread is
// counted there, not where it was allocated.
__attribute__((tls_model("initial-exec"))) thread_local constinit int64_t threadDeallocations = 0;
__attribute__((tls_model("initial-exec"))) thread_local constinit int64_t threadCAllocations = 0;
__attribute__((tls_model("initial-exec"))) thread_local constinit int64_t threadCDeallocations = 0;

// One attempt, with null for failure; the retrying is left to Allocate.
void* TryAllocate(std::size_t size, std::size_t alignment)
{
    // malloc(0) may return null, which Allocate would take for exhausted memory, while operator
    // new has to return a real pointer even for size zero.
    if (size == 0)
        size = 1;
    // Straight to the library, so operator new is not counted as C heap too.
    if (alignment <= alignof(std::max_align_t))
        return __real_malloc(size);
    // posix_memalign reports failure through its return value, so p is used only when that is 0.
    // Its blocks are released with free like malloc's, which lets Release serve both paths.
    void* p = nullptr;
    return __real_posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

// The standard's loop: call the new-handler until memory comes or there is none.
void* Allocate(std::size_t size, std::size_t alignment)
{
    // Counted once per request and before the loop, so retries add nothing and a request that
    // fails still counts.
    ++threadAllocations;
    for (;;) {
        if (void* p = TryAllocate(size, alignment))
            return p;
        // Fetched again on each turn because a handler may install another one or remove itself.
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        // The handler must free memory, change the handler, throw or not return; one that does
        // none of these keeps the loop turning.
        handler();
    }
}

void* AllocateNoThrow(std::size_t size, std::size_t alignment) noexcept
{
    // Both bad_alloc and whatever a new-handler throws end here as null; leaving a noexcept
    // function by exception would terminate the program.
    try {
        return Allocate(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void Release(void* p) noexcept
{
    // Deleting null is legal and releases nothing, so it is not counted.
    if (p == nullptr)
        return;
    ++threadDeallocations;
    // Goes past the wrapper, so a delete does not also appear as a C heap free.
    __real_free(p);
}

// Zero is below every real alignment, so TryAllocate takes the plain malloc branch.
constexpr std::size_t kDefault = 0;
}  // namespace

// The single, array, nothrow and aligned forms are all replaced, so they share one count and one
// heap.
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

// The size and alignment passed to the other forms are ignored, since free needs neither.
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

extern "C" {
void* __wrap_malloc(std::size_t size)
{
    // The call is counted, not its outcome, so a failed request counts as well; the other
    // allocating wrappers do the same.
    ++threadCAllocations;
    return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size)
{
    ++threadCAllocations;
    return __real_calloc(count, size);
}
void* __wrap_realloc(void* p, std::size_t size)
{
    // A realloc is one allocation and no deallocation, even when it moves the block, so the two C
    // counters need not balance.
    ++threadCAllocations;
    return __real_realloc(p, size);
}
int __wrap_posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    ++threadCAllocations;
    return __real_posix_memalign(out, alignment, size);
}
void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size)
{
    ++threadCAllocations;
    return __real_aligned_alloc(alignment, size);
}
char* __wrap_strdup(const char* text)
{
    ++threadCAllocations;
    return __real_strdup(text);
}
char* __wrap_strndup(const char* text, std::size_t size)
{
    ++threadCAllocations;
    return __real_strndup(text, size);
}
void __wrap_free(void* p)
{
    // free(null) does nothing, so it is passed on but not counted.
    if (p)
        ++threadCDeallocations;
    __real_free(p);
}
}

// The counters are private to this file, so these functions give their running totals for the
// calling thread.
int64_t AllocGuardThreadAllocations() { return threadAllocations; }
int64_t AllocGuardThreadDeallocations() { return threadDeallocations; }
int64_t AllocGuardThreadCAllocations() { return threadCAllocations; }
int64_t AllocGuardThreadCDeallocations() { return threadCDeallocations; }

// Takes a snapshot and resets nothing, so guards may nest or overlap. A guard has to be read on
// the thread that built it; elsewhere the start values of one thread would be subtracted from the
// totals of another.
AllocGuard::AllocGuard()
    : allocationsAtStart(threadAllocations),
      deallocationsAtStart(threadDeallocations),
      cAllocationsAtStart(threadCAllocations),
      cDeallocationsAtStart(threadCDeallocations)
{
}

// The difference since construction: a guard built at 120 and read at 123 reports 3.
int64_t AllocGuard::allocations() const { return threadAllocations - allocationsAtStart; }
int64_t AllocGuard::deallocations() const { return threadDeallocations - deallocationsAtStart; }
int64_t AllocGuard::c_allocations() const { return threadCAllocations - cAllocationsAtStart; }
int64_t AllocGuard::c_deallocations() const { return threadCDeallocations - cDeallocationsAtStart; }
